// The capture engine writes each field where the buffer words point, with the
// layout the word encodes, and raises the field flags and the field event.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "board/Board.h"
#include "board/capture/FieldScaler.h"
#include "board/sources/NoSignalSource.h"
#include "board/sources/PatternSource.h"
#include "board/ZolApi32/ZolApi32.h"
#include "board/ZolTuner/ZolTuner.h"
#include "platform/display/DeviceIo.h"
#include "platform/base/Threads.h"
#include "tests/board/support/BoardFixture.h"

namespace {

constexpr std::uint8_t UNTOUCHED = 0xA5;

// A block of video memory for the test, pre-filled, freed at the end.
class Region {
 public:
  explicit Region(std::uint32_t bytes) : bytes_(bytes) {
    memory_ = &board::Board::Instance().Memory();
    offset_ = memory_->Allocate(bytes);
    if (offset_ != board::VideoMemory::NO_OFFSET) std::memset(Address(0), UNTOUCHED, bytes);
  }
  ~Region() { memory_->Free(offset_); }
  bool Ok() const { return offset_ != board::VideoMemory::NO_OFFSET; }
  std::uint32_t Offset() const { return offset_; }
  std::uint8_t* Address(std::uint32_t at) const { return memory_->Address(offset_ + at); }

 private:
  board::VideoMemory* memory_;
  std::uint32_t offset_;
  std::uint32_t bytes_;
};

class CaptureEngineTest : public boardtest::BoardFixture {
 protected:
  void WriteRegister(std::uint32_t offset, std::uint32_t value) {
    platform::WRITE_REGISTER_ULONG(
        reinterpret_cast<volatile platform::DWORD*>(Board().Registers().Base() + offset), value);
  }
  std::uint32_t ReadRegister(std::uint32_t offset) {
    return platform::READ_REGISTER_ULONG(
        reinterpret_cast<volatile platform::DWORD*>(Board().Registers().Base() + offset));
  }
  // The decoder set up and started as the capture core does for a capture
  // of width.
  void ConfigureDecoder(int lines, int width, bool vbi) {
    ASSERT_EQ(ZolOpen(), 0);
    ZolWriteRegister(0x150, 0x82);
    ZolSelectInput(2, 4);
    ZolSetStandard(lines == 288 ? 0 : 1);
    const std::uint16_t first = lines == 288 ? 23 : 22;
    ZolSetWindow(1, first, lines, lines, 0, width, width, 0, 0);
    if (vbi && lines == 288) ZolSetWindow(3, 320, 335, 7, 22, 0, 0, 0, 0);
    if (vbi && lines == 240) ZolSetWindow(3, 273, 284, 10, 21, 0, 0, 0, 0);
  }
  static std::uint32_t WordA(std::uint32_t offset, int lines, int widthClass, bool frameMode) {
    return offset / 8 | (lines == 288 ? 3u : 1u) << 24 | std::uint32_t(widthClass) << 27 |
           (frameMode ? 1u << 29 : 0) | 1u << 30;
  }
  static std::uint32_t WordB(std::uint32_t offset) { return offset / 8 | 0x59000000; }
};

TEST_F(CaptureEngineTest, FieldsLandWhereTheBufferWordsPoint) {
  struct Case {
    int lines, widthClass, width;
    bool frameMode, vbi;
  };
  const Case cases[] = {
      {240, 0, 640, false, false}, {240, 0, 640, true, false}, {240, 1, 700, true, true},
      {288, 2, 768, true, false},  {288, 0, 384, false, true}, {288, 1, 768, false, false},
  };
  board::PatternSource reference(2, false);  // composite, as ConfigureDecoder selects
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.lines << " lines, class " << c.widthClass << ", width "
                                      << c.width << (c.frameMode ? ", frame" : ", field")
                                      << (c.vbi ? ", VBI" : ""));
    ASSERT_TRUE(Board().Reset());
    ConfigureDecoder(c.lines, c.width, c.vbi);
    const int pitch = (c.widthClass == 0 ? 640 : c.widthClass == 1 ? 768 : 800) * 2;
    const int surfaceLines = c.lines == 288 ? 313 : 263;
    const std::uint32_t surfaceBytes = pitch * surfaceLines * (c.frameMode ? 2 : 1);
    Region surface0(surfaceBytes), surface1(surfaceBytes);
    ASSERT_TRUE(surface0.Ok() && surface1.Ok());
    const std::uint32_t off0 = surface0.Offset();
    const std::uint32_t off1 = surface1.Offset();
    WriteRegister(0xD0, WordA(c.frameMode ? off0 + pitch : off1, c.lines, c.widthClass, c.frameMode));
    WriteRegister(0xD4, WordB(off0));

    const int top = c.vbi ? (c.lines == 288 ? 7 : 10) : (c.lines == 288 ? 23 : 22);
    const int videoRow = (c.lines == 288 ? 23 : 22) - top;
    const std::size_t lineBytes = board::FieldScaler::LineBytes(c.width);
    for (int parity = 0; parity < 2; ++parity) {
      Board().Engine().RunField();
      const auto picture = board::FieldScaler::Reference(
          reference, board::FieldRequest{0, parity, c.lines}, c.width, c.lines);
      const Region& target = c.frameMode || parity == 0 ? surface0 : surface1;
      const std::uint32_t start = c.frameMode ? parity * pitch : 0;
      const std::uint32_t step = c.frameMode ? 2 * pitch : pitch;
      for (int k = 0; k < c.lines; ++k) {
        const std::uint8_t* line = target.Address(start + (videoRow + k) * step);
        ASSERT_EQ(std::memcmp(line, picture.data() + k * lineBytes, lineBytes), 0)
            << "parity " << parity << " line " << k;
        if (lineBytes < std::size_t(pitch)) {
          ASSERT_EQ(line[lineBytes], UNTOUCHED);
        }
      }
      // Past the field's last line nothing is written.
      EXPECT_EQ(*target.Address(start + (videoRow + c.lines) * step), UNTOUCHED);
      if (c.frameMode && parity == 0) {
        EXPECT_EQ(*surface0.Address(pitch + videoRow * step), UNTOUCHED) << "odd line before parity 1";
      }
    }
    EXPECT_EQ(Board().Engine().FieldsWritten(), 2u);
  }
}

TEST_F(CaptureEngineTest, NoWritesWithoutCaptureEnable) {
  ConfigureDecoder(240, 640, false);
  Region surface(640 * 2 * 263);
  ASSERT_TRUE(surface.Ok());
  WriteRegister(0xD0, WordA(surface.Offset(), 240, 0, false));
  WriteRegister(0xD4, WordB(surface.Offset()) & ~0xC0000000u);  // frozen
  Board().Engine().RunField();
  Board().Engine().RunField();
  EXPECT_EQ(Board().Engine().FieldsWritten(), 0u);
  EXPECT_EQ(Board().Engine().FieldsCompleted(), 2u);
  EXPECT_EQ(*surface.Address(22 * 1280), UNTOUCHED);
}

TEST_F(CaptureEngineTest, PatternFieldsDifferAndCountFrames) {
  board::PatternSource source;
  const auto field0 = board::FieldScaler::Reference(source, {0, 0, 240}, 640, 240);
  const auto field1 = board::FieldScaler::Reference(source, {0, 1, 240}, 640, 240);
  const auto next = board::FieldScaler::Reference(source, {1, 0, 240}, 640, 240);
  EXPECT_NE(field0, field1);  // the box moved between the fields of a frame
  EXPECT_NE(field0, next);
  // Top-left pixel pair: the white 75 % bar.
  EXPECT_EQ(field0[0], 128);
  EXPECT_EQ(field0[1], 180);
}

// The scaler steps through the source without dividing per pixel; every
// width up to the widest surface must still pick x * sourceWidth / width.
TEST_F(CaptureEngineTest, ScalerPicksTheNearestSourcePixel) {
  for (int sourceWidth : {640, 768}) {
    std::vector<std::uint8_t> source(sourceWidth * 2);
    for (int i = 0; i < sourceWidth * 2; ++i) source[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    std::vector<std::uint8_t> out(802 * 2);
    for (int width = 1; width <= 800; ++width) {
      board::FieldScaler::ScaleLine(source.data(), sourceWidth, out.data(), width);
      for (int x = 0; x < width; ++x) {
        const int s = x * sourceWidth / width;
        ASSERT_EQ(out[x * 2 + 1], source[s * 2 + 1]) << sourceWidth << " -> " << width << " x " << x;
        if ((x & 1) == 0) {
          ASSERT_EQ(out[x * 2], source[(s & ~1) * 2]) << "U, width " << width << " x " << x;
          ASSERT_EQ(out[x * 2 + 2], source[(s & ~1) * 2 + 2]) << "V, width " << width << " x " << x;
        }
      }
    }
  }
}

// Each form the device may report a lost field in: the signalled path's
// status word (code 9) carries it after the missed field, the 2 ms poll finds
// it in 0x44.
struct LostFieldForm {
  const char* form;  // [Faults] LostFieldReport
  std::uint32_t reported[2];  // code 9 after a missed parity-1 / parity-0 field
  std::uint32_t polled[2];    // 0x44 at the next field after a missed parity-1 / parity-0 field
};

const LostFieldForm LOST_FIELD_FORMS[] = {
    {"both", {0x301, 0x301}, {0x300, 0x300}},
    {"bit0", {0x201, 0x101}, {0x200, 0x100}},
    {"flags", {0x300, 0x300}, {0x300, 0x300}},
};

TEST_F(CaptureEngineTest, LostFieldIsReportedInTheChosenForm) {
  for (const LostFieldForm& f : LOST_FIELD_FORMS) {
    SCOPED_TRACE(f.form);
    ASSERT_TRUE(Board().Reset());
    SetSetting("Faults", "LoseFieldEvery", "3");
    SetSetting("Faults", "LostFieldReport", f.form);
    platform::Handle event = platform::CreateEvent(nullptr, platform::FALSE, platform::FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    board::CaptureEngine& engine = Board().Engine();
    engine.SetFieldEvent(event);
    WriteRegister(0x44, 0x03000000);
    struct Step {
      bool signalled;
      std::uint32_t status;  // code 9 after the field, when signalled
    };
    // Fields 1..7: the third (parity 0) and the sixth (parity 1) complete
    // but are not signalled; the field after each reports the loss.
    const Step steps[] = {{true, 0x200},       {true, 0x100}, {false, 0},          {true, f.reported[1]},
                          {true, 0x200},       {false, 0},    {true, f.reported[0]}};
    for (const Step& step : steps) {
      engine.RunField();
      const bool signalled = platform::WaitForSingleObject(event, 0) == platform::WAIT_OBJECT_0;
      ASSERT_EQ(signalled, step.signalled) << "field " << engine.FieldsCompleted();
      if (signalled) {
        EXPECT_EQ(engine.TakeStatus(), step.status) << "field " << engine.FieldsCompleted();
      }
      // A missed field's flag stands unacknowledged; the interrupt handler
      // takes the others.
      EXPECT_EQ((ReadRegister(0x44) & 0x300) != 0, !step.signalled) << "field " << engine.FieldsCompleted();
    }
    EXPECT_EQ(engine.FieldsLost(), 2u);
    engine.SetFieldEvent(nullptr);
    platform::CloseHandle(event);
  }
}

// The signal time is taken when the system can first see the field (the
// event set, or the flag raised for the poll), and only then: a missed
// field or one with its flag disabled leaves it where it was.
TEST_F(CaptureEngineTest, SignalTimeMovesOnlyWhenAFieldIsSignalled) {
  for (const bool interrupts : {true, false}) {
    SCOPED_TRACE(interrupts ? "event" : "poll");
    ASSERT_TRUE(Board().Reset());
    SetSetting("Faults", "LoseFieldEvery", "2");
    board::CaptureEngine& engine = Board().Engine();
    platform::Handle event =
        interrupts ? platform::CreateEvent(nullptr, platform::FALSE, platform::FALSE, nullptr) : nullptr;
    engine.SetFieldEvent(event);
    WriteRegister(0x44, 0x03000000);
    const auto before = std::chrono::steady_clock::now();
    engine.RunField();  // signalled
    const auto after = std::chrono::steady_clock::now();
    const auto signalled = engine.LastSignalled();
    EXPECT_GE(signalled, before);
    EXPECT_LE(signalled, after);
    engine.RunField();  // missed
    EXPECT_EQ(engine.LastSignalled(), signalled);
    WriteRegister(0x44, 0);  // flags disabled: the next field completes unseen
    engine.RunField();
    EXPECT_EQ(engine.LastSignalled(), signalled);
    engine.SetFieldEvent(nullptr);
    if (event != nullptr) platform::CloseHandle(event);
  }
}

TEST_F(CaptureEngineTest, LostFieldOnThePollingPathInTheChosenForm) {
  for (const LostFieldForm& f : LOST_FIELD_FORMS) {
    SCOPED_TRACE(f.form);
    ASSERT_TRUE(Board().Reset());
    SetSetting("Faults", "LoseFieldEvery", "3");
    SetSetting("Faults", "LostFieldReport", f.form);
    WriteRegister(0x44, 0x03000000);
    std::vector<std::uint32_t> seen;
    for (int field = 0; field < 7; ++field) {
      Board().Engine().RunField();
      const std::uint32_t flags = ReadRegister(0x44) & 0x300;
      // Acknowledge as the 2 ms poll does, with a 16-bit write.
      platform::WRITE_REGISTER_USHORT(
          reinterpret_cast<volatile platform::WORD*>(Board().Registers().Base() + 0x44),
          static_cast<platform::WORD>(flags));
      seen.push_back(flags);
    }
    // The missed fields (3rd, 6th) leave nothing to see at once; the field
    // after each shows what the form leaves standing.
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{0x200, 0x100, 0, f.polled[1], 0x200, 0, f.polled[0]}));
    EXPECT_EQ(Board().Engine().FieldsLost(), 2u);
  }
}

TEST_F(CaptureEngineTest, BufferListAlternatesFramesAndReportsTheSwitch) {
  ConfigureDecoder(240, 640, false);
  const std::uint32_t pitch = 1280;
  Region surface0(pitch * 526), surface1(pitch * 526);
  ASSERT_TRUE(surface0.Ok() && surface1.Ok());
  const std::uint32_t words[4] = {
      WordA(surface0.Offset() + pitch, 240, 0, true), WordA(surface1.Offset() + pitch, 240, 0, true),
      WordB(surface0.Offset()), WordB(surface1.Offset())};
  WriteRegister(0xD0, words[0]);
  WriteRegister(0xD4, words[2]);
  WriteRegister(0x44, 0x03000000);
  board::CaptureEngine& engine = Board().Engine();
  engine.SetBufferList(words);
  struct Expect {
    std::uint32_t wordA, wordB, switchedTo, offset;
  };
  const Expect frames[] = {{words[0], words[2], 1, surface0.Offset()},
                           {words[1], words[3], 0, surface1.Offset()},
                           {words[0], words[2], 1, surface0.Offset()}};
  for (const Expect& frame : frames) {
    for (int parity = 0; parity < 2; ++parity) {
      engine.RunField();
      EXPECT_EQ(ReadRegister(0xD0), frame.wordA);
      EXPECT_EQ(ReadRegister(0xD4), frame.wordB);
      EXPECT_EQ(engine.TakeStatus() >> 16, frame.switchedTo);
      EXPECT_EQ(engine.LastWritten(parity).Offset, frame.offset + parity * pitch);
    }
  }
  // Freezing (bit 30 cleared) survives the device's next flip.
  WriteRegister(0xD4, ReadRegister(0xD4) & ~0xC0000000u);
  const auto written = engine.FieldsWritten();
  engine.RunField();
  EXPECT_EQ(ReadRegister(0xD4), words[3] & ~0xC0000000u);
  EXPECT_EQ(engine.FieldsWritten(), written);
  engine.SetBufferList(nullptr);
  EXPECT_EQ(engine.TakeStatus() >> 16, 0u);
}

}  // namespace

namespace {

// A source that needs three field periods for every field it renders.
class SlowSource : public board::VideoSource {
 public:
  board::FrameSize Size(int linesPerField) const override {
    return linesPerField == 288 ? board::FrameSize{768, 576} : board::FrameSize{640, 480};
  }
  void RenderField(const board::FieldRequest&, std::uint8_t* out, std::size_t stride) override {
    platform::Sleep(60 * board::CaptureEngine::SLOW_SOURCE_ALLOWANCE);
    std::memset(out, 0x80, stride);
  }
};

}  // namespace

// Field periods the source overran are fields lost, not a slower clock: the
// engine keeps the standard's rate and counts every field it could not
// deliver.
TEST_F(CaptureEngineTest, FieldsASlowSourceCannotDeliverAreLost) {
  ConfigureDecoder(288, 768, false);
  Region surface(768 * 2 * 313);
  ASSERT_TRUE(surface.Ok());
  WriteRegister(0xD0, WordA(surface.Offset(), 288, 1, false));
  WriteRegister(0xD4, WordB(surface.Offset()));
  WriteRegister(0x44, 0x03000000);
  Board().SetVideoSource(std::make_shared<SlowSource>());
  board::CaptureEngine& engine = Board().Engine();
  engine.Start();
  platform::Sleep(1000 + 2 * 60 * board::CaptureEngine::SLOW_SOURCE_ALLOWANCE);
  engine.Stop();
  const std::uint64_t completed = engine.FieldsCompleted();
  const std::uint64_t written = engine.FieldsWritten();
  EXPECT_LT(written * 2, completed) << "the clock slowed down with the source";
  EXPECT_GE(engine.FieldsLost(), completed - written) << "every field not delivered is lost";
}

namespace {

class CaptureEngineStrictTest : public CaptureEngineTest {
 protected:
  // Two fields (parity 0, then 1) into two field-mode surfaces with the
  // given words; answers which parities reached memory.
  std::pair<bool, bool> CaptureWith(std::uint32_t wordA, std::uint32_t wordB, Region& surface0,
                                    Region& surface1) {
    WriteRegister(0xD0, wordA);
    WriteRegister(0xD4, wordB);
    board::CaptureEngine& engine = Board().Engine();
    engine.RunField();
    const bool first = *surface0.Address(22 * 1280) != UNTOUCHED;
    engine.RunField();
    const bool second = *surface1.Address(22 * 1280) != UNTOUCHED;
    return {first, second};
  }
};

// A word the hardware could not accept never yields a silently right
// picture: the field is refused and counted.
TEST_F(CaptureEngineStrictTest, WordsTheHardwareCannotAcceptCaptureNothing) {
  struct Case {
    const char* what;
    std::uint32_t setA, clearA, setB, clearB;
    int lines;  // the decoder's standard
    bool parity0, parity1;
  };
  const Case cases[] = {
      {"the words as the core computes them", 0, 0, 0, 0, 240, true, true},
      {"288-line words on a 288-line decoder", 0, 0, 0, 0, 288, true, true},
      {"word A without its enable", 0, 1u << 30, 0, 0, 240, true, false},
      {"word A line count 288 on a 240-line decoder", 1u << 25, 0, 0, 0, 240, false, false},
      {"word A line count 00", 0, 1u << 24, 0, 0, 240, false, false},
      {"word A line count 240 on a 288-line decoder", 0, 1u << 25, 0, 0, 288, false, false},
      {"word A width class 11", 3u << 27, 0, 0, 0, 240, false, false},
      {"word A bit 23", 1u << 23, 0, 0, 0, 240, false, false},
      {"word A bit 26", 1u << 26, 0, 0, 0, 240, false, false},
      {"word A bit 31", 1u << 31, 0, 0, 0, 240, false, false},
      {"word B bit 31", 0, 0, 1u << 31, 0, 240, false, false},
      {"word B line bits 11", 0, 0, 1u << 25, 0, 240, false, false},
      {"word B format bits 00", 0, 0, 0, 3u << 27, 240, false, false},
      {"word B frame bit", 0, 0, 1u << 29, 0, 240, false, false},
      {"word B bit 23", 0, 0, 1u << 23, 0, 240, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Board().Reset());
    ConfigureDecoder(c.lines, 640, false);
    Region surface0(1280 * 313), surface1(1280 * 313);
    ASSERT_TRUE(surface0.Ok() && surface1.Ok());
    const std::uint32_t wordA = (WordA(surface1.Offset(), c.lines, 0, false) | c.setA) & ~c.clearA;
    const std::uint32_t wordB = (WordB(surface0.Offset()) | c.setB) & ~c.clearB;
    const auto [parity0, parity1] = CaptureWith(wordA, wordB, surface0, surface1);
    EXPECT_EQ(parity0, c.parity0);
    EXPECT_EQ(parity1, c.parity1);
    EXPECT_EQ(Board().Engine().FieldsWritten() + Board().Engine().FieldsRefused(), 2u);
  }
}

// A field that would reach past the end of video memory is not written at
// all, not even its first lines.
TEST_F(CaptureEngineStrictTest, FieldOutsideVideoMemoryIsRefused) {
  ConfigureDecoder(240, 640, false);
  const std::uint32_t total = Board().Memory().TotalBytes();
  Region surface(1280 * 263);
  ASSERT_TRUE(surface.Ok());
  const std::uint32_t nearEnd = total - 1280 * 100;
  WriteRegister(0xD0, WordA(surface.Offset(), 240, 0, false));
  WriteRegister(0xD4, WordB(nearEnd));
  const std::vector<std::uint8_t> before(Board().Memory().Address(nearEnd),
                                         Board().Memory().Address(nearEnd) + 1280 * 100);
  Board().Engine().RunField();
  EXPECT_EQ(Board().Engine().FieldsRefused(), 1u);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), Board().Memory().Address(nearEnd)));
}

// The decoder delivers fields only once ZolOpen succeeded and between the
// start (0x82) and stop (0x02) writes of register 0x150.
TEST_F(CaptureEngineStrictTest, DecoderDeliversOnlyWhenOpenedAndStarted) {
  struct Case {
    const char* what;
    int openResult;  // -1: ZolOpen not called
    std::vector<std::uint16_t> writes;
    bool delivers;
  };
  const Case cases[] = {
      {"opened and started", 0, {0x82}, true},
      {"never opened", -1, {0x82}, false},
      {"open failed", 3, {0x82}, false},
      {"opened, never started", 0, {}, false},
      {"started, then stopped", 0, {0x82, 0x02}, false},
      {"stopped, then started again", 0, {0x82, 0x02, 0x82}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Board().Reset());
    SetSetting("Board", "DecoderOpenResult", std::to_string(std::max(c.openResult, 0)));
    if (c.openResult >= 0) ZolOpen();
    for (std::uint16_t value : c.writes) ZolWriteRegister(0x150, value);
    ZolSelectInput(2, 4);
    ZolSetStandard(1);
    ZolSetWindow(1, 22, 240, 240, 0, 640, 640, 0, 0);
    Region surface0(1280 * 263), surface1(1280 * 263);
    ASSERT_TRUE(surface0.Ok() && surface1.Ok());
    const auto [parity0, parity1] = CaptureWith(WordA(surface1.Offset(), 240, 0, false),
                                                WordB(surface0.Offset()), surface0, surface1);
    EXPECT_EQ(parity0, c.delivers);
    EXPECT_EQ(parity1, c.delivers);
  }
}

// What the decoder sees follows the selected pin and mode and what
// zolsim.ini says is plugged in: each input its own picture, which names it.
TEST_F(CaptureEngineStrictTest, InputPinAndModeDecideThePicture) {
  enum class Seen { Picture, NoColour, NoSignal };
  struct Case {
    const char* plugged;  // [Inputs] Pin2
    std::uint16_t pin, mode;
    Seen seen;
    bool yc;  // which signal of pin 2 shows: its S-video one, or its composite one
  };
  const Case cases[] = {
      {"any", 2, 4, Seen::Picture, false},      {"any", 2, 5, Seen::Picture, true},
      {"any", 2, 1, Seen::Picture, true},       {"composite", 2, 4, Seen::Picture, false},
      {"composite", 2, 5, Seen::NoColour, false}, {"svideo", 2, 1, Seen::Picture, true},
      {"svideo", 2, 4, Seen::NoColour, true},   {"none", 2, 4, Seen::NoSignal, false},
      {"any", 4, 4, Seen::NoSignal, false},     {"any", 0, 4, Seen::NoSignal, false},
      {"any", 2, 3, Seen::NoSignal, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "Pin2=" << c.plugged << ", pin " << c.pin << " mode "
                                      << c.mode);
    ASSERT_TRUE(Board().Reset());
    SetSetting("Inputs", "Pin2", c.plugged);
    ConfigureDecoder(240, 640, false);
    ZolSelectInput(c.pin, c.mode);
    Region surface(1280 * 263);
    ASSERT_TRUE(surface.Ok());
    WriteRegister(0xD0, WordA(surface.Offset(), 240, 0, false));
    WriteRegister(0xD4, WordB(surface.Offset()));
    Board().Engine().RunField();
    board::PatternSource input(2, c.yc);
    auto picture = board::FieldScaler::Reference(input, {0, 0, 240}, 640, 240);
    if (c.seen == Seen::NoColour) {
      for (std::size_t i = 0; i < picture.size(); i += 2) picture[i] = 0x80;
    }
    bool same = true;
    for (int k = 0; k < 240 && same; ++k)
      same = std::memcmp(surface.Address(k * 1280), picture.data() + k * 1280, 1280) == 0;
    EXPECT_EQ(same, c.seen != Seen::NoSignal);
    if (c.seen == Seen::NoSignal) {
      const std::uint8_t* line = surface.Address(0);
      EXPECT_EQ(line[1], board::NoSignalSource::Y);
      EXPECT_EQ(line[0], board::NoSignalSource::U);
    }
  }
}

// Each input shows a picture of its own, and the tuner changes only its
// own: with the tuner on pin 3, tuning a channel leaves composite (pin 2)
// and the S-video signal of pin 3 as they were. A [Source] stream feeds the
// inputs that are not the tuner.
TEST_F(CaptureEngineStrictTest, EachInputShowsItsOwnPictureAndTuningOnlyTheTuners) {
  const auto capture = [this](std::uint16_t pin, std::uint16_t mode) {
    ZolSelectInput(pin, mode);
    Region surface(1280 * 263);
    EXPECT_TRUE(surface.Ok());
    WriteRegister(0xD0, WordA(surface.Offset(), 240, 0, false));
    WriteRegister(0xD4, WordB(surface.Offset()));
    Board().Engine().ResetSequence();
    Board().Engine().RunField();
    std::vector<std::uint8_t> field(640 * 2 * 240);
    // Surface line 0 is the video window's first line.
    for (int k = 0; k < 240; ++k) std::memcpy(&field[k * 1280], surface.Address(k * 1280), 1280);
    return field;
  };
  const auto expected = [](board::VideoSource& source) {
    return board::FieldScaler::Reference(source, {0, 0, 240}, 640, 240);
  };
  ConfigureDecoder(240, 640, false);
  board::PatternSource composite(2, false), svideo(3, true), tuner(3, false), pin1(1, false);
  // Every input differs from every other.
  const auto onComposite = capture(2, 4);
  const auto onTuner = capture(3, 4);
  const auto onSvideo = capture(3, 5);
  const auto onPin1 = capture(1, 4);
  EXPECT_EQ(onComposite, expected(composite));
  EXPECT_EQ(onTuner, expected(tuner));
  EXPECT_EQ(onSvideo, expected(svideo));
  EXPECT_EQ(onPin1, expected(pin1));
  EXPECT_NE(onComposite, onTuner);
  EXPECT_NE(onComposite, onSvideo);
  EXPECT_NE(onTuner, onSvideo);
  EXPECT_NE(onComposite, onPin1);

  ASSERT_EQ(TunerSetChannel(0, 12), 0u);
  board::PatternSource channel12(3, false, 12);
  EXPECT_EQ(capture(3, 4), expected(channel12));
  EXPECT_EQ(capture(2, 4), expected(composite)) << "tuning changed the composite input";
  EXPECT_EQ(capture(3, 5), expected(svideo)) << "tuning changed the S-video input";

  // The tuner on another pin ([Inputs] TunerPin): that pin follows it now.
  SetSetting("Inputs", "TunerPin", "2");
  board::PatternSource channel12OnPin2(2, false, 12);
  EXPECT_EQ(capture(2, 4), expected(channel12OnPin2));
  EXPECT_EQ(capture(3, 4), expected(tuner));

  // A channel with nothing on it: the tuner's input has no picture; the
  // others keep theirs.
  SetSetting("Inputs", "TunerPin", "3");
  SetSetting("Tuner", "Channel5", "none");
  ASSERT_EQ(TunerSetChannel(0, 5), 0u);
  board::NoSignalSource nothing;
  EXPECT_EQ(capture(3, 4), expected(nothing));
  EXPECT_EQ(capture(2, 4), expected(composite));
}

// A decoder that does not free-run ([Inputs] FreeRun=0) completes no field
// while its input has no signal: nothing written, no field flag. With a
// signal, or free-running, fields come as always.
TEST_F(CaptureEngineStrictTest, WithoutFreeRunNoSignalCompletesNoField) {
  struct Case {
    const char* freeRun;
    const char* plugged;  // [Inputs] Pin2
    bool completes;
  };
  const Case cases[] = {{"1", "none", true}, {"0", "none", false}, {"0", "any", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "FreeRun=" << c.freeRun << ", Pin2=" << c.plugged);
    ASSERT_TRUE(Board().Reset());
    SetSetting("Inputs", "FreeRun", c.freeRun);
    SetSetting("Inputs", "Pin2", c.plugged);
    ConfigureDecoder(240, 640, false);
    WriteRegister(0x44, 0x03000000);
    Region surface0(1280 * 263), surface1(1280 * 263);
    ASSERT_TRUE(surface0.Ok() && surface1.Ok());
    const auto [parity0, parity1] = CaptureWith(WordA(surface1.Offset(), 240, 0, false),
                                                WordB(surface0.Offset()), surface0, surface1);
    EXPECT_EQ(parity0, c.completes);
    EXPECT_EQ(parity1, c.completes);
    EXPECT_EQ((ReadRegister(0x44) & 0x300) != 0, c.completes);
    EXPECT_EQ(Board().Engine().FieldsCompleted(), c.completes ? 2u : 0u);
  }
}

// A service that reads the status too late gets the newest field with the
// loss of those in between, in the form the device reports losses in.
TEST_F(CaptureEngineStrictTest, StatusReadTooLateReportsLostFields) {
  const std::pair<const char*, std::uint32_t> forms[] = {
      {"both", 0x301}, {"bit0", 0x101}, {"flags", 0x300}};
  for (const auto& [form, late] : forms) {
    SCOPED_TRACE(form);
    ASSERT_TRUE(Board().Reset());
    SetSetting("Faults", "LostFieldReport", form);
    platform::Handle event = platform::CreateEvent(nullptr, platform::FALSE, platform::FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    board::CaptureEngine& engine = Board().Engine();
    engine.SetFieldEvent(event);
    WriteRegister(0x44, 0x03000000);
    engine.RunField();
    EXPECT_EQ(engine.TakeStatus(), 0x200u);  // read in time
    engine.RunField();
    engine.RunField();
    engine.RunField();
    EXPECT_EQ(engine.TakeStatus(), late);  // two fields missed, the newest is parity 1
    EXPECT_EQ(engine.FieldsLost(), 2u);
    engine.RunField();
    EXPECT_EQ(engine.TakeStatus(), 0x200u);
    engine.SetFieldEvent(nullptr);
    platform::CloseHandle(event);
  }
}

}  // namespace

namespace {

// The VBI rows follow what the decoder was told: the window gives the
// number of lines and their line numbers, ZolPrepareVbi whether the
// standard's services are sliced, ZolSetVbiOutput the form.
TEST_F(CaptureEngineStrictTest, VbiRowsFollowTheDecodersVbiSettings) {
  enum class Form { Sliced, Raw, Blank };
  struct Case {
    const char* what;
    int lines;
    std::uint16_t window[4];
    std::uint16_t prepare, output;
    Form form;
    int numbers[2];     // first line number, parity 0 and 1
    int serviceRow;     // a row that carries a service (-1: none expected)
  };
  const Case cases[] = {
      {"240 lines as the core sets them", 240, {273, 284, 10, 21}, 386, 2, Form::Sliced, {7, 270}, 3},
      {"240 lines, window one line low", 240, {274, 285, 11, 22}, 386, 2, Form::Sliced, {8, 271}, 2},
      {"240 lines, prepared for 625-line services", 240, {273, 284, 10, 21}, 1, 2, Form::Sliced, {7, 270}, -1},
      {"240 lines, raw", 240, {273, 284, 10, 21}, 386, 1, Form::Raw, {0, 0}, -1},
      {"240 lines, no output set", 240, {273, 284, 10, 21}, 386, 0, Form::Blank, {0, 0}, -1},
      {"288 lines as the core sets them", 288, {320, 335, 7, 22}, 1, 2, Form::Sliced, {7, 320}, 5},
      {"288 lines, prepared for 525-line services", 288, {320, 335, 7, 22}, 386, 2, Form::Sliced, {7, 320}, -1},
      {"288 lines, raw asked for", 288, {320, 335, 7, 22}, 1, 1, Form::Blank, {0, 0}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Board().Reset());
    ConfigureDecoder(c.lines, 640, false);
    ZolPrepareVbi(c.prepare, 0);
    ZolSetWindow(3, c.window[0], c.window[1], c.window[2], c.window[3], 0, 0, 0, 0);
    ZolSetVbiOutput(c.output, 4);
    // Rows from the video window's first line on carry the picture.
    const int rows = std::min(c.window[3] - c.window[2] + 1, (c.lines == 288 ? 23 : 22) - c.window[2]);
    Region surface0(1280 * 313), surface1(1280 * 313);
    ASSERT_TRUE(surface0.Ok() && surface1.Ok());
    WriteRegister(0xD0, WordA(surface1.Offset(), c.lines, 0, false));
    WriteRegister(0xD4, WordB(surface0.Offset()));
    for (int parity = 0; parity < 2; ++parity) {
      Board().Engine().RunField();
      const Region& surface = parity == 0 ? surface0 : surface1;
      const auto decoded = [&surface](int row, int i) {
        const std::uint8_t* unit = surface.Address(row * 1280 + 2 * i);
        return (unit[0] & 0xF0) | (unit[1] >> 4);
      };
      bool blank = true;
      for (int i = 0; i < 1280; ++i) blank = blank && *surface.Address(i) == 0;
      EXPECT_EQ(blank, c.form == Form::Blank) << "parity " << parity;
      if (c.form != Form::Sliced) continue;
      for (int row = 0; row < rows; ++row) {
        const int number = (decoded(row, 0) & 3) * 256 + decoded(row, 1);
        ASSERT_EQ(number, c.numbers[parity] + row) << "parity " << parity << " row " << row;
      }
      bool service = false;
      for (int row = 0; row < rows; ++row) service = service || decoded(row, 2) != 0;
      EXPECT_EQ(service, c.serviceRow >= 0);
      if (c.serviceRow >= 0) {
        EXPECT_NE(decoded(c.serviceRow, 2), 0);
      }
    }
  }
}

}  // namespace
