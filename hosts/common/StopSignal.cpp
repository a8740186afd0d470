#include "hosts/common/StopSignal.h"

#include <atomic>
#include <csignal>

#include "platform/base/StopRequest.h"

namespace zolhost {

namespace {

std::atomic<int> StopSignal{0};

extern "C" void OnStopSignal(int number) {
  int none = 0;
  StopSignal.compare_exchange_strong(none, number);
  // Blocking waits on files the user named (a pipe source) watch the
  // platform's stop request, so they end too.
  platform::RequestStop();
}

}  // namespace

void InstallStopHandlers() {
  struct sigaction action {};
  action.sa_handler = &OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested() { return StopSignal.load() != 0 || platform::StopRequested(); }

int StopSignalNumber() { return StopSignal.load(); }

}  // namespace zolhost
