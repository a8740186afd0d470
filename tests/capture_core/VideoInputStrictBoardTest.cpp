// The capture core against what the strict board checks: the decoder's
// start and stop around capture, the connector's pin and mode deciding the
// picture, the lost-field bit of the field status, and the guards of
// StartAcquisition, the field service and StopAcquisition.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "board/Board.h"
#include "board/capture/FieldScaler.h"
#include "board/sources/NoSignalSource.h"
#include "board/sources/PatternSource.h"
#include "capture_core/VideoInput.h"
#include "platform/base/Faults.h"
#include "platform/base/Threads.h"
#include "tests/capture_core/support/CaptureTestSupport.h"

namespace {

using testsupport::BoardTest;
using testsupport::RecordingSink;

board::Board& TheBoard() { return board::Board::Instance(); }

class VideoInputStrictBoard : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    WriteBoardSettings(BoardSettings);
    directDraw = testsupport::CreateDirectDraw();
    ASSERT_TRUE(directDraw);
    ASSERT_TRUE(input.Open());
    input.DirectDraw = directDraw.get();
    input.Sinks[2] = &sink;
    input.SetStandard(0);
    ASSERT_TRUE(input.SetCaptureSize(640, 240));
    ASSERT_TRUE(input.PrepareCapture());
  }
  void TearDown() override {
    input.ReleaseCapture();
    input.Close();
    directDraw.reset();
    BoardTest::TearDown();
  }
  bool WaitForWrittenFields(std::uint64_t more) {
    const std::uint64_t target = TheBoard().Engine().FieldsWritten() + more;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (TheBoard().Engine().FieldsWritten() < target) {
      if (std::chrono::steady_clock::now() > until) return false;
      platform::Sleep(5);
    }
    return true;
  }

  std::string BoardSettings = "[Board]\nInterrupts=1\n";
  testsupport::DirectDrawPointer directDraw;
  VideoInput input;
  RecordingSink sink;
};

// 0x82 reaches the decoder while capture is still disabled, 0x02 only after
// capture was disabled; fields are written only in between.
TEST_F(VideoInputStrictBoard, DecoderRunsExactlyAroundCapture) {
  board::CaptureEngine& engine = TheBoard().Engine();
  TheBoard().GetDecoder().ClearCalls();
  input.StartAcquisition();
  ASSERT_TRUE(input.Running);
  ASSERT_TRUE(WaitForWrittenFields(3));
  input.StopAcquisition();
  const std::uint64_t written = engine.FieldsWritten();
  ASSERT_TRUE(engine.WaitForFields(engine.FieldsCompleted() + 3, std::chrono::seconds(2)));
  EXPECT_EQ(engine.FieldsWritten(), written);
  EXPECT_EQ(engine.FieldsRefused(), 0u);
  const std::vector<board::DecoderControlWrite> expected = {{0x82, false}, {0x02, false}};
  EXPECT_EQ(TheBoard().GetDecoder().ControlWrites(), expected);
}

class VideoInputConnectors : public VideoInputStrictBoard {
 protected:
  VideoInputConnectors() {
    BoardSettings += "[Inputs]\nPin1=none\nPin2=composite\nPin3=svideo\n";
  }
};

// With default "ruk.ini": Cinch pin 2 mode 4, Tuner pin 3 mode 4,
// MiniDIN-SVHS pin 3 mode 5, MiniDIN pin 3 mode 4, out of range pin 1.
TEST_F(VideoInputConnectors, PinAndModeDecideWhatIsCaptured) {
  enum class Seen { Picture, NoColour, NoSignal };
  struct Case {
    int connector;
    Seen seen;
  };
  const Case cases[] = {{0, Seen::Picture},  {1, Seen::NoColour}, {2, Seen::Picture},
                        {3, Seen::NoColour}, {7, Seen::NoSignal}};
  input.StartAcquisition();
  ASSERT_TRUE(input.Running);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "connector " << c.connector);
    input.Freeze(true);
    input.SelectConnector(c.connector);
    input.Freeze(false);
    ASSERT_TRUE(WaitForWrittenFields(3));
    const board::WrittenField field = TheBoard().Engine().LastWritten(0);
    ASSERT_TRUE(field.Valid);
    const std::uint8_t* row =
        TheBoard().Memory().Address(field.Offset + field.VideoRow * field.LineStep);
    // The test pattern's first bar is white: coloured pictures still show
    // chroma away from 0x80 somewhere along the line.
    bool grey = true;
    for (int x = 0; x < 640; x += 2) grey = grey && row[2 * x] == 0x80 && row[2 * x + 2] == 0x80;
    const bool noSignal =
        row[1] == board::NoSignalSource::Y && row[0] == board::NoSignalSource::U;
    EXPECT_EQ(noSignal, c.seen == Seen::NoSignal);
    EXPECT_EQ(grey, c.seen == Seen::NoColour);
  }
}

// Every input carries a picture of its own (the test pattern names its pin
// and signal), so the connector table is checked by what is captured: with
// the default ruk.ini Cinch is pin 2 read as composite, the tuner and
// MiniDIN pin 3 read as composite, MiniDIN-SVHS pin 3 read as S-video, and
// an index out of range pin 1; "SVideo"=12 moves MiniDIN-SVHS to pin 2 in
// mode 1 and MiniDIN to pin 2.
class VideoInputPictures : public VideoInputStrictBoard {
 protected:
  // The connector selected as the viewer does while capturing, then the
  // field captured after it compared with the pattern of pin/yc.
  void ExpectConnectorShows(int connector, int pin, bool yc) {
    ExpectConnectorShows(input, connector, pin, yc);
  }
  void ExpectConnectorShows(VideoInput& capture, int connector, int pin, bool yc) {
    SCOPED_TRACE(::testing::Message() << "connector " << connector);
    capture.Freeze(true);
    capture.SelectConnector(connector);
    capture.Freeze(false);
    ASSERT_TRUE(WaitForWrittenFields(3));
    capture.StopAcquisition();
    const board::WrittenField field = TheBoard().Engine().LastWritten(0);
    ASSERT_TRUE(field.Valid);
    board::PatternSource pattern(pin, yc);
    const auto expected =
        board::FieldScaler::Reference(pattern, board::FieldRequest{field.Frame, 0, 240}, 640, 240);
    for (int k = 0; k < 240; ++k) {
      const std::uint8_t* row = TheBoard().Memory().Address(field.Offset + (field.VideoRow + k) * field.LineStep);
      ASSERT_EQ(std::memcmp(row, expected.data() + k * 1280, 1280), 0) << "line " << k;
    }
    capture.StartAcquisition();
    ASSERT_TRUE(capture.Running);
  }
};

TEST_F(VideoInputPictures, EachConnectorShowsTheInputItIsWiredTo) {
  input.StartAcquisition();
  ASSERT_TRUE(input.Running);
  ExpectConnectorShows(0, 2, false);
  ExpectConnectorShows(2, 3, true);
  ExpectConnectorShows(1, 3, false);
  ExpectConnectorShows(3, 3, false);
  ExpectConnectorShows(7, 1, false);
  ExpectConnectorShows(0, 2, false);
}

TEST_F(VideoInputPictures, SVideoOnPin2InMode1) {
  input.ReleaseCapture();
  input.Close();
  // The settings are read at construction: a fresh input for them.
  WriteCoreSettings("[VideoInput]\nSVideo=12\n");
  VideoInput other;
  ASSERT_TRUE(other.Open());
  other.DirectDraw = directDraw.get();
  other.Sinks[2] = &sink;
  other.SetStandard(0);
  ASSERT_TRUE(other.SetCaptureSize(640, 240));
  ASSERT_TRUE(other.PrepareCapture());
  other.StartAcquisition();
  ASSERT_TRUE(other.Running);
  ExpectConnectorShows(other, 2, 2, true);
  ExpectConnectorShows(other, 3, 2, false);
  ExpectConnectorShows(other, 0, 2, false);
  other.ReleaseCapture();
  other.Close();
}

// A device whose interrupt handler finds the previous status still unread
// reports only the newest flag with bit 0; the service counts that loss.
TEST_F(VideoInputStrictBoard, ServiceThatFallsBehindCountsTheLostFields) {
  std::atomic<bool> stalled{false};
  sink.OnEachField = [&stalled](const testsupport::RecordedField&) {
    if (!stalled.exchange(true)) platform::Sleep(200);  // a dozen fields long
  };
  input.StartAcquisition();
  ASSERT_TRUE(input.Running);
  // The stalled field and two after it: the first of those read the loss.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (sink.FieldCalls() < 3 && std::chrono::steady_clock::now() < until) platform::Sleep(5);
  input.StopAcquisition();
  EXPECT_GE(sink.FieldCalls(), 3);
  EXPECT_GE(input.LostFieldCount, 1);
  EXPECT_GE(TheBoard().Engine().FieldsLost(), 1u);
}

// A failed address translation (code 100) or a surface address above 4 GiB
// (which no 32-bit call can carry) leaves acquisition stopped.
TEST_F(VideoInputStrictBoard, UntranslatableSurfaceDoesNotStart) {
  for (const char* failing : {"DeviceIoControl", "ToFlat"}) {
    SCOPED_TRACE(failing);
    platform::SetCallFails(failing, true);
    input.StartAcquisition();
    platform::SetCallFails(failing, false);
    EXPECT_FALSE(input.Running);
    EXPECT_EQ(TheBoard().Registers().Read32(0xD4) & 0x40000000u, 0u);
    EXPECT_TRUE(TheBoard().GetDecoder().ControlWrites().empty());
  }
  input.StartAcquisition();
  EXPECT_TRUE(input.Running);
  input.StopAcquisition();
}

// A wake-up whose status word holds no field is ignored: nothing counted,
// nothing delivered.
TEST_F(VideoInputStrictBoard, EmptyStatusWordIsIgnored) {
  board::CaptureEngine& engine = TheBoard().Engine();
  input.StartAcquisition();
  ASSERT_TRUE(input.Running);
  engine.Stop();  // fields now only on demand
  platform::Sleep(50);
  input.FieldCount = 0;
  sink.Clear();
  const int before = sink.FieldCalls();
  platform::SetEvent(input.FieldEvent);
  platform::Sleep(50);
  EXPECT_EQ(input.FieldCount, 0);
  EXPECT_EQ(sink.FieldCalls(), before);
  engine.RunField();
  platform::Sleep(50);
  EXPECT_EQ(input.FieldCount, 1);
  EXPECT_EQ(sink.FieldCalls(), before + 1);
}

// StopAcquisition returns only once the service has left the field it is
// dispatching, even when that takes longer than the settle pause.
TEST_F(VideoInputStrictBoard, StopWaitsForTheServiceToLeaveItsField) {
  std::atomic<bool> inside{false};
  std::atomic<bool> blocked{false};
  sink.OnEachField = [&](const testsupport::RecordedField&) {
    if (blocked.exchange(true)) return;
    inside = true;
    platform::Sleep(800);
    inside = false;
  };
  input.StartAcquisition();
  ASSERT_TRUE(input.Running);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!inside && std::chrono::steady_clock::now() < until) platform::Sleep(1);
  ASSERT_TRUE(inside);
  input.StopAcquisition();
  EXPECT_FALSE(inside);
}

}  // namespace
