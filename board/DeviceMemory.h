#pragma once
// Copies into and out of the board's device memory (video memory, register
// page). The capture engine, the blitter and the system's own code touch the
// same bytes at the same time by design, as they do on the real board, so
// these routines are not instrumented for ThreadSanitizer and never become
// library calls (which would be). Any thread.

#include <cstddef>
#include <cstdint>

namespace board {

class DeviceMemory {
 public:
  static void Copy(void* destination, const void* source, std::size_t bytes);
  static void Fill(void* destination, std::uint8_t value, std::size_t bytes);
};

}  // namespace board
