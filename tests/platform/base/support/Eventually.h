#pragma once
// Polling for tests of the platform base's threads and timers.

#include <chrono>

#include "platform/base/Threads.h"

namespace testsupport {

// Polls until the condition holds or a generous deadline passes.
template <typename Condition>
bool Eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    platform::Sleep(1);
  }
  return true;
}

}  // namespace testsupport
