/*
 * Emulates the board's register page. A flat page allocated at construction holds each register's
 * current value, and every access is an atomic operation on its aligned 32-bit word, so system
 * writes and board-side updates can interleave from any thread. Write32 and Write16 apply
 * write-one-to-clear to the field status bits and tell the display observer about display register
 * writes. SetBits, ClearBits, Store and Replace do neither. Reset zeroes the page and then sets
 * the display control word.
 */
#include "board/RegisterFile.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/base/FlatMemory.h"

namespace board {

namespace {

// Bits the hardware clears when the system writes a 1 to them.
constexpr std::uint32_t WRITE_ONE_TO_CLEAR = STATUS_FIELD_BITS;

// atomic_ref needs a 4-byte-aligned word, which Word guarantees by rounding the offset down.
std::atomic_ref<std::uint32_t> Ref(std::uint32_t* word) { return std::atomic_ref<std::uint32_t>(*word); }

}  // namespace

RegisterFile::RegisterFile() {
  base_ = static_cast<std::uint8_t*>(platform::AllocateFlat(SIZE));
  // Without the register page the board cannot exist at all; this is a
  // broken machine, not a condition the system could report.
  if (base_ == nullptr) std::abort();
  // Registers start at their reset values, with no observer to notify yet.
  Reset();
}

RegisterFile::~RegisterFile() { platform::FreeFlat(base_); }

bool RegisterFile::Contains(const volatile void* address) const {
  const auto* byte = static_cast<const volatile std::uint8_t*>(address);
  // Half-open range: base_ + SIZE itself is outside the block.
  return byte >= base_ && byte < base_ + SIZE;
}

// Wraps the offset into the page and rounds it down to a word, so 0x1086 becomes 0x84.
std::uint32_t* RegisterFile::Word(std::uint32_t offset) const {
  return reinterpret_cast<std::uint32_t*>(base_ + (offset & (SIZE - 1) & ~3u));
}

std::uint32_t RegisterFile::Read32(std::uint32_t offset) const { return Ref(Word(offset)).load(); }

void RegisterFile::Write32(std::uint32_t offset, std::uint32_t value) {
  auto word = Ref(Word(offset));
  // Only the field status word has write-one-to-clear bits; any other register takes the value as
  // written.
  if ((offset & ~3u) != REG_FIELD_STATUS) {
    word.store(value);
    Notify(offset);
    return;
  }
  std::uint32_t old = word.load();
  std::uint32_t next;
  do {
    // Non-clearable bits take the written value. A clearable bit survives only if it was set and
    // the write carried a 0 there, so writing 1 clears it. The compare-exchange retries with the
    // freshly loaded old value, so a bit the board sets meanwhile is not lost.
    next = (value & ~WRITE_ONE_TO_CLEAR) | (old & WRITE_ONE_TO_CLEAR & ~value);
  } while (!word.compare_exchange_weak(old, next));
}

void RegisterFile::Write16(std::uint32_t offset, std::uint16_t value) {
  // Bit 1 of the offset picks the half: offset 0x02 writes bits 16..31, offset 0x00 writes bits
  // 0..15.
  const int shift = (offset & 2) ? 16 : 0;
  const std::uint32_t mask = 0xFFFFu << shift;
  const std::uint32_t wide = std::uint32_t(value) << shift;
  auto word = Ref(Word(offset));
  const bool status = (offset & ~3u) == REG_FIELD_STATUS;
  std::uint32_t old = word.load();
  std::uint32_t next;
  do {
    next = (old & ~mask) | wide;
    if (status) {
      const std::uint32_t clearable = WRITE_ONE_TO_CLEAR & mask;
      // Write-one-to-clear applies only to status bits inside the written half; the other half
      // keeps its current bits.
      next = (next & ~clearable) | (old & clearable & ~wide);
    }
  } while (!word.compare_exchange_weak(old, next));
  Notify(offset);
}

std::uint32_t RegisterFile::SetBits(std::uint32_t offset, std::uint32_t bits) {
  // Returns the value before the bits were set; ClearBits likewise returns the prior value.
  return Ref(Word(offset)).fetch_or(bits);
}

std::uint32_t RegisterFile::ClearBits(std::uint32_t offset, std::uint32_t bits) {
  return Ref(Word(offset)).fetch_and(~bits);
}

void RegisterFile::Store(std::uint32_t offset, std::uint32_t value) { Ref(Word(offset)).store(value); }

void RegisterFile::Replace(std::uint32_t offset, std::uint32_t value, std::uint32_t keep) {
  auto word = Ref(Word(offset));
  std::uint32_t old = word.load();
  // The loop body is empty because a failed exchange reloads old and the new value is recomputed
  // from it.
  while (!word.compare_exchange_weak(old, (value & ~keep) | (old & keep))) {
  }
}

void RegisterFile::Reset() {
  // Uses Store rather than Write32, so there is no write-one-to-clear and no observer call.
  for (std::uint32_t offset = 0; offset < SIZE; offset += 4) Store(offset, 0);
  Store(REG_DISPLAY_CONTROL, CONTROL_RESET);
}

void RegisterFile::SetDisplayObserver(DisplayRegisterObserver* observer) { observer_.store(observer); }

void RegisterFile::Notify(std::uint32_t offset) {
  // Uses the same wrapping and rounding as Word, so any alias of a display register is recognised.
  const std::uint32_t reg = offset & (SIZE - 1) & ~3u;
  if (reg != REG_DISPLAY_CONTROL && reg != REG_DISPLAY_BASE0 && reg != REG_DISPLAY_BASE1) return;
  // The observer is read atomically and called on the writing thread after the new value is
  // stored.
  if (DisplayRegisterObserver* observer = observer_.load()) observer->DisplayRegisterWritten(reg);
}

}  // namespace board
