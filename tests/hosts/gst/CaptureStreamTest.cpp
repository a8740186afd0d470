// The capture driver inside zolvrtsrc without GStreamer, so that
// ThreadSanitizer sees every hand-over between the element's threads and
// the library's capture thread: frames arrive in order and are queued
// again; a delivery whose number was lost is taken back into the queue;
// stop and start again; flushing wakes a waiting call.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "hosts/gst/CaptureStream.h"
#include "tests/support/TempWindowsDirectory.h"

namespace {

using zolgst::CaptureStream;
using namespace std::chrono_literals;

class CaptureStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(windir_.Path().empty());
    std::ofstream(windir_.File("ruk.ini")) << "";
  }
  void Settings(const std::string& text) { std::ofstream(windir_.File("zolsim.ini")) << text; }

  // Waits for `frames` frames, queueing each buffer again; counts drops.
  static void Take(CaptureStream& stream, int frames, int& dropped, std::uint32_t& lastMs) {
    for (int got = 0; got < frames;) {
      const CaptureStream::Event event = stream.Wait(5s);
      ASSERT_NE(event.What, CaptureStream::Event::TimedOut);
      ASSERT_NE(event.What, CaptureStream::Event::Flushing);
      if (event.What == CaptureStream::Event::Dropped) {
        ++dropped;
        continue;
      }
      ASSERT_NE(stream.FrameData(event.Buffer), nullptr);
      EXPECT_GT(event.Milliseconds + 1, lastMs);  // in order
      lastMs = event.Milliseconds;
      stream.Requeue(event.Buffer);
      ++got;
    }
  }

 private:
  zoltest::TempWindowsDirectory windir_;
};

TEST_F(CaptureStreamTest, StreamsStopsAndStreamsAgain) {
  Settings("");
  CaptureStream stream;
  std::string error;
  bool missing = false;
  ASSERT_TRUE(stream.Open(ZOLVRTHW_PATH, error, missing)) << error;
  ASSERT_TRUE(stream.SetStandard(4));
  stream.SetInput(0, 0);
  ASSERT_TRUE(stream.SetFormat(ZOLVRTHW_FORMAT_UYVY, 768, 288, 4, error)) << error;
  EXPECT_EQ(stream.FrameBytes(), 768u * 288 * 2);
  for (int run = 0; run < 2; ++run) {
    ASSERT_TRUE(stream.Start(40000, error)) << error;
    int dropped = 0;
    std::uint32_t last = 0;
    Take(stream, 12, dropped, last);
    EXPECT_EQ(dropped, 0);
    stream.Stop();
    EXPECT_FALSE(stream.Streaming());
  }
  // A second driver in the same process is refused while one is open.
  CaptureStream second;
  EXPECT_FALSE(second.Open(ZOLVRTHW_PATH, error, missing));
  EXPECT_NE(error.find("already in use"), std::string::npos);
  stream.Close();
  EXPECT_TRUE(second.Open(ZOLVRTHW_PATH, error, missing)) << error;
}

// Every third notification arrives without its buffer: each is a drop, and
// the buffer comes back, so four buffers carry the stream on for good.
TEST_F(CaptureStreamTest, LostBufferNumbersAreDropsAndTheBuffersComeBack) {
  Settings("[Faults]\nNotifyBufferLostEvery=3\n");
  CaptureStream stream;
  std::string error;
  bool missing = false;
  ASSERT_TRUE(stream.Open(ZOLVRTHW_PATH, error, missing)) << error;
  ASSERT_TRUE(stream.SetStandard(0));
  ASSERT_TRUE(stream.SetFormat(ZOLVRTHW_FORMAT_8_TRANSLATED, 320, 240, 4, error)) << error;
  ASSERT_TRUE(stream.Start(2 * 16683, error)) << error;
  int dropped = 0;
  std::uint32_t last = 0;
  Take(stream, 20, dropped, last);
  EXPECT_GE(dropped, 8);
  stream.Stop();
}

// Flushing wakes a waiting call at once and keeps later ones from waiting.
TEST_F(CaptureStreamTest, FlushingWakesAWaitingCall) {
  Settings("[Inputs]\nPin1=None\nPin2=None\nPin3=None\nFreeRun=0\n");
  CaptureStream stream;
  std::string error;
  bool missing = false;
  ASSERT_TRUE(stream.Open(ZOLVRTHW_PATH, error, missing)) << error;
  ASSERT_TRUE(stream.SetFormat(ZOLVRTHW_FORMAT_UYVY, 768, 288, 2, error)) << error;
  ASSERT_TRUE(stream.Start(40000, error)) << error;
  std::thread flusher([&stream] {
    std::this_thread::sleep_for(200ms);
    stream.SetFlushing(true);
  });
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(stream.Wait(30s).What, CaptureStream::Event::Flushing);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
  flusher.join();
  EXPECT_EQ(stream.Wait(30s).What, CaptureStream::Event::Flushing);
  stream.SetFlushing(false);
  EXPECT_EQ(stream.Wait(100ms).What, CaptureStream::Event::TimedOut);  // no signal
}

}  // namespace
