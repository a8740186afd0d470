/*
 * Tests the Win32-style events, threads, thread names and priorities, critical sections,
 * interlocked counters and tick counts of platform/base/Threads.h. Worker threads start from plain
 * functions or captureless lambdas through CreateThread and share state through a structure passed
 * as their parameter. Tests then wait on thread handles, or poll with Eventually, before checking
 * counts.
 */
#include "platform/base/Threads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/Faults.h"
#include "platform/base/KernelObject.h"
#include "tests/platform/base/support/Eventually.h"

using namespace platform;

namespace {

using Clock = std::chrono::steady_clock;
using testsupport::Eventually;

// Shared by the waiter threads: the event they wait on and how many waits returned WAIT_OBJECT_0,
// atomic because the threads increment it concurrently.
struct Waiters {
  Handle event = nullptr;
  std::atomic<int> passed{0};
};

DWORD WaitOnce(void* parameter) {
  auto* waiters = static_cast<Waiters*>(parameter);
  // Only a successful wait counts, so a failed wait leaves passed short.
  if (WaitForSingleObject(waiters->event, INFINITE) == WAIT_OBJECT_0) waiters->passed++;
  return 0;
}

// Three threads, each waiting once on waiters.event.
std::vector<Handle> StartWaiters(Waiters& waiters) {
  std::vector<Handle> threads;
  // All three threads share waiters, which the caller must keep alive until JoinAll returns.
  for (int i = 0; i < 3; ++i) threads.push_back(CreateThread(nullptr, 0, WaitOnce, &waiters, 0, nullptr));
  return threads;
}

// Waits for every thread to end and closes its handle.
void JoinAll(const std::vector<Handle>& threads) {
  for (Handle thread : threads) {
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    CloseHandle(thread);
  }
}

// Blocks on the event passed as parameter, then returns 42, which becomes the thread's exit code.
DWORD ReturnAfterEvent(void* parameter) {
  WaitForSingleObject(static_cast<Handle>(parameter), INFINITE);
  return 42;
}

}  // namespace

TEST(Events, ResetModeDecidesWhetherASecondWaitPasses) {
  struct Case {
    BOOL manualReset;
    DWORD secondWait;
  };
  // An auto-reset event (FALSE) is consumed by the first successful wait, so the second times out.
  // A manual-reset event stays signalled until ResetEvent.
  for (const Case& c : {Case{FALSE, WAIT_TIMEOUT}, Case{TRUE, WAIT_OBJECT_0}}) {
    Handle event = CreateEvent(nullptr, c.manualReset, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    // A zero timeout polls without blocking.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), c.secondWait) << "manual " << c.manualReset;
    EXPECT_TRUE(ResetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(event));
  }
}

TEST(Events, AutoResetReleasesExactlyOneWaiterPerSet) {
  Waiters waiters;
  waiters.event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  const std::vector<Handle> threads = StartWaiters(waiters);

  // One set of an auto-reset event releases one waiter.
  SetEvent(waiters.event);
  ASSERT_TRUE(Eventually([&] { return waiters.passed.load() == 1; }));
  // 50 ms gives a second waiter time to pass wrongly before the count is checked again.
  Sleep(50);
  EXPECT_EQ(waiters.passed.load(), 1);
  SetEvent(waiters.event);
  ASSERT_TRUE(Eventually([&] { return waiters.passed.load() == 2; }));
  // The third set releases the last waiter so that JoinAll can return.
  SetEvent(waiters.event);
  JoinAll(threads);
  EXPECT_EQ(waiters.passed.load(), 3);
  CloseHandle(waiters.event);
}

TEST(Events, ManualResetReleasesAllWaiters) {
  Waiters waiters;
  waiters.event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  const std::vector<Handle> threads = StartWaiters(waiters);
  // A single set of a manual-reset event releases all three waiters.
  SetEvent(waiters.event);
  JoinAll(threads);
  EXPECT_EQ(waiters.passed.load(), 3);
  CloseHandle(waiters.event);
}

TEST(Events, TimedWaitWaitsItsTimeAndEndsEarlyWhenSet) {
  Handle event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  const auto start = Clock::now();
  // With nobody setting the event, a 60 ms wait must take at least 60 ms.
  EXPECT_EQ(WaitForSingleObject(event, 60), WAIT_TIMEOUT);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(60));

  // setter sets the event after 20 ms; the 10000 ms wait must end then with WAIT_OBJECT_0.
  Handle setter = CreateThread(
      nullptr, 0,
      [](void* parameter) -> DWORD {
        Sleep(20);
        SetEvent(static_cast<Handle>(parameter));
        return 0;
      },
      event, 0, nullptr);
  EXPECT_EQ(WaitForSingleObject(event, 10000), WAIT_OBJECT_0);
  WaitForSingleObject(setter, INFINITE);
  CloseHandle(setter);
  CloseHandle(event);
}

TEST(ThreadsTest, ThreadHandleSignalsExitWithItsCode) {
  Handle go = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  DWORD id = 0;
  // id receives the new thread's identifier, which must be nonzero and differ from the caller's.
  Handle thread = CreateThread(nullptr, 0, ReturnAfterEvent, go, 0, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, GetCurrentThreadId());

  DWORD code = 0;
  // While the thread blocks on go, its exit code reads STILL_ACTIVE and its handle stays
  // unsignalled.
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);

  SetEvent(go);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);  // stays signalled
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  // The routine's return value is the exit code.
  EXPECT_EQ(code, 42u);
  CloseHandle(thread);
  CloseHandle(go);
}

// The name a thread sets, and what it then reads back as its own name.
struct Naming {
  const char* name;
  std::string seen;
};

DWORD NameSelf(void* parameter) {
  auto* naming = static_cast<Naming*>(parameter);
  SetCurrentThreadName(naming->name);
  // Read from inside the named thread, so the file shows that thread's name.
  std::ifstream comm("/proc/thread-self/comm");
  std::getline(comm, naming->seen);
  return 0;
}

// The name is what per-thread tools show; the kernel's limit cuts it, never
// refuses it.
TEST(ThreadsTest, ThreadNameShowsInProcAndIsCutAtFifteenCharacters) {
  const struct {
    const char* name;
    const char* seen;
  } cases[] = {{"zol-fieldsvc", "zol-fieldsvc"},
               {"fifteen-chars-x", "fifteen-chars-x"},
               {"a-name-longer-than-fifteen", "a-name-longer-t"}};
  // The third name, 26 characters, comes back as its first 15.
  for (const auto& c : cases) {
    Naming naming{c.name, {}};
    // naming stays on this stack until the thread has been waited for.
    Handle thread = CreateThread(nullptr, 0, NameSelf, &naming, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    CloseHandle(thread);
    EXPECT_EQ(naming.seen, c.seen) << c.name;
  }
}

// The creator may close the handle at once; the thread keeps its object
// alive until it has returned (a sanitizer build shows any use after free).
TEST(ThreadsTest, ClosingTheHandleEarlyLeavesTheThreadRunning) {
  struct Shared {
    Handle go = nullptr;
    Handle done = nullptr;
  } shared;
  shared.go = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  shared.done = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  Handle thread = CreateThread(
      nullptr, 0,
      [](void* parameter) -> DWORD {
        auto* s = static_cast<Shared*>(parameter);
        WaitForSingleObject(s->go, INFINITE);
        SetEvent(s->done);
        return 0;
      },
      &shared, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  // The handle is closed before the thread has passed its wait on go.
  EXPECT_TRUE(CloseHandle(thread));
  SetEvent(shared.go);
  // done is set only if the thread kept running after its handle was closed.
  EXPECT_EQ(WaitForSingleObject(shared.done, 10000), WAIT_OBJECT_0);
  CloseHandle(shared.go);
  CloseHandle(shared.done);
}

TEST(ThreadsTest, PriorityIsRememberedAndBadHandlesFail) {
  Handle go = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  Handle thread = CreateThread(nullptr, 0, ReturnAfterEvent, go, 0, nullptr);
  // A new thread starts at THREAD_PRIORITY_NORMAL, and each value set then reads back unchanged.
  EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_NORMAL);
  for (int priority : {THREAD_PRIORITY_TIME_CRITICAL, THREAD_PRIORITY_HIGHEST, THREAD_PRIORITY_LOWEST}) {
    EXPECT_TRUE(SetThreadPriority(thread, priority));
    EXPECT_EQ(GetThreadPriority(thread), priority);
  }
  SetEvent(go);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);

  EXPECT_FALSE(SetThreadPriority(go, THREAD_PRIORITY_HIGHEST));  // an event is no thread
  // The failure reason comes through GetLastError.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  // Null and INVALID_HANDLE_VALUE fail in every call tried here; a wait on null answers
  // WAIT_FAILED.
  EXPECT_FALSE(SetEvent(nullptr));
  EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
  EXPECT_FALSE(CloseHandle(nullptr));
  EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
  CloseHandle(go);
}

TEST(ThreadsTest, FailureSwitchesMakeCreationFail) {
  // While switched on, CreateThread returns nullptr. Switching it off by name, or clearing all
  // switches, restores each call.
  SetCallFails("CreateThread", true);
  EXPECT_EQ(CreateThread(nullptr, 0, ReturnAfterEvent, nullptr, 0, nullptr), nullptr);
  SetCallFails("CreateThread", false);
  SetCallFails("CreateEvent", true);
  EXPECT_EQ(CreateEvent(nullptr, FALSE, FALSE, nullptr), nullptr);
  ClearCallFailures();
  Handle event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  EXPECT_NE(event, nullptr);
  CloseHandle(event);
}

// Several threads bump a plain counter under a critical section entered
// twice (it is recursive) and an atomic one by interlocked increments.
TEST(ThreadsTest, CriticalSectionAndInterlockedCountersLoseNoUpdate) {
  // plain is guarded only by the critical section; atomic changes only through the interlocked
  // calls.
  struct Counters {
    CRITICAL_SECTION section;
    long plain = 0;
    std::atomic<LONG> atomic{0};
  } counters;
  InitializeCriticalSection(&counters.section);
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  std::vector<Handle> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.push_back(CreateThread(
        nullptr, 0,
        [](void* parameter) -> DWORD {
          auto* c = static_cast<Counters*>(parameter);
          for (int round = 0; round < kRounds; ++round) {
            // Entering twice from one thread must not deadlock, and another thread may enter only
            // after both leaves.
            EnterCriticalSection(&c->section);
            EnterCriticalSection(&c->section);
            c->plain++;
            LeaveCriticalSection(&c->section);
            LeaveCriticalSection(&c->section);
            InterlockedIncrement(&c->atomic);
          }
          return 0;
        },
        &counters, 0, nullptr));
  }
  for (Handle thread : threads) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
  DeleteCriticalSection(&counters.section);
  // 4 threads x 20000 rounds = 80000 on both counters.
  EXPECT_EQ(counters.plain, kThreads * kRounds);
  EXPECT_EQ(counters.atomic.load(), kThreads * kRounds);
  // The interlocked calls return the new value: 79999, then 80000 again.
  EXPECT_EQ(InterlockedDecrement(&counters.atomic), kThreads * kRounds - 1);
  EXPECT_EQ(InterlockedIncrement(&counters.atomic), kThreads * kRounds);
}

TEST(ThreadsTest, TickCountAdvancesWithSleep) {
  const DWORD before = GetTickCount();
  const DWORD beforeMm = timeGetTime();
  Sleep(30);
  // Unsigned subtraction gives the elapsed milliseconds even if the count wraps between the
  // readings.
  EXPECT_GE(GetTickCount() - before, 30u);
  EXPECT_GE(timeGetTime() - beforeMm, 30u);
}
