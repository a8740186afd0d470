// Decoder set-up: standards, negotiation of the capture size with the
// sinks, the capture surfaces, the buffer words programmed into the board,
// and the picture the capture engine then leaves in the surfaces.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "board/Board.h"
#include "board/capture/FieldScaler.h"
#include "board/sources/PatternSource.h"
#include "capture_core/VideoInput.h"
#include "platform/base/Threads.h"
#include "tests/capture_core/support/CaptureTestSupport.h"

namespace {

using testsupport::BoardTest;
using testsupport::RecordingSink;

class VideoInputSetup : public BoardTest {};

// Standards 4, 6 and 7 expect 288 lines and a 20000 period. Standards 0-3 and 5 expect 240 lines
// and 16683.
TEST_F(VideoInputSetup, StandardsSetLinesAndPeriodAndUnknownOnesKeepThem) {
  struct Row {
    int Standard;
    int Lines;
    int Period;
  };
  const Row rows[] = {{0, 240, 16683}, {1, 240, 16683}, {2, 240, 16683}, {3, 240, 16683},
                      {4, 288, 20000}, {5, 240, 16683}, {6, 288, 20000}, {7, 288, 20000}};
  VideoInput input;
  for (const Row& row : rows) {
    input.SetStandard(row.Standard);
    EXPECT_EQ(input.LinesPerField, row.Lines) << row.Standard;
    EXPECT_EQ(input.FieldPeriod, row.Period) << row.Standard;
  }
  // The last row left standard 7's 288 lines and 20000 period. Unknown values are stored in
  // Standard, but the lines and period stay at what the last known standard set.
  for (int unknown : {8, 9, -1}) {
    input.SetStandard(unknown);
    EXPECT_EQ(input.Standard, unknown);
    EXPECT_EQ(input.LinesPerField, 288) << unknown;
    EXPECT_EQ(input.FieldPeriod, 20000) << unknown;
  }
}

TEST_F(VideoInputSetup, PrepareSendsTheStandardsDecoderCodeOrNoneForAnUnknownStandard) {
  testsupport::DirectDrawPointer directDraw = testsupport::CreateDirectDraw();
  ASSERT_TRUE(directDraw);
  RecordingSink sink;
  sink.SetsVideoWindow = false;
  VideoInput input;
  input.DirectDraw = directDraw.get();
  input.Sinks[2] = &sink;
  // Decoder codes indexed by standard 0..7. For example, standard 2 must send ZolSetStandard with
  // 7.
  const int codes[] = {1, 9, 7, 3, 0, 5, 5, 2};
  // Standards 9 and -3 lie outside the code table and must send only the input selection.
  for (int standard : {0, 1, 2, 3, 4, 5, 6, 7, 9, -3}) {
    input.SetStandard(standard);
    ASSERT_TRUE(input.SetCaptureSize(320, 240));
    // Clearing the decoder log here leaves only the calls PrepareCapture itself makes.
    board::Board::Instance().GetDecoder().ClearCalls();
    ASSERT_TRUE(input.PrepareCapture());
    auto calls = board::Board::Instance().GetDecoder().Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].Name, "ZolSelectInput");
    if (standard >= 0 && standard <= 7) {
      ASSERT_EQ(calls.size(), 2u) << standard;
      EXPECT_EQ(calls[1], (board::DecoderCall{"ZolSetStandard", {std::uint16_t(codes[standard])}, 0}));
    } else {
      EXPECT_EQ(calls.size(), 1u) << "no ZolSetStandard for standard " << standard;
    }
    EXPECT_TRUE(input.ReleaseCapture());
  }
  // Ten prepare/release cycles, one per standard in the loop, give exactly one sink start and one
  // sink stop each.
  EXPECT_EQ(sink.StartCalls(), 10);
  EXPECT_EQ(sink.StopCalls(), 10);
}

TEST_F(VideoInputSetup, NegotiationTakesTheUnionOfTheSinksInSlotOrder) {
  VideoInput input;
  input.SetStandard(0);
  EXPECT_FALSE(input.SetCaptureSize(320, 240)) << "no sink plugged in";

  std::vector<int> asked;
  RecordingSink vbi, picture, extra;
  // Builds a Negotiate callback that logs its slot and reports a fixed needed rectangle.
  auto needing = [&asked](int slot, platform::RECT rect) {
    return [&asked, slot, rect](platform::RECT& need, int, int, int, int) {
      asked.push_back(slot);
      need = rect;
      return true;
    };
  };
  vbi.Negotiate = needing(1, {0, 10, 720, 21});
  picture.Negotiate = needing(2, {0, 22, 320, 262});
  extra.Negotiate = needing(0, {4, 30, 100, 40});
  input.Sinks[0] = &extra;
  input.Sinks[1] = &vbi;
  input.Sinks[2] = &picture;
  ASSERT_TRUE(input.SetCaptureSize(320, 480));
  // The sinks are consulted in the order slot 1, slot 2, then slot 0.
  EXPECT_EQ(asked, (std::vector<int>{1, 2, 0}));
  // The window is the bounding union of the three rectangles: left min(0,0,4)=0, top
  // min(10,22,30)=10, right max(720,320,100)=720, bottom max(21,262,40)=262.
  EXPECT_EQ(input.WindowLeft, 0);
  EXPECT_EQ(input.WindowTop, 10);
  EXPECT_EQ(input.WindowRight, 720);
  EXPECT_EQ(input.WindowBottom, 262);
  EXPECT_EQ(input.CaptureWidth, 320);
  EXPECT_EQ(input.CaptureHeight, 480);
  // The 480 requested lines exceed standard 0's 240 lines per field, so frame mode is chosen.
  EXPECT_TRUE(input.FrameMode);

  // A refusal stops the negotiation at once and keeps the accepted size.
  asked.clear();
  picture.Negotiate = [&asked](platform::RECT&, int, int, int, int) {
    asked.push_back(2);
    return false;
  };
  // Slot 2 refuses, so slot 0 is never asked, and the earlier 320 x 480 and frame mode stay in
  // place.
  EXPECT_FALSE(input.SetCaptureSize(160, 120));
  EXPECT_EQ(asked, (std::vector<int>{1, 2}));
  EXPECT_EQ(input.CaptureWidth, 320);
  EXPECT_EQ(input.CaptureHeight, 480);
  EXPECT_TRUE(input.FrameMode);

  // An empty union is refused too.
  picture.Negotiate = needing(2, {0, 22, 0, 262});
  vbi.Negotiate = needing(1, {0, 22, 0, 262});
  input.Sinks[0] = nullptr;
  EXPECT_FALSE(input.SetCaptureSize(160, 120));
  EXPECT_FALSE(input.SetCaptureSize(0, 120));
  EXPECT_FALSE(input.SetCaptureSize(160, 0));

  // No size or a negative one is refused before any sink hears of it: a
  // sink keeps the size it was asked about.
  asked.clear();
  vbi.Negotiate = needing(1, {0, 10, 720, 21});
  picture.Negotiate = needing(2, {0, 22, 320, 262});
  // The sizes include the most negative int, so the non-positive check must hold at the limit.
  for (const auto& size : {std::pair{0, 120}, std::pair{160, 0}, std::pair{-1, 120},
                           std::pair{160, -2}, std::pair{-2147483647 - 1, 120}}) {
    EXPECT_FALSE(input.SetCaptureSize(size.first, size.second)) << size.first << " x " << size.second;
  }
  // No sink callback ran for any of the rejected sizes.
  EXPECT_TRUE(asked.empty());
}

// Each row's sink sets FieldModeRequested on the input while negotiating. Frame mode needs the
// height above LinesPerField without that request. For example, standard 5 has 240 lines, so a
// height of 288 is frame mode, while 288 on standard 4 is not.
TEST_F(VideoInputSetup, HeightAboveOneFieldGivesFrameModeUnlessASinkAsksForFields) {
  struct Row {
    int Standard;
    int Height;
    bool FieldModeRequested;
    bool FrameMode;
  };
  const Row rows[] = {{0, 480, false, true}, {0, 241, false, true},  {0, 240, false, false},
                      {0, 480, true, false}, {4, 288, false, false}, {4, 289, false, true},
                      {5, 288, false, true}};
  for (const Row& row : rows) {
    VideoInput input;
    RecordingSink sink;
    bool request = row.FieldModeRequested;
    sink.Negotiate = [&input, request](platform::RECT& need, int width, int, int lines, int) {
      need = {0, 22, width, 22 + lines};
      input.FieldModeRequested = request;
      return true;
    };
    input.Sinks[2] = &sink;
    input.SetStandard(row.Standard);
    ASSERT_TRUE(input.SetCaptureSize(320, row.Height));
    // NeedsBothFields depends only on the height against LinesPerField, even when a sink asks for
    // fields.
    EXPECT_EQ(input.NeedsBothFields, row.Height > input.LinesPerField);
    EXPECT_EQ(input.FrameMode, row.FrameMode) << row.Standard << " " << row.Height;
  }
}

// The full picture is 640 x 480 for 240-line standards and 768 x 576 for 288-line ones, and the
// divisor divides both dimensions. For example, standard 4 with 4 gives 768/4 x 576/4 = 192 x 144.
TEST_F(VideoInputSetup, CaptureScaleDividesTheFullPicture) {
  struct Row {
    int Standard;
    int Divisor;
    int Width;
    int Height;
  };
  const Row rows[] = {{0, 1, 640, 480}, {0, 2, 320, 240}, {0, 8, 80, 60},
                      {4, 1, 768, 576}, {4, 4, 192, 144}, {4, 8, 96, 72}};
  VideoInput input;
  RecordingSink sink;
  input.Sinks[2] = &sink;
  for (const Row& row : rows) {
    input.SetStandard(row.Standard);
    ASSERT_TRUE(input.SetCaptureScale(row.Divisor));
    EXPECT_EQ(input.CaptureWidth, row.Width);
    EXPECT_EQ(input.CaptureHeight, row.Height);
  }
  // A zero or negative divisor is refused.
  EXPECT_FALSE(input.SetCaptureScale(0));
  EXPECT_FALSE(input.SetCaptureScale(-2));
}

// ------------------------------------------------------------ acquisition

struct AcquisitionCase {
  const char* Why;
  int Standard;
  int Width;
  int Height;
  bool FieldModeRequested;
  bool DoubleBuffer;
  // Expected surface size. Widths 640 and 768 are kept, while 641 becomes 768 and 769 becomes 800.
  // Heights are 263 or 313 in field mode and 526 or 626 in frame mode, for 240 and 288 lines.
  platform::DWORD SurfaceWidth;
  platform::DWORD SurfaceHeight;
  std::uint32_t Format;  // bits 23-31 of word A
};

// The "field mode asked for" case requests 480 lines but expects field-mode surfaces, because the
// sink's request overrides the height.
const AcquisitionCase ACQUISITION_CASES[] = {
    {"span 640, field mode", 0, 640, 240, false, false, 640, 263, 0x41000000},
    {"span 641, field mode", 0, 641, 240, false, false, 768, 263, 0x49000000},
    {"span 768, field mode", 4, 768, 288, false, false, 768, 313, 0x4B000000},
    {"span 769, field mode", 4, 769, 288, false, false, 800, 313, 0x53000000},
    {"frame mode", 0, 640, 480, false, false, 640, 526, 0x61000000},
    {"frame mode, scaled", 7, 384, 576, false, false, 640, 626, 0x63000000},
    {"frame mode, double buffered", 4, 768, 576, false, true, 768, 626, 0x6B000000},
    {"field mode asked for", 0, 320, 480, true, false, 640, 263, 0x41000000},
};

class VideoInputAcquisition : public BoardTest,
                              public ::testing::WithParamInterface<AcquisitionCase> {
 protected:
  // The input is opened first and then given the DirectDraw object its surfaces are created from.
  void SetUp() override {
    BoardTest::SetUp();
    directDraw = testsupport::CreateDirectDraw();
    ASSERT_TRUE(directDraw);
    ASSERT_TRUE(input.Open());
    input.DirectDraw = directDraw.get();
  }
  // The DirectDraw object is dropped only after the input has released its capture and closed.
  void TearDown() override {
    input.ReleaseCapture();
    input.Close();
    directDraw.reset();
    BoardTest::TearDown();
  }

  std::uint32_t BoardOffset(const void* address) {
    return board::Board::Instance().Memory().OffsetOf(address);
  }

  testsupport::DirectDrawPointer directDraw;
  VideoInput input;
  RecordingSink sink;
};

// Compares the active lines of the field the engine wrote last with the
// source field scaled the way the decoder scales it: the test pattern of the
// composite input (pin 2, the default connector).
void ExpectPictureOf(const board::WrittenField& written, int width, int lines) {
  ASSERT_TRUE(written.Valid);
  // Pin 2 read as composite (yc false) is the default connector's source.
  board::PatternSource pattern(2, false);
  board::FieldRequest request{written.Frame, written.Parity, lines};
  std::vector<std::uint8_t> expected = board::FieldScaler::Reference(pattern, request, width, lines);
  const std::size_t lineBytes = board::FieldScaler::LineBytes(width);
  board::VideoMemory& memory = board::Board::Instance().Memory();
  ASSERT_EQ(written.Lines, lines);
  for (int k = 0; k < lines; ++k) {
    // Line k of the field sits at Offset plus (VideoRow + k) line steps, so interleaved frames are
    // read with their doubled step.
    const std::uint8_t* row = memory.Address(written.Offset + (written.VideoRow + k) * written.LineStep);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(std::memcmp(row, expected.data() + k * lineBytes, lineBytes), 0)
        << "parity " << written.Parity << " line " << k;
  }
}

TEST_P(VideoInputAcquisition, ProgramsTheBufferWordsAndCapturesThePicture) {
  const AcquisitionCase& c = GetParam();
  board::Board& board = board::Board::Instance();
  input.Sinks[2] = &sink;
  input.DoubleBuffer = c.DoubleBuffer;
  bool request = c.FieldModeRequested;
  VideoInput* owner = &input;
  // The sink needs the standard's active lines, starting at FirstActiveLine, and sets the case's
  // field-mode request on the input.
  sink.Negotiate = [owner, request](platform::RECT& need, int width, int, int lines, int) {
    need = {0, testsupport::FirstActiveLine(lines), width, testsupport::FirstActiveLine(lines) + lines};
    owner->FieldModeRequested = request;
    return true;
  };
  input.SetStandard(c.Standard);
  ASSERT_TRUE(input.SetCaptureSize(c.Width, c.Height));
  ASSERT_TRUE(input.PrepareCapture());
  // The mode is read after PrepareCapture, since negotiation and the sink's request decide it.
  const bool frameMode = input.FrameMode;

  for (const auto& surface : input.Surfaces) {
    ASSERT_TRUE(surface);
    platform::DDSURFACEDESC description;
    ASSERT_EQ(surface->GetSurfaceDesc(&description), platform::DD_OK);
    EXPECT_EQ(description.dwWidth, c.SurfaceWidth);
    EXPECT_EQ(description.dwHeight, c.SurfaceHeight);
    EXPECT_EQ(description.ddpfPixelFormat.dwFourCC, platform::FOURCC_UYVY);
  }

  input.StartAcquisition();
  ASSERT_TRUE(input.Running);
  const std::uint32_t registerA = board.Registers().Read32(0xD0);
  const std::uint32_t registerB = board.Registers().Read32(0xD4);
  const std::uint32_t pitch = static_cast<std::uint32_t>(input.Pitch);
  // UYVY stores two bytes per pixel, so the pitch is twice the surface width. For example, 768
  // pixels give 1536 bytes.
  EXPECT_EQ(pitch, c.SurfaceWidth * 2);

  const std::uint32_t off0 = BoardOffset(input.SurfaceAddress[0]);
  // In single-buffered frame mode only surface 0 exists: SurfaceAddress[1] stays null and off1
  // aliases off0 so the word formulas below still apply.
  const bool surfaceOneUsed = !frameMode || c.DoubleBuffer;
  const std::uint32_t off1 = surfaceOneUsed ? BoardOffset(input.SurfaceAddress[1]) : off0;
  ASSERT_NE(off0, board::VideoMemory::NO_OFFSET);
  ASSERT_NE(off1, board::VideoMemory::NO_OFFSET);
  if (!surfaceOneUsed) {
    EXPECT_EQ(input.SurfaceAddress[1], nullptr);
  }

  std::uint32_t expected[4];
  // Buffer words hold offsets in 8-byte units ORed with a format in the top bits. In frame mode,
  // words 0 and 1 start one pitch into each surface. For example, off0=65536 and pitch=1280 give
  // (66816/8)|0x61000000 = 0x610020A0. Words 2 and 3 start at each surface's base.
  if (frameMode) {
    expected[0] = ((off0 + pitch) / 8) | c.Format;
    expected[1] = ((off1 + pitch) / 8) | c.Format;
    expected[2] = (off0 / 8) | 0x59000000;
    expected[3] = (off1 / 8) | 0x59000000;
  } else {
    expected[0] = expected[1] = (off1 / 8) | c.Format;
    expected[2] = expected[3] = (off0 / 8) | 0x59000000;
  }
  for (int i = 0; i < 4; ++i) EXPECT_EQ(input.BufferWords[i], expected[i]) << "word " << i;
  // With double buffering the device may already have switched surfaces.
  EXPECT_TRUE(registerA == expected[0] || (c.DoubleBuffer && registerA == expected[1]));
  EXPECT_TRUE(registerB == expected[2] || (c.DoubleBuffer && registerB == expected[3]));
  // Bits 24 and 25 of register 0x44 must both be set once acquisition starts.
  EXPECT_EQ(board.Registers().Read32(0x44) & 0x03000000u, 0x03000000u) << "field flags enabled";

  const std::uint64_t written = board.Engine().FieldsWritten();
  // Six further completed fields must arrive within five seconds. After the stop, at least four
  // more fields must have been written than at the start.
  ASSERT_TRUE(board.Engine().WaitForFields(board.Engine().FieldsCompleted() + 6,
                                           std::chrono::seconds(5)));
  input.StopAcquisition();
  EXPECT_FALSE(input.Running);
  // Stopping clears the top two bits of register 0xD4.
  EXPECT_EQ(board.Registers().Read32(0xD4) & 0xC0000000u, 0u) << "capture disabled";
  EXPECT_GE(board.Engine().FieldsWritten(), written + 4);

  for (int parity = 0; parity < 2; ++parity) {
    board::WrittenField field = board.Engine().LastWritten(parity);
    ASSERT_TRUE(field.Valid);
    // Frame mode interleaves the two parities in one surface: the step is two pitches and parity 1
    // starts one pitch lower, in either surface when double buffered.
    if (frameMode) {
      EXPECT_EQ(field.LineStep, static_cast<int>(2 * pitch));
      EXPECT_TRUE(field.Offset == off0 + parity * pitch || field.Offset == off1 + parity * pitch)
          << "parity " << parity << " at " << field.Offset;
    } else {
      EXPECT_EQ(field.LineStep, static_cast<int>(pitch));
      EXPECT_EQ(field.Offset, parity == 0 ? off0 : off1);
    }
    // The picture is compared over LinesPerField lines at the requested width, whatever height was
    // asked for.
    ExpectPictureOf(field, c.Width, input.LinesPerField);
  }
}

// The decoder applies its setup as the part does (a standard needs the input
// selected first, a new standard closes the windows the sinks then open
// again), so only the core's order gives the picture asked for. Through a
// first capture after Open, a connector change while capturing and changes
// of standard, the captured picture is always the selected input's at the
// standard's lines.
TEST_F(VideoInputSetup, SetupOrderGivesEachStandardsPictureOnTheSelectedInput) {
  board::Board& board = board::Board::Instance();
  testsupport::DirectDrawPointer directDraw = testsupport::CreateDirectDraw();
  ASSERT_TRUE(directDraw);
  RecordingSink sink;
  VideoInput input;
  ASSERT_TRUE(input.Open());
  input.DirectDraw = directDraw.get();
  input.Sinks[2] = &sink;
  // One width serves every step. Each standard then asks for exactly its own lines per field.
  constexpr int WIDTH = 384;

  // Waits for fields written after this point, stops, and compares the
  // last parity-0 field with the pattern of input pin/yc.
  const auto expectPicture = [&](int pin, bool yc) {
    const std::uint64_t written = board.Engine().FieldsWritten();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Polls every 5 ms for at most five seconds until three fields newer than the call have been
    // written.
    while (board.Engine().FieldsWritten() < written + 3 && std::chrono::steady_clock::now() < until)
      platform::Sleep(5);
    // The comparison runs with acquisition stopped, and acquisition is started again afterwards,
    // so every step begins with acquisition running.
    input.StopAcquisition();
    ASSERT_GE(board.Engine().FieldsWritten(), written + 3) << "no picture captured";
    const board::WrittenField field = board.Engine().LastWritten(0);
    ASSERT_TRUE(field.Valid);
    ASSERT_EQ(field.LinesPerField, input.LinesPerField);
    board::PatternSource pattern(pin, yc);
    const auto expected = board::FieldScaler::Reference(
        pattern, board::FieldRequest{field.Frame, 0, input.LinesPerField}, WIDTH, input.LinesPerField);
    const std::size_t lineBytes = board::FieldScaler::LineBytes(WIDTH);
    ASSERT_EQ(field.Lines, input.LinesPerField);
    for (int k = 0; k < field.Lines; ++k) {
      const std::uint8_t* row = board.Memory().Address(field.Offset + (field.VideoRow + k) * field.LineStep);
      ASSERT_EQ(std::memcmp(row, expected.data() + k * lineBytes, lineBytes), 0) << "line " << k;
    }
    input.StartAcquisition();
    ASSERT_TRUE(input.Running);
  };
  // A standard change goes through the full release, standard, size, prepare and start sequence.
  const auto changeStandard = [&](int standard) {
    input.ReleaseCapture();
    input.SetStandard(standard);
    ASSERT_TRUE(input.SetCaptureSize(WIDTH, input.LinesPerField));
    ASSERT_TRUE(input.PrepareCapture());
    input.StartAcquisition();
    ASSERT_TRUE(input.Running);
  };
  // A connector is switched between Freeze(true) and Freeze(false) while acquisition keeps
  // running.
  const auto changeConnector = [&](int connector) {
    input.Freeze(true);
    input.SelectConnector(connector);
    input.Freeze(false);
  };

  // Default ruk.ini: Cinch is pin 2 read as composite, the tuner pin 3 read
  // as composite, MiniDIN-SVHS pin 3 read as S-video.
  struct Step {
    const char* what;
    int standard;   // -1: a connector change instead
    int connector;
    int pin;
    bool yc;
  };
  // Standard changes and connector changes alternate, so each kind is tested right after the
  // other.
  const Step steps[] = {
      {"PAL B/G/I on Cinch, the first set-up since Open", 4, -1, 2, false},
      {"to MiniDIN-SVHS while capturing PAL", -1, 2, 3, true},
      {"to NTSC on MiniDIN-SVHS", 0, -1, 3, true},
      {"to the tuner while capturing NTSC", -1, 1, 3, false},
      {"to SECAM on the tuner", 7, -1, 3, false},
      {"to Cinch while capturing SECAM", -1, 0, 2, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.standard >= 0) {
      changeStandard(step.standard);
    } else {
      changeConnector(step.connector);
    }
    expectPicture(step.pin, step.yc);
    // Later steps rely on acquisition still running, so the walk stops at the first fatal failure.
    if (HasFatalFailure()) break;
  }
  input.ReleaseCapture();
  input.Close();
}

// The wiring the owners do (DirectDraw, the sinks, the stop settle) is
// refused while acquisition runs, when the field service may be reading
// it, and taken again once acquisition has stopped.
TEST_F(VideoInputSetup, WiringIsRefusedWhileAcquisitionRunsAndTakenWhenStopped) {
  testsupport::DirectDrawPointer directDraw = testsupport::CreateDirectDraw();
  ASSERT_TRUE(directDraw);
  RecordingSink sink;
  RecordingSink other;
  VideoInput input;
  // Before Open, the stop settle and DirectDraw are accepted.
  EXPECT_TRUE(input.SetStopSettle(0));
  EXPECT_TRUE(input.UseDirectDraw(directDraw.get()));
  ASSERT_TRUE(input.Open());
  // Only slots 0 to 2 exist, so slots -1 and 3 are refused.
  for (int slot : {-1, 3}) EXPECT_FALSE(input.PlugSink(slot, &other)) << "slot " << slot;
  EXPECT_TRUE(input.PlugSink(2, &sink));
  ASSERT_TRUE(input.SetCaptureSize(320, 240));
  ASSERT_TRUE(input.PrepareCapture());
  input.StartAcquisition();
  ASSERT_TRUE(input.Running);

  EXPECT_FALSE(input.PlugSink(2, &other));
  EXPECT_FALSE(input.PlugSink(1, &other));
  EXPECT_FALSE(input.UseDirectDraw(nullptr));
  EXPECT_FALSE(input.SetStopSettle(500));
  // The refused calls changed nothing: the original sink, empty slot 1, DirectDraw and settle are
  // all still in place.
  EXPECT_EQ(input.Sinks[2], &sink);
  EXPECT_EQ(input.Sinks[1], nullptr);
  EXPECT_EQ(input.DirectDraw, directDraw.get());
  EXPECT_EQ(input.StopSettleMs, 0u);

  // After ReleaseCapture, wiring is accepted again, and plugging nullptr empties the slot.
  EXPECT_TRUE(input.ReleaseCapture());
  EXPECT_TRUE(input.PlugSink(2, &other));
  EXPECT_EQ(input.Sinks[2], &other);
  EXPECT_TRUE(input.PlugSink(2, nullptr));
  EXPECT_EQ(input.Sinks[2], nullptr);
  input.Close();
}

// Each acquisition case is named by its index in ACQUISITION_CASES.
INSTANTIATE_TEST_SUITE_P(Cases, VideoInputAcquisition, ::testing::ValuesIn(ACQUISITION_CASES),
                         [](const auto& info) { return std::to_string(info.index); });

}  // namespace
