// Multimedia timers: one thread per timer, woken at absolute deadlines on
// the steady clock so that a short period (2 ms) keeps its average rate.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/base/Faults.h"
#include "platform/base/Threads.h"

namespace platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

struct MultimediaTimer {
  UINT id = 0;
  std::chrono::milliseconds delay{0};
  bool periodic = false;
  LPTIMECALLBACK callback = nullptr;
  DWORD_PTR user = 0;
  std::thread thread;  // set under the table's lock before anyone reads it

  std::mutex mutex;
  std::condition_variable wake;
  bool stopping = false;  // guarded by mutex

  std::atomic<bool> exited{false};  // last act of the timer thread
};

// Timers stopped from their own callback (and one-shot timers that have
// fired) cannot join themselves; they wait in `finished` until their thread
// has exited and another call joins them. The table lives for the whole
// process so that timers may still be killed while static objects go away.
struct TimerTable {
  std::mutex mutex;
  std::map<UINT, std::shared_ptr<MultimediaTimer>> timers;
  std::vector<std::shared_ptr<MultimediaTimer>> finished;
  UINT nextId = 1;
  std::atomic<int> periods{0};
};

TimerTable& Table() {
  static TimerTable* table = new TimerTable;
  return *table;
}

void ReapFinished() {
  TimerTable& table = Table();
  std::vector<std::shared_ptr<MultimediaTimer>> exited;
  {
    std::lock_guard lock(table.mutex);
    for (auto it = table.finished.begin(); it != table.finished.end();) {
      if ((*it)->exited.load(std::memory_order_acquire)) {
        exited.push_back(std::move(*it));
        it = table.finished.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& timer : exited) timer->thread.join();
}

// Takes a timer that ends on its own thread out of the table.
void RetireFromOwnThread(const std::shared_ptr<MultimediaTimer>& timer) {
  TimerTable& table = Table();
  std::lock_guard lock(table.mutex);
  auto found = table.timers.find(timer->id);
  if (found != table.timers.end() && found->second == timer) {
    table.timers.erase(found);
    table.finished.push_back(timer);
  }
}

void RunTimer(std::shared_ptr<MultimediaTimer> timer) {
  SetCurrentThreadName("zol-mmtimer");
  auto deadline = SteadyClock::now() + timer->delay;
  std::unique_lock lock(timer->mutex);
  bool fired = false;
  while (!timer->stopping) {
    if (timer->wake.wait_until(lock, deadline, [&] { return timer->stopping; })) break;
    lock.unlock();
    timer->callback(timer->id, 0, timer->user, 0, 0);
    lock.lock();
    fired = true;
    if (!timer->periodic) break;
    deadline += timer->delay;
    // After a stall (a debugger, an overloaded machine) the timer resumes
    // its rhythm instead of firing the missed periods in a burst.
    const auto now = SteadyClock::now();
    if (deadline + timer->delay < now) deadline = now;
  }
  lock.unlock();
  if (fired && !timer->periodic) RetireFromOwnThread(timer);
  timer->exited.store(true, std::memory_order_release);
}

}  // namespace

MMRESULT timeBeginPeriod(UINT periodMs) {
  if (periodMs < 1 || periodMs > 1000) return TIMERR_NOCANDO;
  Table().periods.fetch_add(1);
  return TIMERR_NOERROR;
}

MMRESULT timeEndPeriod(UINT periodMs) {
  if (periodMs < 1 || periodMs > 1000) return TIMERR_NOCANDO;
  std::atomic<int>& periods = Table().periods;
  int count = periods.load();
  while (count > 0 && !periods.compare_exchange_weak(count, count - 1)) {
  }
  return count > 0 ? TIMERR_NOERROR : TIMERR_NOCANDO;
}

UINT timeSetEvent(UINT delayMs, UINT resolutionMs, LPTIMECALLBACK callback, DWORD_PTR user,
                  UINT flags) {
  (void)resolutionMs;
  if (CallFails("timeSetEvent") || callback == nullptr || delayMs == 0) return 0;
  ReapFinished();
  auto timer = std::make_shared<MultimediaTimer>();
  timer->delay = std::chrono::milliseconds(delayMs);
  timer->periodic = (flags & TIME_PERIODIC) != 0;
  timer->callback = callback;
  timer->user = user;

  TimerTable& table = Table();
  std::lock_guard lock(table.mutex);
  do {
    timer->id = table.nextId++;
  } while (timer->id == 0 || table.timers.count(timer->id) != 0);
  try {
    timer->thread = std::thread(RunTimer, timer);
  } catch (const std::system_error&) {
    return 0;
  }
  table.timers.emplace(timer->id, timer);
  return timer->id;
}

MMRESULT timeKillEvent(UINT timerId) {
  ReapFinished();
  TimerTable& table = Table();
  std::shared_ptr<MultimediaTimer> timer;
  {
    std::lock_guard lock(table.mutex);
    auto found = table.timers.find(timerId);
    if (found == table.timers.end()) return TIMERR_NOCANDO;
    timer = found->second;
    table.timers.erase(found);
    if (timer->thread.get_id() == std::this_thread::get_id()) table.finished.push_back(timer);
  }
  {
    std::lock_guard lock(timer->mutex);
    timer->stopping = true;
    timer->wake.notify_all();
  }
  // From inside its own callback the timer only learns that it is to stop;
  // from anywhere else the call returns once a running callback is done.
  if (timer->thread.get_id() != std::this_thread::get_id()) timer->thread.join();
  return TIMERR_NOERROR;
}

}  // namespace platform
