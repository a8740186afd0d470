#include "platform/base/Faults.h"

#include <atomic>
#include <mutex>
#include <set>
#include <string>

namespace platform {

namespace {

// Every platform call asks CallFails, so the common case (no switch set) is
// answered from one atomic counter without taking the lock.
struct FaultTable {
  std::mutex mutex;
  std::set<std::string, std::less<>> failing;
  std::atomic<int> count{0};
};

FaultTable& Table() {
  static FaultTable table;
  return table;
}

}  // namespace

void SetCallFails(std::string_view call, bool fails) {
  FaultTable& table = Table();
  std::lock_guard lock(table.mutex);
  if (fails) {
    table.failing.emplace(call);
  } else {
    auto found = table.failing.find(call);
    if (found != table.failing.end()) table.failing.erase(found);
  }
  table.count.store(static_cast<int>(table.failing.size()), std::memory_order_release);
}

bool CallFails(std::string_view call) {
  FaultTable& table = Table();
  if (table.count.load(std::memory_order_acquire) == 0) return false;
  std::lock_guard lock(table.mutex);
  return table.failing.find(call) != table.failing.end();
}

void ClearCallFailures() {
  FaultTable& table = Table();
  std::lock_guard lock(table.mutex);
  table.failing.clear();
  table.count.store(0, std::memory_order_release);
}

}  // namespace platform
