#pragma once
// Base of every object a Handle refers to. Implementations (threads, events,
// devices) derive from it; CloseHandle releases the caller's reference.

#include <atomic>

#include "platform/base/Types.h"

namespace platform {

class KernelObject {
 public:
  KernelObject() = default;
  KernelObject(const KernelObject&) = delete;
  KernelObject& operator=(const KernelObject&) = delete;

  void AddRef() { references_.fetch_add(1, std::memory_order_relaxed); }
  // Deletes the object when the last reference goes.
  void Release() {
    if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

  // Wait support for WaitForSingleObject: true when signalled within the time
  // (ms, INFINITE allowed). Objects that cannot be waited on answer false.
  virtual bool WaitSignalled(DWORD milliseconds) { (void)milliseconds; return false; }

 protected:
  virtual ~KernelObject() = default;

 private:
  std::atomic<int> references_{1};
};

}  // namespace platform
