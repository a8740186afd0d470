// The settings of "ruk.ini" that the video input reads at construction: the
// decoder pin and mode of each connector, as the decoder is told them, and
// the double-buffering switch.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "board/Board.h"
#include "capture_core/VideoInput.h"
#include "tests/capture_core/support/CaptureTestSupport.h"

namespace {

using testsupport::BoardTest;

// The two arguments of a ZolSelectInput call. The defaulted equality lets EXPECT_EQ compare a
// recorded selection with a table entry.
struct PinMode {
  int Pin;
  int Mode;
  bool operator==(const PinMode&) const = default;
};

// One ruk.ini variant and the pin and mode each of connectors 0 to 3 must select. Values the table
// treats as out of range keep the defaults: Composite=4 or -1, Tuner=0 or 7, and SVideo=0, 11 or
// 14. SVideo=12 and 13 switch the S-video connector to mode 1 and leave the mini-DIN composite
// entry at mode 4.
struct SettingsCase {
  const char* Settings;        // "VideoInput" section body
  std::array<PinMode, 4> Expected;  // connectors 0..3
};

// Defaults: composite pin 2, tuner pin 3, S-video pin 3 (mode 5, and mode 4
// for the composite signal on the mini-DIN).
const SettingsCase SETTINGS_CASES[] = {
    {"", {{{2, 4}, {3, 4}, {3, 5}, {3, 4}}}},
    {"Composite=0\n", {{{2, 4}, {3, 4}, {3, 5}, {3, 4}}}},
    {"Composite=1\nTuner=2\n", {{{1, 4}, {2, 4}, {3, 5}, {3, 4}}}},
    {"Composite=3\nTuner=1\n", {{{3, 4}, {1, 4}, {3, 5}, {3, 4}}}},
    {"Composite=4\nTuner=0\n", {{{2, 4}, {3, 4}, {3, 5}, {3, 4}}}},
    {"Composite=-1\nTuner=7\n", {{{2, 4}, {3, 4}, {3, 5}, {3, 4}}}},
    {"SVideo=1\n", {{{2, 4}, {3, 4}, {1, 5}, {1, 4}}}},
    {"SVideo=2\n", {{{2, 4}, {3, 4}, {2, 5}, {2, 4}}}},
    {"SVideo=12\n", {{{2, 4}, {3, 4}, {2, 1}, {2, 4}}}},
    {"SVideo=13\n", {{{2, 4}, {3, 4}, {3, 1}, {3, 4}}}},
    {"SVideo=11\n", {{{2, 4}, {3, 4}, {3, 5}, {3, 4}}}},
    {"SVideo=0\n", {{{2, 4}, {3, 4}, {3, 5}, {3, 4}}}},
    {"SVideo=14\n", {{{2, 4}, {3, 4}, {3, 5}, {3, 4}}}},
};

class VideoInputSettingsTest : public BoardTest,
                               public ::testing::WithParamInterface<SettingsCase> {};

// Reads only the newest decoder call. If that call is not a two-argument ZolSelectInput, it
// returns {-1, -1}, which matches no expected entry, so a missing selection fails the test.
PinMode LastSelectedInput() {
  auto calls = board::Board::Instance().GetDecoder().Calls();
  if (calls.empty() || calls.back().Name != "ZolSelectInput" || calls.back().Arguments.size() != 2)
    return {-1, -1};
  return {calls.back().Arguments[0], calls.back().Arguments[1]};
}

TEST_P(VideoInputSettingsTest, ConnectorsSelectTheConfiguredPinAndMode) {
  const SettingsCase& c = GetParam();
  // The settings are written before the VideoInput is built because it reads them at construction.
  WriteCoreSettings(std::string("[VideoInput]\n") + c.Settings);
  VideoInput input;
  for (int connector = 0; connector < 4; ++connector) {
    input.SelectConnector(connector);
    EXPECT_EQ(LastSelectedInput(), c.Expected[connector]) << "connector " << connector;
    // Selecting a connector also records its index in Connector.
    EXPECT_EQ(input.Connector, connector);
  }
  // An index outside the table selects pin 1, mode 4.
  for (int outside : {-1, 4, 9}) {
    // Out-of-table indexes are tried on both sides of the valid range, including one well past it.
    input.SelectConnector(outside);
    EXPECT_EQ(LastSelectedInput(), (PinMode{1, 4})) << "connector " << outside;
  }
}

// Each instance is named by its position in SETTINGS_CASES.
INSTANTIATE_TEST_SUITE_P(Cases, VideoInputSettingsTest, ::testing::ValuesIn(SETTINGS_CASES),
                         [](const auto& info) { return std::to_string(info.index); });

class VideoInputDoubleBufferSetting : public BoardTest {};

TEST_F(VideoInputDoubleBufferSetting, AnyNonzeroValueEnablesIt) {
  const std::pair<const char*, bool> cases[] = {
      {"", false}, {"DoubleBufferEnable=0\n", false}, {"DoubleBufferEnable=1\n", true},
      {"DoubleBufferEnable=7\n", true}, {"DoubleBufferEnable=x\n", false},
  };
  // Every case rewrites the file and builds a fresh VideoInput, so no case sees an earlier one's
  // setting. A non-numeric value such as "x" is expected to leave double buffering off.
  for (const auto& [settings, expected] : cases) {
    WriteCoreSettings(std::string("[Video]\n") + settings);
    VideoInput input;
    EXPECT_EQ(input.DoubleBuffer, expected) << settings;
  }
}

}  // namespace
