// The kernel support device as the capture core reaches it: opening,
// every control code, and field signalling at the standard's rate.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <utility>
#include <vector>

#include "board/Board.h"
#include "board/ZolApi32/ZolApi32.h"
#include "board/include/ZolKsCallbacks.h"
#include "platform/display/DeviceIo.h"
#include "platform/base/FlatMemory.h"
#include "platform/base/KernelObject.h"
#include "platform/base/Threads.h"
#include "tests/board/support/BoardFixture.h"

namespace {

using platform::DWORD;

constexpr const char* DEVICE = "\\\\.\\zolvrtks.vxd";

class KernelDeviceTest : public boardtest::BoardFixture {
 protected:
  void TearDown() override {
    if (device_ != platform::INVALID_HANDLE_VALUE) platform::CloseHandle(device_);
    BoardFixture::TearDown();
  }
  bool Open() {
    device_ = platform::CreateFile(DEVICE, platform::GENERIC_READ | platform::GENERIC_WRITE,
                                   platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE, nullptr,
                                   platform::OPEN_EXISTING, platform::FILE_FLAG_DELETE_ON_CLOSE,
                                   nullptr);
    return device_ != platform::INVALID_HANDLE_VALUE;
  }
  // Call shape: 4-byte input, 4-byte output; 0xFFFFFFFF when the call fails.
  DWORD Call(DWORD code, DWORD value) {
    DWORD out = 0, returned = 0;
    if (!platform::DeviceIoControl(device_, code, &value, 4, &out, 4, &returned, nullptr)) {
      return 0xFFFFFFFF;
    }
    return out;
  }
  DWORD Query(DWORD code) {
    DWORD out = 0, returned = 0;
    if (!platform::DeviceIoControl(device_, code, nullptr, 0, &out, 4, &returned, nullptr)) {
      return 0xFFFFFFFF;
    }
    return out;
  }

  platform::Handle device_ = platform::INVALID_HANDLE_VALUE;
};

TEST_F(KernelDeviceTest, OpensOnlyTheInstalledDevice) {
  EXPECT_EQ(platform::CreateFile("\\\\.\\other.vxd", 0, 0, nullptr, platform::OPEN_EXISTING, 0,
                                 nullptr),
            platform::INVALID_HANDLE_VALUE);
  EXPECT_EQ(platform::GetLastError(), DWORD(platform::ERROR_FILE_NOT_FOUND));
  SetSetting("Board", "KernelDevice", "0");
  EXPECT_FALSE(Open());
  EXPECT_EQ(platform::GetLastError(), DWORD(platform::ERROR_FILE_NOT_FOUND));
  SetSetting("Board", "KernelDevice", "1");
  ASSERT_TRUE(Open());
  EXPECT_TRUE(Board().Engine().Running());
  platform::CloseHandle(device_);
  device_ = platform::INVALID_HANDLE_VALUE;
  EXPECT_FALSE(Board().Engine().Running());  // unloaded with its last handle
}

TEST_F(KernelDeviceTest, AnswersFollowTheBoardSettings) {
  struct Case {
    const char* key;
    const char* value;
    DWORD code;
    DWORD expected;
  };
  // A capability that is there is not answered with 1: callers are
  // promised only a nonzero (6, 1001) or positive (1000) answer.
  const Case cases[] = {
      {"Interrupts", "1", 6, 11},  {"Interrupts", "0", 6, 0},  {"Present", "0", 2000, 0},
      {"Reinsertion", "1", 1000, 2}, {"Reinsertion", "0", 1000, 0},
      {"ReinsertionOn", "1", 1001, 0x80000000}, {"ReinsertionOn", "0", 1001, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.key << "=" << c.value);
    // Settings are read when the device is opened.
    ASSERT_TRUE(platform::WritePrivateProfileString("Board", c.key, c.value, "zolsim.ini"));
    ASSERT_TRUE(Open());
    EXPECT_EQ(Query(c.code), c.expected);
    platform::CloseHandle(device_);
    device_ = platform::INVALID_HANDLE_VALUE;
  }
}

TEST_F(KernelDeviceTest, MapsRegistersAndTranslatesAddresses) {
  ASSERT_TRUE(Open());
  const DWORD registers = Query(2000);
  ASSERT_NE(registers, 0u);
  EXPECT_EQ(platform::FromFlat(registers), Board().Registers().Base());
  EXPECT_TRUE(Board().Device().RegistersMapped());
  EXPECT_EQ(Call(2001, registers), 0u);
  EXPECT_FALSE(Board().Device().RegistersMapped());

  board::VideoMemory& memory = Board().Memory();
  const std::uint32_t offset = memory.Allocate(4096);
  DWORD flat = 0;
  ASSERT_TRUE(platform::ToFlat(memory.Address(offset) + 24, flat));
  // The answer is a bus address: the offset in the low 23 bits, the
  // aperture above them.
  const DWORD bus = Call(100, flat);
  EXPECT_EQ(bus & 0x7FFFFF, offset + 24);
  EXPECT_NE(bus & 0x800000, 0u);
  ASSERT_TRUE(platform::ToFlat(Board().Registers().Base(), flat));
  EXPECT_EQ(Call(100, flat), 0xFFFFFFFFu);  // not video memory
  memory.Free(offset);

  DWORD out = 0, returned = 0;
  EXPECT_FALSE(platform::DeviceIoControl(device_, 4242, nullptr, 0, &out, 4, &returned, nullptr));
  EXPECT_EQ(platform::GetLastError(), DWORD(platform::ERROR_NOT_SUPPORTED));
}

// [Faults] NotifyBufferLostEvery: every Nth notification reaches the
// process with value 0 (a frame without a buffer, as the driver reads it);
// the device still records what it was given.
// Code 20 takes the four buffer words or nothing: a list of another size is
// refused and leaves the device as it was.
TEST_F(KernelDeviceTest, BufferListIsFourWordsOrNothing) {
  ASSERT_TRUE(Open());
  ASSERT_NE(Query(2000), 0u);
  DWORD words[5] = {0x41000010, 0x41000020, 0x59000000, 0x59000008, 0x12345678};
  const auto send = [this, &words](DWORD size) {
    DWORD out = 0, returned = 0;
    return platform::DeviceIoControl(device_, 20, size ? words : nullptr, size, &out, 4, &returned,
                                     nullptr) != 0;
  };
  board::CaptureEngine& engine = Board().Engine();
  engine.Stop();
  engine.ResetSequence();  // the next field has parity 0
  for (DWORD size : {4u, 12u, 15u, 17u, 20u}) {
    SCOPED_TRACE(size);
    EXPECT_FALSE(send(size));
    EXPECT_EQ(platform::GetLastError(), DWORD(platform::ERROR_INVALID_PARAMETER));
    engine.RunField();  // parity 0: a list would be programmed here
    EXPECT_EQ(Board().Registers().Read32(0xD0), 0u);
    engine.RunField();
  }
  EXPECT_TRUE(send(16));
  engine.RunField();
  EXPECT_EQ(Board().Registers().Read32(0xD0), words[0]);
  EXPECT_TRUE(send(0));
}

TEST_F(KernelDeviceTest, NotificationsLoseTheirBufferOnDemand) {
  SetSetting("Faults", "NotifyBufferLostEvery", "2");
  ASSERT_TRUE(Open());
  using Seen = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  Seen seen;
  ZolKsSetNotifyCallback(
      [](std::uint32_t target, std::uint32_t value, void* context) {
        static_cast<Seen*>(context)->emplace_back(target, value);
      },
      &seen);
  auto* record = static_cast<DWORD*>(platform::AllocateFlat(8));
  ASSERT_NE(record, nullptr);
  DWORD flat = 0;
  ASSERT_TRUE(platform::ToFlat(record, flat));
  for (DWORD buffer = 1; buffer <= 4; ++buffer) {
    record[0] = 0xAB;
    record[1] = buffer;
    EXPECT_EQ(Call(10, flat), 0u);
  }
  ZolKsSetNotifyCallback(nullptr, nullptr);
  platform::FreeFlat(record);
  EXPECT_EQ(seen, (Seen{{0xAB, 1}, {0xAB, 0}, {0xAB, 3}, {0xAB, 0}}));
  const auto calls = Board().Device().RecordedCalls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[1].Words[1], 2u);
  EXPECT_EQ(calls[3].Words[1], 4u);
}

TEST_F(KernelDeviceTest, RecordsDriverAndReinsertionCalls) {
  ASSERT_TRUE(Open());
  auto* record = static_cast<DWORD*>(platform::AllocateFlat(4096));
  record[0] = 0x1234;  // notification target
  record[1] = 0x5678;  // completed buffer
  DWORD flat = 0;
  ASSERT_TRUE(platform::ToFlat(record, flat));
  EXPECT_EQ(Call(10, flat), 0u);
  EXPECT_EQ(Call(11, 77), 0u);
  const auto calls = Board().Device().RecordedCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], (board::KernelDevice::RecordedCall{10, flat, {0x1234, 0x5678}}));
  EXPECT_EQ(calls[1], (board::KernelDevice::RecordedCall{11, 77, {0, 0}}));
  // A long stream keeps only the latest calls.
  constexpr DWORD kept = board::KernelDevice::RECORDED_CALLS_KEPT;
  for (DWORD i = 0; i < kept; ++i) Call(11, 1000 + i);
  const auto latest = Board().Device().RecordedCalls();
  ASSERT_EQ(latest.size(), kept);
  EXPECT_EQ(latest.front().Value, 1000u);
  EXPECT_EQ(latest.back().Value, 1000 + kept - 1);

  EXPECT_EQ(Call(1002, 0x4000000), 0u);
  EXPECT_EQ(Call(1003, 4), 0u);
  EXPECT_EQ(Call(1004, 5), 0u);
  // Two lines (mask bits 10 and 11) of 4 bytes, then the 16-byte record.
  auto* lines = reinterpret_cast<std::uint8_t*>(record + 256);
  for (int i = 0; i < 8; ++i) lines[i] = static_cast<std::uint8_t>(i + 1);
  DWORD linesFlat = 0;
  ASSERT_TRUE(platform::ToFlat(lines, linesFlat));
  DWORD* submission = record + 512;
  submission[0] = linesFlat;
  submission[1] = 0xC00;
  submission[2] = 1;
  submission[3] = 0;
  ASSERT_TRUE(platform::ToFlat(submission, flat));
  DWORD returned = 99;
  EXPECT_TRUE(platform::DeviceIoControl(device_, 1005, &flat, 4, nullptr, 0, &returned, nullptr));
  EXPECT_EQ(returned, 0u);
  board::VbiReinsertion& reinsertion = Board().Reinsertion();
  EXPECT_EQ(reinsertion.LineKind(), 0x4000000u);
  EXPECT_EQ(reinsertion.Channel(), 5u);
  const auto submitted = reinsertion.Submissions();
  ASSERT_EQ(submitted.size(), 1u);
  EXPECT_EQ(submitted[0].LineMask, 0xC00u);
  EXPECT_EQ(submitted[0].FieldFlag, 1u);
  EXPECT_EQ(submitted[0].Lines, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  platform::FreeFlat(record);
}

// Fields are signalled at the standard's field period (loose bounds: the
// machine is shared).
TEST_F(KernelDeviceTest, SignalsFieldsAtTheStandardsRate) {
  ASSERT_TRUE(Open());
  platform::Handle event = platform::CreateEvent(nullptr, platform::FALSE, platform::FALSE, nullptr);
  ASSERT_NE(Query(6), 0u);
  ASSERT_EQ(Call(7, platform::OpenVxDHandle(event)), 1u);
  ASSERT_NE(Query(2000), 0u);
  platform::WRITE_REGISTER_ULONG(
      reinterpret_cast<volatile DWORD*>(Board().Registers().Base() + 0x44), 0x03000000);
  EXPECT_EQ(platform::WaitForSingleObject(event, 1000), platform::WAIT_OBJECT_0);
  EXPECT_NE(Query(9) & 0x300, 0u);

  struct Case {
    std::uint16_t code;
    double periodUs;
  };
  ASSERT_EQ(ZolOpen(), 0);
  ZolSelectInput(2, 4);  // the decoder takes a standard only with an input
  for (const Case c : {Case{1, 16683}, Case{0, 20000}}) {
    ZolSetStandard(c.code);
    board::CaptureEngine& engine = Board().Engine();
    ASSERT_TRUE(engine.WaitForFields(engine.FieldsCompleted() + 2, std::chrono::seconds(2)));
    const auto first = engine.FieldsCompleted();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(engine.WaitForFields(first + 20, std::chrono::seconds(3)));
    const auto elapsed = std::chrono::duration<double, std::micro>(
        std::chrono::steady_clock::now() - start);
    const double period = elapsed.count() / double(engine.FieldsCompleted() - first);
    EXPECT_GT(period, c.periodUs * 0.8) << "standard code " << c.code;
    EXPECT_LT(period, c.periodUs * 1.25) << "standard code " << c.code;
  }
  EXPECT_EQ(Query(8), 0u);
  EXPECT_FALSE(Board().Engine().HasFieldEvent());
  platform::CloseHandle(event);
}

}  // namespace

namespace {

// A second handle opens only when both share what the other uses, as the
// file system decides it.
TEST_F(KernelDeviceTest, SecondOpenFollowsTheShareModes) {
  constexpr DWORD RW = platform::GENERIC_READ | platform::GENERIC_WRITE;
  constexpr DWORD SHARE_RW = platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE;
  struct Case {
    DWORD firstAccess, firstShare, secondAccess, secondShare;
    DWORD error;  // of the second open; 0 = opens
  };
  const Case cases[] = {
      {RW, SHARE_RW, RW, SHARE_RW, 0},
      {RW, platform::FILE_SHARE_READ, RW, SHARE_RW, 32},
      {RW, SHARE_RW, RW, platform::FILE_SHARE_READ, 32},
      {platform::GENERIC_READ, platform::FILE_SHARE_READ, platform::GENERIC_READ,
       platform::FILE_SHARE_READ, 0},
      {RW, 0, 0, SHARE_RW, 0},  // a handle without access disturbs nobody
      {RW, SHARE_RW, RW, SHARE_RW | 0x100, DWORD(platform::ERROR_INVALID_PARAMETER)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.firstAccess << "/" << c.firstShare
                                      << " then " << c.secondAccess << "/" << c.secondShare);
    platform::Handle first = platform::CreateFile(DEVICE, c.firstAccess, c.firstShare, nullptr,
                                                  platform::OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(first, platform::INVALID_HANDLE_VALUE);
    platform::Handle second = platform::CreateFile(DEVICE, c.secondAccess, c.secondShare, nullptr,
                                                   platform::OPEN_EXISTING, 0, nullptr);
    if (c.error == 0) {
      EXPECT_NE(second, platform::INVALID_HANDLE_VALUE);
    } else {
      EXPECT_EQ(second, platform::INVALID_HANDLE_VALUE);
      EXPECT_EQ(platform::GetLastError(), c.error);
    }
    if (second != platform::INVALID_HANDLE_VALUE) platform::CloseHandle(second);
    platform::CloseHandle(first);
    EXPECT_EQ(Board().Device().OpenHandles(), 0);
  }
}

// Once code 2001 released the mapping the registers are gone: accesses are
// counted faults and have no effect.
TEST_F(KernelDeviceTest, ReleasedRegistersFault) {
  ASSERT_TRUE(Open());
  const DWORD registers = Query(2000);
  ASSERT_NE(registers, 0u);
  auto* status = reinterpret_cast<volatile DWORD*>(Board().Registers().Base() + 0x44);
  auto* wordB = reinterpret_cast<volatile DWORD*>(Board().Registers().Base() + 0xD4);
  platform::WRITE_REGISTER_ULONG(wordB, 0x59000010);
  EXPECT_EQ(platform::READ_REGISTER_ULONG(wordB), 0x59000010u);
  EXPECT_EQ(Call(2001, registers + 4), 0xFFFFFFFFu);  // not the mapped address
  EXPECT_EQ(Board().Device().RegisterAccessFaults(), 0u);

  EXPECT_EQ(Call(2001, registers), 0u);
  EXPECT_EQ(Call(2001, registers), 0xFFFFFFFFu);  // nothing mapped any more
  EXPECT_EQ(platform::READ_REGISTER_ULONG(wordB), 0xFFFFFFFFu);
  platform::WRITE_REGISTER_ULONG(wordB, 0);
  platform::WRITE_REGISTER_USHORT(reinterpret_cast<volatile platform::WORD*>(status), 0x300);
  EXPECT_EQ(Board().Device().RegisterAccessFaults(), 3u);
  EXPECT_EQ(Board().Registers().Read32(0xD4), 0x59000010u);

  EXPECT_EQ(Query(2000), registers);  // mapped again
  EXPECT_EQ(platform::READ_REGISTER_ULONG(wordB), 0x59000010u);
  EXPECT_EQ(Board().Device().RegisterAccessFaults(), 3u);
}

}  // namespace

namespace {

// The line kind given with code 1002 decides how the device reads the lines
// it is handed: raw lines under the synthesised kind (or no kind at all)
// are not put on the wire.
TEST_F(KernelDeviceTest, LinesOfAnotherKindThanCode1002AreNotValid) {
  ASSERT_TRUE(Open());
  auto* memory = static_cast<std::uint8_t*>(platform::AllocateFlat(4096));
  DWORD linesFlat = 0, recordFlat = 0;
  ASSERT_TRUE(platform::ToFlat(memory, linesFlat));
  auto* record = reinterpret_cast<DWORD*>(memory + 2048);
  ASSERT_TRUE(platform::ToFlat(record, recordFlat));
  struct Case {
    DWORD kind;
    bool valid;
  };
  for (const Case c : {Case{0x389249A, true}, Case{0x4000000, false}, Case{0, false}}) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.kind);
    Board().Reinsertion().Clear();
    if (c.kind != 0) Call(1002, c.kind);
    Call(1003, 1100);
    record[0] = linesFlat;
    record[1] = 1u << 10;
    record[2] = 0;
    record[3] = 0;
    DWORD returned = 0;
    ASSERT_TRUE(platform::DeviceIoControl(device_, 1005, &recordFlat, 4, nullptr, 0, &returned, nullptr));
    const auto sent = Board().Reinsertion().Submissions();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].Sliced.size(), 1u);
    EXPECT_EQ(sent[0].Sliced[0].Valid, c.valid);
  }
  platform::FreeFlat(memory);
}

}  // namespace
