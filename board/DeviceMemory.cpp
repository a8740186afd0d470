#include "board/DeviceMemory.h"

#include <cstring>

// Device memory is shared without locks by design (see the header). The
// attributes keep ThreadSanitizer out of these two loops and stop the
// compiler from turning them back into memcpy / memset, which the sanitizer
// would intercept.
#if defined(__clang__)
#define ZOL_DEVICE_MEMORY_ACCESS __attribute__((no_sanitize("thread"), noinline))
#elif defined(__GNUC__)
#define ZOL_DEVICE_MEMORY_ACCESS \
  __attribute__((no_sanitize("thread"), noinline, optimize("no-tree-loop-distribute-patterns")))
#else
#define ZOL_DEVICE_MEMORY_ACCESS
#endif

namespace board {

ZOL_DEVICE_MEMORY_ACCESS void DeviceMemory::Copy(void* destination, const void* source,
                                                 std::size_t bytes) {
  auto* out = static_cast<unsigned char*>(destination);
  const auto* in = static_cast<const unsigned char*>(source);
  std::size_t i = 0;
  for (; i + 8 <= bytes; i += 8) {
    std::uint64_t word;
    __builtin_memcpy(&word, in + i, 8);
    __builtin_memcpy(out + i, &word, 8);
  }
  for (; i < bytes; ++i) out[i] = in[i];
}

ZOL_DEVICE_MEMORY_ACCESS void DeviceMemory::Fill(void* destination, std::uint8_t value,
                                                 std::size_t bytes) {
  auto* out = static_cast<unsigned char*>(destination);
  for (std::size_t i = 0; i < bytes; ++i) out[i] = value;
}

}  // namespace board
