// The picture output in the driver build: the single-field copy for the
// capture driver (decimation, due time on the field clock, refusals, the
// completion event), Hide, which ends presentation while fields are still
// counted and copies still served, and the colour key.

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "board/display/BlitEngine.h"
#include "capture_core/OverlayOutput.h"
#include "capture_core/VideoInput.h"
#include "platform/base/Threads.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"
#include "tests/capture_core/support/CaptureTestSupport.h"

namespace {

using namespace platform;

TEST(OverlayOutputGrabCopyTest, DecimationKeepsEvenlySpreadLinesForEveryHeight) {
  // Source line i holds the value i in every byte. The kth kept line of h
  // out of L is the first line at which the accumulator, started at h / 2,
  // has passed (k + 1) L: line ceil(((k + 1) L - h / 2) / h) - 1. Padded
  // lines, and unpadded ones, which at full height go as one block.
  struct Geometry {
    int WidthBytes, Pitch, DestPitch;
  };
  for (const Geometry g : {Geometry{12, 16, 20}, Geometry{16, 16, 16}}) {
    for (int lines : {240, 288}) {
      std::vector<BYTE> source(static_cast<std::size_t>(lines) * g.Pitch);
      for (int i = 0; i < lines; ++i) std::fill_n(&source[i * g.Pitch], g.Pitch, BYTE(i));
      for (int height = 24; height <= lines; ++height) {
        SCOPED_TRACE(testing::Message() << height << " of " << lines << ", pitch " << g.Pitch);
        std::vector<BYTE> dest(static_cast<std::size_t>(height + 1) * g.DestPitch, 0xEE);
        OverlayOutput::CopyDecimated(source.data(), g.Pitch, dest.data(), g.DestPitch,
                                     g.WidthBytes, lines, height);
        for (int k = 0; k < height; ++k) {
          const int need = (k + 1) * lines - height / 2;
          const int expected = (need + height - 1) / height - 1;
          ASSERT_EQ(dest[k * g.DestPitch], BYTE(expected)) << "kept line " << k;
          ASSERT_EQ(dest[k * g.DestPitch + g.WidthBytes - 1], BYTE(expected));
          if (g.WidthBytes < g.DestPitch) {
            ASSERT_EQ(dest[k * g.DestPitch + g.WidthBytes], 0xEE) << "past the width";
          }
        }
        for (int b = 0; b < g.DestPitch; ++b) ASSERT_EQ(dest[height * g.DestPitch + b], 0xEE);
      }
    }
  }
}

class OverlayOutputDriverTest : public testsupport::BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    board::BlitEngine::Instance().ResetCounters();
  }
  void TearDown() override {
    board::BlitEngine::Instance().WaitIdle(std::chrono::seconds(10));
    output_.reset();
    input_.reset();
    BoardTest::TearDown();
  }

  // An output on an input that is not opened; the test plays the field
  // service with a field of its own in plain memory.
  void MakeOutput(int linesPerField, int height) {
    input_ = std::make_unique<VideoInput>();
    input_->LinesPerField = linesPerField;
    input_->FieldPeriod = linesPerField == 240 ? 16683 : 20000;
    input_->WindowTop = testsupport::FirstActiveLine(linesPerField);
    output_ = std::make_unique<OverlayOutput>();
    output_->Input = input_.get();
    RECT need;
    output_->NegotiateWindow(need, 8, height, linesPerField, 0);
    output_->OnStart();
    field_.assign(static_cast<std::size_t>(linesPerField) * 16, 0);
    for (int i = 0; i < linesPerField; ++i) std::fill_n(&field_[i * 16], 16, BYTE(i + 1));
  }
  void Field(int parity) { output_->OnField(field_.data(), parity, 16, parity); }
  // The field that follows the start of acquisition, which is never copied;
  // the field counter starts afresh after it, as a stream's start makes it.
  void Settle() {
    Field(1);
    output_->FieldCounter = 0;
  }

  std::unique_ptr<VideoInput> input_;
  std::unique_ptr<OverlayOutput> output_;
  std::vector<BYTE> field_;
};

TEST_F(OverlayOutputDriverTest, CopyIsMadeOnTheFirstParity0FieldAtOrAfterItsDueTime) {
  const struct {
    int lines;
    std::uint32_t due;
    int copiedAtField;  // 1-based field (parities alternate from 0)
    int grabTime;       // ms on the field clock at that field
  } cases[] = {
      {288, 0, 1, 20},      // due at once: the next parity-0 field
      {288, 100, 5, 100},   // 5 x 20 ms reaches it exactly
      {288, 101, 7, 140},   // field 6 is parity 1: never copies
      {240, 50, 3, 50},     // 3 x 16.683 ms = 50.049, rounded to 50
      {240, 51, 5, 83},     // 4 x 16.683 = 66.7 would do, but field 4 is parity 1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lines << " lines, due " << c.due);
    MakeOutput(c.lines, 24);
    Settle();
    const Handle event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    output_->GrabEvent = event;
    std::vector<BYTE> dest(24 * 16, 0);
    ASSERT_TRUE(output_->RequestGrab(dest.data(), 16, c.due));
    for (int field = 1; field < c.copiedAtField; ++field) {
      Field((field - 1) % 2);
      ASSERT_NE(output_->GrabDest.load(), nullptr) << "copied early, at field " << field;
    }
    Field((c.copiedAtField - 1) % 2);
    EXPECT_EQ(output_->GrabDest.load(), nullptr);
    EXPECT_EQ(output_->GrabTime.load(), c.grabTime);
    EXPECT_EQ(output_->FieldCounter.load(), c.copiedAtField);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    // 24 of the field's lines: the first kept is line ceil((L - 12) / 24) - 1.
    EXPECT_EQ(dest[0], BYTE((c.lines - 12 + 23) / 24));
    EXPECT_NE(dest[23 * 16], 0);
    CloseHandle(event);
  }
}

// Acquisition may start in the middle of a field: the first field reported
// after the start may not have been written into memory, so it is never
// copied, whatever its parity and due time; the next parity-0 field is.
TEST_F(OverlayOutputDriverTest, TheFirstFieldAfterTheStartIsNeverCopied) {
  MakeOutput(240, 24);
  std::vector<BYTE> dest(24 * 16, 0);
  ASSERT_TRUE(output_->RequestGrab(dest.data(), 16, 0));
  Field(0);
  EXPECT_NE(output_->GrabDest.load(), nullptr) << "copied from the first field";
  EXPECT_EQ(output_->GrabTime.load(), 0) << "no clock reading either";
  Field(1);
  Field(0);
  EXPECT_EQ(output_->GrabDest.load(), nullptr);
  EXPECT_EQ(output_->GrabTime.load(), MulDiv(3, 16683, 1000));
  // A new start: again the first field is passed over.
  output_->OnStart();
  ASSERT_TRUE(output_->RequestGrab(dest.data(), 16, 0));
  Field(0);
  EXPECT_NE(output_->GrabDest.load(), nullptr);
}

// Sizes that cannot be copied are never asked for, and the copy itself
// copies nothing for them: a width that became negative would otherwise be
// a copy of a negative (huge) length.
TEST_F(OverlayOutputDriverTest, NoCopyOfANonPositiveSize) {
  for (const int width : {0, -1}) {
    MakeOutput(240, 24);
    output_->Width = width;
    std::vector<BYTE> dest(24 * 16, 0);
    EXPECT_FALSE(output_->RequestGrab(dest.data(), 16, 0)) << width;
  }
  std::vector<BYTE> source(240 * 16, 1), dest(16, 0xEE);
  OverlayOutput::CopyDecimated(source.data(), 16, dest.data(), 16, -2, 240, 24);
  OverlayOutput::CopyDecimated(source.data(), 16, dest.data(), 16, 16, 240, -24);
  EXPECT_EQ(dest, std::vector<BYTE>(16, 0xEE));
}

TEST_F(OverlayOutputDriverTest, RequestsAreRefusedAboveOneFieldOrWhileOnePends) {
  MakeOutput(240, 480);
  std::vector<BYTE> dest(480 * 16);
  EXPECT_FALSE(output_->RequestGrab(dest.data(), 16, 0)) << "taller than one field";

  MakeOutput(240, 240);
  EXPECT_TRUE(output_->RequestGrab(dest.data(), 16, 1000));
  EXPECT_FALSE(output_->RequestGrab(dest.data() + 16, 32, 0)) << "a copy is pending";
  EXPECT_FALSE(output_->RequestGrab(nullptr, 16, 0));
  EXPECT_EQ(output_->GrabDest.load(), dest.data());
  EXPECT_EQ(output_->GrabPitch, 16);
  EXPECT_EQ(output_->GrabDue, 1000u);

  output_->GrabDest = nullptr;  // withdrawn, as the grabber's stream stop does
  EXPECT_TRUE(output_->RequestGrab(nullptr, 16, 0)) << "asks for nothing";
  Field(0);
  EXPECT_EQ(output_->GrabTime.load(), 0) << "no request, no clock reading";
}

LRESULT PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(window, message, wParam, lParam);
}

TEST_F(OverlayOutputDriverTest, HideEndsPresentationWhileCountingAndGrabsGoOn) {
  auto directDraw = testsupport::CreateDirectDraw();
  ASSERT_NE(directDraw, nullptr);
  MakeOutput(288, 144);
  DDSURFACEDESC description;
  description.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  description.dwWidth = 768;
  description.dwHeight = 313;
  description.ddsCaps.dwCaps = DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY | DDSCAPS_LIVEVIDEO;
  description.ddpfPixelFormat.dwFlags = DDPF_FOURCC;
  description.ddpfPixelFormat.dwFourCC = FOURCC_UYVY;
  IDirectDrawSurface* created = nullptr;
  ASSERT_EQ(directDraw->CreateSurface(&description, &created, nullptr), DD_OK);
  void* three = nullptr;
  created->QueryInterface(IID_IDirectDrawSurface3, &three);
  created->Release();
  input_->Surfaces[0].reset(static_cast<IDirectDrawSurface3*>(three));

  // The capture application's window, handed in by the driver.
  WNDCLASS windowClass;
  windowClass.lpfnWndProc = PlainProc;
  windowClass.lpszClassName = "OverlayOutputDriverTestWindow";
  RegisterClass(&windowClass);
  const HWND window = CreateWindowEx(0, "OverlayOutputDriverTestWindow", "", WS_POPUP | WS_VISIBLE,
                                     0, 0, 192, 144, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  output_->AttachWindow(window);
  ASSERT_TRUE(output_->Init(GetModuleHandle(nullptr), directDraw.get(), input_.get()));
  output_->OnStart();  // attaches the clipper to the primary surface

  board::BlitEngine& engine = board::BlitEngine::Instance();
  Field(0);
  ASSERT_TRUE(engine.WaitIdle(std::chrono::seconds(10)));
  EXPECT_EQ(engine.Completed(), 1u);

  EXPECT_TRUE(output_->Hide());
  EXPECT_EQ(output_->Window.load(), nullptr);
  std::vector<BYTE> dest(144 * 16, 0);
  ASSERT_TRUE(output_->RequestGrab(dest.data(), 16, 0));
  Field(1);
  Field(0);
  ASSERT_TRUE(engine.WaitIdle(std::chrono::seconds(10)));
  EXPECT_EQ(engine.Completed(), 1u) << "nothing presented while hidden";
  EXPECT_EQ(output_->FieldCounter.load(), 3);
  EXPECT_EQ(output_->GrabDest.load(), nullptr) << "the copy was served";
  EXPECT_EQ(dest[0], BYTE(2)) << "144 of 288 lines: every second, from line 1";

  output_->AttachWindow(window);
  Field(0);
  ASSERT_TRUE(engine.WaitIdle(std::chrono::seconds(10)));
  EXPECT_EQ(engine.Completed(), 2u);

  EXPECT_TRUE(output_->SetColorKey(0x00123456));
  EXPECT_EQ(output_->KeyColor, 0x00123456u);
  output_.reset();
  input_.reset();
  DestroyWindow(window);
}

}  // namespace
