// The due times the frame grabber asks the field service for, as the
// library's copy request log ([Driver] CopyRequestLog) records them: frame
// k of a stream is due at k x interval / 1000 ms rounded to the nearest
// millisecond, also where truncation would land on another millisecond
// (and on another field), and also hundreds of thousands of frames into a
// stream ([Driver] StreamFirstFrame starts the timeline there), where a
// product of two 32-bit numbers no longer fits in 32 bits.

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "tests/driver_support/support/OutsideDriver.h"

namespace outside {
namespace {

constexpr std::uint32_t WIDTH = 64;
constexpr std::uint32_t HEIGHT = 48;
constexpr std::uint32_t FRAME_BYTES = WIDTH * HEIGHT * 2;
constexpr std::uint32_t TARGET = 0x71E;
constexpr std::size_t FRAMES = 8;

struct LoggedRequest {
  std::string Kind;
  std::uint64_t Frame = 0;
  std::uint64_t Due = 0;
};

std::vector<LoggedRequest> ReadLog(const std::string& path) {
  std::vector<LoggedRequest> requests;
  std::ifstream log(path);
  std::string line;
  while (std::getline(log, line)) {
    std::istringstream fields(line);
    LoggedRequest request;
    if (fields >> request.Kind >> request.Frame >> request.Due) requests.push_back(request);
  }
  return requests;
}

// The rounding rule, in arithmetic wide enough for any frame and interval.
std::uint64_t RoundedMs(std::uint64_t frame, std::uint64_t intervalUs) {
  return (frame * intervalUs + 500) / 1000;
}

class CopyRequestTimesTest : public OutsideDriverTest {};

TEST_F(CopyRequestTimesTest, StreamFramesAreDueAtTheRoundedMillisecond) {
  // Intervals whose multiples end in .5 ms, .75 ms and every other way,
  // from the first frame, and from frame 300000 on, where frame x interval
  // passes 2^32 for each of them.
  const std::uint32_t intervals[] = {33500, 16750, 41708};
  const std::uint64_t firstFrames[] = {0, 300000};
  for (const std::uint64_t first : firstFrames) {
    for (const std::uint32_t interval : intervals) {
      SCOPED_TRACE(::testing::Message() << interval << " us from frame " << first);
      const std::string log = Directory.File("copies.log");
      std::remove(log.c_str());
      WriteSettings("[Driver]\nCopyRequestLog=copies.log\nStreamFirstFrame=" +
                    std::to_string(first) + "\n");
      InitOrFail();
      ASSERT_EQ(Lib->SetVideoStandard(1), 1u);
      ASSERT_EQ(Lib->SetInputFormat(WIDTH, HEIGHT, ZOLVRTHW_FORMAT_UYVY), 0u);
      Deliveries deliveries(*Lib);
      ASSERT_EQ(Lib->StreamCaptureRequest(ZOLVRTHW_STREAM_SET_NOTIFY_TARGET, TARGET), 0u);
      ASSERT_EQ(Lib->StreamCaptureRequest(ZOLVRTHW_STREAM_INIT, interval), 0u);
      std::vector<std::unique_ptr<Buffer>> buffers;
      for (std::uint32_t user = 1; user <= FRAMES; ++user) {
        buffers.push_back(std::make_unique<Buffer>(user, FRAME_BYTES));
        ASSERT_EQ(Lib->StreamCaptureRequest(ZOLVRTHW_STREAM_ADD_BUFFER,
                                            buffers.back()->Header.Address()),
                  0u);
      }
      ASSERT_EQ(Lib->StreamCaptureRequest(ZOLVRTHW_STREAM_START, 0), 0u);
      ASSERT_TRUE(deliveries.WaitForNotifications(FRAMES, 5000));
      ASSERT_EQ(Lib->StreamCaptureRequest(ZOLVRTHW_STREAM_STOP, 0), 0u);
      ASSERT_EQ(Lib->StreamCaptureRequest(ZOLVRTHW_STREAM_RESET, 0), 0u);
      ASSERT_EQ(Lib->StreamCaptureRequest(ZOLVRTHW_STREAM_FINI, 0), 0u);
      ASSERT_EQ(Lib->Fini(0), 1u);

      const std::vector<LoggedRequest> requests = ReadLog(log);
      ASSERT_GE(requests.size(), FRAMES) << "the log has too few requests";
      bool roundingMatters = false;
      for (std::size_t k = 0; k < requests.size(); ++k) {
        const LoggedRequest& request = requests[k];
        ASSERT_EQ(request.Kind, "stream");
        ASSERT_EQ(request.Frame, first + k) << "frame indices advance by one";
        EXPECT_EQ(request.Due, RoundedMs(request.Frame, interval)) << "frame " << request.Frame;
        roundingMatters = roundingMatters || request.Due != request.Frame * interval / 1000;
      }
      EXPECT_TRUE(roundingMatters) << "no frame where truncation would differ";
      // Each delivered frame was copied at or after its due time.
      for (std::size_t k = 0; k < FRAMES; ++k) {
        EXPECT_GE(buffers[k]->Word(ZOLVRTHW_HEADER_TIME), RoundedMs(first + k, interval))
            << "frame " << first + k;
      }
    }
  }
}

// Single grabs ask for a copy due at once; the log tells them apart.
TEST_F(CopyRequestTimesTest, WaitingGrabsAskForACopyDueAtOnce) {
  WriteSettings("[Driver]\nCopyRequestLog=copies.log\n");
  InitOrFail();
  ASSERT_EQ(Lib->SetInputFormat(WIDTH, HEIGHT, ZOLVRTHW_FORMAT_UYVY), 0u);
  FlatBlock frame(FRAME_BYTES);
  ASSERT_EQ(Lib->GrabFrame(frame.Address(), 1), ZOLVRTHW_GRAB_DONE);
  ASSERT_EQ(Lib->GrabFrame(frame.Address(), 0), ZOLVRTHW_GRAB_DONE);
  ASSERT_EQ(Lib->GrabFrame(frame.Address(), 1), ZOLVRTHW_GRAB_DONE);
  ASSERT_EQ(Lib->Fini(0), 1u);
  const std::vector<LoggedRequest> requests = ReadLog(Directory.File("copies.log"));
  ASSERT_EQ(requests.size(), 2u);
  for (const LoggedRequest& request : requests) {
    EXPECT_EQ(request.Kind, "grab");
    EXPECT_EQ(request.Due, 0u);
  }
}

}  // namespace
}  // namespace outside
