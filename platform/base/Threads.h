#pragma once
// Threads, events, waits, critical sections, interlocked counters, sleeps and
// periodic multimedia timers with the documented Windows semantics.
//
// There is no TerminateThread: a thread is ended by its owner with a flag and
// a wake-up and then waited for (WaitForSingleObject on the thread handle).

#include <atomic>
#include <mutex>

#include "platform/base/Types.h"

namespace platform {

using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);

inline constexpr int THREAD_PRIORITY_IDLE = -15;
inline constexpr int THREAD_PRIORITY_LOWEST = -2;
inline constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
inline constexpr int THREAD_PRIORITY_NORMAL = 0;
inline constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
inline constexpr int THREAD_PRIORITY_HIGHEST = 2;
inline constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;

inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
inline constexpr DWORD STILL_ACTIVE = 259;

// Starts proc(parameter) on a new thread. The handle is signalled when the
// thread has returned; waiting on it joins the thread. The stack size is a
// hint (0 = default). Flags other than 0 are not supported. Null on failure.
Handle CreateThread(void* security, std::size_t stackSize, LPTHREAD_START_ROUTINE proc,
                    void* parameter, DWORD creationFlags, DWORD* threadId);
// Best effort on Linux: time-critical and highest map to real-time or raised
// scheduling where permitted; the requested value is remembered either way.
BOOL SetThreadPriority(Handle thread, int priority);
int GetThreadPriority(Handle thread);
BOOL GetExitCodeThread(Handle thread, DWORD* exitCode);
DWORD GetCurrentThreadId();
// Names the calling thread, so per-thread figures in top, perf and
// /proc/PID/task/*/comm say which thread is which. The kernel keeps 15
// characters; a longer name is cut there.
void SetCurrentThreadName(const char* name);

// Events: automatic reset (one waiter released, then unsignalled) or manual.
// The name is ignored (no named objects across processes).
Handle CreateEvent(void* security, BOOL manualReset, BOOL initialState, const char* name);
BOOL SetEvent(Handle event);
BOOL ResetEvent(Handle event);

// Waits for a thread or event. WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED.
DWORD WaitForSingleObject(Handle object, DWORD milliseconds);

struct CRITICAL_SECTION {
  std::recursive_mutex mutex;
};
void InitializeCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);

// Atomic increment and decrement; both return the new value.
LONG InterlockedIncrement(std::atomic<LONG>* value);
LONG InterlockedDecrement(std::atomic<LONG>* value);

void Sleep(DWORD milliseconds);
// Milliseconds since an arbitrary start, wrapping at 2^32.
DWORD GetTickCount();
DWORD timeGetTime();

// Multimedia timers.
using MMRESULT = UINT;
using LPTIMECALLBACK = void (*)(UINT timerId, UINT message, DWORD_PTR user, DWORD_PTR reserved1,
                                DWORD_PTR reserved2);
inline constexpr MMRESULT TIMERR_NOERROR = 0;
inline constexpr MMRESULT TIMERR_NOCANDO = 97;
inline constexpr UINT TIME_ONESHOT = 0x0000;
inline constexpr UINT TIME_PERIODIC = 0x0001;
inline constexpr UINT TIME_CALLBACK_FUNCTION = 0x0000;

MMRESULT timeBeginPeriod(UINT periodMs);
MMRESULT timeEndPeriod(UINT periodMs);
// Calls callback every delay ms (TIME_PERIODIC) or once, on a timer thread of
// its own. Returns the timer id, or 0 when the timer cannot be created.
UINT timeSetEvent(UINT delayMs, UINT resolutionMs, LPTIMECALLBACK callback, DWORD_PTR user,
                  UINT flags);
// Stops the timer; a callback in progress on another thread has returned when
// this returns, so the caller may free what the callback uses.
MMRESULT timeKillEvent(UINT timerId);

}  // namespace platform
