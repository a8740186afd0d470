// The display driver behind ExtEscape and the PCI bus behind the PCI BIOS
// calls, reached as a program reaches them: GetDC, ExtEscape and
// PciFindDevice. Records are checked byte for byte.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/display/DisplayEscapes.h"
#include "platform/base/PciBios.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowDC.h"
#include "tests/board/support/BoardFixture.h"

namespace {

using namespace board;

class DisplayDriverTest : public boardtest::BoardFixture {
 protected:
  void SetUp() override {
    BoardFixture::SetUp();
    dc_ = platform::GetDC(nullptr);
    ASSERT_NE(dc_, nullptr);
  }
  void TearDown() override {
    EXPECT_EQ(platform::ReleaseDC(nullptr, dc_), 1);
    BoardFixture::TearDown();
  }

  struct Answer {
    int result = 0;
    std::uint32_t words[2] = {0xAAAAAAAA, 0xAAAAAAAA};  // what the driver left
  };

  // One board-control request of the given size: the four header words,
  // then data words (zero unless given).
  Answer Control(std::uint32_t function, std::uint32_t operation, std::uint32_t value = 0,
                 const std::vector<std::uint32_t>& data = {}, int size = 20, int outSize = 8) {
    std::vector<std::uint8_t> request(static_cast<std::size_t>(size < 16 ? 16 : size), 0);
    const std::uint32_t header[4] = {function, operation, value, 256};
    std::memcpy(request.data(), header, 16);
    for (std::size_t i = 0; i < data.size() && 16 + 4 * i + 4 <= request.size(); ++i)
      std::memcpy(request.data() + 16 + 4 * i, &data[i], 4);
    Answer answer;
    answer.result =
        platform::ExtEscape(dc_, ESC_BOARD_CONTROL, size, reinterpret_cast<char*>(request.data()),
                            outSize, reinterpret_cast<char*>(answer.words));
    return answer;
  }
  std::uint32_t Reply(std::uint32_t function, std::uint32_t operation, std::uint32_t value = 0) {
    const Answer answer = Control(function, operation, value);
    EXPECT_EQ(answer.result, 1);
    EXPECT_EQ(answer.words[1], 0u);
    return answer.words[0];
  }

  platform::HDC dc_ = nullptr;
};

TEST_F(DisplayDriverTest, IdentificationEchoesOnlyTheDriversValue) {
  EXPECT_EQ(Reply(BC_IDENTIFY, DRIVER_IDENTIFICATION), DRIVER_IDENTIFICATION);
  EXPECT_EQ(Reply(BC_IDENTIFY, DRIVER_IDENTIFICATION + 1), 0u);
  SetSetting("Display", "Identify", "0");
  EXPECT_EQ(Reply(BC_IDENTIFY, DRIVER_IDENTIFICATION), 0u);
}

TEST_F(DisplayDriverTest, RefreshSettingPerModeWithMaskAndRefusedRates) {
  EXPECT_EQ(Reply(BC_REFRESH, BC_OP_QUERY), 0u);  // Default
  EXPECT_EQ(Reply(BC_REFRESH, BC_OP_RATE_MASK), 0xFFu);
  EXPECT_EQ(Reply(BC_REFRESH, BC_OP_CHANGE, 75), 75u);
  EXPECT_EQ(Reply(BC_REFRESH, BC_OP_QUERY), 75u);
  EXPECT_EQ(Reply(BC_REFRESH, BC_OP_CHANGE, static_cast<std::uint32_t>(RATE_OPTIMAL)),
            0xFFFFFFFFu);

  // Another desktop mode has a setting of its own.
  Board().Display().SetDesktopMode(640, 480, 16);
  EXPECT_EQ(Reply(BC_REFRESH, BC_OP_QUERY), 0u);
  EXPECT_EQ(Reply(BC_REFRESH, BC_OP_CHANGE, 60), 60u);
  Board().Display().SetDesktopMode(1024, 768, 16);
  EXPECT_EQ(Reply(BC_REFRESH, BC_OP_QUERY), 0xFFFFFFFFu);

  // A refused rate answers the setting still in force.
  SetSetting("Display", "RefuseRates", "75, 85");
  SetSetting("Display", "RateMask", "0x05");  // 56 and 70 Hz only
  struct Case {
    std::int32_t wanted;
    std::int32_t answer;
  };
  const Case cases[] = {{75, -1}, {85, -1}, {60, -1}, {70, 70}, {56, 56}, {-7, 56}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted);
    EXPECT_EQ(static_cast<std::int32_t>(
                  Reply(BC_REFRESH, BC_OP_CHANGE, static_cast<std::uint32_t>(c.wanted))),
              c.answer);
  }
  EXPECT_EQ(Reply(BC_REFRESH, BC_OP_RATE_MASK), 0x05u);
}

TEST_F(DisplayDriverTest, GammaKeepsTheRampItWasSent) {
  EXPECT_EQ(Reply(BC_GAMMA, BC_OP_QUERY), 10u);
  std::vector<std::uint32_t> ramp(256);
  for (std::uint32_t i = 0; i < 256; ++i) ramp[i] = 0x00FFFFFF - i * 0x010101;
  EXPECT_EQ(Control(BC_GAMMA, BC_OP_CHANGE, 20, ramp, 1040).words[0], 1u);
  EXPECT_EQ(Reply(BC_GAMMA, BC_OP_QUERY), 20u);
  const DisplayDriverState state = Board().Display().DriverState();
  EXPECT_TRUE(std::equal(ramp.begin(), ramp.end(), state.Ramp.begin()));

  // Refused: a change without its ramp, gamma 0, and every gamma when the
  // driver refuses them all; nothing changes.
  EXPECT_EQ(Control(BC_GAMMA, BC_OP_CHANGE, 15).words[0], 0u);
  EXPECT_EQ(Control(BC_GAMMA, BC_OP_CHANGE, 0, ramp, 1040).words[0], 0u);
  SetSetting("Display", "RefuseGamma", "1");
  EXPECT_EQ(Control(BC_GAMMA, BC_OP_CHANGE, 15, ramp, 1040).words[0], 0u);
  EXPECT_EQ(Reply(BC_GAMMA, BC_OP_QUERY), 20u);
}

TEST_F(DisplayDriverTest, SwitchesAreInvertedByEveryChange) {
  struct Case {
    std::uint32_t function;
    std::uint32_t initially;
  };
  const Case cases[] = {
      {BC_BILINEAR_ON, 0}, {BC_BILINEAR_AUTO, 1}, {BC_FLIP_NO_VSYNC, 0}, {BC_MIPMAP, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    EXPECT_EQ(Reply(c.function, BC_OP_QUERY), c.initially);
    Reply(c.function, BC_OP_CHANGE);
    EXPECT_EQ(Reply(c.function, BC_OP_QUERY), 1 - c.initially);
    Reply(c.function, BC_OP_CHANGE);
    EXPECT_EQ(Reply(c.function, BC_OP_QUERY), c.initially);
  }
  Reply(BC_MIPMAP, BC_OP_CHANGE);
  EXPECT_EQ(Board().Display().DriverState().Switches, BC_BILINEAR_AUTO | BC_MIPMAP);
}

TEST_F(DisplayDriverTest, TvSettingsAndEncoder) {
  const std::uint32_t record[4] = {1, 3, 0x8000, 0xFFFFFFFE};
  EXPECT_EQ(platform::ExtEscape(dc_, ESC_TV_SETTINGS, 16, reinterpret_cast<const char*>(record), 0,
                                nullptr),
            1);
  const DisplayDriverState state = Board().Display().DriverState();
  EXPECT_TRUE(state.TvSettingsReceived);
  EXPECT_EQ(std::memcmp(state.TvSettings.data(), record, 16), 0);
  EXPECT_EQ(platform::ExtEscape(dc_, ESC_TV_SETTINGS, 12, reinterpret_cast<const char*>(record), 0,
                                nullptr),
            -1);

  char kind = 0;
  EXPECT_EQ(platform::ExtEscape(dc_, ESC_TV_ENCODER, 0, nullptr, 1, &kind), 1);
  SetSetting("Display", "TvEncoder", "3");
  EXPECT_EQ(platform::ExtEscape(dc_, ESC_TV_ENCODER, 0, nullptr, 1, &kind), 3);
  EXPECT_EQ(kind, 3);
}

TEST_F(DisplayDriverTest, MalformedRequestsLeaveTheReplyAlone) {
  struct Case {
    const char* what;
    std::uint32_t function;
    std::uint32_t operation;
    int size;
    int outSize;
    int result;
  };
  const Case cases[] = {
      {"short request", BC_REFRESH, BC_OP_QUERY, 19, 8, -1},
      {"short reply buffer", BC_REFRESH, BC_OP_QUERY, 20, 4, -1},
      {"unknown function", 99, BC_OP_QUERY, 20, 8, -1},
      {"unknown operation", BC_REFRESH, 7, 20, 8, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Answer answer = Control(c.function, c.operation, 0, {}, c.size, c.outSize);
    EXPECT_EQ(answer.result, c.result);
    EXPECT_EQ(answer.words[0], 0xAAAAAAAAu);
  }
  EXPECT_EQ(platform::ExtEscape(dc_, 4242, 0, nullptr, 0, nullptr), 0);  // not the driver's
}

TEST_F(DisplayDriverTest, DeviceContextsOfWindowsAndTheScreen) {
  // A released or foreign context is refused, never followed.
  platform::HDC second = platform::GetDC(nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(platform::ReleaseDC(nullptr, second), 1);
  EXPECT_EQ(platform::ReleaseDC(nullptr, second), 0);
  char reply[8] = {};
  EXPECT_EQ(platform::ExtEscape(second, ESC_TV_ENCODER, 0, nullptr, 8, reply), -1);
  EXPECT_EQ(platform::ExtEscape(nullptr, ESC_TV_ENCODER, 0, nullptr, 8, reply), -1);
  EXPECT_EQ(platform::ExtEscape(dc_, ESC_TV_ENCODER, -1, nullptr, 8, reply), -1);
  EXPECT_EQ(platform::GetDC(reinterpret_cast<platform::HWND>(0x1234)), nullptr);

  // A window's context reaches the same driver; it goes when released.
  platform::HWND window = platform::CreateWindowEx(0, "STATIC", "", platform::WS_POPUP, 0, 0, 10,
                                                   10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  platform::HDC windowDc = platform::GetDC(window);
  ASSERT_NE(windowDc, nullptr);
  EXPECT_EQ(platform::ExtEscape(windowDc, ESC_TV_ENCODER, 0, nullptr, 8, reply), 1);
  EXPECT_EQ(platform::ReleaseDC(window, windowDc), 1);
  platform::DestroyWindow(window);
  EXPECT_EQ(platform::GetDC(window), nullptr);
}

TEST_F(DisplayDriverTest, StatePersistsInTheDriversFile) {
  Reply(BC_REFRESH, BC_OP_CHANGE, 85);
  Board().Display().SetDesktopMode(800, 600, 16);
  Reply(BC_REFRESH, BC_OP_CHANGE, 72);
  Board().Display().SetDesktopMode(1024, 768, 16);
  std::vector<std::uint32_t> ramp(256, 0x00123456);
  Control(BC_GAMMA, BC_OP_CHANGE, 7, ramp, 1040);
  Reply(BC_FLIP_NO_VSYNC, BC_OP_CHANGE);
  const std::uint32_t record[4] = {0, 3, 0x8000, 1};
  platform::ExtEscape(dc_, ESC_TV_SETTINGS, 16, reinterpret_cast<const char*>(record), 0, nullptr);
  const DisplayDriverState before = Board().Display().DriverState();

  Board().Display().ReloadDriverState();  // as after a restart
  const DisplayDriverState after = Board().Display().DriverState();
  EXPECT_EQ(after.Refresh, before.Refresh);
  EXPECT_EQ(after.Refresh.at("800x600x16"), 72);
  EXPECT_EQ(after.CurrentRefresh(), 85);
  EXPECT_EQ(after.Gamma, 7u);
  EXPECT_EQ(after.Ramp, before.Ramp);
  EXPECT_EQ(after.Switches, BC_BILINEAR_AUTO | BC_FLIP_NO_VSYNC);
  EXPECT_TRUE(after.TvSettingsReceived);
  EXPECT_EQ(after.TvSettings, before.TvSettings);

  // A damaged file costs the damaged values only.
  ASSERT_TRUE(platform::WritePrivateProfileString("Driver", "Ramp", "12 zz", DRIVER_STATE_FILE));
  ASSERT_TRUE(platform::WritePrivateProfileString("Driver", "Gamma", "x", DRIVER_STATE_FILE));
  Board().Display().ReloadDriverState();
  const DisplayDriverState damaged = Board().Display().DriverState();
  EXPECT_EQ(damaged.Gamma, 10u);
  EXPECT_EQ(damaged.Ramp[128], 0x00808080u);  // identity
  EXPECT_EQ(damaged.CurrentRefresh(), 85);
}

TEST_F(DisplayDriverTest, EscapeLogHasOneLinePerEscape) {
  SetSetting("Display", "EscapeLog", "escapes.log");
  Reply(BC_IDENTIFY, DRIVER_IDENTIFICATION);
  Reply(BC_REFRESH, BC_OP_CHANGE, static_cast<std::uint32_t>(RATE_OPTIMAL));
  Control(BC_GAMMA, BC_OP_CHANGE, 20, std::vector<std::uint32_t>(256), 1040);
  Control(BC_REFRESH, BC_OP_QUERY, 0, {}, 12);
  const std::uint32_t record[4] = {};
  platform::ExtEscape(dc_, ESC_TV_SETTINGS, 16, reinterpret_cast<const char*>(record), 0, nullptr);
  char kind = 0;
  platform::ExtEscape(dc_, ESC_TV_ENCODER, 0, nullptr, 1, &kind);

  std::ifstream file(windir_.File("escapes.log"));
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_EQ(text.str(),
            "21078 function=4369 operation=842159684 value=0 in=20 answer=842159684\n"
            "21078 function=273 operation=0 value=-1 in=20 answer=-1\n"
            "21078 function=17 operation=0 value=20 in=1040 answer=1\n"
            "21078 function=- operation=- value=- in=12 answer=error\n"
            "21105 function=- operation=- value=- in=16 answer=1\n"
            "21121 function=- operation=- value=- in=0 answer=1\n");
}

TEST_F(DisplayDriverTest, DisplaySettingsKeys) {
  const BoardSettings defaults = Board().Settings();
  EXPECT_EQ(defaults.PciDevice, 0x0001);
  EXPECT_TRUE(defaults.Identify);
  EXPECT_EQ(defaults.RateMask, 0xFF);
  EXPECT_TRUE(defaults.RefuseRates.empty());
  EXPECT_FALSE(defaults.RefuseGamma);
  EXPECT_EQ(defaults.TvEncoder, 1);
  EXPECT_EQ(defaults.EscapeLog, "");

  ::testing::internal::CaptureStderr();
  SetSetting("Board", "PciDevice", "0x10000");
  SetSetting("Display", "RateMask", "256");
  SetSetting("Display", "RefuseRates", "60 fast,100");
  const std::string complaints = ::testing::internal::GetCapturedStderr();
  const BoardSettings settings = Board().Settings();
  EXPECT_EQ(settings.PciDevice, 0x0001);
  EXPECT_EQ(settings.RateMask, 0xFF);
  EXPECT_EQ(settings.RefuseRates, (std::vector<int>{60, 100}));
  for (const char* key : {"PciDevice", "RateMask", "fast"})
    EXPECT_NE(complaints.find(key), std::string::npos) << complaints;
}

TEST_F(DisplayDriverTest, PciBiosFindsTheChipOfTheSettings) {
  platform::PciBiosInfo info;
  ASSERT_EQ(platform::PciBiosPresent(&info), platform::PCIBIOS_SUCCESSFUL);
  EXPECT_EQ(info.Signature, platform::PCIBIOS_SIGNATURE);
  EXPECT_EQ(std::memcmp(&info.Signature, "PCI ", 4), 0);

  struct Case {
    const char* setting;
    platform::WORD device;
    platform::WORD vendor;
    platform::WORD index;
    platform::BYTE code;
  };
  const Case cases[] = {
      {"1", 0x0001, 0x1163, 0, platform::PCIBIOS_SUCCESSFUL},
      {"1", 0x0001, 0x1163, 1, platform::PCIBIOS_DEVICE_NOT_FOUND},
      {"1", 0x2000, 0x1163, 0, platform::PCIBIOS_DEVICE_NOT_FOUND},
      {"1", 0x0001, 0x1234, 0, platform::PCIBIOS_DEVICE_NOT_FOUND},
      {"1", 0x0001, 0xFFFF, 0, platform::PCIBIOS_BAD_VENDOR_ID},
      {"0x2000", 0x0001, 0x1163, 0, platform::PCIBIOS_DEVICE_NOT_FOUND},
      {"0x2000", 0x2000, 0x1163, 0, platform::PCIBIOS_SUCCESSFUL},
      {"0", 0x0001, 0x1163, 0, platform::PCIBIOS_DEVICE_NOT_FOUND},
      {"0", 0x0000, 0x1163, 0, platform::PCIBIOS_DEVICE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "PciDevice=" << c.setting << " find " << c.device);
    SetSetting("Board", "PciDevice", c.setting);
    platform::BYTE bus = 0xEE;
    platform::BYTE function = 0xEE;
    EXPECT_EQ(platform::PciFindDevice(c.device, c.vendor, c.index, &bus, &function), c.code);
    EXPECT_EQ(bus, c.code == platform::PCIBIOS_SUCCESSFUL ? 1 : 0xEE);
    EXPECT_EQ(function, c.code == platform::PCIBIOS_SUCCESSFUL ? 0 : 0xEE);
  }
}

}  // namespace
