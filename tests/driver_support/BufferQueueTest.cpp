// The buffer queue belongs to the library: a header it already holds is
// refused, whether the driver hands it in twice in a row or again from its
// notification before the delivery is over, so no header is ever linked to
// itself and every header the library accepted comes back exactly once.

#include <atomic>
#include <map>
#include <mutex>

#include "tests/driver_support/support/OutsideDriver.h"
#include "tests/driver_support/support/ProcessFigures.h"

namespace outside {
namespace {

constexpr std::uint32_t WIDTH = 64;
constexpr std::uint32_t HEIGHT = 48;
constexpr std::uint32_t FRAME_BYTES = WIDTH * HEIGHT * 2;
constexpr std::uint32_t TARGET = 0xB0F;
constexpr std::uint32_t NTSC_FRAME_US = 33367;
// A reset or a stop comes back at once; this only catches one that never
// does.
constexpr int RETURN_MS = 10000;

class BufferQueueTest : public OutsideDriverTest {
 protected:
  std::uint32_t Request(std::uint32_t code, std::uint32_t argument = 0) {
    return Lib->StreamCaptureRequest(code, argument);
  }
  void InitStream() {
    InitOrFail();
    ASSERT_EQ(Lib->SetVideoStandard(1), 1u);
    ASSERT_EQ(Lib->SetInputFormat(WIDTH, HEIGHT, ZOLVRTHW_FORMAT_UYVY), 0u);
    ASSERT_EQ(Request(ZOLVRTHW_STREAM_SET_NOTIFY_TARGET, TARGET), 0u);
    ASSERT_EQ(Request(ZOLVRTHW_STREAM_INIT, NTSC_FRAME_US), 0u);
  }
  void ResetWithin() {
    FinishWithin(RETURN_MS, "StreamReset",
                 [this] { EXPECT_EQ(Request(ZOLVRTHW_STREAM_RESET), 0u); });
  }
};

std::size_t CountOf(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& notes,
                    std::uint32_t value) {
  std::size_t count = 0;
  for (const auto& note : notes) count += note.second == value ? 1 : 0;
  return count;
}

TEST_F(BufferQueueTest, AHeaderAlreadyQueuedIsRefused) {
  InitStream();
  Deliveries deliveries(*Lib);
  Buffer a(1, FRAME_BYTES), b(2, FRAME_BYTES), flagged(3, FRAME_BYTES);
  EXPECT_EQ(Request(ZOLVRTHW_STREAM_ADD_BUFFER, a.Header.Address()), 0u);
  EXPECT_EQ(Request(ZOLVRTHW_STREAM_ADD_BUFFER, a.Header.Address()), ZOLVRTHW_STREAM_REFUSED);
  EXPECT_EQ(Request(ZOLVRTHW_STREAM_ADD_BUFFER, b.Header.Address()), 0u);
  // Still in the queue though the driver cleared its flags: refused too.
  a.SetWord(ZOLVRTHW_HEADER_FLAGS, 0);
  EXPECT_EQ(Request(ZOLVRTHW_STREAM_ADD_BUFFER, a.Header.Address()), ZOLVRTHW_STREAM_REFUSED);
  // A header that says it is queued already is not taken either.
  flagged.SetWord(ZOLVRTHW_HEADER_FLAGS, ZOLVRTHW_HEADER_QUEUED);
  EXPECT_EQ(Request(ZOLVRTHW_STREAM_ADD_BUFFER, flagged.Header.Address()),
            ZOLVRTHW_STREAM_REFUSED);
  EXPECT_EQ(flagged.Word(ZOLVRTHW_HEADER_FLAGS), ZOLVRTHW_HEADER_QUEUED);

  ResetWithin();
  const auto notes = deliveries.Notifications();
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0], std::make_pair(TARGET, 1u));
  EXPECT_EQ(notes[1], std::make_pair(TARGET, 2u));
  // Handed back: a header may be queued again, once.
  EXPECT_EQ(Request(ZOLVRTHW_STREAM_ADD_BUFFER, a.Header.Address()), 0u);
  EXPECT_EQ(Request(ZOLVRTHW_STREAM_ADD_BUFFER, a.Header.Address()), ZOLVRTHW_STREAM_REFUSED);
  EXPECT_EQ(Request(ZOLVRTHW_STREAM_TAKE_BUFFER), 1u);
  EXPECT_EQ(Request(ZOLVRTHW_STREAM_TAKE_BUFFER), 0u);
  EXPECT_EQ(Request(ZOLVRTHW_STREAM_FINI), 0u);
}

// A driver that queues each delivered header again from its notification,
// and by mistake twice: the second is refused, the stream goes on
// recycling the header, and a reset hands it back once.
TEST_F(BufferQueueTest, AHeaderQueuedAgainFromItsNotificationIsNotLinkedToItself) {
  InitStream();
  Deliveries deliveries(*Lib);
  Buffer a(1, FRAME_BYTES);
  std::mutex mutex;
  std::map<std::uint32_t, int> answers;  // answer of an add -> how often
  std::atomic<bool> requeue{true};
  deliveries.SetHandler([&](std::uint32_t value) {
    if (value != 1 || !requeue) return;
    const std::uint32_t first = Request(ZOLVRTHW_STREAM_ADD_BUFFER, a.Header.Address());
    const std::uint32_t second = Request(ZOLVRTHW_STREAM_ADD_BUFFER, a.Header.Address());
    std::lock_guard lock(mutex);
    ++answers[first];
    ++answers[second];
  });
  ASSERT_EQ(Request(ZOLVRTHW_STREAM_ADD_BUFFER, a.Header.Address()), 0u);
  ASSERT_EQ(Request(ZOLVRTHW_STREAM_START), 0u);
  ASSERT_TRUE(deliveries.WaitForNotifications(6, 5000));
  requeue = false;
  FinishWithin(RETURN_MS, "StreamStop", [this] { EXPECT_EQ(Request(ZOLVRTHW_STREAM_STOP), 0u); });
  ResetWithin();
  EXPECT_EQ(Request(ZOLVRTHW_STREAM_FINI), 0u);

  std::lock_guard lock(mutex);
  EXPECT_EQ(answers[0], answers[ZOLVRTHW_STREAM_REFUSED]) << "every second add is refused";
  EXPECT_EQ(answers.size(), 2u);
  // Every accepted add comes back exactly once: delivered, or handed back
  // by the reset. Frames that found the header in flight were dropped.
  const auto notes = deliveries.Notifications();
  EXPECT_EQ(CountOf(notes, 1), std::size_t(1 + answers[0]));
  EXPECT_EQ(a.Word(ZOLVRTHW_HEADER_FLAGS) & ZOLVRTHW_HEADER_QUEUED, 0u);
}

}  // namespace
}  // namespace outside
