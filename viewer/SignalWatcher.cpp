#include "viewer/SignalWatcher.h"

#include <pthread.h>
#include <signal.h>

#include "platform/ui/Messages.h"

namespace viewer {
namespace {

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
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  thread_ = std::thread([this] { Watch(); });
}

SignalWatcher::~SignalWatcher() {
  stop_.store(true);
  pthread_kill(thread_.native_handle(), SIGTERM);
  thread_.join();
}

void SignalWatcher::SetTarget(platform::HWND window) {
  target_.store(window);
  if (requested_.load()) Post();
}

void SignalWatcher::Watch() {
  const sigset_t set = CloseSignals();
  for (;;) {
    int signal = 0;
    if (sigwait(&set, &signal) != 0) continue;
    if (stop_.load()) return;
    requested_.store(true);
    Post();
  }
}

void SignalWatcher::Post() {
  platform::HWND window = target_.load();
  if (window != nullptr) platform::PostMessage(window, platform::WM_CLOSE, 0, 0);
}

}  // namespace viewer
