/*
 * Keeps one process-wide notify callback and one signal callback, each with its context, set
 * through the C entry points below and used by DeliverNotify and DeliverSignal. Each delivery
 * copies the pointer and its context under the mutex, then calls outside it.
 */
#include "board/capture/KsCallbacks.h"

#include <mutex>

#include "board/include/ZolKsCallbacks.h"

namespace board {

namespace {

struct Callbacks {
  std::mutex mutex;
  ZolKsNotifyCallback notify = nullptr;
  void* notifyContext = nullptr;
  ZolKsSignalCallback signal = nullptr;
  void* signalContext = nullptr;
};

// A function-local static is built on its first call, so a setter and a delivery share one
// instance whichever comes first.
Callbacks& Registered() {
  static Callbacks callbacks;
  return callbacks;
}

}  // namespace

void DeliverNotify(std::uint32_t target, std::uint32_t value) {
  Callbacks& callbacks = Registered();
  ZolKsNotifyCallback callback = nullptr;
  void* context = nullptr;
  {
    std::lock_guard lock(callbacks.mutex);
    callback = callbacks.notify;
    context = callbacks.notifyContext;
  }
  // Called without the lock: the callback may set callbacks itself.
  if (callback != nullptr) callback(target, value, context);
}

void DeliverSignal(std::uint32_t value) {
  Callbacks& callbacks = Registered();
  ZolKsSignalCallback callback = nullptr;
  void* context = nullptr;
  {
    std::lock_guard lock(callbacks.mutex);
    callback = callbacks.signal;
    context = callbacks.signalContext;
  }
  // A setter that runs meanwhile takes effect from the next delivery; this call uses the pair
  // copied above.
  if (callback != nullptr) callback(value, context);
}

}  // namespace board

extern "C" {

// Callback and context are replaced together under the lock, so a delivery never pairs one
// callback with another's context. A null callback turns delivery off.
void ZolKsSetNotifyCallback(ZolKsNotifyCallback callback, void* context) {
  board::Callbacks& callbacks = board::Registered();
  std::lock_guard lock(callbacks.mutex);
  callbacks.notify = callback;
  callbacks.notifyContext = context;
}

void ZolKsSetSignalCallback(ZolKsSignalCallback callback, void* context) {
  board::Callbacks& callbacks = board::Registered();
  std::lock_guard lock(callbacks.mutex);
  callbacks.signal = callback;
  callbacks.signalContext = context;
}

}  // extern "C"
