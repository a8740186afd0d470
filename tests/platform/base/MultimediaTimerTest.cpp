/*
 * Drives timeSetEvent and timeKillEvent with callbacks that record into a Probe, whose address
 * travels as the timer's user value. The tests check a periodic timer's rate and that a kill stops
 * it, and a one-shot firing once. They also check that a kill waits for a callback still running,
 * that a callback may kill its own timer, and the refusals. The Probe fields are atomics because
 * callbacks run on another thread while the test reads them.
 */
#include <gtest/gtest.h>

#include "platform/base/Faults.h"
#include "platform/base/Threads.h"
#include "tests/platform/base/support/Eventually.h"

using namespace platform;

namespace {

using testsupport::Eventually;

struct Probe {
  std::atomic<int> calls{0};
  std::atomic<bool> inside{false};
  std::atomic<bool> finished{false};
  std::atomic<UINT> id{0};
  std::atomic<MMRESULT> killResult{TIMERR_NOCANDO};
  DWORD_PTR seenUser = 0;
};

void Count(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  reinterpret_cast<Probe*>(user)->calls++;
}

}  // namespace

// About 100 calls are due; the bounds only catch a timer that does not
// repeat or that fires far too often.
TEST(MultimediaTimer, PeriodicTimerFiresAtAboutItsRate) {
  // timeBeginPeriod is paired with timeEndPeriod below; ending a period never begun is refused.
  ASSERT_EQ(timeBeginPeriod(1), TIMERR_NOERROR);
  Probe probe;
  const UINT id = timeSetEvent(2, 1, Count, reinterpret_cast<DWORD_PTR>(&probe), TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  Sleep(200);
  EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
  const int calls = probe.calls.load();
  EXPECT_GE(calls, 10);
  EXPECT_LE(calls, 150);
  // 20 ms is ten periods, enough for a surviving timer to show extra calls.
  Sleep(20);
  EXPECT_EQ(probe.calls.load(), calls) << "a killed timer fired again";
  EXPECT_EQ(timeEndPeriod(1), TIMERR_NOERROR);
}

TEST(MultimediaTimer, OneShotFiresOnce) {
  Probe probe;
  const UINT id = timeSetEvent(5, 1, Count, reinterpret_cast<DWORD_PTR>(&probe), TIME_ONESHOT);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(Eventually([&] { return probe.calls.load() == 1; }));
  // 30 ms is six more 5 ms delays in which a second call would show.
  Sleep(30);
  EXPECT_EQ(probe.calls.load(), 1);
  timeKillEvent(id);
}

TEST(MultimediaTimer, KillWaitsForTheCallbackInProgress) {
  Probe probe;
  auto slow = [](UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto* p = reinterpret_cast<Probe*>(user);
    // Only the first call sleeps, so the call in progress when the kill happens is the slow one.
    if (p->calls++ > 0) return;
    p->inside = true;
    Sleep(100);
    p->finished = true;
  };
  const UINT id = timeSetEvent(2, 1, slow, reinterpret_cast<DWORD_PTR>(&probe), TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(Eventually([&] { return probe.inside.load(); }));
  EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
  // finished is already true when timeKillEvent returns, which shows the kill waited out the 100
  // ms sleep.
  EXPECT_TRUE(probe.finished.load());
  EXPECT_EQ(timeKillEvent(id), TIMERR_NOCANDO);
}

TEST(MultimediaTimer, CallbackMayKillItsOwnTimer) {
  Probe probe;
  auto selfKilling = [](UINT timerId, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto* p = reinterpret_cast<Probe*>(user);
    p->calls++;
    while (p->id.load() == 0) Sleep(1);  // the creator has not stored the id yet
    if (timerId == p->id.load()) p->killResult = timeKillEvent(timerId);
  };
  const UINT id = timeSetEvent(2, 1, selfKilling, reinterpret_cast<DWORD_PTR>(&probe), TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  probe.id = id;
  ASSERT_TRUE(Eventually([&] { return probe.killResult.load() == TIMERR_NOERROR; }));
  Sleep(30);
  // A single call proves the kill from inside the callback took effect before another period.
  EXPECT_EQ(probe.calls.load(), 1);
  EXPECT_EQ(timeKillEvent(id), TIMERR_NOCANDO);
}

TEST(MultimediaTimer, RefusedRequestsAnswerErrors) {
  Probe probe;
  SetCallFails("timeSetEvent", true);
  EXPECT_EQ(timeSetEvent(2, 1, Count, reinterpret_cast<DWORD_PTR>(&probe), TIME_PERIODIC), 0u);
  ClearCallFailures();
  EXPECT_EQ(timeSetEvent(2, 1, nullptr, 0, TIME_PERIODIC), 0u);
  EXPECT_EQ(timeKillEvent(0xBAD), TIMERR_NOCANDO);
  // Periods 0 and 1001 are refused, while 1 was accepted earlier.
  EXPECT_EQ(timeBeginPeriod(0), TIMERR_NOCANDO);
  EXPECT_EQ(timeBeginPeriod(1001), TIMERR_NOCANDO);
  EXPECT_EQ(timeEndPeriod(5), TIMERR_NOCANDO);  // never begun
}
