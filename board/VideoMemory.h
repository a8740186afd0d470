#pragma once
// The board's video memory: one block of flat memory (below 4 GiB, so its
// addresses pass through 32-bit interfaces) of at most 8 MiB, addressed by
// the board with 23-bit byte offsets, and the allocator that places
// surfaces in it.
//
// The first granule (offset 0) is never handed out: 0 is what an unset
// display base or a translation that never happened gives, so no surface
// may be found there.
//
// Video memory is device memory: the capture engine, the blitter and the
// system's own code read and write it at the same time by design. Only the
// allocator's bookkeeping is locked. Owned by the Board.

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>

namespace board {

class VideoMemory {
 public:
  VideoMemory() = default;
  ~VideoMemory();
  VideoMemory(const VideoMemory&) = delete;
  VideoMemory& operator=(const VideoMemory&) = delete;

  // Allocates bytes of zeroed flat memory. Only while nothing is
  // allocated; false (memory unchanged) otherwise or when no flat memory
  // is left.
  bool Resize(std::uint32_t bytes);

  // Allocation granule: every block starts on it, and sizes round up to it.
  static constexpr std::uint32_t ALIGNMENT = 256;
  static constexpr std::uint32_t NO_OFFSET = 0xFFFFFFFF;

  // Board offset of a new block of bytes, or NO_OFFSET when no free run is
  // large enough. First fit, from offset ALIGNMENT on.
  std::uint32_t Allocate(std::uint32_t bytes);
  // Frees the block starting at offset; unknown offsets are ignored.
  void Free(std::uint32_t offset);
  // Whether bytes from offset on lie inside one allocated block.
  bool Holds(std::uint32_t offset, std::uint32_t bytes) const;

  std::uint32_t TotalBytes() const;
  // What Allocate can still hand out (the reserved granule is not free).
  std::uint32_t FreeBytes() const;
  // Largest block Allocate could give now.
  std::uint32_t LargestFreeBlock() const;
  std::size_t Allocations() const;

  std::uint8_t* Base() const { return base_; }
  // Address of a board offset; null outside video memory.
  std::uint8_t* Address(std::uint32_t offset) const;
  // Board offset of an address, or NO_OFFSET outside video memory.
  std::uint32_t OffsetOf(const void* address) const;
  bool Contains(const void* address, std::size_t bytes = 1) const;

 private:
  mutable std::mutex mutex_;
  std::uint8_t* base_ = nullptr;
  std::uint32_t size_ = 0;
  std::map<std::uint32_t, std::uint32_t> used_;  // offset -> rounded size
};

}  // namespace board
