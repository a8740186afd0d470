#pragma once
// The board's register block: one page of flat memory that kernel control
// code 2000 maps into the process. The current value of every register is
// kept in that memory, so reading it as memory gives the right value; but
// writes must go through platform::WRITE_REGISTER_ULONG / _USHORT
// (platform/display/DeviceIo.h), which end up here and apply what the
// hardware does. The registers, their offsets and bits are those of
// platform/base/BoardRegisters.h (the board's users share them); a write to
// a display register takes effect in the scan-out at once: the display
// controller is told of it (SetDisplayObserver).
//
// Any thread. Every access is an atomic 32-bit operation on the page; the
// board's own updates (status bits, buffer flips) are atomic read-modify-
// writes, so a write from the system never loses a bit the board set.

#include <atomic>
#include <cstdint>

#include "platform/base/BoardRegisters.h"

namespace board {

using platform::REG_FIELD_STATUS;
using platform::REG_DISPLAY_CONTROL;
using platform::REG_DISPLAY_BASE0;
using platform::REG_DISPLAY_BASE1;
using platform::REG_BUFFER_A;
using platform::REG_BUFFER_B;
using platform::STATUS_PARITY1_DONE;
using platform::STATUS_PARITY0_DONE;
using platform::STATUS_FIELD_BITS;
using platform::STATUS_ENABLE_PARITY1;
using platform::STATUS_ENABLE_PARITY0;
using platform::BUFFER_CAPTURE_ENABLE;
using platform::BUFFER_ENABLE_BITS;
using platform::BUFFER_FRAME_MODE;
using platform::BUFFER_B_FIXED;
using platform::CONTROL_DISPLAY_ON;
using platform::CONTROL_DEPTH_MASK;
using platform::CONTROL_DEPTH_16;
using platform::CONTROL_ALTERNATE;
using platform::CONTROL_RATE_MASK;
using platform::CONTROL_RATE_SHIFT;
using platform::CONTROL_DRIVER_BITS;
using platform::CONTROL_RESET;
using platform::BOARD_OFFSET_MASK;

// Told of every write the system makes to a display register (0x84, 0x90,
// 0x94), after the register holds the new value; on the writing thread.
class DisplayRegisterObserver {
 public:
  virtual void DisplayRegisterWritten(std::uint32_t offset) = 0;

 protected:
  ~DisplayRegisterObserver() = default;
};

class RegisterFile {
 public:
  static constexpr std::uint32_t SIZE = 4096;

  RegisterFile();
  ~RegisterFile();
  RegisterFile(const RegisterFile&) = delete;
  RegisterFile& operator=(const RegisterFile&) = delete;

  // The block's address (flat, below 4 GiB); never changes.
  std::uint8_t* Base() const { return base_; }
  // True when address lies inside the block.
  bool Contains(const volatile void* address) const;

  // Accesses with hardware semantics; offsets are byte offsets, aligned.
  std::uint32_t Read32(std::uint32_t offset) const;
  void Write32(std::uint32_t offset, std::uint32_t value);
  void Write16(std::uint32_t offset, std::uint16_t value);

  // For the board: sets or clears bits atomically, answering the old value.
  std::uint32_t SetBits(std::uint32_t offset, std::uint32_t bits);
  std::uint32_t ClearBits(std::uint32_t offset, std::uint32_t bits);
  // Stores a value without the write semantics (board-side programming);
  // Replace keeps the bits of keep as they are, atomically.
  void Store(std::uint32_t offset, std::uint32_t value);
  void Replace(std::uint32_t offset, std::uint32_t value, std::uint32_t keep);

  // Every register back to its reset value: the display control word to
  // CONTROL_RESET, every other register to 0. Observers are not told.
  void Reset();

  // The display controller; null to remove. Set while no write can come.
  void SetDisplayObserver(DisplayRegisterObserver* observer);

 private:
  std::uint32_t* Word(std::uint32_t offset) const;
  void Notify(std::uint32_t offset);

  std::uint8_t* base_ = nullptr;
  std::atomic<DisplayRegisterObserver*> observer_{nullptr};
};

}  // namespace board
