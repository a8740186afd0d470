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
//   0x84  display control (reset 0x003C0011)
//         bit 0      display on; 0 blanks the screen
//         bits 4-5   scan-out depth: 0 8, 1 16, 2 32 bits per pixel
//         bit 13     show display base 0 in parity-0 fields and display
//                    base 1 in parity-1 fields
//         bits 16-23 refresh rate of the display timing in Hz
//         The display driver sets bits 0, 4-5 and 16-23 at every mode
//         change and never touches the others.
//   0x90, 0x94  display bases 0 and 1: board offsets of the pages shown
//         (reset 0; offset 0 never holds a surface)
//
// A write to a display register takes effect in the scan-out at once: the
// display controller is told of it (SetDisplayObserver).
//
// Any thread. Every access is an atomic 32-bit operation on the page; the
// board's own updates (status bits, buffer flips) are atomic read-modify-
// writes, so a write from the system never loses a bit the board set.

#include <atomic>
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

inline constexpr std::uint32_t CONTROL_DISPLAY_ON = 0x00000001;     // bit 0 of 0x84
inline constexpr std::uint32_t CONTROL_DEPTH_MASK = 0x00000030;     // bits 4-5
inline constexpr std::uint32_t CONTROL_DEPTH_16 = 0x00000010;
inline constexpr std::uint32_t CONTROL_ALTERNATE = 0x00002000;      // bit 13
inline constexpr std::uint32_t CONTROL_RATE_MASK = 0x00FF0000;      // bits 16-23
inline constexpr int CONTROL_RATE_SHIFT = 16;
// What the display driver programs for a mode: display on, depth, rate.
inline constexpr std::uint32_t CONTROL_DRIVER_BITS =
    CONTROL_DISPLAY_ON | CONTROL_DEPTH_MASK | CONTROL_RATE_MASK;
// On, 16 bits per pixel, 60 Hz: the desktop as the board powers up.
inline constexpr std::uint32_t CONTROL_RESET = 0x003C0011;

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
