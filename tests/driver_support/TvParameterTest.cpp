// TV parameters through the exported interface: stored values and their
// answers, the error text in flat memory, and what the picture shows after
// a channel change or a picture attribute, read back from captured frames.

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/driver_support/support/OutsideDriver.h"
#include "tests/support/Y4mFile.h"

namespace outside {
namespace {

struct Yuv {
  int Y, U, V;
  bool operator==(const Yuv&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Yuv& c) {
  return out << "(Y " << c.Y << ", U " << c.U << ", V " << c.V << ")";
}

constexpr Yuv FLAT{100, 168, 98};
constexpr Yuv NO_SIGNAL{41, 200, 118};
constexpr std::uint32_t WIDTH = 640;
constexpr std::uint32_t LINES = 240;  // one NTSC field: picture lines 1:1

class TvParameterTest : public OutsideDriverTest {
 protected:
  // The decoder keeps its attributes for the next test of this process.
  void TearDown() override {
    for (std::uint32_t type = ZOLVRTHW_TV_DECODER_ATTRIBUTE1;
         type <= ZOLVRTHW_TV_DECODER_ATTRIBUTE3; ++type) {
      Lib->SetTVParam(type, 128);
    }
    OutsideDriverTest::TearDown();
  }

  // A one-colour YUV4MPEG2 file in the Windows directory.
  std::string FlatFile(const std::string& name, Yuv c) {
    const std::string path = Directory.File(name);
    zoltest::Y4mLayout layout{640, 480, "444", "p", "30000:1001"};
    EXPECT_TRUE(zoltest::WriteFileBytes(path, zoltest::Y4mStream(layout, 1, [c](int, int plane, int, int) {
      return static_cast<std::uint8_t>(plane == 0 ? c.Y : plane == 1 ? c.U : c.V);
    })));
    return path;
  }

  void StartCapture() {
    InitOrFail();
    ASSERT_EQ(Lib->SetVideoStandard(1), 1u);
    ASSERT_EQ(Lib->SetInputFormat(WIDTH, LINES, ZOLVRTHW_FORMAT_UYVY), 0u);
  }

  // A frame copied after the call that changed the picture: the first copy
  // may still come from a field digitised before it.
  void GrabFresh() {
    ASSERT_EQ(Lib->GrabFrame(Frame.Address(), 1), ZOLVRTHW_GRAB_DONE);
    ASSERT_EQ(Lib->GrabFrame(Frame.Address(), 1), ZOLVRTHW_GRAB_DONE);
  }

  // The pixel at x of picture line (the frame is stored bottom-up).
  Yuv Pixel(int x, int line) const {
    const std::uint8_t* pair = Frame.Data() + (LINES - 1 - line) * WIDTH * 2 + (x & ~1) * 2;
    return {pair[1 + (x & 1) * 2], pair[0], pair[2]};
  }

  // The 16 blocks of the test pattern's label row, read as a number.
  std::uint32_t PatternLabel() const {
    constexpr int LABEL_LINE = 227;  // frame line 454, inside the label row
    std::uint32_t label = 0;
    for (int bit = 0; bit < 16; ++bit) label = label << 1 | (Pixel(bit * 40 + 20, LABEL_LINE).Y > 128);
    return label;
  }

  // The 16 blocks naming the input the test pattern comes from (pin in the
  // high byte, 1 composite or 2 S-video signal in the low byte).
  std::uint32_t PatternInput() const {
    constexpr int INPUT_LINE = 188;  // frame line 376, inside the input row
    std::uint32_t input = 0;
    for (int bit = 0; bit < 16; ++bit) input = input << 1 | (Pixel(bit * 40 + 20, INPUT_LINE).Y > 128);
    return input;
  }

  FlatBlock Frame{WIDTH * LINES * 2};
};

TEST_F(TvParameterTest, StoresEveryKnownTypeAcrossFiniAndInit) {
  EXPECT_EQ(Lib->GetTVParam(ZOLVRTHW_TV_DECODER_ATTRIBUTE1), 128);
  EXPECT_EQ(Lib->GetTVParam(ZOLVRTHW_TV_SOURCE), 0);
  for (std::uint32_t type : {0u, 7u, 0xFFFFFFFFu}) {
    EXPECT_EQ(Lib->SetTVParam(type, 5), ZOLVRTHW_TV_UNKNOWN_TYPE) << type;
    EXPECT_EQ(Lib->GetTVParam(type), ZOLVRTHW_TV_UNKNOWN_TYPE) << type;
  }
  // Without Init the values are stored all the same.
  EXPECT_EQ(Lib->SetTVParam(ZOLVRTHW_TV_SOURCE, 3), 0);
  EXPECT_EQ(Lib->GetTVParam(ZOLVRTHW_TV_SOURCE), 3);
  InitOrFail();
  const std::pair<std::uint32_t, std::uint32_t> values[] = {
      {ZOLVRTHW_TV_SOURCE, 9}, {ZOLVRTHW_TV_CHANNEL, 70000}, {ZOLVRTHW_TV_DECODER_ATTRIBUTE1, 1},
      {ZOLVRTHW_TV_DECODER_ATTRIBUTE2, 2}, {ZOLVRTHW_TV_DECODER_ATTRIBUTE4, 200},
      {ZOLVRTHW_TV_DECODER_ATTRIBUTE3, 0xFFFFFFFF}};
  for (const auto& [type, value] : values) EXPECT_EQ(Lib->SetTVParam(type, value), 0) << type;
  EXPECT_EQ(Lib->Fini(0), 1u);
  InitOrFail();
  for (const auto& [type, value] : values)
    EXPECT_EQ(Lib->GetTVParam(type), static_cast<std::int32_t>(value)) << type;
}

TEST_F(TvParameterTest, ErrorTextLivesAtOneFlatAddress) {
  const std::uint32_t address = Lib->GetTVErrString();
  ASSERT_NE(address, 0u);
  EXPECT_STREQ(reinterpret_cast<const char*>(static_cast<std::uintptr_t>(address)),
               "ZOLTVCTL: No Error Description");
  InitOrFail();
  EXPECT_EQ(Lib->SetTVParam(7, 0), ZOLVRTHW_TV_UNKNOWN_TYPE);
  EXPECT_EQ(Lib->GetTVErrString(), address);
}

// [Tuner] in zolsim.ini says what is on each channel: a file, nothing, or
// (by default) the test pattern marked with the plan and the channel. Only
// the tuner's input shows it: composite keeps its own picture whatever is
// tuned.
TEST_F(TvParameterTest, ChannelChangeShowsWhatIsOnTheChannel) {
  WriteSettings("[Tuner]\nChannel3=" + FlatFile("three.y4m", FLAT) + "\nChannel5=none\n");
  StartCapture();
  ASSERT_EQ(Lib->SetTVParam(ZOLVRTHW_TV_SOURCE, ZOLVRTHW_TV_SOURCE_COMPOSITE), 0);
  GrabFresh();
  const Yuv composite = Pixel(320, 120);
  ASSERT_EQ(Lib->SetTVParam(ZOLVRTHW_TV_CHANNEL, 3), 0);
  GrabFresh();
  EXPECT_EQ(Pixel(320, 120), composite);
  ASSERT_EQ(Lib->SetTVParam(ZOLVRTHW_TV_CHANNEL, 12), 0);
  GrabFresh();
  EXPECT_EQ(PatternLabel(), 0u) << "channel 12 on composite";
  // The broadcast tuner, on the stored channel, then channel changes.
  ASSERT_EQ(Lib->SetTVParam(ZOLVRTHW_TV_CHANNEL, 3), 0);
  ASSERT_EQ(Lib->SetTVParam(ZOLVRTHW_TV_SOURCE, ZOLVRTHW_TV_SOURCE_BROADCAST), 0);
  GrabFresh();
  EXPECT_EQ(Pixel(320, 120), FLAT);
  ASSERT_EQ(Lib->SetTVParam(ZOLVRTHW_TV_CHANNEL, 5), 0);
  GrabFresh();
  EXPECT_EQ(Pixel(320, 120), NO_SIGNAL);
  // Channel 12 is tuned, then tuned again on the cable plan by the source
  // change, then on the broadcast plan.
  ASSERT_EQ(Lib->SetTVParam(ZOLVRTHW_TV_CHANNEL, 12), 0);
  GrabFresh();
  EXPECT_EQ(PatternLabel(), 12u);
  ASSERT_EQ(Lib->SetTVParam(ZOLVRTHW_TV_SOURCE, ZOLVRTHW_TV_SOURCE_CABLE), 0);
  GrabFresh();
  EXPECT_EQ(PatternLabel(), 0x8000u | 12);
  // A stored channel above 16 bits is tuned by its low 16 bits.
  ASSERT_EQ(Lib->SetTVParam(ZOLVRTHW_TV_CHANNEL, 0x10003), 0);
  GrabFresh();
  EXPECT_EQ(Pixel(320, 120), FLAT);
  ASSERT_EQ(Lib->SetTVParam(ZOLVRTHW_TV_CHANNEL, 12), 0);
  ASSERT_EQ(Lib->SetTVParam(ZOLVRTHW_TV_SOURCE, ZOLVRTHW_TV_SOURCE_BROADCAST), 0);
  GrabFresh();
  EXPECT_EQ(PatternLabel(), 12u);
}

// Each source shows the input it names, told apart by the board's pattern
// (with the default ruk.ini: composite on pin 2, the tuner on pin 3 read as
// composite, S-video on pin 3 read as S-video), through SetTVParam and the
// plain source export alike.
TEST_F(TvParameterTest, SourcesShowTheirOwnInputs) {
  StartCapture();
  const std::pair<std::uint32_t, std::uint32_t> sources[] = {
      {ZOLVRTHW_TV_SOURCE_COMPOSITE, 0x0201}, {ZOLVRTHW_TV_SOURCE_SVIDEO, 0x0302},
      {ZOLVRTHW_TV_SOURCE_BROADCAST, 0x0301}, {2, 0x0201},
      {ZOLVRTHW_TV_SOURCE_CABLE, 0x0301},     {ZOLVRTHW_TV_SOURCE_COMPOSITE, 0x0201}};
  for (const auto& [source, input] : sources) {
    ASSERT_EQ(Lib->SetTVParam(ZOLVRTHW_TV_SOURCE, source), 0);
    GrabFresh();
    EXPECT_EQ(PatternInput(), input) << "TV source " << source;
  }
  const std::uint32_t connectors[] = {0x0201, 0x0301, 0x0302, 0x0301};
  for (std::uint32_t connector = 0; connector < 4; ++connector) {
    ASSERT_EQ(Lib->SetVideoSource(connector), 1u);
    GrabFresh();
    EXPECT_EQ(PatternInput(), connectors[connector]) << "connector " << connector;
  }
}

// The decoder's attributes as the board defines them: 1 brightness,
// 2 contrast, 3 saturation, 4 hue, 128 neutral.
TEST_F(TvParameterTest, PictureAttributesChangeTheCapturedPicture) {
  WriteSettings("[Source]\nKind=y4m\nFile=" + FlatFile("flat.y4m", FLAT) + "\n");
  StartCapture();
  GrabFresh();
  ASSERT_EQ(Pixel(100, 100), FLAT);
  struct Row {
    std::uint32_t Type;
    std::uint32_t Value;
    Yuv Expected;
  };
  // u = 40, v = -30 around 128.
  const Row rows[] = {
      {ZOLVRTHW_TV_DECODER_ATTRIBUTE1, 148, {120, 168, 98}},  // brightness +20
      {ZOLVRTHW_TV_DECODER_ATTRIBUTE2, 64, {50, 168, 98}},    // contrast x 1/2
      {ZOLVRTHW_TV_DECODER_ATTRIBUTE3, 64, {100, 148, 113}},  // saturation x 1/2
      {ZOLVRTHW_TV_DECODER_ATTRIBUTE3, 0, {100, 128, 128}},   // no colour
      {ZOLVRTHW_TV_DECODER_ATTRIBUTE4, 192, {100, 158, 168}}, // hue +90 degrees
  };
  for (const Row& row : rows) {
    ASSERT_EQ(Lib->SetTVParam(row.Type, row.Value), 0);
    GrabFresh();
    EXPECT_EQ(Pixel(100, 100), row.Expected) << "type " << row.Type << " value " << row.Value;
    ASSERT_EQ(Lib->SetTVParam(row.Type, 128), 0);
  }
  // The plain attribute export changes the picture and stores nothing.
  EXPECT_EQ(Lib->SetVideoAttribute(1, 148), 0u);
  GrabFresh();
  EXPECT_EQ(Pixel(100, 100).Y, 120);
  EXPECT_EQ(Lib->GetTVParam(ZOLVRTHW_TV_DECODER_ATTRIBUTE1), 128);
}

}  // namespace
}  // namespace outside
