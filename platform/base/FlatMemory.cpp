#include "platform/base/FlatMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "platform/base/Faults.h"

namespace platform {

namespace {

constexpr std::uintptr_t FLAT_LIMIT = std::uintptr_t{1} << 32;

// munmap needs the length, which FreeFlat is not given.
struct FlatBlocks {
  std::mutex mutex;
  std::map<void*, std::size_t> sizes;
};

FlatBlocks& Blocks() {
  static FlatBlocks blocks;
  return blocks;
}

std::size_t PageRounded(std::size_t bytes) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  if (bytes == 0) bytes = 1;
  return (bytes + page - 1) / page * page;
}

}  // namespace

void* AllocateFlat(std::size_t bytes) {
  if (bytes >= FLAT_LIMIT) return nullptr;
  const std::size_t length = PageRounded(bytes);
  void* memory = ::mmap(nullptr, length, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  if (memory == MAP_FAILED) return nullptr;
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(memory) + length;
  if (end > FLAT_LIMIT) {
    ::munmap(memory, length);
    return nullptr;
  }
  FlatBlocks& blocks = Blocks();
  std::lock_guard lock(blocks.mutex);
  blocks.sizes[memory] = length;
  return memory;
}

void FreeFlat(void* memory) {
  if (memory == nullptr) return;
  std::size_t length = 0;
  {
    FlatBlocks& blocks = Blocks();
    std::lock_guard lock(blocks.mutex);
    auto found = blocks.sizes.find(memory);
    if (found == blocks.sizes.end()) return;  // not ours: leave it alone
    length = found->second;
    blocks.sizes.erase(found);
  }
  ::munmap(memory, length);
}

bool ToFlat(const void* address, std::uint32_t& flat) {
  const std::uintptr_t value = reinterpret_cast<std::uintptr_t>(address);
  // The "ToFlat" switch stands for an address above 4 GiB, which the
  // allocator here never hands out, so tests can still reach the refusal.
  if (value >= FLAT_LIMIT || CallFails("ToFlat")) return false;
  flat = static_cast<std::uint32_t>(value);
  return true;
}

}  // namespace platform
