#pragma once
// Flat 32-bit addresses. The system's interfaces pass addresses as 32-bit
// values (kernel control codes 10, 100, 1005 and 2000, the driver exports, the
// video header). Everything that crosses such an interface lives in memory
// below 4 GiB, taken from this allocator; the conversion at the boundary fails
// loudly instead of truncating.

#include <cstddef>
#include <cstdint>

namespace platform {

// Zero-filled memory below 4 GiB, page granular. Null when none is left.
void* AllocateFlat(std::size_t bytes);
void FreeFlat(void* memory);

// The 32-bit value of an address. Returns false (and leaves flat untouched)
// when the address is not representable.
bool ToFlat(const void* address, std::uint32_t& flat);
// The address behind a 32-bit value.
inline void* FromFlat(std::uint32_t flat) {
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(flat));
}

}  // namespace platform
