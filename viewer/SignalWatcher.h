#pragma once
// SIGINT and SIGTERM close the viewer the way WM_CLOSE does: acquisition
// stopped, settings saved, statistics written at shutdown. A signal handler
// may not touch the window layer, so the signals are blocked in every thread
// and one watcher thread takes them with sigwait and posts WM_CLOSE through
// the thread-safe PostMessage. Before there is a main window to close (a
// start-up that waits in a message box, for example) there is nothing to
// save: if no window turns up within a grace period, the signal takes its
// default course and ends the process.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/base/Types.h"

namespace viewer {

class SignalWatcher {
 public:
  // Blocks SIGINT and SIGTERM for the calling thread and every thread it
  // starts from now on, then starts the watcher. Construct it first in main,
  // before any other thread exists.
  SignalWatcher();
  // Stops the watcher (flag, then a wake-up signal to it) and joins it.
  ~SignalWatcher();
  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;

  // The window to close; a signal that came before the window existed is
  // passed on here. Called on the user-interface thread.
  void SetTarget(platform::HWND window);

 private:
  void Watch();
  void Post();
  // True when a window to close appeared within the grace period.
  bool WaitForTarget();

  std::atomic<platform::HWND> target_{nullptr};
  std::atomic<bool> requested_{false};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;  // with targetSet_: SetTarget wakes a waiting watcher
  std::condition_variable targetSet_;
  std::thread thread_;
};

}  // namespace viewer
