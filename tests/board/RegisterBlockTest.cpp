// Register semantics as the capture core sees them through the platform's
// register access calls.
#include <gtest/gtest.h>

#include "board/Board.h"
#include "platform/display/DeviceIo.h"
#include "tests/board/support/BoardFixture.h"

namespace {

using platform::DWORD;
using platform::WORD;

class RegisterBlockTest : public boardtest::BoardFixture {
 protected:
  // Points at a byte offset inside the board's register block, so the platform access calls below
  // reach the block's own write rules; the last test shows that addresses outside it act as
  // ordinary memory.
  volatile DWORD* Reg32(std::uint32_t offset) {
    return reinterpret_cast<volatile DWORD*>(Board().Registers().Base() + offset);
  }
  volatile WORD* Reg16(std::uint32_t offset) {
    return reinterpret_cast<volatile WORD*>(Board().Registers().Base() + offset);
  }
};

// Register 0x44 keeps the field flags in bits 8 and 9 and their enables in bits 24 and 25; a
// written 1 clears a flag and a written 0 leaves it, while the other bits take the written value.
TEST_F(RegisterBlockTest, FieldFlagsClearOnlyWhereOnesAreWritten) {
  struct Case {
    const char* what;
    DWORD before;     // 0x44 as the board left it
    bool wide;        // 32-bit write, else 16-bit write to the low half
    DWORD written;
    DWORD expected;
  };
  // Worked: from 0x03000300, a 32-bit write of 0x03000100 clears bit 8, keeps bit 9 and takes the
  // enables from the write, giving 0x03000200; a 16-bit write changes only the low half, so the
  // enables survive.
  const Case cases[] = {
      {"32-bit ack of both flags, enables set", 0x00000300, true, 0x03000300, 0x03000000},
      {"32-bit write of zeros keeps the flags", 0x00000300, true, 0x00000000, 0x00000300},
      {"32-bit ack of bit 8 only keeps bit 9", 0x03000300, true, 0x03000100, 0x03000200},
      {"16-bit ack keeps the enables", 0x03000300, false, 0x0300, 0x03000000},
      {"16-bit write of bit 9 only", 0x03000300, false, 0x0200, 0x03000100},
      {"plain bits are written as given", 0x03000000, true, 0x030000FF, 0x030000FF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Store presets the starting value, flags included; a register write of 1s to bits 8 and 9
    // would clear them instead.
    Board().Registers().Store(0x44, c.before);
    if (c.wide) {
      platform::WRITE_REGISTER_ULONG(Reg32(0x44), c.written);
    } else {
      platform::WRITE_REGISTER_USHORT(Reg16(0x44), static_cast<WORD>(c.written));
    }
    EXPECT_EQ(platform::READ_REGISTER_ULONG(Reg32(0x44)), c.expected);
    EXPECT_EQ(*Reg32(0x44), c.expected);  // the block is also readable as memory
  }
}

TEST_F(RegisterBlockTest, FlagsAreRaisedOnlyWhenEnabled) {
  board::CaptureEngine& engine = Board().Engine();
  // RunField alternates parity starting at 0, which the expectations below depend on: bit 25
  // enables the parity-0 flag (bit 9) and bit 24 enables the parity-1 flag (bit 8).
  engine.RunField();  // parity 0, nothing enabled
  EXPECT_EQ(platform::READ_REGISTER_ULONG(Reg32(0x44)) & 0x300, 0u);
  platform::WRITE_REGISTER_ULONG(Reg32(0x44), 0x02000000);  // parity-0 flag only
  engine.RunField();                                        // parity 1: not enabled
  EXPECT_EQ(platform::READ_REGISTER_ULONG(Reg32(0x44)) & 0x300, 0u);
  engine.RunField();  // parity 0
  EXPECT_EQ(platform::READ_REGISTER_ULONG(Reg32(0x44)) & 0x300, 0x200u);
  // Enables both parities and writes 1 to bit 9 to acknowledge it, so after the parity-1 field
  // only bit 8 is raised: 0x03000100.
  platform::WRITE_REGISTER_ULONG(Reg32(0x44), 0x03000200);
  engine.RunField();  // parity 1
  EXPECT_EQ(platform::READ_REGISTER_ULONG(Reg32(0x44)), 0x03000100u);
}

TEST_F(RegisterBlockTest, AddressesOutsideTheBlockArePlainMemory) {
  alignas(4) DWORD fake[0x50] = {};
  fake[0x44 / 4] = 0x300;
  // The word already holds 0x300 and the same value is written back; in a register this would
  // clear both flags, but here it must stay 0x300.
  platform::WRITE_REGISTER_ULONG(&fake[0x44 / 4], 0x300);
  EXPECT_EQ(fake[0x44 / 4], 0x300u);  // no write-one-to-clear in ordinary memory
  platform::WRITE_REGISTER_USHORT(reinterpret_cast<volatile WORD*>(&fake[0x10]), 0xBEEF);
  // The mask keeps only the half that the 16-bit store wrote into fake[0x10].
  EXPECT_EQ(platform::READ_REGISTER_ULONG(&fake[0x10]) & 0xFFFF, 0xBEEFu);
}

}  // namespace
