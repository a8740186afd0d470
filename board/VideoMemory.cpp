/*
 * Manages one flat block of board memory and hands out pieces of it by board offset. The sorted
 * used_ map is the only record of allocations: Allocate and LargestFreeBlock walk its gaps in
 * order, and Free and Holds look blocks up in it. Address, OffsetOf and Contains check against the
 * whole block, not against allocations.
 */
#include "board/VideoMemory.h"

#include <cstring>

#include "platform/base/FlatMemory.h"

namespace board {

namespace {

// Rounds up to a multiple of ALIGNMENT: 300 gives (300 + 255) / 256 * 256 = 512, and 512 stays
// 512.
std::uint32_t RoundUp(std::uint32_t bytes) {
  return (bytes + VideoMemory::ALIGNMENT - 1) / VideoMemory::ALIGNMENT * VideoMemory::ALIGNMENT;
}

}  // namespace

VideoMemory::~VideoMemory() {
  if (base_ != nullptr) platform::FreeFlat(base_);
}

bool VideoMemory::Resize(std::uint32_t bytes) {
  std::lock_guard lock(mutex_);
  if (!used_.empty()) return false;
  if (bytes == size_ && base_ != nullptr) return true;
  // The new block is obtained before the old one is freed, so a failed allocation keeps the
  // previous memory and size.
  auto* memory = static_cast<std::uint8_t*>(platform::AllocateFlat(bytes));
  if (memory == nullptr) return false;
  if (base_ != nullptr) platform::FreeFlat(base_);
  base_ = memory;
  size_ = bytes;
  return true;
}

std::uint32_t VideoMemory::Allocate(std::uint32_t bytes) {
  std::lock_guard lock(mutex_);
  if (bytes == 0 || base_ == nullptr || bytes > size_) return NO_OFFSET;
  const std::uint32_t need = RoundUp(bytes);
  // Starting at ALIGNMENT keeps offset 0 out of reach. Gaps are tried in offset order: with blocks
  // at 256 (512 bytes) and 1024, a 256-byte request skips the empty gap at 256 and takes 768.
  std::uint32_t candidate = ALIGNMENT;
  for (const auto& [offset, length] : used_) {
    if (offset - candidate >= need) break;
    candidate = offset + length;
  }
  if (candidate > size_ || size_ - candidate < need) return NO_OFFSET;
  used_.emplace(candidate, need);
  // A new surface never shows what an earlier one left behind.
  std::memset(base_ + candidate, 0, need);
  return candidate;
}

void VideoMemory::Free(std::uint32_t offset) {
  std::lock_guard lock(mutex_);
  // Only a block's start offset matches; an offset inside a block frees nothing.
  used_.erase(offset);
}

bool VideoMemory::Holds(std::uint32_t offset, std::uint32_t bytes) const {
  std::lock_guard lock(mutex_);
  // The block just before the first one starting after offset is the only one that can contain it;
  // the end is summed in 64 bits so it cannot wrap.
  auto block = used_.upper_bound(offset);
  if (block == used_.begin()) return false;
  --block;
  const std::uint64_t end = std::uint64_t(offset) + bytes;
  return end <= std::uint64_t(block->first) + block->second;
}

std::uint32_t VideoMemory::TotalBytes() const {
  std::lock_guard lock(mutex_);
  return size_;
}

std::uint32_t VideoMemory::FreeBytes() const {
  std::lock_guard lock(mutex_);
  if (size_ < ALIGNMENT) return 0;
  // The reserved granule counts as used, so an empty 4096-byte memory reports 3840.
  std::uint32_t used = ALIGNMENT;
  for (const auto& block : used_) used += block.second;
  return size_ - used;
}

std::uint32_t VideoMemory::LargestFreeBlock() const {
  std::lock_guard lock(mutex_);
  std::uint32_t largest = 0;
  std::uint32_t candidate = ALIGNMENT;
  if (size_ < candidate) return 0;
  for (const auto& [offset, length] : used_) {
    if (offset - candidate > largest) largest = offset - candidate;
    candidate = offset + length;
  }
  if (size_ - candidate > largest) largest = size_ - candidate;
  return largest;
}

std::size_t VideoMemory::Allocations() const {
  std::lock_guard lock(mutex_);
  return used_.size();
}

std::uint8_t* VideoMemory::Address(std::uint32_t offset) const {
  std::lock_guard lock(mutex_);
  if (base_ == nullptr || offset >= size_) return nullptr;
  return base_ + offset;
}

std::uint32_t VideoMemory::OffsetOf(const void* address) const {
  std::lock_guard lock(mutex_);
  const auto* byte = static_cast<const std::uint8_t*>(address);
  if (base_ == nullptr || byte < base_ || byte >= base_ + size_) return NO_OFFSET;
  return static_cast<std::uint32_t>(byte - base_);
}

bool VideoMemory::Contains(const void* address, std::size_t bytes) const {
  std::lock_guard lock(mutex_);
  const auto* byte = static_cast<const std::uint8_t*>(address);
  if (base_ == nullptr || byte < base_ || byte >= base_ + size_) return false;
  return bytes <= static_cast<std::size_t>(base_ + size_ - byte);
}

}  // namespace board
