// The driver build's SetChannel: analysis pauses while a new source settles,
// and the kernel device learns the channel code.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "board/Board.h"
#include "board/Linecap32/LinecapObservation.h"
#include "board/vbi/VbiSignal.h"
#include "capture_core/VbiCapture.h"
#include "capture_core/VideoInput.h"
#include "tests/capture_core/support/CaptureTestSupport.h"

namespace {

constexpr int PITCH = 1280;

class VbiCaptureChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(board::Board::Instance().Reset());
    linecap::Reset();
    Directory.WriteFile("ruk.ini", "");
    Input = std::make_unique<VideoInput>();
    ASSERT_NE(Input->Channel.Open("zolvrtks", true), platform::INVALID_HANDLE_VALUE);
    Capture = std::make_unique<VbiCapture>();
    Capture->Attach(nullptr, nullptr, Input.get());
    platform::RECT need;
    Capture->NegotiateWindow(need, 640, 480, 240, 0);
    Surface.assign(12 * PITCH, 0);
  }
  void TearDown() override {
    // The capture is released before the channel closes and before the input it was attached to is
    // freed.
    Capture.reset();
    Input->Channel.Close();
    Input.reset();
    linecap::Reset();
  }

  // Feeds count fields one at a time. Parities alternate from 0 across calls because Fields keeps
  // counting. After each OnField it waits up to 20 s until FrameCount has risen by exactly one and
  // Fill() is back to 0, so the next field never overlaps the one still being taken.
  void Feed(int count) {
    std::vector<std::uint8_t> decoded(12 * 64);
    for (int i = 0; i < count; ++i) {
      int parity = Fields++ % 2;
      Signal.NextField(parity, 12, decoded.data());
      for (int k = 0; k < 12; ++k)
        board::EncodeSlicedLine(decoded.data() + k * 64, Surface.data() + k * PITCH);
      // FrameCount before this field, so the wait below can tell when this one has been counted.
      int taken = Capture->Statistics().FrameCount;
      Capture->OnField(Surface.data(), parity, PITCH, parity);
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (Capture->Statistics().FrameCount != taken + 1 || Capture->Fill() != 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
  }

  testsupport::TemporaryWindowsDirectory Directory;
  std::unique_ptr<VideoInput> Input;
  std::unique_ptr<VbiCapture> Capture;
  board::VbiSignal Signal;
  std::vector<std::uint8_t> Surface;
  int Fields = 0;
};

// Of the first 70 fields only 11 are processed, which means fields 60 to 70. After SetChannel(5),
// fields 71 to 99 are skipped and field 100 becomes the twelfth processed, matching FrameCount
// 100.
TEST_F(VbiCaptureChannel, ChannelChangePausesAnalysisFor29Fields) {
  ASSERT_TRUE(Capture->OnStart());
  Feed(70);
  EXPECT_EQ(Capture->Statistics().ProcessedFields, 11);
  Capture->SetChannel(5);
  EXPECT_EQ(board::Board::Instance().Reinsertion().Channel(), 5u);
  Feed(29);
  EXPECT_EQ(Capture->Statistics().ProcessedFields, 11);
  Feed(1);
  VbiStatistics s = Capture->Statistics();
  EXPECT_EQ(s.ProcessedFields, 12);
  EXPECT_EQ(s.FrameCount, 100);
  // The counter went on while analysis paused; the first field after the
  // pause finds it further on.
  EXPECT_EQ(s.LostCount, 1);
  EXPECT_EQ(linecap::Observe().FieldsReceived, 12);
}

// Without the start pause, the change at field 10 would end its 29-field pause at field 39. Still
// nothing is processed until field 60, where the start pause ends.
TEST_F(VbiCaptureChannel, ChannelChangeNeverShortensTheStartPause) {
  ASSERT_TRUE(Capture->OnStart());
  Feed(10);
  Capture->SetChannel(0);
  Feed(49);
  EXPECT_EQ(Capture->Statistics().ProcessedFields, 0);
  Feed(1);
  EXPECT_EQ(Capture->Statistics().ProcessedFields, 1);
}

}  // namespace
