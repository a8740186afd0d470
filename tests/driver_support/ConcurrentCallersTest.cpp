// A driver that calls from several threads at once: the library takes the
// calls one at a time, so while one thread changes the standard, the size
// and the format, the others grab, stream, switch inputs and set
// parameters without anything breaking, and afterwards the library
// answers as it always does.

#include <atomic>
#include <thread>
#include <vector>

#include "tests/driver_support/support/KnownPicture.h"
#include "tests/driver_support/support/OutsideDriver.h"
#include "tests/driver_support/support/ProcessFigures.h"

namespace outside {
namespace {

constexpr std::uint32_t WIDTH = 64;
constexpr std::uint32_t HEIGHT = 48;
constexpr std::uint32_t FRAME_BYTES = 800 * 240 * 3;

using ConcurrentCallersTest = OutsideDriverTest;

TEST_F(ConcurrentCallersTest, CallsFromFourThreadsAreTakenOneAtATime) {
  const std::string source = WriteKnownPicture(Directory.File("quadrants.y4m"));
  ASSERT_FALSE(source.empty());
  WriteSettings(source + "[Driver]\nStopSettleMs=10\n");
  InitOrFail();
  ASSERT_EQ(Lib->OverlayEnable(1), 1u);

  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  // One thread reconfigures: standards, video sizes, formats.
  threads.emplace_back([&] {
    const std::uint32_t sizes[][2] = {{64, 48}, {320, 240}, {800, 288}, {7, 3}, {640, 480}};
    for (int round = 0; round < 12; ++round) {
      const auto& size = sizes[round % 5];
      Lib->SetVideoStandard(round % 2 == 0 ? 0u : 1u);
      Lib->SetVideoInput(size[0], size[1], 0, 0, 0, 0);
      Lib->SetInputFormat(size[0], size[1] > 240 ? 240 : size[1], round % 7);
    }
    stop = true;
  });
  // One grabs, waiting and not.
  threads.emplace_back([&] {
    FlatBlock frame(FRAME_BYTES);
    for (std::uint32_t wait = 0; !stop; wait ^= 1) {
      Lib->GrabFrame(frame.Address(), wait);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  // One streams into two buffers, handing each back as it comes.
  threads.emplace_back([&] {
    Deliveries deliveries(*Lib);
    Buffer a(1, FRAME_BYTES), b(2, FRAME_BYTES);
    Lib->StreamCaptureRequest(ZOLVRTHW_STREAM_SET_NOTIFY_TARGET, 5);
    while (!stop) {
      Lib->StreamCaptureRequest(ZOLVRTHW_STREAM_INIT, 33367);
      Lib->StreamCaptureRequest(ZOLVRTHW_STREAM_ADD_BUFFER, a.Header.Address());
      Lib->StreamCaptureRequest(ZOLVRTHW_STREAM_ADD_BUFFER, b.Header.Address());
      Lib->StreamCaptureRequest(ZOLVRTHW_STREAM_START, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      Lib->StreamCaptureRequest(ZOLVRTHW_STREAM_STOP, 0);
      Lib->StreamCaptureRequest(ZOLVRTHW_STREAM_RESET, 0);
      Lib->StreamCaptureRequest(ZOLVRTHW_STREAM_FINI, 0);
    }
  });
  // One switches inputs, the overlay, the colour key and TV parameters.
  threads.emplace_back([&] {
    for (std::uint32_t k = 0; !stop; ++k) {
      Lib->SetVideoSource(k % 3);
      Lib->OverlayEnable(k % 2);
      Lib->SetPanAndScroll(0, 0, 320 + k % 5, 240);
      // Source 3 selects no input but retags the VBI capture; attribute
      // value 128 is the decoder's own. (Tuning would change the picture.)
      Lib->SetTVParam(ZOLVRTHW_TV_SOURCE, 3);
      Lib->SetTVParam(ZOLVRTHW_TV_DECODER_ATTRIBUTE1, 128);
      Lib->SetColorKey(k);
      Lib->GetTVParam(ZOLVRTHW_TV_SOURCE);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  // Twelve reconfigurations take seconds; a lock-up fails the test.
  FinishWithin(120000, "the four threads' calls", [&] {
    for (std::thread& thread : threads) thread.join();
  });

  // Afterwards the library does what it always does.
  EXPECT_EQ(Lib->StreamCaptureRequest(ZOLVRTHW_STREAM_FINI, 0), ZOLVRTHW_STREAM_REFUSED);
  ASSERT_EQ(Lib->SetVideoSource(0), 1u);
  ASSERT_EQ(Lib->SetVideoStandard(1), 1u);
  ASSERT_EQ(Lib->SetInputFormat(WIDTH, HEIGHT, ZOLVRTHW_FORMAT_UYVY), 0u);
  FlatBlock frame(WIDTH * HEIGHT * 2);
  ASSERT_EQ(Lib->GrabFrame(frame.Address(), 1), ZOLVRTHW_GRAB_DONE);
  EXPECT_EQ(CompareWithKnownPicture(frame.Data(), WIDTH, HEIGHT), "");
  EXPECT_EQ(Lib->Fini(0), 1u);
}

}  // namespace
}  // namespace outside
