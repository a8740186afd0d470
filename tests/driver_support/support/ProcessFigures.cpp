/*
 * Reads this process's figures from /proc/self and guards calls that might never return.
 * CurrentFigures counts the entries of task and fd and reads VmRSS from status. FinishWithin runs
 * the call on a worker thread and waits on state held through a shared_ptr that the worker also
 * owns. A call that does not finish in time leads to ExitHung, which ends the process.
 */
#include "tests/driver_support/support/ProcessFigures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

namespace outside {

namespace {

// The error_code overloads do not throw: an unreadable directory counts 0 and an error stops the
// count. directory_iterator already skips "." and "..".
std::size_t EntriesIn(const char* directory) {
  std::error_code error;
  std::size_t count = 0;
  for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end;
       it.increment(error))
    ++count;
  return count;
}

std::size_t StatusValue(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The key "VmRSS" matches "VmRSS:", and stoul skips the spaces before the number and stops at
    // " kB".
    if (line.rfind(key + ":", 0) == 0) return std::stoul(line.substr(key.size() + 1));
  }
  return 0;
}

}  // namespace

ProcessFigures CurrentFigures() {
  ProcessFigures figures;
  figures.Threads = EntriesIn("/proc/self/task");
  // The directory listing holds a descriptor of its own while it counts.
  const std::size_t descriptors = EntriesIn("/proc/self/fd");
  // Guards against wrapping below 0 if the listing failed and counted nothing.
  figures.Descriptors = descriptors > 0 ? descriptors - 1 : 0;
  figures.ResidentKb = StatusValue("VmRSS");
  return figures;
}

void FinishWithin(int timeoutMs, const std::string& what, const std::function<void()>& call) {
  struct Shared {
    std::mutex Mutex;
    std::condition_variable Done;
    bool Finished = false;
  };
  auto shared = std::make_shared<Shared>();
  // The worker holds its own copies of shared and call, so neither depends on this frame.
  std::thread worker([shared, call] {
    call();
    std::lock_guard lock(shared->Mutex);
    shared->Finished = true;
    shared->Done.notify_all();
  });
  std::unique_lock lock(shared->Mutex);
  if (shared->Done.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [&] { return shared->Finished; })) {
    lock.unlock();
    worker.join();
    return;
  }
  // When time runs out the worker is never joined; ExitHung ends the process before the joinable
  // std::thread's destructor could run.
  ExitHung(what, timeoutMs);
}

void ExitHung(const std::string& what, int timeoutMs) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::fprintf(stderr, "%s.%s: %s did not come back within %d ms\n",
               test != nullptr ? test->test_suite_name() : "?", test != nullptr ? test->name() : "?",
               what.c_str(), timeoutMs);
  std::fflush(stderr);
  // _exit skips atexit handlers and static destructors, so nothing at exit waits on the hung
  // thread.
  _exit(1);
}

}  // namespace outside
