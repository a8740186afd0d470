#pragma once
// The board's register block: one page of flat memory that kernel control
// code 2000 maps into the process. The current value of every register is
// kept in that memory, so reading it as memory gives the right value; but
// writes must go through platform::WRITE_REGISTER_ULONG / _USHORT
// (platform/base/DeviceIo.h), which end up here and apply what the hardware does:
//
//   0x44  field status and control
//         bit 8  a parity-1 field completed  (set by the board; writing 1 clears)
//         bit 9  a parity-0 field completed  (set by the board; writing 1 clears)
//         bit 24 enables bit 8, bit 25 enables bit 9 (plain read/write)
//         other bits plain read/write
//   0xD0  capture buffer word A (parity-1 field destination and format)
//   0xD4  capture buffer word B (parity-0 field destination); bit 30 enables
//         capture, read by the engine at every field
//   0x84, 0x90, 0x94  display control and display bases (plain storage)
//
// Any thread. Every access is an atomic 32-bit operation on the page; the
// board's own updates (status bits, buffer flips) are atomic read-modify-
// writes, so a write from the system never loses a bit the board set.

#include <cstdint>

namespace board {

inline constexpr std::uint32_t REG_FIELD_STATUS = 0x44;
inline constexpr std::uint32_t REG_DISPLAY_CONTROL = 0x84;
inline constexpr std::uint32_t REG_DISPLAY_BASE0 = 0x90;
inline constexpr std::uint32_t REG_DISPLAY_BASE1 = 0x94;
inline constexpr std::uint32_t REG_BUFFER_A = 0xD0;
inline constexpr std::uint32_t REG_BUFFER_B = 0xD4;

inline constexpr std::uint32_t STATUS_PARITY1_DONE = 0x00000100;  // bit 8
inline constexpr std::uint32_t STATUS_PARITY0_DONE = 0x00000200;  // bit 9
inline constexpr std::uint32_t STATUS_FIELD_BITS = 0x00000300;
inline constexpr std::uint32_t STATUS_ENABLE_PARITY1 = 0x01000000;  // bit 24
inline constexpr std::uint32_t STATUS_ENABLE_PARITY0 = 0x02000000;  // bit 25
inline constexpr std::uint32_t BUFFER_CAPTURE_ENABLE = 0x40000000;  // bit 30 of word B
inline constexpr std::uint32_t BUFFER_FRAME_MODE = 0x20000000;      // bit 29 of word A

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

  // Every register back to 0.
  void Reset();

 private:
  std::uint32_t* Word(std::uint32_t offset) const;

  std::uint8_t* base_ = nullptr;
};

}  // namespace board
