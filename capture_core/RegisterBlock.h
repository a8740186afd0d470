#pragma once
// The board's register block as the kernel device maps it into the process
// (control code 2000), addressed by byte offset. Registers are not memory:
// reading may have no side effect, but writing does (bits 8 and 9 of 0x44 are
// cleared by writing them back, bit 30 of 0xD4 starts capture), so every
// access goes through here as one access of the stated width, never cached,
// combined or split by the compiler.
//
// A value object: it holds the mapped address only and owns nothing; the
// mapping is released by VideoInput::Close (control code 2001). Usable from
// any thread; the field service polls 0x44 from the timer's thread.

#include <cstdint>

class RegisterBlock {
 public:
  RegisterBlock() = default;
  // flat is the 32-bit address answered by control code 2000; 0 = none.
  explicit RegisterBlock(std::uint32_t flat) : Flat(flat) {}

  bool IsMapped() const { return Flat != 0; }
  explicit operator bool() const { return IsMapped(); }
  // The value handed back to the device (control code 2001) to release it.
  std::uint32_t Address() const { return Flat; }

  std::uint32_t Read32(std::uint32_t offset) const;
  void Write32(std::uint32_t offset, std::uint32_t value) const;
  void Write16(std::uint32_t offset, std::uint16_t value) const;

 private:
  std::uint32_t Flat = 0;
};
