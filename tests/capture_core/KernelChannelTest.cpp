// The kernel channel against the simulated device: the device path, the
// four call shapes, and addresses that have no 32-bit value, which must be
// refused before the device sees them.

#include <gtest/gtest.h>

#include <string>

#include "board/Board.h"
#include "capture_core/KernelChannel.h"
#include "platform/base/FlatMemory.h"
#include "tests/capture_core/support/CaptureTestSupport.h"

namespace {

using testsupport::BoardTest;

class KernelChannelTest : public BoardTest {};

TEST_F(KernelChannelTest, OpensTheDeviceByNameAndClosesIt) {
  KernelChannel channel;
  EXPECT_FALSE(channel.IsOpen());
  ASSERT_NE(channel.Open("zolvrtks", true), platform::INVALID_HANDLE_VALUE);
  EXPECT_TRUE(channel.IsOpen());
  EXPECT_EQ(board::Board::Instance().Device().OpenHandles(), 1);
  channel.Close();
  EXPECT_FALSE(channel.IsOpen());
  EXPECT_EQ(board::Board::Instance().Device().OpenHandles(), 0);
}

TEST_F(KernelChannelTest, UnknownMissingOrOverlongDevicesGiveTheInvalidHandle) {
  struct Case {
    const char* Why;
    std::string Name;
    std::string Settings;
  };
  const Case cases[] = {
      {"other device", "zolother", ""},
      {"device switched off", "zolvrtks", "[Board]\nKernelDevice=0\n"},
      // 64-character path buffer: "\\.\" + name + ".vxd" + terminator.
      {"name too long for the path", std::string(56, 'z'), ""},
  };
  for (const Case& c : cases) {
    WriteBoardSettings(c.Settings);
    KernelChannel channel;
    EXPECT_EQ(channel.Open(c.Name.c_str(), true), platform::INVALID_HANDLE_VALUE) << c.Why;
    EXPECT_FALSE(channel.IsOpen()) << c.Why;
  }
}

TEST_F(KernelChannelTest, CallShapesAnswerTheDeviceOrTheFailureValue) {
  KernelChannel channel;
  // Closed: every call fails the same way.
  EXPECT_EQ(channel.Query(2000), KernelChannel::CALL_FAILED);
  EXPECT_EQ(channel.Call(11, 5), KernelChannel::CALL_FAILED);
  EXPECT_EQ(channel.CallBuffer(20, 0, nullptr), KernelChannel::CALL_FAILED);

  ASSERT_NE(channel.Open("zolvrtks", true), platform::INVALID_HANDLE_VALUE);
  std::uint32_t registers = channel.Query(2000);
  EXPECT_NE(registers, 0u);
  EXPECT_NE(registers, KernelChannel::CALL_FAILED);
  EXPECT_EQ(channel.Query(6), 11u);  // the device answers with its interrupt line
  EXPECT_EQ(channel.Query(424242), KernelChannel::CALL_FAILED);  // unknown code

  channel.Call(11, 0x12345678);
  std::uint32_t words[4] = {1, 2, 3, 4};
  EXPECT_NE(channel.CallBuffer(20, sizeof(words), words), KernelChannel::CALL_FAILED);
  EXPECT_NE(channel.CallBuffer(20, 0, nullptr), KernelChannel::CALL_FAILED);

  // A flat address inside video memory translates into its board offset
  // (the low 23 bits of the answer).
  board::VideoMemory& memory = board::Board::Instance().Memory();
  std::uint32_t offset = memory.Allocate(4096);
  ASSERT_NE(offset, board::VideoMemory::NO_OFFSET);
  EXPECT_EQ(channel.CallAddress(100, memory.Address(offset)) & 0x7FFFFF, offset);
  memory.Free(offset);

  channel.Call(2001, registers);
  auto recorded = board::Board::Instance().Device().RecordedCalls();
  ASSERT_FALSE(recorded.empty());
  EXPECT_EQ(recorded.back(), (board::KernelDevice::RecordedCall{11, 0x12345678}));
}

TEST_F(KernelChannelTest, AddressesAbove4GiBAreRefusedBeforeTheDevice) {
  KernelChannel channel;
  ASSERT_NE(channel.Open("zolvrtks", true), platform::INVALID_HANDLE_VALUE);
  // The stack of a 64-bit process lies far above 4 GiB.
  std::uint32_t record[4] = {};
  std::uint32_t flat = 0;
  ASSERT_FALSE(platform::ToFlat(record, flat)) << "test needs an address above 4 GiB";

  EXPECT_EQ(channel.CallAddress(10, record), KernelChannel::CALL_FAILED);
  EXPECT_TRUE(board::Board::Instance().Device().RecordedCalls().empty())
      << "the device must not see a truncated address";
  EXPECT_EQ(channel.Submit(1005, record), static_cast<platform::DWORD>(platform::ERROR_INVALID_PARAMETER));

  // A record in flat memory passes.
  void* low = platform::AllocateFlat(4096);
  ASSERT_NE(low, nullptr);
  ASSERT_TRUE(platform::ToFlat(low, flat));
  EXPECT_NE(channel.CallAddress(10, low), KernelChannel::CALL_FAILED);
  auto recorded = board::Board::Instance().Device().RecordedCalls();
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0], (board::KernelDevice::RecordedCall{10, flat}));
  platform::FreeFlat(low);
}

}  // namespace
