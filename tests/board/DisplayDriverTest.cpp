// The display driver behind ExtEscape and the PCI bus behind the PCI BIOS
// calls, reached as a program reaches them: GetDC, ExtEscape,
// PciBiosPresent and PciFindDevice. Records are checked byte for byte, and
// every record the driver's contract does not allow is refused with its
// reason in the escape log.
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

// Drives the board's display driver through ExtEscape on screen and window device contexts, and
// its PCI chip through PciBiosPresent and PciFindDevice. Each test gets a fresh board from the
// fixture, takes the screen context in SetUp and releases it in TearDown. Tests steer the driver
// with SetSetting, then check the reply words, the DriverState snapshot, the driver's state file,
// and the escape and PCI logs under windir_. Raw packs words into a byte buffer and returns an
// Answer prefilled with CANARY, so a word the driver never wrote stays recognizable. Reply and
// SendGamma wrap Raw for well-formed requests.
constexpr std::uint32_t CANARY = 0xAAAAAAAA;

std::string ReadFile(const std::string& path) {
  // Reads the whole file; a file that cannot be opened gives an empty string, which then fails the
  // log-count assertions.
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream split(text);
  // getline drops the final newline without adding an empty entry, so each logged escape counts as
  // exactly one line.
  for (std::string line; std::getline(split, line);) lines.push_back(line);
  return lines;
}

// A board-control request as words: the header, then the data words.
std::vector<std::uint32_t> Request(std::uint32_t function, std::uint32_t operation, std::uint32_t value = 0,
                                   std::uint32_t tableSize = 256) {
  // Five words make the 20-byte short request. The last one is the data word, which the driver
  // refuses unless it is 0; the table size word must be 256.
  return {function, operation, value, tableSize, 0};
}

std::vector<std::uint32_t> GammaRequest(std::uint32_t tenths, const GammaRamp& ramp) {
  // Four header words plus the 256 ramp entries give the 1040-byte long request. The ramp takes
  // the place of the data word.
  std::vector<std::uint32_t> words = {BC_GAMMA, BC_OP_CHANGE, tenths, 256};
  words.insert(words.end(), ramp.begin(), ramp.end());
  return words;
}

class DisplayDriverTest : public boardtest::BoardFixture {
 protected:
  // GetDC(nullptr) yields the screen context; ASSERT_NE stops the test before any escape if there
  // is none.
  void SetUp() override {
    BoardFixture::SetUp();
    dc_ = platform::GetDC(nullptr);
    ASSERT_NE(dc_, nullptr);
  }
  void TearDown() override {
    // Expects 1, so a test that released dc_ itself would fail here. The base TearDown runs only
    // after the context is gone.
    EXPECT_EQ(platform::ReleaseDC(nullptr, dc_), 1);
    BoardFixture::TearDown();
  }

  struct Answer {
    int result = 0;
    // The driver must write only the bytes its reply allows. A word still equal to CANARY proves
    // the driver left it alone.
    std::uint32_t words[4] = {CANARY, CANARY, CANARY, CANARY};  // what the driver left
  };

  // One escape with the words as its input (inSize bytes of them; -1: all)
  // and an output buffer of outSize bytes (0: none).
  Answer Raw(int code, const std::vector<std::uint32_t>& in, int inSize = -1, int outSize = 8) {
    // 64 zero bytes follow the copied words, so an inSize somewhat past the data reads zeros.
    std::vector<std::uint8_t> bytes(in.size() * 4 + 64, 0);
    if (!in.empty()) std::memcpy(bytes.data(), in.data(), in.size() * 4);
    // -1 stands for every word: a Request of five words becomes inSize 20.
    if (inSize < 0) inSize = static_cast<int>(in.size() * 4);
    Answer answer;
    // An empty input is passed as a null pointer and outSize 0 as a null output. answer.words
    // holds 16 bytes, the largest outSize these tests pass.
    answer.result = platform::ExtEscape(dc_, code, inSize, in.empty() ? nullptr : reinterpret_cast<char*>(bytes.data()),
                                        outSize, outSize > 0 ? reinterpret_cast<char*>(answer.words) : nullptr);
    return answer;
  }
  // A well-formed short request: its answer word.
  std::uint32_t Reply(std::uint32_t function, std::uint32_t operation, std::uint32_t value = 0) {
    const Answer answer = Raw(ESC_BOARD_CONTROL, Request(function, operation, value));
    EXPECT_EQ(answer.result, 1);
    // The second reply word is 0 and the third is untouched, so a valid request fills exactly 8
    // bytes.
    EXPECT_EQ(answer.words[1], 0u);
    EXPECT_EQ(answer.words[2], CANARY);  // nothing past the 8-byte reply
    return answer.words[0];
  }
  std::uint32_t SendGamma(std::uint32_t tenths, const GammaRamp& ramp) {
    // Only the answer word is returned. A refused gamma still yields result 1 with word 0, so
    // callers compare the word against 1.
    return Raw(ESC_BOARD_CONTROL, GammaRequest(tenths, ramp)).words[0];
  }

  // The screen context from SetUp that most escapes go through.
  platform::HDC dc_ = nullptr;
};

TEST_F(DisplayDriverTest, IdentificationEchoesOnlyTheDriversValue) {
  // The answer echoes the value only when it equals DRIVER_IDENTIFICATION; any other value answers
  // 0.
  EXPECT_EQ(Reply(BC_IDENTIFY, DRIVER_IDENTIFICATION), DRIVER_IDENTIFICATION);
  EXPECT_EQ(Reply(BC_IDENTIFY, DRIVER_IDENTIFICATION + 1), 0u);
  SetSetting("Display", "Identify", "0");
  // With Identify off, even the right value answers 0.
  EXPECT_EQ(Reply(BC_IDENTIFY, DRIVER_IDENTIFICATION), 0u);
}

TEST_F(DisplayDriverTest, RefreshSettingPerModeWithMaskAndRefusedRates) {
  EXPECT_EQ(Reply(BC_REFRESH, BC_OP_QUERY), 0u);  // Default
  EXPECT_EQ(Reply(BC_REFRESH, BC_OP_RATE_MASK), 0xFFu);
  // The change answers the rate now in force, and the query below reads it back.
  EXPECT_EQ(Reply(BC_REFRESH, BC_OP_CHANGE, 75), 75u);
  EXPECT_EQ(Reply(BC_REFRESH, BC_OP_QUERY), 75u);
  // RATE_OPTIMAL is taken and answered as 0xFFFFFFFF. It is stored for the starting mode, which
  // the query after the return to 1024x768x16 reads back.
  EXPECT_EQ(Reply(BC_REFRESH, BC_OP_CHANGE, static_cast<std::uint32_t>(RATE_OPTIMAL)),
            0xFFFFFFFFu);

  // Another desktop mode has a setting of its own.
  Board().Display().SetDesktopMode(640, 480, 16);
  // A mode with nothing stored answers 0, the Default.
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
  // The setting in force is -1 from RATE_OPTIMAL. 75 and 85 are refused by name and 60 by the
  // mask, so each answers -1. 70 and 56 are taken. -7 is refused and answers the 56 then in force,
  // and 0 is taken.
  const Case cases[] = {{75, -1}, {85, -1}, {60, -1}, {70, 70}, {56, 56}, {-7, 56}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted);
    EXPECT_EQ(static_cast<std::int32_t>(
                  Reply(BC_REFRESH, BC_OP_CHANGE, static_cast<std::uint32_t>(c.wanted))),
              c.answer);
  }
  // Refused rates do not alter the mask, which is answered as set.
  EXPECT_EQ(Reply(BC_REFRESH, BC_OP_RATE_MASK), 0x05u);
}

TEST_F(DisplayDriverTest, RateMaskIsAnsweredWithAllItsBits) {
  struct Case {
    const char* mask;
    std::uint32_t answer;
    // The refresh setting after a request for 60 Hz, taken or refused.
    std::int32_t after60;  // the setting after a change to 60 Hz
  };
  const Case cases[] = {
      {"0x100", 0x100, 0},  // none of the eight rates: 60 Hz is refused
      {"0xFFFFFF02", 0xFFFFFF02, 60},
      {"0", 0, 60},  // the driver cannot tell: every rate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    SetSetting("Display", "RateMask", c.mask);
    // Resets the setting to Default first, so a refused 60 answers 0 rather than the previous
    // case's 60.
    Reply(BC_REFRESH, BC_OP_CHANGE, 0);
    // Every bit comes back as set, including bits above the eight rates.
    EXPECT_EQ(Reply(BC_REFRESH, BC_OP_RATE_MASK), c.answer);
    EXPECT_EQ(static_cast<std::int32_t>(Reply(BC_REFRESH, BC_OP_CHANGE, 60)), c.after60);
  }
}

TEST_F(DisplayDriverTest, DriverSettlesOnAnotherSettingWhenTold) {
  SetSetting("Display", "SettleRates", "75:72, 85:-1");
  // 75 settles on 72, and the settled value is what gets stored.
  EXPECT_EQ(Reply(BC_REFRESH, BC_OP_CHANGE, 75), 72u);
  EXPECT_EQ(Reply(BC_REFRESH, BC_OP_QUERY), 72u);
  // 85 settles on -1, answered as 0xFFFFFFFF.
  EXPECT_EQ(Reply(BC_REFRESH, BC_OP_CHANGE, 85), 0xFFFFFFFFu);
  EXPECT_EQ(Reply(BC_REFRESH, BC_OP_CHANGE, 60), 60u);  // not listed: as asked
  // CurrentRefresh reads the stored setting for the current desktop mode.
  EXPECT_EQ(Board().Display().DriverState().CurrentRefresh(), 60);

  ::testing::internal::CaptureStderr();
  // Entries may be separated by spaces as well as commas. Each malformed entry is rejected with a
  // complaint on stderr, and only well-formed pairs are kept.
  SetSetting("Display", "SettleRates", "75:72 100 60:5000 abc:1");
  const std::string complaints = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(Board().Settings().SettleRates, (std::vector<std::pair<int, int>>{{75, 72}}));
  for (const char* word : {"100", "60:5000", "abc:1"})
    EXPECT_NE(complaints.find(word), std::string::npos) << complaints;
}

TEST_F(DisplayDriverTest, GammaIsTakenOnlyWithTheRampOfItsValue) {
  // The default gamma is 10 tenths.
  EXPECT_EQ(Reply(BC_GAMMA, BC_OP_QUERY), 10u);
  // The driver's formula, at the points its contract names.
  EXPECT_EQ(GammaRampOf(20)[1], 0x0F0F0Fu);
  EXPECT_EQ(GammaRampOf(20)[128], 0xB4B4B4u);
  // Gamma 5 darkens the first eight entries to 0.
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(GammaRampOf(5)[i], 0u) << i;
  EXPECT_EQ(GammaRampOf(10)[0], 0u);
  // Gamma 10 spans 0 to 0xFFFFFF, and the top byte stays clear.
  EXPECT_EQ(GammaRampOf(10)[255], 0x00FFFFFFu);

  // Every gamma the page can send is taken with its own ramp.
  for (std::uint32_t tenths = 5; tenths <= 25; ++tenths) {
    SCOPED_TRACE(tenths);
    EXPECT_EQ(SendGamma(tenths, GammaRampOf(tenths)), 1u);
    EXPECT_EQ(Reply(BC_GAMMA, BC_OP_QUERY), tenths);
  }
  // Gamma 20 is the baseline that the refused ramps below must leave in place.
  ASSERT_EQ(SendGamma(20, GammaRampOf(20)), 1u);

  // Any other ramp is refused and changes nothing: another gamma's, one
  // entry one level off, a ramp with the top byte set.
  GammaRamp offByOne = GammaRampOf(15);
  // Adding 0x010101 raises each of the three channel bytes by one level.
  offByOne[100] += 0x010101;
  GammaRamp topByte = GammaRampOf(15);
  topByte[255] |= 0xFF000000;
  const GammaRamp refused[] = {GammaRampOf(14), offByOne, topByte};
  for (const GammaRamp& ramp : refused) {
    // A refused ramp is not an escape error: the result stays 1 and both reply words are 0.
    const Answer answer = Raw(ESC_BOARD_CONTROL, GammaRequest(15, ramp));
    EXPECT_EQ(answer.result, 1);
    EXPECT_EQ(answer.words[0], 0u);
    EXPECT_EQ(answer.words[1], 0u);
  }
  EXPECT_EQ(Reply(BC_GAMMA, BC_OP_QUERY), 20u);
  const DisplayDriverState state = Board().Display().DriverState();
  // The stored ramp is still gamma 20's, so the refusal changed nothing.
  EXPECT_EQ(state.Ramp, GammaRampOf(20));

  SetSetting("Display", "RefuseGamma", "1");
  // RefuseGamma makes even a matching ramp answer 0.
  EXPECT_EQ(SendGamma(15, GammaRampOf(15)), 0u);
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
    // Two changes restore the starting value, so every switch ends the loop as it began.
    EXPECT_EQ(Reply(c.function, BC_OP_QUERY), c.initially);
  }
  Reply(BC_MIPMAP, BC_OP_CHANGE);
  // Switches is a bit set of the function codes. Only BILINEAR_AUTO was on, so one MIPMAP change
  // gives AUTO|MIPMAP.
  EXPECT_EQ(Board().Display().DriverState().Switches, BC_BILINEAR_AUTO | BC_MIPMAP);
}

TEST_F(DisplayDriverTest, TvSettingsAndEncoder) {
  const std::vector<std::uint32_t> record = {1, 3, 0x8000, 0xFFFFFFFE};
  // A 16-byte record with no output buffer is accepted with result 1.
  EXPECT_EQ(Raw(ESC_TV_SETTINGS, record, 16, 0).result, 1);
  const DisplayDriverState state = Board().Display().DriverState();
  EXPECT_TRUE(state.TvSettingsReceived);
  // The record is stored byte for byte.
  EXPECT_EQ(std::memcmp(state.TvSettings.data(), record.data(), 16), 0);

  Answer kind = Raw(ESC_TV_ENCODER, {}, 0, 1);
  EXPECT_EQ(kind.result, 1);
  SetSetting("Display", "TvEncoder", "3");
  kind = Raw(ESC_TV_ENCODER, {}, 0, 1);
  // The result is the configured encoder kind.
  EXPECT_EQ(kind.result, 3);
  // Only the first byte of words[0] changes. The mask assumes a little-endian host, where that
  // byte is the low one.
  EXPECT_EQ(kind.words[0], (CANARY & 0xFFFFFF00u) | 3u);  // one byte written, no more
}

// Each record the contract does not allow: refused with the answer the
// driver gives (-1 and the reply untouched, or a gamma answered 0), its
// reason in the log, and nothing changed.
TEST_F(DisplayDriverTest, RecordsAreCheckedFieldByFieldAsTheContractStates) {
  SetSetting("Display", "EscapeLog", "escapes.log");
  const auto gamma = [](std::uint32_t tenths) { return GammaRequest(tenths, GammaRampOf(tenths)); };
  std::vector<std::uint32_t> wrongRamp = gamma(20);
  // Index 5 is ramp entry 1, after the four header words. It gets 0x101010 where gamma 20 needs
  // 0x0F0F0F.
  wrongRamp[4 + 1] = 0x101010;
  std::vector<std::uint32_t> shortData = Request(BC_REFRESH, BC_OP_QUERY);
  // A short request whose data word is not 0.
  shortData[4] = 1;
  std::vector<std::uint32_t> queryWithRamp = gamma(20);
  // Sends a ramp-sized request with a query operation; the driver refuses it because a query must
  // be 20 bytes.
  queryWithRamp[1] = BC_OP_QUERY;
  queryWithRamp[2] = 0;
  struct Case {
    const char* what;
    int code;
    std::vector<std::uint32_t> in;
    int inSize;
    int outSize;
    int result;
    const char* reason;
  };
  const std::vector<std::uint32_t> tv = {0, 3, 0x8000, 1};
  // Each reason gives the value received and, in parentheses, what the contract wants. Gamma
  // refusals (wrong ramp, gamma 0) answer result 1 with word 0; every other refusal answers -1.
  const Case cases[] = {
      {"request of 24 bytes", ESC_BOARD_CONTROL, {BC_REFRESH, BC_OP_QUERY, 0, 256, 0, 0}, -1, 8, -1, "a request of 24 bytes (20 or 1040)"},
      {"request of 19 bytes", ESC_BOARD_CONTROL, Request(BC_REFRESH, BC_OP_QUERY), 19, 8, -1, "a request of 19 bytes"},
      {"reply buffer of 4", ESC_BOARD_CONTROL, Request(BC_REFRESH, BC_OP_QUERY), -1, 4, -1, "a reply buffer of 4 bytes (8)"},
      {"reply buffer of 16", ESC_BOARD_CONTROL, Request(BC_REFRESH, BC_OP_QUERY), -1, 16, -1, "a reply buffer of 16 bytes (8)"},
      {"table size 255", ESC_BOARD_CONTROL, Request(BC_REFRESH, BC_OP_QUERY, 0, 255), -1, 8, -1, "table size word 255 (256)"},
      {"table size 0", ESC_BOARD_CONTROL, Request(BC_IDENTIFY, DRIVER_IDENTIFICATION, 0, 0), -1, 8, -1, "table size word 0 (256)"},
      {"data word", ESC_BOARD_CONTROL, shortData, -1, 8, -1, "data word 0x00000001 (0)"},
      {"value of a query", ESC_BOARD_CONTROL, Request(BC_REFRESH, BC_OP_QUERY, 5), -1, 8, -1, "value word 5 (0)"},
      {"value of a rate mask", ESC_BOARD_CONTROL, Request(BC_REFRESH, BC_OP_RATE_MASK, 1), -1, 8, -1, "value word 1 (0)"},
      {"value of a switch", ESC_BOARD_CONTROL, Request(BC_MIPMAP, BC_OP_CHANGE, 1), -1, 8, -1, "value word 1 (0)"},
      {"value of identify", ESC_BOARD_CONTROL, Request(BC_IDENTIFY, DRIVER_IDENTIFICATION, 2), -1, 8, -1, "value word 2 (0)"},
      {"unknown function", ESC_BOARD_CONTROL, Request(99, BC_OP_QUERY), -1, 8, -1, "no function 99 with operation 1"},
      {"unknown operation", ESC_BOARD_CONTROL, Request(BC_REFRESH, 7), -1, 8, -1, "no function 273 with operation 7"},
      {"rate mask of a switch", ESC_BOARD_CONTROL, Request(BC_MIPMAP, BC_OP_RATE_MASK), -1, 8, -1, "no function 128 with operation 2"},
      {"gamma without ramp", ESC_BOARD_CONTROL, Request(BC_GAMMA, BC_OP_CHANGE, 20), -1, 8, -1, "a gamma change of 20 bytes, without its ramp (1040)"},
      {"query with a ramp", ESC_BOARD_CONTROL, queryWithRamp, -1, 8, -1, "1040 bytes for function 17 operation 1"},
      {"wrong ramp", ESC_BOARD_CONTROL, wrongRamp, -1, 8, 1, "ramp entry 1 is 0x00101010, 0x000F0F0F for gamma 20"},
      {"gamma 0", ESC_BOARD_CONTROL, GammaRequest(0, GammaRampOf(10)), -1, 8, 1, "gamma 0"},
      {"TV settings with an output", ESC_TV_SETTINGS, tv, 16, 8, -1, "an output buffer of 8 bytes; the escape answers none"},
      {"TV settings of 12 bytes", ESC_TV_SETTINGS, tv, 12, 0, -1, "a record of 12 bytes (16)"},
      {"TV settings of 20 bytes", ESC_TV_SETTINGS, {0, 3, 0x8000, 1, 0}, 20, 0, -1, "a record of 20 bytes (16)"},
      {"TV encoder with an input", ESC_TV_ENCODER, {0}, 4, 1, -1, "an input of 4 bytes; the escape takes none"},
      {"TV encoder with 8 bytes out", ESC_TV_ENCODER, {}, 0, 8, -1, "an output buffer of 8 bytes (1)"},
      {"TV encoder without output", ESC_TV_ENCODER, {}, 0, 0, -1, "an output buffer of 0 bytes (1)"},
  };
  const DisplayDriverState before = Board().Display().DriverState();
  std::size_t logged = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Answer answer = Raw(c.code, c.in, c.inSize, c.outSize);
    EXPECT_EQ(answer.result, c.result);
    if (c.result < 0) {
      // A refusal with -1 writes nothing: both reply words keep CANARY.
      EXPECT_EQ(answer.words[0], CANARY);
      EXPECT_EQ(answer.words[1], CANARY);
    } else {
      EXPECT_EQ(answer.words[0], 0u);  // a gamma the driver does not take
    }
    // Every escape, refused or not, adds exactly one log line. logged tracks the count so a
    // missing or extra line fails the case that caused it.
    const std::vector<std::string> lines = Lines(ReadFile(windir_.File("escapes.log")));
    ASSERT_EQ(lines.size(), logged + 1);
    logged = lines.size();
    const std::string& line = lines.back();
    // rfind at position 0 is a prefix test: the line starts with the escape code and a space.
    EXPECT_EQ(line.rfind(std::to_string(c.code) + " ", 0), 0u) << line;
    EXPECT_NE(line.find(std::string(" refused=") + c.reason), std::string::npos) << line;
  }
  const DisplayDriverState after = Board().Display().DriverState();
  EXPECT_EQ(after.Gamma, before.Gamma);
  EXPECT_EQ(after.Ramp, before.Ramp);
  EXPECT_EQ(after.Switches, before.Switches);
  EXPECT_EQ(after.Refresh, before.Refresh);
  // No TV record was accepted on this fresh board, so the flag stays false.
  EXPECT_FALSE(after.TvSettingsReceived);

  // What the contract allows is taken, and logged without a reason.
  const Case allowed[] = {
      {"identify", ESC_BOARD_CONTROL, Request(BC_IDENTIFY, DRIVER_IDENTIFICATION), -1, 8, 1, ""},
      {"rate mask", ESC_BOARD_CONTROL, Request(BC_REFRESH, BC_OP_RATE_MASK), -1, 8, 1, ""},
      {"refresh change", ESC_BOARD_CONTROL, Request(BC_REFRESH, BC_OP_CHANGE, 0xFFFFFFFF), -1, 8, 1, ""},
      {"gamma query", ESC_BOARD_CONTROL, Request(BC_GAMMA, BC_OP_QUERY), -1, 8, 1, ""},
      {"gamma change", ESC_BOARD_CONTROL, gamma(7), -1, 8, 1, ""},
      {"switch change", ESC_BOARD_CONTROL, Request(BC_FLIP_NO_VSYNC, BC_OP_CHANGE), -1, 8, 1, ""},
      {"TV settings", ESC_TV_SETTINGS, tv, 16, 0, 1, ""},
      {"TV encoder", ESC_TV_ENCODER, {}, 0, 1, 1, ""},
  };
  for (const Case& c : allowed) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Raw(c.code, c.in, c.inSize, c.outSize).result, c.result);
  }
  const std::vector<std::string> lines = Lines(ReadFile(windir_.File("escapes.log")));
  ASSERT_EQ(lines.size(), logged + std::size(allowed));
  // Only lines written by the allowed escapes are scanned; none may carry a reason.
  for (std::size_t i = logged; i < lines.size(); ++i) EXPECT_EQ(lines[i].find("refused"), std::string::npos) << lines[i];
  // The gamma 7 change was taken, since its ramp matched.
  EXPECT_EQ(Board().Display().DriverState().Gamma, 7u);
}

TEST_F(DisplayDriverTest, DeviceContextsOfWindowsAndTheScreen) {
  // A released or foreign context is refused, never followed.
  platform::HDC second = platform::GetDC(nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(platform::ReleaseDC(nullptr, second), 1);
  // A second release of the same context answers 0.
  EXPECT_EQ(platform::ReleaseDC(nullptr, second), 0);
  char reply[8] = {};
  // A released context, a null context and a negative input size each answer -1 without a call
  // into the driver.
  EXPECT_EQ(platform::ExtEscape(second, ESC_TV_ENCODER, 0, nullptr, 1, reply), -1);
  EXPECT_EQ(platform::ExtEscape(nullptr, ESC_TV_ENCODER, 0, nullptr, 1, reply), -1);
  EXPECT_EQ(platform::ExtEscape(dc_, ESC_TV_ENCODER, -1, nullptr, 1, reply), -1);
  // A handle that is no window gets no context.
  EXPECT_EQ(platform::GetDC(reinterpret_cast<platform::HWND>(0x1234)), nullptr);

  // A window's context reaches the same driver; it goes when released.
  platform::HWND window = platform::CreateWindowEx(0, "STATIC", "", platform::WS_POPUP, 0, 0, 10,
                                                   10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  platform::HDC windowDc = platform::GetDC(window);
  ASSERT_NE(windowDc, nullptr);
  // The window's context reaches the same driver and answers the default encoder kind.
  EXPECT_EQ(platform::ExtEscape(windowDc, ESC_TV_ENCODER, 0, nullptr, 1, reply), 1);
  EXPECT_EQ(platform::ReleaseDC(window, windowDc), 1);
  platform::DestroyWindow(window);
  // Once the window is destroyed, GetDC on its handle answers null.
  EXPECT_EQ(platform::GetDC(window), nullptr);
}

TEST_F(DisplayDriverTest, StatePersistsInTheDriversFile) {
  // 85 is stored for the starting mode 1024x768x16, and 72 for 800x600x16. Returning to 1024x768
  // makes 85 the current rate.
  Reply(BC_REFRESH, BC_OP_CHANGE, 85);
  Board().Display().SetDesktopMode(800, 600, 16);
  Reply(BC_REFRESH, BC_OP_CHANGE, 72);
  Board().Display().SetDesktopMode(1024, 768, 16);
  ASSERT_EQ(SendGamma(7, GammaRampOf(7)), 1u);
  Reply(BC_FLIP_NO_VSYNC, BC_OP_CHANGE);
  EXPECT_EQ(Raw(ESC_TV_SETTINGS, {0, 3, 0x8000, 1}, 16, 0).result, 1);
  const DisplayDriverState before = Board().Display().DriverState();

  // Reloading rereads DRIVER_STATE_FILE, so each value below came back from the file.
  Board().Display().ReloadDriverState();  // as after a restart
  const DisplayDriverState after = Board().Display().DriverState();
  EXPECT_EQ(after.Refresh, before.Refresh);
  EXPECT_EQ(after.Refresh.at("800x600x16"), 72);
  EXPECT_EQ(after.CurrentRefresh(), 85);
  EXPECT_EQ(after.Gamma, 7u);
  EXPECT_EQ(after.Ramp, GammaRampOf(7));
  // BILINEAR_AUTO is on by default, and FLIP_NO_VSYNC was toggled on above.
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

// The driver is one for the machine: what another process's escapes wrote
// to its file is what the next escape here answers, without a restart.
TEST_F(DisplayDriverTest, EveryEscapeSeesWhatAnotherProcessChanged) {
  EXPECT_EQ(Reply(BC_GAMMA, BC_OP_QUERY), 10u);
  EXPECT_EQ(Reply(BC_MIPMAP, BC_OP_QUERY), 0u);
  // As another process's driver writes it: the whole file replaced.
  ASSERT_TRUE(platform::WritePrivateProfileKeys(
      "Driver", {{"Gamma", "20"}, {"Switches", std::to_string(BC_BILINEAR_AUTO | BC_MIPMAP)}}, DRIVER_STATE_FILE));
  ASSERT_TRUE(platform::WritePrivateProfileString("Refresh", "1024x768x16", "75", DRIVER_STATE_FILE));
  // Each query rereads the file, so no reload is needed before the new values show.
  EXPECT_EQ(Reply(BC_GAMMA, BC_OP_QUERY), 20u);
  EXPECT_EQ(Reply(BC_MIPMAP, BC_OP_QUERY), 1u);
  EXPECT_EQ(Reply(BC_REFRESH, BC_OP_QUERY), 75u);
  // A change here starts from that state and keeps the rest of it.
  Reply(BC_MIPMAP, BC_OP_CHANGE);
  Board().Display().ReloadDriverState();
  const DisplayDriverState state = Board().Display().DriverState();
  EXPECT_EQ(state.Switches, BC_BILINEAR_AUTO);
  EXPECT_EQ(state.Gamma, 20u);
  EXPECT_EQ(state.CurrentRefresh(), 75);
}

TEST_F(DisplayDriverTest, EscapeLogHasOneLinePerEscape) {
  SetSetting("Display", "EscapeLog", "escapes.log");
  Reply(BC_IDENTIFY, DRIVER_IDENTIFICATION);
  Reply(BC_REFRESH, BC_OP_CHANGE, static_cast<std::uint32_t>(RATE_OPTIMAL));
  SendGamma(20, GammaRampOf(20));
  Raw(ESC_BOARD_CONTROL, Request(BC_REFRESH, BC_OP_QUERY), 12);
  Raw(ESC_TV_SETTINGS, {0, 3, 0x8000, 1}, 16, 0);
  Raw(ESC_TV_ENCODER, {}, 0, 1);
  // Each line gives the escape code, then function, operation, value (printed signed, so
  // RATE_OPTIMAL shows -1), input bytes and answer. A request refused before decoding shows
  // dashes, answer=error and its reason. The TV escapes carry no function fields.
  EXPECT_EQ(ReadFile(windir_.File("escapes.log")),
            "21078 function=4369 operation=842159684 value=0 in=20 answer=842159684\n"
            "21078 function=273 operation=0 value=-1 in=20 answer=-1\n"
            "21078 function=17 operation=0 value=20 in=1040 answer=1\n"
            "21078 function=- operation=- value=- in=12 answer=error refused=a request of 12 bytes (20 or 1040)\n"
            "21105 function=- operation=- value=- in=16 answer=1\n"
            "21121 function=- operation=- value=- in=0 answer=1\n");
}

TEST_F(DisplayDriverTest, DisplaySettingsKeys) {
  const BoardSettings defaults = Board().Settings();
  // These defaults are what a malformed setting below falls back to.
  EXPECT_EQ(defaults.PciDevice, 0x0001);
  EXPECT_TRUE(defaults.PciBios);
  EXPECT_EQ(defaults.PciSignature, 0x20494350u);
  EXPECT_EQ(defaults.PciLog, "");
  EXPECT_TRUE(defaults.Identify);
  EXPECT_EQ(defaults.RateMask, 0xFFu);
  EXPECT_TRUE(defaults.RefuseRates.empty());
  EXPECT_TRUE(defaults.SettleRates.empty());
  EXPECT_FALSE(defaults.RefuseGamma);
  EXPECT_EQ(defaults.TvEncoder, 1);
  EXPECT_EQ(defaults.EscapeLog, "");

  ::testing::internal::CaptureStderr();
  // Each value is out of range for its key: more than 16 bits, neither 0 nor 1, more than 32 bits.
  // Each is rejected with a complaint and leaves its default in force.
  SetSetting("Board", "PciDevice", "0x10000");
  SetSetting("Board", "PciBios", "2");
  SetSetting("Board", "PciSignature", "0x100000000");
  SetSetting("Display", "RateMask", "0x100000000");
  // A bad list item drops only itself: 60 and 100 are kept and "fast" is reported.
  SetSetting("Display", "RefuseRates", "60 fast,100");
  const std::string complaints = ::testing::internal::GetCapturedStderr();
  const BoardSettings settings = Board().Settings();
  EXPECT_EQ(settings.PciDevice, 0x0001);
  EXPECT_TRUE(settings.PciBios);
  EXPECT_EQ(settings.PciSignature, 0x20494350u);
  EXPECT_EQ(settings.RateMask, 0xFFu);
  EXPECT_EQ(settings.RefuseRates, (std::vector<int>{60, 100}));
  for (const char* key : {"PciDevice", "PciBios", "PciSignature", "RateMask", "fast"})
    EXPECT_NE(complaints.find(key), std::string::npos) << complaints;
}

TEST_F(DisplayDriverTest, PciBiosFindsTheChipOfTheSettings) {
  platform::PciBiosInfo info;
  ASSERT_EQ(platform::PciBiosPresent(&info), platform::PCIBIOS_SUCCESSFUL);
  EXPECT_EQ(info.Signature, platform::PCIBIOS_SIGNATURE);
  // The signature's bytes in memory spell "PCI ".
  EXPECT_EQ(std::memcmp(&info.Signature, "PCI ", 4), 0);

  struct Case {
    const char* setting;
    platform::WORD device;
    platform::WORD vendor;
    platform::WORD index;
    platform::BYTE code;
  };
  // Only vendor 0x1163 with the device from PciDevice, at index 0, is found. Vendor 0xFFFF is a
  // bad vendor ID rather than a miss. PciDevice 0 means no chip, so even device 0 is not found.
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
    // 0xEE sentinels show that a failed search writes neither output.
    platform::BYTE bus = 0xEE;
    platform::BYTE function = 0xEE;
    EXPECT_EQ(platform::PciFindDevice(c.device, c.vendor, c.index, &bus, &function), c.code);
    // A found chip reports bus 1, function 0.
    EXPECT_EQ(bus, c.code == platform::PCIBIOS_SUCCESSFUL ? 1 : 0xEE);
    EXPECT_EQ(function, c.code == platform::PCIBIOS_SUCCESSFUL ? 0 : 0xEE);
  }
}

TEST_F(DisplayDriverTest, PciBiosCanBeMissingOrWrongAndEveryCallIsLogged) {
  SetSetting("Board", "PciLog", "pci.log");
  platform::PciBiosInfo info;
  info.Signature = 0xEEEEEEEE;
  // The installation check fills Signature, which overwrites the 0xEEEEEEEE sentinel.
  EXPECT_EQ(platform::PciBiosPresent(&info), platform::PCIBIOS_SUCCESSFUL);
  SetSetting("Board", "PciSignature", "0x20494351");
  EXPECT_EQ(platform::PciBiosPresent(&info), platform::PCIBIOS_SUCCESSFUL);
  // PciSignature replaces the reported signature.
  EXPECT_EQ(info.Signature, 0x20494351u);
  // Null bus and function pointers are accepted.
  EXPECT_EQ(platform::PciFindDevice(0x0001, 0x1163, 0, nullptr, nullptr), platform::PCIBIOS_SUCCESSFUL);
  EXPECT_EQ(platform::PciFindDevice(0x0001, 0xFFFF, 0, nullptr, nullptr), platform::PCIBIOS_BAD_VENDOR_ID);

  // No BIOS at all: the installation check fails and nothing is found.
  SetSetting("Board", "PciBios", "0");
  info.Signature = 0xEEEEEEEE;
  // With PciBios 0 the check fails and leaves info untouched. The configured chip is then not
  // found either.
  EXPECT_EQ(platform::PciBiosPresent(&info), platform::PCIBIOS_FUNC_NOT_SUPPORTED);
  EXPECT_EQ(info.Signature, 0xEEEEEEEEu);  // untouched
  EXPECT_EQ(platform::PciFindDevice(0x0001, 0x1163, 0, nullptr, nullptr), platform::PCIBIOS_DEVICE_NOT_FOUND);

  // One line per call: B101 lines give the BIOS state and signature, and B102 lines give the
  // search and its outcome, with bus and devfn when found.
  EXPECT_EQ(ReadFile(windir_.File("pci.log")),
            "B101 bios=present signature=0x20494350\n"
            "B101 bios=present signature=0x20494351\n"
            "B102 vendor=0x1163 device=0x0001 index=0 found bus=1 devfn=0x00\n"
            "B102 vendor=0xFFFF device=0x0001 index=0 not-found\n"
            "B101 bios=absent\n"
            "B102 vendor=0x1163 device=0x0001 index=0 not-found\n");
}

}  // namespace
