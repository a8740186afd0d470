// Single grabs and streamed capture through the exported interface: the
// stream requests' results in every state, the buffer queue, delivery with
// capture times on the field clock, drops, notifications and signals.

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "tests/driver_support/support/OutsideDriver.h"

namespace outside {
namespace {

constexpr std::uint32_t WIDTH = 64;
constexpr std::uint32_t HEIGHT = 48;
constexpr std::uint32_t FRAME_BYTES = WIDTH * HEIGHT * 3;
constexpr std::uint32_t NTSC_FIELD_US = 16683;
constexpr std::uint32_t TARGET = 0xC0DE;
// How long the library lets a waiting grab wait, as a driver meets it.
constexpr int REAL_GRAB_TIMEOUT_MS = 1000;

class StreamCaptureTest : public OutsideDriverTest {
 protected:
  std::uint32_t Request(std::uint32_t code, std::uint32_t argument = 0) {
    return Lib->StreamCaptureRequest(code, argument);
  }
  // Init on NTSC with a small BGR24 format.
  void StartWithFormat() {
    InitOrFail();
    ASSERT_EQ(Lib->SetVideoStandard(1), 1u);
    ASSERT_EQ(Lib->SetInputFormat(WIDTH, HEIGHT, ZOLVRTHW_FORMAT_BGR24), ZOLVRTHW_FORMAT_DONE);
  }
};

TEST_F(StreamCaptureTest, RequestsAnswerByStreamState) {
  InitOrFail();
  // No format yet: no capture buffer.
  EXPECT_EQ(Request(ZOLVRTHW_STREAM_INIT, 33367), ZOLVRTHW_NOT_INITIALISED);
  EXPECT_EQ(Request(11), ZOLVRTHW_STREAM_REFUSED);
  EXPECT_EQ(Request(0xFFFFFFFF), ZOLVRTHW_STREAM_REFUSED);
  ASSERT_EQ(Lib->SetInputFormat(WIDTH, HEIGHT, ZOLVRTHW_FORMAT_BGR24), 0u);

  Buffer a(1, FRAME_BYTES), b(2, FRAME_BYTES);
  struct Step {
    std::uint32_t Code;
    std::uint32_t Argument;
    std::uint32_t Expected;
  };
  const Step steps[] = {
      {ZOLVRTHW_STREAM_FINI, 0, 1},           // not running
      {ZOLVRTHW_STREAM_ADD_BUFFER, a.Header.Address(), 1},
      {ZOLVRTHW_STREAM_START, 0, 1},
      {ZOLVRTHW_STREAM_RESET, 0, 1},
      {ZOLVRTHW_STREAM_STOP, 0, 1},           // not capturing
      {ZOLVRTHW_STREAM_TAKE_BUFFER, 0, 0},    // empty queue
      {ZOLVRTHW_STREAM_INIT, 33367, 0},
      {ZOLVRTHW_STREAM_INIT, 33367, 1},       // already running
      {ZOLVRTHW_STREAM_ADD_BUFFER, 0, 1},     // no header at address 0
      {ZOLVRTHW_STREAM_ADD_BUFFER, a.Header.Address(), 0},
      {ZOLVRTHW_STREAM_ADD_BUFFER, b.Header.Address(), 0},
      {ZOLVRTHW_STREAM_FINI, 0, ZOLVRTHW_STREAM_STILL_QUEUED},
      {ZOLVRTHW_STREAM_SET_NOTIFY_TARGET, TARGET, 0},
      {ZOLVRTHW_STREAM_RESET, 0, 0},          // hands both back
      {ZOLVRTHW_STREAM_FINI, 0, 0},
      {ZOLVRTHW_STREAM_FINI, 0, 1},
      {ZOLVRTHW_STREAM_INIT, 33367, 0},       // straight after Fini: one thread
      {ZOLVRTHW_STREAM_START, 0, 0},
      {ZOLVRTHW_STREAM_START, 0, 1},
      {ZOLVRTHW_STREAM_STOP, 0, 0},
      {ZOLVRTHW_STREAM_STOP, 0, 1},
      {ZOLVRTHW_STREAM_GET_DROPPED, 0, 0},
      {ZOLVRTHW_STREAM_FINI, 0, 0},
  };
  Deliveries deliveries(*Lib);
  for (const Step& step : steps) {
    EXPECT_EQ(Request(step.Code, step.Argument), step.Expected)
        << "request " << step.Code << " argument " << step.Argument;
  }
  // The reset handed both headers back, done and no longer queued, in queue
  // order.
  for (const Buffer* buffer : {&a, &b}) {
    EXPECT_EQ(buffer->Word(ZOLVRTHW_HEADER_FLAGS) &
                  (ZOLVRTHW_HEADER_DONE | ZOLVRTHW_HEADER_QUEUED),
              ZOLVRTHW_HEADER_DONE);
  }
  const auto notes = deliveries.Notifications();
  ASSERT_GE(notes.size(), 2u);
  EXPECT_EQ(notes[0], std::make_pair(TARGET, 1u));
  EXPECT_EQ(notes[1], std::make_pair(TARGET, 2u));
}

TEST_F(StreamCaptureTest, TakeBufferHandsHeadersBackInOrderWithoutNotice) {
  StartWithFormat();
  Deliveries deliveries(*Lib);
  ASSERT_EQ(Request(ZOLVRTHW_STREAM_SET_NOTIFY_TARGET, TARGET), 0u);
  ASSERT_EQ(Request(ZOLVRTHW_STREAM_INIT, 33367), 0u);
  Buffer a(11, FRAME_BYTES), b(12, FRAME_BYTES);
  a.SetWord(ZOLVRTHW_HEADER_FLAGS, 0x100 | ZOLVRTHW_HEADER_DONE);
  ASSERT_EQ(Request(ZOLVRTHW_STREAM_ADD_BUFFER, a.Header.Address()), 0u);
  ASSERT_EQ(Request(ZOLVRTHW_STREAM_ADD_BUFFER, b.Header.Address()), 0u);
  // Queued: done cleared, queued set, the driver's other bits kept.
  EXPECT_EQ(a.Word(ZOLVRTHW_HEADER_FLAGS), 0x100u | ZOLVRTHW_HEADER_QUEUED);
  EXPECT_EQ(Request(ZOLVRTHW_STREAM_TAKE_BUFFER), 11u);
  EXPECT_EQ(Request(ZOLVRTHW_STREAM_TAKE_BUFFER), 12u);
  EXPECT_EQ(Request(ZOLVRTHW_STREAM_TAKE_BUFFER), 0u);
  EXPECT_EQ(a.Word(ZOLVRTHW_HEADER_FLAGS), 0x100u);
  EXPECT_EQ(Request(ZOLVRTHW_STREAM_FINI), 0u);
  EXPECT_TRUE(deliveries.Notifications().empty());
}

// Frames every two NTSC fields into three buffers: each delivered header is
// done and a key frame, no longer queued, its capture time on the field
// clock at or after its due time (0, 33, 67 ms), its frame converted.
TEST_F(StreamCaptureTest, DeliversTimedFramesIntoQueuedBuffers) {
  StartWithFormat();
  Deliveries deliveries(*Lib);
  std::vector<std::unique_ptr<Buffer>> buffers;
  ASSERT_EQ(Request(ZOLVRTHW_STREAM_SET_NOTIFY_TARGET, TARGET), 0u);
  ASSERT_EQ(Request(ZOLVRTHW_STREAM_INIT, 2 * NTSC_FIELD_US), 0u);
  for (std::uint32_t user = 1; user <= 3; ++user) {
    buffers.push_back(std::make_unique<Buffer>(user, FRAME_BYTES));
    buffers.back()->Frame.Fill(0xEE);
    ASSERT_EQ(Request(ZOLVRTHW_STREAM_ADD_BUFFER, buffers.back()->Header.Address()), 0u);
  }
  ASSERT_EQ(Request(ZOLVRTHW_STREAM_START), 0u);
  ASSERT_TRUE(deliveries.WaitForNotifications(3, 3000));
  EXPECT_EQ(Request(ZOLVRTHW_STREAM_STOP), 0u);
  EXPECT_GE(Request(ZOLVRTHW_STREAM_GET_POSITION), 5u);
  EXPECT_EQ(Request(ZOLVRTHW_STREAM_GET_DROPPED), 0u);
  EXPECT_EQ(Request(ZOLVRTHW_STREAM_RESET), 0u);
  EXPECT_EQ(Request(ZOLVRTHW_STREAM_FINI), 0u);

  const auto notes = deliveries.Notifications();
  ASSERT_GE(notes.size(), 3u);
  const std::uint32_t dueMs[] = {0, 33, 67};
  std::uint32_t previous = 0;
  for (std::uint32_t k = 0; k < 3; ++k) {
    const Buffer& buffer = *buffers[k];
    SCOPED_TRACE(k);
    EXPECT_EQ(notes[k], std::make_pair(TARGET, k + 1));
    EXPECT_EQ(buffer.Word(ZOLVRTHW_HEADER_FLAGS),
              ZOLVRTHW_HEADER_DONE | ZOLVRTHW_HEADER_KEYFRAME);
    const std::uint32_t time = buffer.Word(ZOLVRTHW_HEADER_TIME);
    EXPECT_GE(time, dueMs[k]);
    // On the field clock: a whole number of NTSC fields, rounded to ms.
    const std::uint32_t fields = (time * 1000 + NTSC_FIELD_US / 2) / NTSC_FIELD_US;
    EXPECT_EQ(time, (fields * NTSC_FIELD_US + 500) / 1000) << "time " << time;
    if (k > 0) {
      EXPECT_GT(time, previous);
    }
    previous = time;
    const std::uint8_t* frame = buffer.Frame.Data();
    EXPECT_TRUE(std::none_of(frame, frame + FRAME_BYTES, [](std::uint8_t b) { return b == 0xEE; }))
        << "the frame was not written whole";
  }
}

// One buffer for a stream that runs for six frames: every frame after the
// first finds the queue empty, is counted and, with a notification target,
// notified with 0. The signal value set afterwards is given once per frame.
TEST_F(StreamCaptureTest, CountsEveryFrameWithoutABufferAsDropped) {
  StartWithFormat();
  Deliveries deliveries(*Lib);
  Buffer only(7, FRAME_BYTES);
  ASSERT_EQ(Request(ZOLVRTHW_STREAM_SET_NOTIFY_TARGET, TARGET), 0u);
  ASSERT_EQ(Request(ZOLVRTHW_STREAM_INIT, 2 * NTSC_FIELD_US), 0u);
  ASSERT_EQ(Request(ZOLVRTHW_STREAM_ADD_BUFFER, only.Header.Address()), 0u);
  ASSERT_EQ(Request(ZOLVRTHW_STREAM_START), 0u);
  ASSERT_TRUE(deliveries.WaitForNotifications(6, 3000));
  ASSERT_EQ(Request(ZOLVRTHW_STREAM_STOP), 0u);
  const auto notes = deliveries.Notifications();
  const std::uint32_t dropped = Request(ZOLVRTHW_STREAM_GET_DROPPED);
  EXPECT_EQ(dropped, notes.size() - 1);
  EXPECT_EQ(notes[0], std::make_pair(TARGET, 7u));
  for (std::size_t k = 1; k < notes.size(); ++k) {
    EXPECT_EQ(notes[k], std::make_pair(TARGET, 0u));
  }

  // Signals instead of notifications: the target is cleared.
  ASSERT_EQ(Request(ZOLVRTHW_STREAM_SET_SIGNAL, 0x5150), 0u);
  ASSERT_EQ(Request(ZOLVRTHW_STREAM_START), 0u);
  ASSERT_TRUE(deliveries.WaitForSignals(3, 3000));
  ASSERT_EQ(Request(ZOLVRTHW_STREAM_STOP), 0u);
  EXPECT_EQ(deliveries.Notifications().size(), notes.size());
  for (std::uint32_t value : deliveries.Signals()) {
    EXPECT_EQ(value, 0x5150u);
  }
  EXPECT_EQ(Request(ZOLVRTHW_STREAM_GET_DROPPED), dropped + deliveries.Signals().size());
  EXPECT_EQ(Request(ZOLVRTHW_STREAM_FINI), 0u);
  // A new stream starts counting again.
  ASSERT_EQ(Request(ZOLVRTHW_STREAM_INIT, 2 * NTSC_FIELD_US), 0u);
  EXPECT_EQ(Request(ZOLVRTHW_STREAM_GET_DROPPED), 0u);
  EXPECT_EQ(Request(ZOLVRTHW_STREAM_FINI), 0u);
}

// A driver that calls Fini with its stream still capturing: the library
// ends the capture thread and withdraws the pending copy before the memory
// they use goes, and a new Init streams again.
TEST_F(StreamCaptureTest, FiniEndsAStreamTheDriverLeftRunning) {
  for (int round = 0; round < 2; ++round) {
    StartWithFormat();
    Deliveries deliveries(*Lib);
    Buffer buffer(1, FRAME_BYTES);
    ASSERT_EQ(Request(ZOLVRTHW_STREAM_SET_NOTIFY_TARGET, TARGET), 0u);
    ASSERT_EQ(Request(ZOLVRTHW_STREAM_INIT, NTSC_FIELD_US), 0u);
    ASSERT_EQ(Request(ZOLVRTHW_STREAM_ADD_BUFFER, buffer.Header.Address()), 0u);
    ASSERT_EQ(Request(ZOLVRTHW_STREAM_START), 0u);
    ASSERT_TRUE(deliveries.WaitForNotifications(3, 3000));
    EXPECT_EQ(Lib->Fini(0), 1u);
    EXPECT_EQ(Request(ZOLVRTHW_STREAM_GET_DROPPED), ZOLVRTHW_STREAM_REFUSED);
  }
}

TEST_F(StreamCaptureTest, GrabsWithAndWithoutWaiting) {
  StartWithFormat();
  FlatBlock frame(FRAME_BYTES);
  EXPECT_EQ(Lib->GrabFrame(frame.Address(), 1), ZOLVRTHW_GRAB_DONE);
  FlatBlock again(FRAME_BYTES);
  // Without waiting: the last copy again, converted the same way.
  EXPECT_EQ(Lib->GrabFrame(again.Address(), 0), ZOLVRTHW_GRAB_DONE);
  EXPECT_TRUE(std::equal(frame.Data(), frame.Data() + FRAME_BYTES, again.Data()));
  EXPECT_EQ(Lib->GrabFrame(0, 1), ZOLVRTHW_GRAB_NO_FRAME);
}

// The one test on the library's real timeout: 480 lines are more than an
// NTSC field, so no copy can come, and a waiting grab gives up after the
// full second; with the tests' short setting it gives up sooner.
TEST_F(StreamCaptureTest, WaitingGrabGivesUpAfterTheRealTimeout) {
  for (const bool real : {false, true}) {
    SCOPED_TRACE(real ? "real timeout" : "short timeout");
    RealGrabTimeout = real;
    WriteSettings("");
    InitOrFail();
    ASSERT_EQ(Lib->SetVideoStandard(1), 1u);
    ASSERT_EQ(Lib->SetInputFormat(WIDTH, 480, ZOLVRTHW_FORMAT_UYVY), ZOLVRTHW_FORMAT_DONE);
    FlatBlock dest(WIDTH * 480 * 2);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Lib->GrabFrame(dest.Address(), 1), ZOLVRTHW_GRAB_NO_FRAME);
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
    // (A timed wait may end within a millisecond of its time.)
    EXPECT_GE(waited, (real ? REAL_GRAB_TIMEOUT_MS : SHORT_GRAB_TIMEOUT_MS) - 1);
    if (!real) {
      EXPECT_LT(waited, REAL_GRAB_TIMEOUT_MS);
    }
    EXPECT_EQ(Lib->Fini(0), 1u);
  }
}

}  // namespace
}  // namespace outside
