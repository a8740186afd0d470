// The live picture end to end: a YUV4MPEG2 stream made here is digitised by
// the simulated board into the capture surfaces, presented by the output's
// FourCC blits and compared, pixel by pixel, with the picture it must give
// in the "myVideo" window: for both standard classes, capture scales 1, 2,
// 4 and 8, and DeInterlace 0, 1 and 2.
//
// The stream's frame is blocks of flat colour, with one palette on the
// even lines (the parity-0 field) and another on the odd lines, so the
// window shows which field (or the interleaved frame) landed where. Every
// step maps pixels by a documented nearest-sample rule (the stream at the
// standard's own size, the decoder x * sourceWidth / width, the blit at
// pixel centres), so the expected window is exact; the only tolerance is
// the colour conversion's: the blit converts with libyuv's BT.601 integer
// routine, which stays within 3 steps of the exact formula for every input
// (checked exhaustively in BlitPathTest).

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "board/display/BlitEngine.h"
#include "board/Board.h"
#include "capture_core/OverlayOutput.h"
#include "capture_core/VbiCapture.h"
#include "capture_core/VideoInput.h"
#include "platform/display/BlitConversion.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowPixels.h"
#include "tests/capture_core/support/CaptureTestSupport.h"
#include "tests/support/Y4mFile.h"

namespace {

using namespace platform;

constexpr int TOLERANCE = 3;

struct Yuv {
  std::uint8_t Y, U, V;
};
// Palette of the parity-0 field (even frame lines) and of the parity-1 field.
constexpr Yuv PALETTE[2][8] = {
    {{81, 90, 240}, {145, 54, 34}, {41, 240, 110}, {210, 16, 146},
     {170, 166, 16}, {106, 202, 222}, {180, 128, 128}, {50, 128, 128}},
    {{120, 100, 180}, {200, 150, 90}, {70, 180, 60}, {160, 60, 200},
     {100, 128, 200}, {130, 200, 100}, {230, 128, 128}, {30, 140, 120}},
};

// The stream: 8 x 6 blocks over the standard's picture.
struct Picture {
  int Width, Height;
  const Yuv& At(int x, int line) const {
    const int block = (x / (Width / 8) + 3 * (line / (Height / 6))) % 8;
    return PALETTE[line & 1][block];
  }
  std::uint8_t Sample(int plane, int x, int y) const {
    if (plane == 0) return At(x, y).Y;
    // Interlaced 4:2:0: chroma row y serves the field of parity y & 1.
    const Yuv& colour = At(2 * x, 4 * (y >> 1) + (y & 1));
    return plane == 1 ? colour.U : colour.V;
  }
};

int Distance(std::uint32_t a, std::uint32_t b) {
  int worst = 0;
  for (int shift = 0; shift < 24; shift += 8)
    worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
  return worst;
}

LRESULT PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(window, message, wParam, lParam);
}

// What one blit left in the window, taken on the blit engine right after it.
struct Snapshot {
  bool Taken = false;
  int Width = 0, Height = 0;
  std::vector<std::uint32_t> Pixels;
};

class OverlayOutputPictureTest : public testsupport::BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    for (const Picture& picture : {Picture{640, 480}, Picture{768, 576}}) {
      const zoltest::Y4mLayout layout{picture.Width, picture.Height, "420jpeg", "t",
                                      picture.Height == 480 ? "30000:1001" : "25:1"};
      ASSERT_TRUE(zoltest::WriteFileBytes(
          StreamPath(picture.Height / 2),
          zoltest::Y4mStream(layout, 1, [&](int, int plane, int x, int y) {
            return picture.Sample(plane, x, y);
          })));
    }
    directDraw_ = testsupport::CreateDirectDraw();
    ASSERT_NE(directDraw_, nullptr);
    input_ = std::make_unique<VideoInput>();
    ASSERT_TRUE(input_->Open());
    input_->DirectDraw = directDraw_.get();
    output_ = std::make_unique<OverlayOutput>();
    input_->Sinks[2] = output_.get();
    ASSERT_TRUE(output_->Init(GetModuleHandle(nullptr), directDraw_.get(), input_.get()));
    WNDCLASS parentClass;
    parentClass.lpfnWndProc = PlainProc;
    parentClass.lpszClassName = "OverlayPictureTestParent";
    RegisterClass(&parentClass);
    parent_ = CreateWindowEx(0, "OverlayPictureTestParent", "", WS_POPUP | WS_VISIBLE, 16, 8, 900,
                             700, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(output_->CreateVideoWindow(parent_, 0, 0, 10, 10), nullptr);
    board::BlitEngine::Instance().SetObserver(
        [this](const board::BlitRecord& record) { Observe(record); });
  }

  void TearDown() override {
    board::BlitEngine::Instance().SetObserver(nullptr);
    if (input_) {
      input_->ReleaseCapture();
      input_->Close();
    }
    board::BlitEngine::Instance().WaitIdle(std::chrono::seconds(10));
    output_.reset();
    input_.reset();
    if (parent_ != nullptr) DestroyWindow(parent_);
    directDraw_.reset();
    BoardTest::TearDown();
  }

  std::string StreamPath(int linesPerField) const {
    return Windows.Path() + "/picture" + std::to_string(linesPerField) + ".y4m";
  }

  void Observe(const board::BlitRecord& record) {
    std::lock_guard lock(mutex_);
    if (!armed_) return;
    ++blits_;
    const bool shifted = record.Destination.top == windowTop_ + 1;
    if (shifted) sawShifted_ = true;
    // The first blits of a run may show a frame only half captured.
    if (blits_ <= 2) return;
    Snapshot& snapshot = snapshots_[shifted ? 1 : 0];
    snapshot.Pixels = GetWindowPixels(record.Window)->Copy(&snapshot.Width, &snapshot.Height);
    snapshot.Taken = true;
    changed_.notify_all();
  }

  // One acquisition cycle at standard / scale / DeInterlace with the window
  // extraLines taller than the capture; returns once the snapshots wanted
  // are there (or a generous limit, which only guards against a hang).
  void Run(int standard, int scale, int deInterlace, int extraLines, bool wantShifted) {
    input_->ReleaseCapture();
    {
      std::lock_guard lock(mutex_);
      armed_ = false;
    }
    const int lines = standard == 4 ? 288 : 240;
    WriteBoardSettings("[Source]\nKind=y4m\nFile=" + StreamPath(lines) + "\n");
    input_->SetStandard(standard);
    output_->DeInterlace = deInterlace;
    ASSERT_TRUE(input_->SetCaptureScale(scale));
    ASSERT_TRUE(input_->PrepareCapture());
    output_->ResizeWindow(input_->CaptureWidth, input_->CaptureHeight + extraLines);
    RECT window;
    ASSERT_TRUE(GetWindowRect(output_->Window, &window));
    {
      std::lock_guard lock(mutex_);
      windowTop_ = window.top;
      blits_ = 0;
      sawShifted_ = false;
      snapshots_[0] = snapshots_[1] = Snapshot{};
      armed_ = true;
    }
    input_->StartAcquisition();
    ASSERT_TRUE(input_->Running);
    std::unique_lock lock(mutex_);
    const bool complete = changed_.wait_for(lock, std::chrono::seconds(20), [&] {
      return snapshots_[0].Taken && (!wantShifted || snapshots_[1].Taken) && blits_ >= 8;
    });
    armed_ = false;
    ASSERT_TRUE(complete) << "blits seen: " << blits_;
  }

  // Compares a snapshot with the picture the chain must give. shift: the
  // presentation was moved down one line (row 0 then keeps an earlier blit
  // and is not compared). frame: the interleaved frame was shown.
  void Compare(const Snapshot& snapshot, int parity, bool shifted, bool frame) {
    const int lines = input_->LinesPerField;
    const Picture picture = lines == 288 ? Picture{768, 576} : Picture{640, 480};
    const int width = input_->CaptureWidth;
    const int sourceLines = frame ? 2 * lines : lines;
    const int windowHeight = snapshot.Height;
    ASSERT_EQ(snapshot.Width, width);
    int mismatches = 0;
    for (int y = shifted ? 1 : 0; y < windowHeight; ++y) {
      const int row = y - (shifted ? 1 : 0);
      const int source = (2 * row + 1) * sourceLines / (2 * windowHeight);
      const int line = frame ? source : 2 * source + parity;
      for (int x = 0; x < snapshot.Width; ++x) {
        const int column = (2 * x + 1) * width / (2 * snapshot.Width);
        const Yuv& want = picture.At(column * picture.Width / width, line);
        const std::uint32_t got = snapshot.Pixels[static_cast<std::size_t>(y) * snapshot.Width + x];
        if (Distance(got, ReferenceUyvyToRgb(want.Y, want.U, want.V)) > TOLERANCE &&
            mismatches++ < 5) {
          ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << got
                        << ", frame line " << std::dec << line;
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
  }

  testsupport::DirectDrawPointer directDraw_;
  std::unique_ptr<VideoInput> input_;
  std::unique_ptr<OverlayOutput> output_;
  HWND parent_ = nullptr;

  std::mutex mutex_;
  std::condition_variable changed_;
  bool armed_ = false;
  int windowTop_ = 0;
  int blits_ = 0;
  bool sawShifted_ = false;
  Snapshot snapshots_[2];  // [0] as placed, [1] moved down one line
};

TEST_F(OverlayOutputPictureTest, WindowShowsTheStreamForEveryStandardScaleAndDeInterlace) {
  for (int standard : {0, 4}) {
    for (int scale : {1, 2, 4, 8}) {
      for (int deInterlace : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << "standard " << standard << ", scale 1/" << scale
                                        << ", DeInterlace " << deInterlace);
        // Both fields are shown only at full height with DeInterlace 2.
        const bool bothFields = scale == 1 && deInterlace == 2;
        Run(standard, scale, deInterlace, 0, bothFields);
        if (HasFatalFailure()) return;
        std::lock_guard lock(mutex_);
        EXPECT_EQ(sawShifted_, bothFields);
        Compare(snapshots_[0], 0, false, scale == 1 && deInterlace == 0);
        if (bothFields) Compare(snapshots_[1], 1, true, false);
      }
    }
  }
}

TEST_F(OverlayOutputPictureTest, WindowOneLineTallerShowsNoParity1Field) {
  Run(4, 1, 2, 1, false);
  if (HasFatalFailure()) return;
  std::lock_guard lock(mutex_);
  EXPECT_FALSE(sawShifted_);
  // The parity-0 field stretched over 577 lines, never the other palette.
  Compare(snapshots_[0], 0, false, false);
}

// With the VBI capture in slot 1 the surfaces begin 12 or 16 VBI lines
// higher; the picture shown must not move.
TEST_F(OverlayOutputPictureTest, PictureStaysPutWithTheVbiSinkInPlace) {
  VbiCapture vbi;
  ASSERT_TRUE(vbi.Attach(nullptr, directDraw_.get(), input_.get()));
  input_->Sinks[1] = &vbi;
  for (int standard : {0, 4}) {
    for (int scale : {1, 2}) {
      SCOPED_TRACE(testing::Message() << "standard " << standard << ", scale 1/" << scale);
      Run(standard, scale, 0, 0, false);
      if (HasFatalFailure()) break;
      EXPECT_EQ(input_->WindowTop, standard == 4 ? 7 : 10);
      std::lock_guard lock(mutex_);
      Compare(snapshots_[0], 0, false, scale == 1);
    }
  }
  input_->ReleaseCapture();
  input_->Sinks[1] = nullptr;
}

}  // namespace
