#pragma once
// The kernel device's side of ZolKsCallbacks.h: hands a code-10 or code-11
// call to the callback the process set, if any. Called by KernelDevice
// after the call is recorded, outside its lock, on the calling thread.

#include <cstdint>

namespace board {

// Code 10: the record's two words (target, value).
void DeliverNotify(std::uint32_t target, std::uint32_t value);
// Code 11: the value given.
void DeliverSignal(std::uint32_t value);

}  // namespace board
