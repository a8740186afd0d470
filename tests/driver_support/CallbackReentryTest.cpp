// Requests a driver makes from inside its notification callback, on the
// library's capture thread or, for a reset's hand-backs, on the driver's
// own thread: StreamStop, StreamReset and StreamFini do what they do
// anywhere else without waiting for the delivery they are called from;
// Fini is refused there; other functions answer without doing anything.

#include <future>
#include <mutex>
#include <vector>

#include "tests/driver_support/support/OutsideDriver.h"
#include "tests/driver_support/support/ProcessFigures.h"

namespace outside {
namespace {

constexpr std::uint32_t WIDTH = 64;
constexpr std::uint32_t HEIGHT = 48;
constexpr std::uint32_t FRAME_BYTES = WIDTH * HEIGHT * 2;
constexpr std::uint32_t TARGET = 0xCA11;
constexpr std::uint32_t NTSC_FRAME_US = 33367;
constexpr int RETURN_MS = 10000;

struct Call {
  std::uint32_t Request;  // a stream request, or FINI for the library's Fini
  std::uint32_t Expected;
};
constexpr std::uint32_t FINI = 0xF1;

class CallbackReentryTest : public OutsideDriverTest {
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
  // Makes the calls in order from the first notification whose value is
  // `on`; answers what each call answered, once the handler is done.
  std::future<std::vector<std::uint32_t>> OnNotification(Deliveries& deliveries, std::uint32_t on,
                                                         std::vector<Call> calls) {
    auto done = std::make_shared<std::promise<std::vector<std::uint32_t>>>();
    auto once = std::make_shared<std::once_flag>();
    deliveries.SetHandler([this, done, once, on, calls](std::uint32_t value) {
      if (value != on) return;
      std::call_once(*once, [&] {
        std::vector<std::uint32_t> answers;
        for (const Call& call : calls)
          answers.push_back(call.Request == FINI ? Lib->Fini(0) : Request(call.Request));
        done->set_value(answers);
      });
    });
    return done->get_future();
  }
  static std::vector<std::uint32_t> ExpectedOf(const std::vector<Call>& calls) {
    std::vector<std::uint32_t> expected;
    for (const Call& call : calls) expected.push_back(call.Expected);
    return expected;
  }
};

// On the capture thread, from the first delivery's notification. Header 2
// is still queued then. Whatever the callback did, the driver's thread can
// wind the stream down afterwards, and a new stream starts at once.
TEST_F(CallbackReentryTest, StopResetAndFiniFromTheDeliveryCallback) {
  const std::vector<std::vector<Call>> cases = {
      {{ZOLVRTHW_STREAM_STOP, 0}, {ZOLVRTHW_STREAM_STOP, ZOLVRTHW_STREAM_REFUSED}},
      {{ZOLVRTHW_STREAM_RESET, 0}},
      {{ZOLVRTHW_STREAM_FINI, ZOLVRTHW_STREAM_STILL_QUEUED},
       {ZOLVRTHW_STREAM_RESET, 0},
       {ZOLVRTHW_STREAM_FINI, 0},
       {ZOLVRTHW_STREAM_INIT, ZOLVRTHW_STREAM_REFUSED}},
      {{FINI, ZOLVRTHW_FINI_REFUSED}, {ZOLVRTHW_STREAM_GET_DROPPED, 0}},
  };
  for (const std::vector<Call>& calls : cases) {
    SCOPED_TRACE(::testing::Message() << "first call " << calls[0].Request);
    InitStream();
    Deliveries deliveries(*Lib);
    Buffer a(1, FRAME_BYTES), b(2, FRAME_BYTES);
    auto answers = OnNotification(deliveries, 1, calls);
    ASSERT_EQ(Request(ZOLVRTHW_STREAM_ADD_BUFFER, a.Header.Address()), 0u);
    ASSERT_EQ(Request(ZOLVRTHW_STREAM_ADD_BUFFER, b.Header.Address()), 0u);
    ASSERT_EQ(Request(ZOLVRTHW_STREAM_START), 0u);
    if (answers.wait_for(std::chrono::milliseconds(RETURN_MS)) != std::future_status::ready)
      ExitHung("the callback's requests", RETURN_MS);
    EXPECT_EQ(answers.get(), ExpectedOf(calls));
    FinishWithin(RETURN_MS, "winding the stream down", [this] {
      Request(ZOLVRTHW_STREAM_STOP);
      Request(ZOLVRTHW_STREAM_RESET);
      Request(ZOLVRTHW_STREAM_FINI);
      EXPECT_EQ(Request(ZOLVRTHW_STREAM_INIT, NTSC_FRAME_US), 0u);
      EXPECT_EQ(Request(ZOLVRTHW_STREAM_FINI), 0u);
    });
    // Both headers came back once: delivered, or handed back by a reset.
    const auto notes = deliveries.Notifications();
    std::size_t ones = 0, twos = 0;
    for (const auto& note : notes) {
      ones += note.second == 1 ? 1 : 0;
      twos += note.second == 2 ? 1 : 0;
    }
    EXPECT_EQ(ones, 1u);
    EXPECT_EQ(twos, 1u);
    deliveries.SetHandler(nullptr);
    FinishWithin(RETURN_MS, "Fini", [this] { EXPECT_EQ(Lib->Fini(0), 1u); });
  }
}

// On the driver's own thread: a reset hands the first header back, and
// that notification resets, stops and ends the stream and asks for the
// library's Fini. The nested requests find the headers already on their
// way back (nothing is handed back twice); Fini is refused; the outer
// reset goes on with the other two.
TEST_F(CallbackReentryTest, RequestsFromAResetsHandBack) {
  InitStream();
  Deliveries deliveries(*Lib);
  Buffer a(1, FRAME_BYTES), b(2, FRAME_BYTES), c(3, FRAME_BYTES);
  const std::vector<Call> calls = {{ZOLVRTHW_STREAM_RESET, 0},
                                   {ZOLVRTHW_STREAM_STOP, ZOLVRTHW_STREAM_REFUSED},
                                   {FINI, ZOLVRTHW_FINI_REFUSED},
                                   {ZOLVRTHW_STREAM_FINI, 0}};
  auto answers = OnNotification(deliveries, 1, calls);
  for (const Buffer* buffer : {&a, &b, &c})
    ASSERT_EQ(Request(ZOLVRTHW_STREAM_ADD_BUFFER, buffer->Header.Address()), 0u);
  FinishWithin(RETURN_MS, "StreamReset", [this] { EXPECT_EQ(Request(ZOLVRTHW_STREAM_RESET), 0u); });
  ASSERT_EQ(answers.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(answers.get(), ExpectedOf(calls));
  const auto notes = deliveries.Notifications();
  ASSERT_EQ(notes.size(), 3u);
  for (std::uint32_t k = 0; k < 3; ++k) EXPECT_EQ(notes[k], std::make_pair(TARGET, k + 1));
  EXPECT_EQ(Request(ZOLVRTHW_STREAM_FINI), ZOLVRTHW_STREAM_REFUSED) << "ended in the callback";
  deliveries.SetHandler(nullptr);
}

// Functions other than the stream requests answer from the callback
// without doing anything, as if nothing were initialised: they would
// reconfigure the capture under the delivery that called them.
TEST_F(CallbackReentryTest, OtherFunctionsAnswerWithoutActingInTheCallback) {
  InitStream();
  Deliveries deliveries(*Lib);
  Buffer a(1, FRAME_BYTES);
  FlatBlock frame(FRAME_BYTES);
  auto done = std::make_shared<std::promise<std::vector<std::uint32_t>>>();
  deliveries.SetHandler([&, done](std::uint32_t value) {
    if (value != 1) return;
    done->set_value({Lib->SetInputFormat(WIDTH / 2, HEIGHT, ZOLVRTHW_FORMAT_UYVY),
                     Lib->SetVideoInput(320, 240, 0, 0, 0, 0), Lib->SetVideoStandard(0),
                     Lib->GrabFrame(frame.Address(), 1), Lib->Init(0),
                     Lib->GetInputFormat(), Request(ZOLVRTHW_STREAM_STOP)});
  });
  ASSERT_EQ(Request(ZOLVRTHW_STREAM_ADD_BUFFER, a.Header.Address()), 0u);
  ASSERT_EQ(Request(ZOLVRTHW_STREAM_START), 0u);
  auto answers = done->get_future();
  if (answers.wait_for(std::chrono::milliseconds(RETURN_MS)) != std::future_status::ready)
    ExitHung("the callback's calls", RETURN_MS);
  const std::vector<std::uint32_t> expected = {ZOLVRTHW_NOT_INITIALISED, 0, 0,
                                               ZOLVRTHW_GRAB_NO_FORMAT, ZOLVRTHW_INIT_READY,
                                               ZOLVRTHW_FOURCC_UYVY, 0};
  EXPECT_EQ(answers.get(), expected);
  deliveries.SetHandler(nullptr);
  EXPECT_EQ(Request(ZOLVRTHW_STREAM_FINI), 0u);
  // The format is the one the driver set before the stream.
  FlatBlock grabbed(FRAME_BYTES + 16);
  grabbed.Fill(0xA7);
  EXPECT_EQ(Lib->GrabFrame(grabbed.Address(), 1), ZOLVRTHW_GRAB_DONE);
  EXPECT_EQ(grabbed.Data()[FRAME_BYTES], 0xA7);
  EXPECT_NE(grabbed.Data()[FRAME_BYTES - 1], 0xA7);
}

}  // namespace
}  // namespace outside
