// The picture output in the viewer build: Init and its failures, the
// negotiation and start that choose what part of a capture surface is
// shown, which fields are presented for each de-interlace setting and
// window height, a busy blit engine skipping fields without waiting, and
// the "myVideo" window.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <optional>

#include "board/display/BlitEngine.h"
#include "board/Board.h"
#include "capture_core/OverlayOutput.h"
#include "capture_core/VideoInput.h"
#include "platform/base/Faults.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"
#include "tests/capture_core/support/CaptureTestSupport.h"

namespace {

using namespace platform;

// Window procedure for the parent class that passes every message to the default handler, so the
// parent adds no behaviour of its own around the video window.
LRESULT PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(window, message, wParam, lParam);
}

// Each call tries to register the class again; only the first registration succeeds, and later
// calls still create windows of the class already registered. The visible 900x700 popup at 40,30
// gives the video child real screen coordinates for the blit destination checks.
HWND MakeParent() {
  WNDCLASS parentClass;
  parentClass.lpfnWndProc = PlainProc;
  parentClass.lpszClassName = "OverlayOutputTestParent";
  RegisterClass(&parentClass);  // fails harmlessly after the first time
  return CreateWindowEx(0, "OverlayOutputTestParent", "", WS_POPUP | WS_VISIBLE, 40, 30, 900, 700,
                        nullptr, nullptr, nullptr, nullptr);
}

// Module handle of the test executable; the "myVideo" class is later looked up with GetClassInfo
// under this same handle.
HINSTANCE TestInstance() { return GetModuleHandle(nullptr); }

// Each test starts with zeroed blit counters and an observer that keeps the most recent
// BlitRecord; mutex_ guards last_ between the observer and LastBlit.
class OverlayOutputTest : public testsupport::BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    // Completed() then counts from zero within a test, which the busy-engine test relies on when
    // it expects exactly one finished blit.
    board::BlitEngine::Instance().ResetCounters();
    board::BlitEngine::Instance().SetObserver([this](const board::BlitRecord& record) {
      std::lock_guard lock(mutex_);
      last_ = record;
    });
    directDraw_ = testsupport::CreateDirectDraw();
    ASSERT_NE(directDraw_, nullptr);
  }
  // Hold is released first, or WaitIdle would wait out its limit on an engine that never finishes.
  // The observer is cleared before the members go, and the output is destroyed before the input,
  // parent window and DirectDraw it was given.
  void TearDown() override {
    board::BlitEngine::Instance().Hold(false);
    board::BlitEngine::Instance().WaitIdle(std::chrono::seconds(10));
    board::BlitEngine::Instance().SetObserver(nullptr);
    output_.reset();
    input_.reset();
    if (parent_ != nullptr) DestroyWindow(parent_);
    directDraw_.reset();
    BoardTest::TearDown();
  }

  // An output on a video input that is not opened: the test plays the
  // field service with two capture surfaces of its own.
  void MakeOutput(int linesPerField) {
    // The input is never opened; only the fields the output reads from it are filled in, with the
    // field period chosen by whether the standard has 240 lines.
    input_ = std::make_unique<VideoInput>();
    input_->LinesPerField = linesPerField;
    input_->FieldPeriod = linesPerField == 240 ? 16683 : 20000;
    input_->WindowTop = testsupport::FirstActiveLine(linesPerField);
    // Both capture surfaces are replaced by overlay surfaces made by this fixture.
    for (auto& surface : input_->Surfaces) surface = CaptureSurface();
    output_ = std::make_unique<OverlayOutput>();
    // Init must succeed before CreateVideoWindow; an output that was never initialised returns no
    // window, as the last test shows.
    ASSERT_TRUE(output_->Init(TestInstance(), directDraw_.get(), input_.get()));
    parent_ = MakeParent();
    ASSERT_NE(output_->CreateVideoWindow(parent_, 0, 0, 320, 240), nullptr);
  }

  // Makes a 768-wide UYVY live-video overlay surface and returns its IDirectDrawSurface3
  // interface, dropping the first reference once the second is held. Returns null when
  // CreateSurface fails.
  VideoInput::SurfacePointer CaptureSurface() {
    DDSURFACEDESC description;
    description.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    description.dwWidth = 768;
    description.dwHeight = 626;  // tall enough for an interleaved 288-line frame
    description.ddsCaps.dwCaps = DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY | DDSCAPS_LIVEVIDEO;
    description.ddpfPixelFormat.dwFlags = DDPF_FOURCC;
    description.ddpfPixelFormat.dwFourCC = FOURCC_UYVY;
    IDirectDrawSurface* created = nullptr;
    if (directDraw_->CreateSurface(&description, &created, nullptr) != DD_OK) return nullptr;
    void* three = nullptr;
    created->QueryInterface(IID_IDirectDrawSurface3, &three);
    created->Release();
    return VideoInput::SurfacePointer(static_cast<IDirectDrawSurface3*>(three));
  }

  // Negotiates and starts as VideoInput would for width x height.
  void Start(int width, int height, int deInterlace) {
    output_->DeInterlace = deInterlace;
    RECT need;
    ASSERT_TRUE(output_->NegotiateWindow(need, width, height, input_->LinesPerField, 0));
    output_->OnStart();
  }

  // Returns a copy taken under the lock, so the record cannot change while a test reads it.
  std::optional<board::BlitRecord> LastBlit() {
    std::lock_guard lock(mutex_);
    return last_;
  }

  testsupport::DirectDrawPointer directDraw_;
  std::unique_ptr<VideoInput> input_;
  std::unique_ptr<OverlayOutput> output_;
  HWND parent_ = nullptr;
  std::mutex mutex_;
  std::optional<board::BlitRecord> last_;
};

// Each case first rewrites the board settings and clears injected call failures, so a failure set
// for one case cannot leak into the next.
TEST_F(OverlayOutputTest, InitNeedsFourccBlitsAClipperAndThePrimary) {
  const struct {
    const char* name;
    const char* boardSettings;
    const char* failingCall;
    bool ok;
  } cases[] = {
      {"healthy display", "", nullptr, true},
      {"no FourCC blits", "[Board]\nFourccBlit=0\n", nullptr, false},
      {"clipper refused", "", "CreateClipper", false},
      {"primary surface refused", "", "CreateSurface", false},
  };
  VideoInput input;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBoardSettings(c.boardSettings);
    ClearCallFailures();
    if (c.failingCall != nullptr) SetCallFails(c.failingCall, true);
    OverlayOutput output;
    // Init stores the DirectDraw and input pointers even when it fails, and leaves LastResult at
    // 0.
    EXPECT_EQ(output.Init(TestInstance(), directDraw_.get(), &input), c.ok);
    EXPECT_EQ(output.LastResult.load(), 0) << "an owner reporting the failure finds no result";
    EXPECT_EQ(output.Primary != nullptr, c.ok);
    EXPECT_EQ(output.DirectDraw, directDraw_.get());
    EXPECT_EQ(output.Input, &input);
  }
  ClearCallFailures();
  OverlayOutput output;
  output.LastResult = DDERR_WASSTILLDRAWING;
  // A null DirectDraw fails without touching LastResult.
  EXPECT_FALSE(output.Init(TestInstance(), nullptr, &input));
  EXPECT_EQ(output.LastResult.load(), DDERR_WASSTILLDRAWING) << "left as it was";
}

// FirstLineOffset is the negotiated top minus the input's WindowTop. For example, 240 lines with
// WindowTop 10 gives 22 - 10 = 12, and DeInterlace 2 moves the 240-line source down to 12..252.
// With 288 lines, DeInterlace 0 and WindowTop 7, the offset is 16, and in the interleaved frame it
// doubles, giving 32..608, which is 576 lines.
TEST_F(OverlayOutputTest, NegotiationAndStartChooseWhatIsShown) {
  const struct {
    int lines, width, height, deInterlace, windowTop;
    bool fieldModeRequested, needsBothFields;
    RECT source;
  } cases[] = {
      // Taller than a field: the interleaved frame only with DeInterlace 0.
      {240, 640, 480, 0, 22, false, true, {0, 0, 640, 480}},
      {240, 640, 480, 1, 22, true, true, {0, 0, 640, 240}},
      {240, 640, 480, 2, 10, true, true, {0, 12, 640, 252}},
      {288, 768, 576, 0, 7, false, true, {0, 32, 768, 608}},
      // A negative setting is frame mode in the input, so the whole
      // interleaved frame is shown, not its top half stretched.
      {288, 768, 576, -1, 23, false, true, {0, 0, 768, 576}},
      // At most one field: always one field.
      {288, 384, 288, 0, 23, false, false, {0, 0, 384, 288}},
      {240, 160, 120, 2, 22, true, false, {0, 0, 160, 240}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lines << " lines, " << c.width << "x" << c.height
                                    << ", DeInterlace " << c.deInterlace);
    VideoInput input;
    input.LinesPerField = c.lines;
    OverlayOutput output;
    output.Input = &input;
    output.DeInterlace = c.deInterlace;
    RECT need;
    // The need rectangle is the same for every DeInterlace setting: full width, from the first
    // active line (22 or 23) down through one field.
    ASSERT_TRUE(output.NegotiateWindow(need, c.width, c.height, c.lines, 4));
    const int top = c.lines == 240 ? 22 : 23;
    EXPECT_EQ(need.left, 0);
    EXPECT_EQ(need.top, top);
    EXPECT_EQ(need.right, c.width);
    EXPECT_EQ(need.bottom, c.lines + top);
    EXPECT_EQ(input.FieldModeRequested, c.fieldModeRequested);

    input.WindowTop = c.windowTop;
    // Clearing the decoder's calls here makes the window-1 state checked below the one this
    // OnStart programs.
    board::Board::Instance().GetDecoder().ClearCalls();
    EXPECT_TRUE(output.OnStart());
    EXPECT_EQ(output.NeedsBothFields, c.needsBothFields);
    EXPECT_EQ(output.FirstLineOffset, top - c.windowTop);
    EXPECT_EQ(output.SourceRect.left, c.source.left);
    EXPECT_EQ(output.SourceRect.top, c.source.top);
    EXPECT_EQ(output.SourceRect.right, c.source.right);
    EXPECT_EQ(output.SourceRect.bottom, c.source.bottom);
    const auto window = board::Board::Instance().GetDecoder().State().Windows[1];
    ASSERT_TRUE(window.Set);
    // Decoder window 1 holds the top line, the line count twice, a zero, then the width twice and
    // two zeros.
    EXPECT_EQ(window.Values, (std::array<std::uint16_t, 8>{std::uint16_t(top),
                                                          std::uint16_t(c.lines),
                                                          std::uint16_t(c.lines), 0,
                                                          std::uint16_t(c.width),
                                                          std::uint16_t(c.width), 0, 0}));
  }
}

// A field is presented only when it fits the setting. A one-field-high picture uses parity 0 only,
// and so does DeInterlace 1. DeInterlace 2 presents parity 1 one screen line lower, but only when
// the window is exactly the requested height.
TEST_F(OverlayOutputTest, FieldsPresentedFollowDeInterlaceAndTheWindowHeight) {
  const struct {
    const char* name;
    int lines, width, height, deInterlace, windowHeight, parity;
    bool presented;
    int shift;  // screen lines the picture is moved down
  } cases[] = {
      {"one field tall, parity 0", 240, 160, 120, 2, 120, 0, true, 0},
      {"one field tall, parity 1 never", 240, 160, 120, 2, 120, 1, false, 0},
      {"DeInterlace 2, window exactly Height", 240, 640, 480, 2, 480, 1, true, 1},
      {"DeInterlace 2, parity 0 unmoved", 288, 768, 576, 2, 576, 0, true, 0},
      {"DeInterlace 2, window one line taller", 240, 640, 480, 2, 481, 1, false, 0},
      {"DeInterlace 1 shows parity 0 only", 288, 768, 576, 1, 576, 1, false, 0},
      {"DeInterlace 0, the frame comes as parity 0", 288, 768, 576, 0, 576, 0, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case builds a fresh input, output and parent window, and tears them down at the end of
    // the loop body.
    MakeOutput(c.lines);
    Start(c.width, c.height, c.deInterlace);
    // The window height is set after Start, so the height checked when the field arrives is this
    // resized one.
    output_->ResizeWindow(c.width, c.windowHeight);
    RECT window;
    ASSERT_TRUE(GetWindowRect(output_->Window, &window));
    ASSERT_EQ(window.bottom - window.top, c.windowHeight);
    const std::uint64_t before = board::BlitEngine::Instance().Completed();
    {
      std::lock_guard lock(mutex_);
      // Clearing the record keeps a blit from an earlier case from being mistaken for this one.
      last_.reset();
    }

    // The pitch of 2 * 768 bytes is 768 UYVY pixels at two bytes each. The surface pointer is null
    // because the output blits from its own capture surfaces.
    output_->OnField(nullptr, c.parity, 2 * 768, c.parity);
    // The wait lets Completed() count the queued blit before it is compared.
    ASSERT_TRUE(board::BlitEngine::Instance().WaitIdle(std::chrono::seconds(10)));
    // FieldCounter counts every field handed in, whether presented or skipped.
    EXPECT_EQ(output_->FieldCounter.load(), 1);
    EXPECT_EQ(board::BlitEngine::Instance().Completed() - before, c.presented ? 1u : 0u);
    EXPECT_EQ(output_->LastResult.load(), 0);
    if (c.presented) {
      const auto blit = LastBlit();
      ASSERT_TRUE(blit.has_value());
      EXPECT_EQ(blit->Destination.top, window.top + c.shift);
      EXPECT_EQ(blit->Destination.bottom, window.bottom + c.shift);
      EXPECT_EQ(blit->Destination.left, window.left);
      EXPECT_EQ(blit->Source.bottom, output_->SourceRect.bottom);
      EXPECT_EQ(blit->Window, output_->Window.load());
      // Queued without waiting, and without tearing.
      EXPECT_EQ(blit->Flags, platform::DDBLT_ASYNC | platform::DDBLT_DDFX);
      EXPECT_EQ(blit->Effects, platform::DDBLTFX_NOTEARING);
    }
    output_.reset();
    input_.reset();
    DestroyWindow(parent_);
    parent_ = nullptr;
  }
}

// While held, the engine finishes nothing. The first field queues one blit, and the next three
// find the engine still drawing, so they are skipped and leave DDERR_WASSTILLDRAWING in
// LastResult.
TEST_F(OverlayOutputTest, BusyBlitEngineSkipsFieldsWithoutWaiting) {
  MakeOutput(288);
  Start(384, 288, 0);
  board::BlitEngine& engine = board::BlitEngine::Instance();
  engine.Hold(true);
  // The field service must come back although the engine never finishes
  // while held; the limit only keeps a waiting output from hanging the test.
  auto fields = std::async(std::launch::async, [this] {
    for (int i = 0; i < 4; ++i) output_->OnField(nullptr, 0, 2 * 768, 0);
  });
  // OnField runs on another thread so that an output that waited would show up as a timeout rather
  // than a hung test.
  ASSERT_EQ(fields.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(output_->FieldCounter.load(), 4);
  EXPECT_EQ(output_->LastResult.load(), DDERR_WASSTILLDRAWING);
  // UpdateOverlay and Reposition also fail while the engine is busy.
  EXPECT_FALSE(output_->UpdateOverlay(RECT{}));
  EXPECT_FALSE(output_->Reposition());
  engine.Hold(false);
  ASSERT_TRUE(engine.WaitIdle(std::chrono::seconds(10)));
  EXPECT_EQ(engine.Completed(), 1u) << "one blit queued, three fields skipped";

  // A board that reports busy on every second query: every second field.
  WriteBoardSettings("[Faults]\nBlitBusyEvery=2\n");
  engine.ResetCounters();
  for (int i = 0; i < 6; ++i) {
    output_->OnField(nullptr, 0, 2 * 768, 0);
    ASSERT_TRUE(engine.WaitIdle(std::chrono::seconds(10)));
  }
  EXPECT_EQ(engine.Completed(), 3u);
}

TEST_F(OverlayOutputTest, VideoWindowIsAKeyColouredChildThatDetachesOnDestruction) {
  OverlayOutput noInstance;
  // Without Init there is no instance to register the class under, so no window is made.
  EXPECT_EQ(noInstance.CreateVideoWindow(nullptr, 0, 0, 10, 10), nullptr);

  MakeOutput(240);
  const HWND video = output_->Window;
  ASSERT_NE(video, nullptr);
  EXPECT_TRUE(output_->OwnWindow);
  char className[32] = {};
  GetClassName(video, className, sizeof className);
  EXPECT_STREQ(className, "myVideo");
  EXPECT_EQ(GetParent(video), parent_);
  EXPECT_TRUE(IsWindowVisible(video));
  EXPECT_EQ(GetWindowLong(video, GWL_STYLE) & (WS_CHILD | WS_CLIPSIBLINGS),
            LONG_PTR(WS_CHILD | WS_CLIPSIBLINGS));
  WNDCLASS videoClass;
  ASSERT_TRUE(GetClassInfo(TestInstance(), "myVideo", &videoClass));
  // The class's background brush is the key colour, checked as 0xFF00FF.
  EXPECT_EQ(BrushColor(videoClass.hbrBackground), 0xFF00FFu);
  EXPECT_EQ(videoClass.style & (CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS | CS_BYTEALIGNCLIENT),
            UINT(CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS | CS_BYTEALIGNCLIENT));

  RECT before, after;
  GetWindowRect(video, &before);
  // Resizing keeps the window's top-left corner and changes only its size.
  output_->ResizeWindow(200, 100);
  GetWindowRect(video, &after);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.right - after.left, 200);
  EXPECT_EQ(after.bottom - after.top, 100);
  EXPECT_TRUE(output_->Reposition());

  // Destroying the window from outside clears output_->Window. After that, Reposition fails and
  // ResizeWindow has no window to act on.
  DestroyWindow(video);
  EXPECT_EQ(output_->Window.load(), nullptr);
  EXPECT_FALSE(output_->Reposition());
  output_->ResizeWindow(10, 10);  // no window: nothing happens

  // An output that still owns its window destroys it.
  output_->OwnWindow = false;
  const HWND second = output_->CreateVideoWindow(parent_, 0, 0, 50, 50);
  ASSERT_NE(second, nullptr);
  // Destroying the output also destroys the window it created, so the handle is no longer a
  // window.
  output_.reset();
  EXPECT_FALSE(IsWindow(second));
}

}  // namespace
