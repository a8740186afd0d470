/*
 * Turns SIGINT and SIGTERM into a WM_CLOSE posted to the target window. The constructor blocks
 * both signals and starts a thread that takes them with sigwait; SetTarget names the window later
 * and posts at once if a signal came first. Without a window within GRACE_MS the signal gets its
 * default action.
 */
#include "viewer/SignalWatcher.h"

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <csignal>

#include "platform/base/StopRequest.h"
#include "platform/base/Threads.h"
#include "platform/ui/Messages.h"

namespace viewer {
namespace {

// How long a signal waits for the main window while the viewer starts.
constexpr int GRACE_MS = 2000;

sigset_t CloseSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

SignalWatcher::SignalWatcher() {
  const sigset_t set = CloseSignals();
  // Blocked before the thread starts, so the watcher inherits the mask and sigwait receives the
  // signals.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  thread_ = std::thread([this] { Watch(); });
}

SignalWatcher::~SignalWatcher() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_.store(true);
  }
  targetSet_.notify_all();
  // stop_ is already set, so the woken sigwait makes Watch return rather than post.
  pthread_kill(thread_.native_handle(), SIGTERM);
  thread_.join();
}

void SignalWatcher::SetTarget(platform::HWND window) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    target_.store(window);
  }
  targetSet_.notify_all();
  if (requested_.load()) Post();
}

bool SignalWatcher::WaitForTarget() {
  std::unique_lock<std::mutex> lock(mutex_);
  return targetSet_.wait_for(lock, std::chrono::milliseconds(GRACE_MS),
                             [this] { return target_.load() != nullptr || stop_.load(); });
}

void SignalWatcher::Watch() {
  platform::SetCurrentThreadName("zol-signals");
  const sigset_t set = CloseSignals();
  for (;;) {
    int signal = 0;
    if (sigwait(&set, &signal) != 0) continue;
    if (stop_.load()) return;
    // Also ends a wait for a video source that never delivers.
    platform::RequestStop();
    requested_.store(true);
    Post();
    if (target_.load() == nullptr && !WaitForTarget()) {
      // Nothing to close in order: let the signal end the process.
      std::signal(signal, SIG_DFL);
      sigset_t one;
      sigemptyset(&one);
      sigaddset(&one, signal);
      // Unblocked in this thread so that raise delivers the signal with its default action.
      pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
      raise(signal);
    }
  }
}

void SignalWatcher::Post() {
  platform::HWND window = target_.load();
  if (window != nullptr) platform::PostMessage(window, platform::WM_CLOSE, 0, 0);
}

}  // namespace viewer
