// "zolsim.ini": values that make no sense are reported once, by key, and
// replaced by the default; good values are taken.
#include <gtest/gtest.h>

#include <string>

#include "board/Board.h"
#include "tests/board/support/BoardFixture.h"

namespace {

class BoardSettingsTest : public boardtest::BoardFixture {};

TEST_F(BoardSettingsTest, DefaultsDescribeAHealthyBoard) {
  const board::BoardSettings settings = Board().Settings();
  EXPECT_TRUE(settings.Present);
  EXPECT_TRUE(settings.KernelDevice);
  EXPECT_TRUE(settings.Interrupts);
  EXPECT_EQ(settings.DecoderOpenResult, 0);
  EXPECT_EQ(settings.VideoMemory, 8388608u);
  EXPECT_TRUE(settings.Reinsertion);
  EXPECT_TRUE(settings.ReinsertionOn);
  EXPECT_TRUE(settings.FourccBlit);
  EXPECT_EQ(settings.LoseFieldEvery, 0);
  EXPECT_EQ(settings.LostFieldReport, board::BoardSettings::LostFieldForm::Both);
  EXPECT_EQ(settings.TunerPin, 3);
  // The video memory size follows the VideoMemory setting of 8388608 bytes.
  EXPECT_EQ(Board().Memory().TotalBytes(), 8388608u);
}

// Each case writes one key and reloads twice. The first reload's stderr must name the key exactly
// when the value is bad, and the second must stay silent. The setting must then hold the expected
// value.
TEST_F(BoardSettingsTest, BadValuesAreReportedOnceAndDefaulted) {
  struct Case {
    const char* section;
    const char* key;
    const char* value;
    bool reported;
    long long expected;  // the setting's value afterwards
  };
  // Keys other than those listed fall through to LoseFieldEvery.
  const auto value = [](const board::BoardSettings& s, const std::string& key) -> long long {
    if (key == "Present") return s.Present;
    if (key == "Interrupts") return s.Interrupts;
    if (key == "FourccBlit") return s.FourccBlit;
    if (key == "DecoderOpenResult") return s.DecoderOpenResult;
    if (key == "VideoMemory") return s.VideoMemory;
    if (key == "LostFieldReport") return static_cast<long long>(s.LostFieldReport);
    if (key == "TunerPin") return s.TunerPin;
    return s.LoseFieldEvery;
  };
  // The file keeps every earlier write, and cases run in order. A bad value yields the default,
  // not the last good value: DecoderOpenResult 70000 gives 0 after 5 was taken. VideoMemory 1000
  // and 16777216 are both refused, while 1048576 and 0x100000 are both accepted. TunerPin 4 falls
  // back to 3.
  const Case cases[] = {
      {"Board", "Present", "7", true, 1},
      {"Board", "Present", "0", false, 0},
      {"Board", "Interrupts", "yes", true, 1},
      {"Board", "FourccBlit", "0", false, 0},
      {"Board", "DecoderOpenResult", "5", false, 5},
      {"Board", "DecoderOpenResult", "70000", true, 0},
      {"Board", "VideoMemory", "lots", true, 8388608},
      {"Board", "VideoMemory", "1000", true, 8388608},
      {"Board", "VideoMemory", "16777216", true, 8388608},
      {"Board", "VideoMemory", "1048576", false, 1048576},
      {"Board", "VideoMemory", "0x100000", false, 1048576},
      {"Faults", "LoseFieldEvery", "-2", true, 0},
      {"Faults", "LoseFieldEvery", "12abc", true, 0},
      {"Faults", "LoseFieldEvery", "5", false, 5},
      {"Faults", "LoseFieldEvery", "010", false, 10},  // decimal, not octal 8
      {"Faults", "LoseFieldEvery", "0X1a", false, 26},
      {"Faults", "LoseFieldEvery", "0x", true, 0},
      {"Faults", "LoseFieldEvery", "- 5", true, 0},
      {"Faults", "LostFieldReport", "Flags", false, 2},
      {"Faults", "LostFieldReport", "bit0", false, 1},
      {"Faults", "LostFieldReport", "bit 0", true, 0},
      {"Inputs", "TunerPin", "2", false, 2},
      {"Inputs", "TunerPin", "4", true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.key << "=" << c.value);
    // The whole loop stops if the ini write fails, since a later reload would then test stale
    // contents.
    ASSERT_TRUE(platform::WritePrivateProfileString(c.section, c.key, c.value, "zolsim.ini"));
    ::testing::internal::CaptureStderr();
    Board().ReloadSettings();
    const std::string first = ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    Board().ReloadSettings();
    const std::string second = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(first.find(c.key) != std::string::npos, c.reported) << first;
    // An unchanged bad value is not reported again on the next reload.
    EXPECT_EQ(second, "");  // once only
    EXPECT_EQ(value(Board().Settings(), c.key), c.expected);
  }
  // The last VideoMemory case, 0x100000, is 1048576, and the memory was resized to it.
  EXPECT_EQ(Board().Memory().TotalBytes(), 1048576u);  // the last good size was taken
}

}  // namespace
