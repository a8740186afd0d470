#pragma once
// What an outside driver can see of the library from its own process: the
// threads, open descriptors and resident memory of the process, and a
// guard for calls that must come back (a call that hangs fails its test
// instead of holding up the whole run).

#include <cstddef>
#include <functional>
#include <string>

namespace outside {

struct ProcessFigures {
  std::size_t Threads = 0;
  std::size_t Descriptors = 0;
  std::size_t ResidentKb = 0;
};

// The figures of this process now, from /proc/self.
ProcessFigures CurrentFigures();

// Runs call on a thread of its own and waits for it at most timeoutMs. A
// call that has not come back by then can never be joined: the process
// prints what hung (with the test's name) to standard error and ends with
// exit code 1, so the test fails instead of hanging.
void FinishWithin(int timeoutMs, const std::string& what, const std::function<void()>& call);
// What FinishWithin does when time is up, for a test that found out
// otherwise that a call of the library will never come back.
[[noreturn]] void ExitHung(const std::string& what, int timeoutMs);

}  // namespace outside
