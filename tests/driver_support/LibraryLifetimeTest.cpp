// Init and Fini over the life of a driver's process: an Init while the
// library is initialised answers "ready" and leaves everything as it was
// (no second video input with its threads), and Init, a stream and Fini,
// over and over, leave the process's threads and descriptors as they were.

#include "tests/driver_support/support/OutsideDriver.h"
#include "tests/driver_support/support/ProcessFigures.h"

namespace outside {
namespace {

constexpr std::uint32_t WIDTH = 64;
constexpr std::uint32_t HEIGHT = 48;
constexpr std::uint32_t FRAME_BYTES = WIDTH * HEIGHT * 2;

class LibraryLifetimeTest : public OutsideDriverTest {
 protected:
  // One short stream of a few frames, wound down in order.
  void StreamAFewFrames() {
    Deliveries deliveries(*Lib);
    Buffer a(1, FRAME_BYTES), b(2, FRAME_BYTES);
    ASSERT_EQ(Lib->StreamCaptureRequest(ZOLVRTHW_STREAM_SET_NOTIFY_TARGET, 1), 0u);
    ASSERT_EQ(Lib->StreamCaptureRequest(ZOLVRTHW_STREAM_INIT, 16683), 0u);
    ASSERT_EQ(Lib->StreamCaptureRequest(ZOLVRTHW_STREAM_ADD_BUFFER, a.Header.Address()), 0u);
    ASSERT_EQ(Lib->StreamCaptureRequest(ZOLVRTHW_STREAM_ADD_BUFFER, b.Header.Address()), 0u);
    ASSERT_EQ(Lib->StreamCaptureRequest(ZOLVRTHW_STREAM_START, 0), 0u);
    ASSERT_TRUE(deliveries.WaitForNotifications(2, 5000));
    ASSERT_EQ(Lib->StreamCaptureRequest(ZOLVRTHW_STREAM_STOP, 0), 0u);
    ASSERT_EQ(Lib->StreamCaptureRequest(ZOLVRTHW_STREAM_RESET, 0), 0u);
    ASSERT_EQ(Lib->StreamCaptureRequest(ZOLVRTHW_STREAM_FINI, 0), 0u);
  }
};

TEST_F(LibraryLifetimeTest, InitWhileInitialisedChangesNothing) {
  InitOrFail();
  ASSERT_EQ(Lib->SetInputFormat(WIDTH, HEIGHT, ZOLVRTHW_FORMAT_UYVY), 0u);
  FlatBlock frame(FRAME_BYTES);
  ASSERT_EQ(Lib->GrabFrame(frame.Address(), 1), ZOLVRTHW_GRAB_DONE);
  const ProcessFigures before = CurrentFigures();
  for (int call = 0; call < 10; ++call) EXPECT_EQ(Lib->Init(0), ZOLVRTHW_INIT_READY);
  const ProcessFigures after = CurrentFigures();
  EXPECT_EQ(after.Threads, before.Threads);
  EXPECT_EQ(after.Descriptors, before.Descriptors);
  // Still the same library: the format set before is in force.
  EXPECT_EQ(Lib->GrabFrame(frame.Address(), 1), ZOLVRTHW_GRAB_DONE);
  EXPECT_EQ(Lib->Fini(0), 1u);
  // One Fini ends it all: nothing of a second input stays behind.
  EXPECT_EQ(Lib->GrabFrame(frame.Address(), 1), ZOLVRTHW_GRAB_NO_FORMAT);
}

TEST_F(LibraryLifetimeTest, InitStreamFiniCyclesLeaveThreadsAndDescriptorsAsTheyWere) {
  // Each cycle stops acquisition twice: shorten the board's settle.
  WriteSettings("[Driver]\nStopSettleMs=10\n");
  // The first cycle loads what stays loaded (libraries, the board).
  InitOrFail();
  ASSERT_EQ(Lib->SetInputFormat(WIDTH, HEIGHT, ZOLVRTHW_FORMAT_UYVY), 0u);
  StreamAFewFrames();
  ASSERT_EQ(Lib->Fini(0), 1u);
  const ProcessFigures before = CurrentFigures();
  for (int cycle = 0; cycle < 20; ++cycle) {
    SCOPED_TRACE(cycle);
    InitOrFail();
    ASSERT_EQ(Lib->SetInputFormat(WIDTH, HEIGHT, ZOLVRTHW_FORMAT_UYVY), 0u);
    StreamAFewFrames();
    // A driver that calls Init twice loses nothing either.
    ASSERT_EQ(Lib->Init(0), ZOLVRTHW_INIT_READY);
    ASSERT_EQ(Lib->Fini(0), 1u);
  }
  const ProcessFigures after = CurrentFigures();
  EXPECT_EQ(after.Threads, before.Threads);
  EXPECT_EQ(after.Descriptors, before.Descriptors);
}

}  // namespace
}  // namespace outside
