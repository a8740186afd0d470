#include "platform/base/Threads.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/base/Faults.h"
#include "platform/base/KernelObject.h"

namespace platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

std::atomic<DWORD> nextThreadId{1};
thread_local DWORD currentThreadId = 0;

// Real-time scheduling is tried only where the process may use it; it can
// be switched off for a machine shared with other work (ZOL_REALTIME=0).
bool RealtimeWanted() {
  const char* setting = std::getenv("ZOL_REALTIME");
  return setting == nullptr || std::strcmp(setting, "0") != 0;
}

void ApplyPriority(pthread_t thread, int priority) {
  sched_param param{};
  if (priority >= THREAD_PRIORITY_HIGHEST && RealtimeWanted()) {
    const int policy = priority >= THREAD_PRIORITY_TIME_CRITICAL ? SCHED_FIFO : SCHED_RR;
    param.sched_priority = sched_get_priority_min(policy) + (policy == SCHED_FIFO ? 1 : 0);
    if (pthread_setschedparam(thread, policy, &param) == 0) return;
  }
  int policy = SCHED_OTHER;
  if (pthread_getschedparam(thread, &policy, &param) == 0 && policy != SCHED_OTHER) {
    param.sched_priority = 0;
    pthread_setschedparam(thread, SCHED_OTHER, &param);
  }
}

// A thread started by CreateThread. The running thread holds a reference of
// its own, so the object outlives a CloseHandle by its creator; whoever
// waits on it joins it.
class ThreadObject final : public KernelObject {
 public:
  ThreadObject(LPTHREAD_START_ROUTINE proc, void* parameter)
      : proc_(proc), parameter_(parameter), id_(nextThreadId.fetch_add(1)) {}

  bool Start(std::size_t stackSize) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    std::size_t defaultSize = 0;
    // The size is a hint: a smaller stack than the default is never taken,
    // since code written for another system's stacks may need more.
    if (pthread_attr_getstacksize(&attributes, &defaultSize) == 0 && stackSize > defaultSize) {
      pthread_attr_setstacksize(&attributes, stackSize);
    }
    AddRef();
    const int result = pthread_create(&thread_, &attributes, &ThreadObject::Entry, this);
    pthread_attr_destroy(&attributes);
    if (result != 0) {
      Release();
      return false;
    }
    started_ = true;
    return true;
  }

  DWORD Id() const { return id_; }

  bool WaitSignalled(DWORD milliseconds) override {
    std::unique_lock lock(mutex_);
    if (milliseconds == INFINITE) {
      finished_.wait(lock, [this] { return done_; });
    } else if (!finished_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                   [this] { return done_; })) {
      return false;
    }
    if (!joined_ && !pthread_equal(thread_, pthread_self())) {
      pthread_join(thread_, nullptr);
      joined_ = true;
    }
    return true;
  }

  void SetPriority(int priority) {
    std::lock_guard lock(mutex_);
    priority_ = priority;
    if (!joined_ && !done_) ApplyPriority(thread_, priority);
  }

  int Priority() {
    std::lock_guard lock(mutex_);
    return priority_;
  }

  DWORD ExitCode() {
    std::lock_guard lock(mutex_);
    return done_ ? exitCode_ : STILL_ACTIVE;
  }

 private:
  ~ThreadObject() override {
    if (!started_ || joined_) return;
    // The last reference may be the thread's own, dropped as it ends; a
    // thread cannot join itself, so it is let go as it returns.
    if (pthread_equal(thread_, pthread_self())) {
      pthread_detach(thread_);
    } else {
      pthread_join(thread_, nullptr);
    }
  }

  static void* Entry(void* self) {
    auto* thread = static_cast<ThreadObject*>(self);
    currentThreadId = thread->id_;
    const DWORD code = thread->proc_(thread->parameter_);
    {
      std::lock_guard lock(thread->mutex_);
      thread->exitCode_ = code;
      thread->done_ = true;
      thread->finished_.notify_all();
    }
    thread->Release();
    return nullptr;
  }

  const LPTHREAD_START_ROUTINE proc_;
  void* const parameter_;
  const DWORD id_;
  pthread_t thread_{};
  bool started_ = false;

  // Guarded by mutex_.
  std::mutex mutex_;
  std::condition_variable finished_;
  bool done_ = false;
  bool joined_ = false;
  DWORD exitCode_ = STILL_ACTIVE;
  int priority_ = THREAD_PRIORITY_NORMAL;
};

// An event on a mutex and condition variable. An automatic-reset event lets
// exactly one waiter through per SetEvent.
class EventObject final : public KernelObject {
 public:
  EventObject(bool manualReset, bool initialState)
      : manualReset_(manualReset), signalled_(initialState) {}

  // The waiters are woken after the lock is let go: woken under it, a
  // waiter (often of higher priority, as the field service is) would run
  // only to block on the mutex at once, two switches for one wake-up. The
  // caller holds a reference across the call (SetEvent).
  void Set() {
    {
      std::lock_guard lock(mutex_);
      signalled_ = true;
    }
    if (manualReset_) {
      changed_.notify_all();
    } else {
      changed_.notify_one();
    }
  }

  void Reset() {
    std::lock_guard lock(mutex_);
    signalled_ = false;
  }

  bool WaitSignalled(DWORD milliseconds) override {
    std::unique_lock lock(mutex_);
    const auto signalled = [this] { return signalled_; };
    if (milliseconds == INFINITE) {
      changed_.wait(lock, signalled);
    } else if (!changed_.wait_until(lock, SteadyClock::now() + std::chrono::milliseconds(milliseconds),
                                    signalled)) {
      return false;
    }
    if (!manualReset_) signalled_ = false;
    return true;
  }

 private:
  ~EventObject() override = default;

  const bool manualReset_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool signalled_;
};

bool IsHandle(Handle object) { return object != nullptr && object != INVALID_HANDLE_VALUE; }

template <typename Object>
Object* As(Handle object) {
  if (!IsHandle(object)) return nullptr;
  return dynamic_cast<Object*>(object);
}

}  // namespace

Handle CreateThread(void* security, std::size_t stackSize, LPTHREAD_START_ROUTINE proc,
                    void* parameter, DWORD creationFlags, DWORD* threadId) {
  (void)security;
  if (CallFails("CreateThread")) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (proc == nullptr || creationFlags != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* thread = new ThreadObject(proc, parameter);
  if (!thread->Start(stackSize)) {
    thread->Release();
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (threadId != nullptr) *threadId = thread->Id();
  return thread;
}

BOOL SetThreadPriority(Handle thread, int priority) {
  ThreadObject* object = As<ThreadObject>(thread);
  if (object == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (priority < THREAD_PRIORITY_IDLE || priority > THREAD_PRIORITY_TIME_CRITICAL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  object->SetPriority(priority);
  return TRUE;
}

int GetThreadPriority(Handle thread) {
  ThreadObject* object = As<ThreadObject>(thread);
  if (object == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0x7FFFFFFF;  // THREAD_PRIORITY_ERROR_RETURN
  }
  return object->Priority();
}

BOOL GetExitCodeThread(Handle thread, DWORD* exitCode) {
  ThreadObject* object = As<ThreadObject>(thread);
  if (object == nullptr || exitCode == nullptr) {
    SetLastError(object == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *exitCode = object->ExitCode();
  return TRUE;
}

DWORD GetCurrentThreadId() {
  if (currentThreadId == 0) currentThreadId = nextThreadId.fetch_add(1);
  return currentThreadId;
}

void SetCurrentThreadName(const char* name) {
  if (name == nullptr) return;
  char kept[16] = {};
  std::strncpy(kept, name, sizeof kept - 1);
  pthread_setname_np(pthread_self(), kept);
}

Handle CreateEvent(void* security, BOOL manualReset, BOOL initialState, const char* name) {
  (void)security;
  (void)name;
  if (CallFails("CreateEvent")) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return new EventObject(manualReset != FALSE, initialState != FALSE);
}

BOOL SetEvent(Handle event) {
  EventObject* object = As<EventObject>(event);
  if (object == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // A waiter may close the last handle as soon as it sees the event set,
  // before the wake-up is done: the call keeps the object alive until then.
  object->AddRef();
  object->Set();
  object->Release();
  return TRUE;
}

BOOL ResetEvent(Handle event) {
  EventObject* object = As<EventObject>(event);
  if (object == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  object->Reset();
  return TRUE;
}

// The waiter holds a reference for the length of the wait, so a CloseHandle
// by another thread meanwhile cannot free the object under it.
DWORD WaitForSingleObject(Handle object, DWORD milliseconds) {
  if (!IsHandle(object)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  object->AddRef();
  const bool signalled = object->WaitSignalled(milliseconds);
  object->Release();
  return signalled ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

void InitializeCriticalSection(CRITICAL_SECTION* section) { (void)section; }

void EnterCriticalSection(CRITICAL_SECTION* section) { section->mutex.lock(); }

void LeaveCriticalSection(CRITICAL_SECTION* section) { section->mutex.unlock(); }

void DeleteCriticalSection(CRITICAL_SECTION* section) { (void)section; }

LONG InterlockedIncrement(std::atomic<LONG>* value) { return value->fetch_add(1) + 1; }

LONG InterlockedDecrement(std::atomic<LONG>* value) { return value->fetch_sub(1) - 1; }

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

DWORD GetTickCount() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const std::uint64_t ms = std::uint64_t(now.tv_sec) * 1000u + std::uint64_t(now.tv_nsec) / 1000000u;
  return static_cast<DWORD>(ms);
}

DWORD timeGetTime() { return GetTickCount(); }

}  // namespace platform
