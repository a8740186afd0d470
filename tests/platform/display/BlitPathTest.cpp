// The display path of a FourCC blit: the UYVY to RGB conversion against the
// exact BT.601 formula, the nearest-sample stretch and its clipping, a blit
// from a capture-like surface through the primary surface and a clipper
// into a window's pixels, blits into off-screen pages, and the blit
// engine's busy answers (a held engine, [Faults] BlitBusyEvery).

#include <gtest/gtest.h>

#include <mutex>

#include <optional>
#include <random>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "board/display/BlitEngine.h"
#include "platform/display/DirectDraw.h"
#include "platform/display/BlitConversion.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowPixels.h"
#include "tests/board/support/BoardFixture.h"

namespace {

using namespace platform;

// Largest absolute difference among the low three bytes of two pixels, ignoring the top byte; for
// example, 0x102030 against 0x112033 gives 3.
int ChannelDistance(std::uint32_t a, std::uint32_t b) {
  int worst = 0;
  for (int shift = 0; shift < 24; shift += 8)
    worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
  return worst;
}

TEST(BlitConversionTest, EveryInputStaysWithinItsStatedDistanceOfTheExactFormula) {
  // One row per (U, V) holds all 256 luma values; both row routines see
  // every input. libyuv's 6-bit coefficients allow 3 steps, ours 1.
  std::vector<std::uint8_t> row(512);
  std::vector<std::uint32_t> ours(256), library(256);
  int worstOurs = 0, worstLibrary = 0;
  for (int u = 0; u < 256; ++u) {
    for (int v = 0; v < 256; ++v) {
      // Pair i holds lumas 2i and 2i + 1, so output pixel y has luma y; pixel 7 is pair 3's second
      // pixel, with luma 7.
      for (int i = 0; i < 128; ++i) {
        row[4 * i] = static_cast<std::uint8_t>(u);
        row[4 * i + 1] = static_cast<std::uint8_t>(2 * i);
        row[4 * i + 2] = static_cast<std::uint8_t>(v);
        row[4 * i + 3] = static_cast<std::uint8_t>(2 * i + 1);
      }
      // Source and pitch in bytes, destination and stride in pixels, 128 pairs per row, one row.
      ConvertUyvyScalar(row.data(), 512, ours.data(), 256, 128, 1);
      ConvertUyvyLibrary(row.data(), 512, library.data(), 256, 128, 1);
      for (int y = 0; y < 256; ++y) {
        // ReferenceUyvyToRgb takes luma first, then U and V.
        const std::uint32_t exact = ReferenceUyvyToRgb(y, u, v);
        worstOurs = std::max(worstOurs, ChannelDistance(ours[y], exact));
        worstLibrary = std::max(worstLibrary, ChannelDistance(library[y], exact));
      }
    }
  }
  EXPECT_LE(worstOurs, 1);
  EXPECT_LE(worstLibrary, 3);
}

TEST(BlitConversionTest, FusedConversionsGiveLibyuvsBytesForEveryInputAndRowLength) {
  // Each one-pass form the machine runs (the widest, and AVX2 alone) beside
  // libyuv's conversion with its alpha cleared.
  const struct {
    const char* name;
    UyvyConversion convert;
  } forms[] = {{"widest", ConvertUyvyFused}, {"AVX2", ConvertUyvyFusedAvx2}};
  for (const auto& form : forms) {
    SCOPED_TRACE(form.name);
    // Every (Y, U, V): one 256-pixel row per (U, V), 256 rows per U, each
    // routine converting the rows in one call. Pixel pairs hold Y and
    // 255 - Y so that across the two pixels of a pair every luma is seen.
    constexpr int PAIRS = 128, ROWS = 256;
    std::vector<std::uint8_t> picture(PAIRS * 4 * ROWS);
    std::vector<std::uint32_t> fused(2 * PAIRS * ROWS), library(2 * PAIRS * ROWS);
    for (int u = 0; u < 256; ++u) {
      for (int v = 0; v < ROWS; ++v)
        for (int i = 0; i < PAIRS; ++i) {
          std::uint8_t* pair = &picture[(v * PAIRS + i) * 4];
          // On even rows pair i holds lumas 2i and 255 - 2i; on odd rows it holds 2i + 1 and 254 -
          // 2i. Either way each row holds all 256 lumas with V equal to the row.
          const int y = 2 * i + (v & 1);
          pair[0] = static_cast<std::uint8_t>(u);
          pair[1] = static_cast<std::uint8_t>(y);
          pair[2] = static_cast<std::uint8_t>(v);
          pair[3] = static_cast<std::uint8_t>(255 - y);
        }
      form.convert(picture.data(), PAIRS * 4, fused.data(), 2 * PAIRS, PAIRS, ROWS);
      ConvertUyvyLibrary(picture.data(), PAIRS * 4, library.data(), 2 * PAIRS, PAIRS, ROWS);
      // The fused output must equal the library's bytes exactly, including the cleared top byte;
      // ASSERT stops at the first U that differs.
      ASSERT_EQ(fused, library) << "U " << u;
    }

    // Row lengths that end inside a block, between strided rows whose
    // surroundings stay untouched.
    constexpr std::uint32_t UNTOUCHED = 0xA5A5A5A5;
    std::mt19937 random(3);
    // Pair counts on either side of 8, 16 and 32, plus a long 384-pair row.
    for (const int pairs : {1, 2, 3, 7, 8, 9, 15, 16, 17, 23, 31, 33, 384}) {
      SCOPED_TRACE(pairs);
      // Adds 12 padding bytes per source row and 5 extra pixels per destination row; with pairs =
      // 1, a row is 2 written pixels and 5 left alone in a stride of 7.
      const int pitch = pairs * 4 + 12, stride = pairs * 2 + 5, rows = 3;
      std::vector<std::uint8_t> source(pitch * rows);
      for (auto& b : source) b = static_cast<std::uint8_t>(random());
      std::vector<std::uint32_t> got(stride * rows, UNTOUCHED), want(stride * rows, UNTOUCHED);
      form.convert(source.data(), pitch, got.data(), stride, pairs, rows);
      ConvertUyvyLibrary(source.data(), pitch, want.data(), stride, pairs, rows);
      EXPECT_EQ(got, want);
      // Written pixels must have a zero top byte; padding must keep UNTOUCHED's 0xA5.
      for (int row = 0; row < rows; ++row)
        for (int x = 0; x < stride; ++x)
          ASSERT_EQ(got[row * stride + x] >> 24, x < 2 * pairs ? 0u : 0xA5u) << row << "," << x;
    }
  }
}

// A 16 x 8 UYVY picture whose every pixel differs.
struct SmallPicture {
  static constexpr int W = 16, H = 8;
  // W * 2 bytes per row, two bytes per pixel.
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(W * 2 * H);
  SmallPicture() {
    for (int y = 0; y < H; ++y)
      for (int pair = 0; pair < W / 2; ++pair) {
        std::uint8_t* p = &bytes[y * W * 2 + pair * 4];
        // U follows the pair and V the row, and the two lumas of a pair are one apart, so even and
        // odd pixels differ.
        p[0] = static_cast<std::uint8_t>(40 + pair * 20);
        p[1] = static_cast<std::uint8_t>(20 + y * 25 + pair * 2);
        p[2] = static_cast<std::uint8_t>(200 - y * 15);
        p[3] = static_cast<std::uint8_t>(21 + y * 25 + pair * 2);
      }
  }
  std::uint32_t Rgb(int x, int y) const {
    // x & ~1 rounds down to the pair's first pixel, times 2 bytes per pixel, and an odd x takes
    // the pair's second luma; for x = 5 that is byte 8, pair 2, luma p[3].
    const std::uint8_t* p = &bytes[y * W * 2 + (x & ~1) * 2];
    return ReferenceUyvyToRgb(p[1 + 2 * (x & 1)], p[0], p[2]);
  }
};

TEST(BlitConversionTest, StretchMapsPixelCentresAndWritesOnlyInsideTheClip) {
  const SmallPicture source;
  // Pitch in bytes, then width and height in pixels.
  const UyvyPicture uyvy{source.bytes.data(), SmallPicture::W * 2, SmallPicture::W,
                         SmallPicture::H};
  constexpr std::uint32_t UNTOUCHED = 0x00ABCDEF;
  const struct {
    const char* name;
    RECT src, dest, clip;
  } cases[] = {
      {"one to one", {0, 0, 16, 8}, {3, 2, 19, 10}, {0, 0, 40, 30}},
      {"twice as large", {0, 0, 16, 8}, {0, 0, 32, 16}, {0, 0, 40, 30}},
      {"odd part, stretched unevenly", {3, 1, 14, 7}, {5, 4, 36, 27}, {0, 0, 40, 30}},
      {"shrunk", {0, 0, 16, 8}, {1, 1, 6, 4}, {0, 0, 40, 30}},
      {"reaching outside the picture", {0, 0, 16, 8}, {-9, -5, 23, 11}, {0, 0, 40, 30}},
      {"clipped", {0, 0, 16, 8}, {0, 0, 40, 30}, {7, 3, 20, 11}},
  };
  BlitScratch scratch;
  // A fresh window buffer for each case, so nothing from an earlier case can pass for a write.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint32_t> window(40 * 30, UNTOUCHED);
    // The buffer with a stride of 40 pixels, 40 by 30 in size.
    const RgbPicture dest{window.data(), 40, 40, 30};
    ASSERT_TRUE(StretchUyvyToRgb(uyvy, c.src, dest, c.dest, c.clip, scratch));
    const int sw = c.src.right - c.src.left, sh = c.src.bottom - c.src.top;
    const int dw = c.dest.right - c.dest.left, dh = c.dest.bottom - c.dest.top;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        // A pixel is written only where the destination rectangle and the clip overlap. Parts of a
        // destination outside the 40 x 30 buffer are not checked, since the loops cover only the
        // buffer.
        const bool inside = x >= c.dest.left && x < c.dest.right && y >= c.dest.top &&
                            y < c.dest.bottom && x >= c.clip.left && x < c.clip.right &&
                            y >= c.clip.top && y < c.clip.bottom;
        const std::uint32_t got = window[y * 40 + x];
        if (!inside) {
          ASSERT_EQ(got, UNTOUCHED) << x << "," << y;
          continue;
        }
        // Nearest sample under the pixel's centre; for twice as large, x = 5 gives (2 * 5 + 1) *
        // 16 / 64 = 2.
        const int sx = c.src.left + (2 * (x - c.dest.left) + 1) * sw / (2 * dw);
        const int sy = c.src.top + (2 * (y - c.dest.top) + 1) * sh / (2 * dh);
        // 3 is the distance the library conversion is held to in the first test.
        ASSERT_LE(ChannelDistance(got, source.Rgb(sx, sy)), 3) << x << "," << y;
        ASSERT_EQ(got >> 24, 0u) << "window pixels keep the top byte clear";
      }
  }
  std::vector<std::uint32_t> window(4, UNTOUCHED);
  const RgbPicture dest{window.data(), 2, 2, 2};
  // A source reaching column 17 of a 16-wide picture is refused, as is the empty 4-to-4 source
  // below; neither writes anything.
  EXPECT_FALSE(StretchUyvyToRgb(uyvy, RECT{0, 0, 17, 8}, dest, RECT{0, 0, 2, 2}, RECT{0, 0, 2, 2},
                                scratch));
  EXPECT_FALSE(StretchUyvyToRgb(uyvy, RECT{4, 0, 4, 8}, dest, RECT{0, 0, 2, 2}, RECT{0, 0, 2, 2},
                                scratch));
  EXPECT_EQ(window, std::vector<std::uint32_t>(4, UNTOUCHED));
}

TEST(BlitConversionTest, StretchWritesExactlyTheConvertedBytesOfEachSampledPixel) {
  // A random 96 x 40 picture, every row converted by libyuv (alpha cleared)
  // as the reference; every way through the stretch (same size, rows
  // doubled, widened, narrowed, odd first columns and rows) must give
  // exactly the reference pixel under each destination pixel's centre.
  constexpr int W = 96, H = 40, DW = 160, DH = 100;
  std::vector<std::uint8_t> bytes(W * 2 * H);
  std::mt19937 random(11);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  const UyvyPicture uyvy{bytes.data(), W * 2, W, H};
  std::vector<std::uint32_t> reference(W * H);
  // The reference: the whole picture converted once, W / 2 pairs per row, stride W.
  ConvertUyvyLibrary(bytes.data(), W * 2, reference.data(), W, W / 2, H);

  // A top byte of 0xFF, which no written pixel keeps, since conversion clears it.
  constexpr std::uint32_t UNTOUCHED = 0xFFABCDEF;
  const struct {
    const char* name;
    RECT src, dest, clip;
  } cases[] = {
      {"same size", {0, 0, 96, 40}, {0, 0, 96, 40}, {0, 0, DW, DH}},
      {"same size from an odd column", {3, 1, 67, 31}, {5, 7, 69, 37}, {0, 0, DW, DH}},
      {"rows doubled", {0, 0, 96, 40}, {2, 0, 98, 80}, {0, 0, DW, DH}},
      {"rows doubled, clipped to an odd row", {0, 0, 96, 40}, {0, 0, 96, 80}, {0, 3, DW, 62}},
      {"rows doubled from an odd column", {1, 0, 90, 40}, {0, 10, 89, 90}, {0, 0, DW, DH}},
      {"rows tripled", {0, 0, 96, 30}, {0, 0, 96, 90}, {0, 0, DW, DH}},
      {"widened by a third", {0, 0, 96, 40}, {0, 0, 128, 100}, {0, 0, DW, DH}},
      {"widened unevenly, clipped", {7, 2, 88, 39}, {-4, 1, 157, 95}, {9, 0, 150, DH}},
      {"narrowed", {0, 0, 96, 40}, {0, 0, 37, 23}, {0, 0, DW, DH}},
  };
  // Each conversion a stretch can be given: the widest fused form, the
  // AVX2 one, and libyuv's call (rows repeated by copying).
  const struct {
    const char* name;
    UyvyConversion convert;
  } forms[] = {{"widest", ConvertUyvyFused},
               {"AVX2", ConvertUyvyFusedAvx2},
               {"library", ConvertUyvyLibrary}};
  BlitScratch scratch;
  for (const auto& form : forms) {
    SCOPED_TRACE(form.name);
    // The stretch converts with whichever routine scratch.Convert holds.
    scratch.Convert = form.convert;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      std::vector<std::uint32_t> window(DW * DH, UNTOUCHED);
      ASSERT_TRUE(StretchUyvyToRgb(uyvy, c.src, RgbPicture{window.data(), DW, DW, DH}, c.dest,
                                   c.clip, scratch));
      const int sw = c.src.right - c.src.left, sh = c.src.bottom - c.src.top;
      const int dw = c.dest.right - c.dest.left, dh = c.dest.bottom - c.dest.top;
      for (int y = 0; y < DH; ++y)
        for (int x = 0; x < DW; ++x) {
          const bool inside = x >= c.dest.left && x < c.dest.right && y >= c.dest.top &&
                              y < c.dest.bottom && x >= c.clip.left && x < c.clip.right &&
                              y >= c.clip.top && y < c.clip.bottom;
          std::uint32_t want = UNTOUCHED;
          if (inside) {
            // The same centre sampling as before; for narrowed, x = 0 gives 1 * 96 / 74 = 1.
            const int sx = c.src.left + (2 * (x - c.dest.left) + 1) * sw / (2 * dw);
            const int sy = c.src.top + (2 * (y - c.dest.top) + 1) * sh / (2 * dh);
            want = reference[sy * W + sx];
          }
          // Exact equality: each written pixel is the reference pixel itself.
          ASSERT_EQ(window[y * DW + x], want) << x << "," << y;
        }
    }
  }
}

// A window procedure that leaves every message to DefWindowProc.
LRESULT PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(window, message, wParam, lParam);
}

// A top-level window without frame at (100, 50), 128 x 64, filled with
// magenta until something blits into it.
constexpr COLORREF BACKGROUND = 0xFF00FF;
constexpr std::uint32_t BACKGROUND_PIXEL = 0xFF00FF;  // 0x00RRGGBB

class BlitPathTest : public boardtest::BoardFixture {
 protected:
  void SetUp() override {
    BoardFixture::SetUp();
    // Resetting the engine's counters makes Completed and WaitForCompleted count only this test's
    // blits.
    board::BlitEngine::Instance().ResetCounters();
    WNDCLASS windowClass;
    windowClass.lpfnWndProc = PlainProc;
    windowClass.hbrBackground = CreateSolidBrush(BACKGROUND);
    windowClass.lpszClassName = "BlitPathTestWindow";
    RegisterClass(&windowClass);  // fails harmlessly after the first test
    window_ = CreateWindowEx(0, "BlitPathTestWindow", "", WS_POPUP | WS_VISIBLE, 100, 50, 128, 64,
                             nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);

    // Creates the first interface, asks it for IDirectDraw2 and releases it, so directDraw_ holds
    // the one reference kept.
    IDirectDraw* first = nullptr;
    ASSERT_EQ(DirectDrawCreate(nullptr, &first, nullptr), DD_OK);
    void* second = nullptr;
    ASSERT_EQ(first->QueryInterface(IID_IDirectDraw2, &second), DD_OK);
    first->Release();
    directDraw_.reset(static_cast<IDirectDraw2*>(second));
    ASSERT_EQ(directDraw_->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);

    DDSURFACEDESC primary;
    primary.dwFlags = DDSD_CAPS;
    primary.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    // The primary surface draws to the screen; the 64 x 32 UYVY surface in video memory is the
    // blit source.
    primary_ = Surface3(primary);
    DDSURFACEDESC capture;
    capture.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    capture.dwWidth = 64;
    capture.dwHeight = 32;
    capture.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
    capture.ddpfPixelFormat.dwFlags = DDPF_FOURCC;
    capture.ddpfPixelFormat.dwFourCC = FOURCC_UYVY;
    source_ = Surface3(capture);
    ASSERT_TRUE(primary_ && source_);
    IDirectDrawClipper* clipper = nullptr;
    // The clipper ties blits on the primary to window_; each test attaches it to the primary when
    // needed.
    ASSERT_EQ(directDraw_->CreateClipper(0, &clipper, nullptr), DD_OK);
    clipper_.reset(clipper);
    ASSERT_EQ(clipper_->SetHWnd(0, window_), DD_OK);
    FillSource();
  }

  void TearDown() override {
    // Releasing any hold first lets WaitIdle finish; the surfaces and the clipper are released
    // before the DirectDraw object that made them.
    board::BlitEngine::Instance().Hold(false);
    board::BlitEngine::Instance().WaitIdle(std::chrono::seconds(10));
    source_.reset();
    primary_.reset();
    clipper_.reset();
    directDraw_.reset();
    if (window_ != nullptr) DestroyWindow(window_);
    BoardFixture::TearDown();
  }

  // Creates a surface and returns its IDirectDrawSurface3 interface, releasing the first one;
  // returns nullptr if creation fails.
  ComPointer<IDirectDrawSurface3> Surface3(DDSURFACEDESC& description) {
    IDirectDrawSurface* created = nullptr;
    if (directDraw_->CreateSurface(&description, &created, nullptr) != DD_OK) return nullptr;
    void* three = nullptr;
    created->QueryInterface(IID_IDirectDrawSurface3, &three);
    created->Release();
    return ComPointer<IDirectDrawSurface3>(static_cast<IDirectDrawSurface3*>(three));
  }

  // Left half dark red, right half light green.
  static constexpr std::uint8_t LEFT[3] = {90, 60, 220};    // U, Y, V
  static constexpr std::uint8_t RIGHT[3] = {80, 180, 60};
  // Fills 32 rows of 32 pairs: pairs 0 to 15 (pixels 0 to 31) get LEFT and the rest RIGHT, with
  // both lumas of a pair equal; rows start lPitch bytes apart.
  void FillSource() {
    DDSURFACEDESC locked;
    ASSERT_EQ(source_->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
    auto* bytes = static_cast<std::uint8_t*>(locked.lpSurface);
    for (int y = 0; y < 32; ++y)
      for (int pair = 0; pair < 32; ++pair) {
        const std::uint8_t* colour = pair < 16 ? LEFT : RIGHT;
        std::uint8_t* p = bytes + y * locked.lPitch + pair * 4;
        p[0] = colour[0];
        p[1] = p[3] = colour[1];
        p[2] = colour[2];
      }
    source_->Unlock(nullptr);
  }
  // Reorders a U, Y, V triple into the luma-first order ReferenceUyvyToRgb takes.
  static std::uint32_t Rgb(const std::uint8_t* colour) {
    return ReferenceUyvyToRgb(colour[1], colour[0], colour[2]);
  }

  std::vector<std::uint32_t> Pixels() {
    int width = 0, height = 0;
    // Copy returns the window's pixels and its size, which must be 128 x 64.
    auto copy = GetWindowPixels(window_)->Copy(&width, &height);
    EXPECT_EQ(width, 128);
    EXPECT_EQ(height, 64);
    return copy;
  }

  HWND window_ = nullptr;
  ComPointer<IDirectDraw2> directDraw_;
  ComPointer<IDirectDrawSurface3> primary_;
  ComPointer<IDirectDrawSurface3> source_;
  ComPointer<IDirectDrawClipper> clipper_;
};

TEST_F(BlitPathTest, BlitLandsInTheClipperWindowStretchedAndClipped) {
  RECT src{0, 0, 64, 32};
  // No clipper yet: the blit succeeds and the window keeps its background.
  RECT dest{100, 50, 228, 114};
  // dest is in screen coordinates, exactly window_'s rectangle.
  EXPECT_EQ(primary_->Blt(&dest, source_.get(), &src, DDBLT_WAIT, nullptr), DD_OK);
  EXPECT_EQ(Pixels(), std::vector<std::uint32_t>(128 * 64, BACKGROUND_PIXEL));

  ASSERT_EQ(primary_->SetClipper(clipper_.get()), DD_OK);
  // The window's own rectangle, twice the source: left half, right half.
  DDBLTFX effects;
  effects.dwDDFX = DDBLTFX_NOTEARING;
  // An async blit with the no-tearing effect; WaitForCompleted waits until one blit has finished
  // before the pixels are read.
  ASSERT_EQ(primary_->Blt(&dest, source_.get(), &src, DDBLT_ASYNC | DDBLT_DDFX, &effects), DD_OK);
  ASSERT_TRUE(board::BlitEngine::Instance().WaitForCompleted(1, std::chrono::seconds(10)));
  auto pixels = Pixels();
  // Window x = 63 samples source column 127 * 64 / 256 = 31, the last LEFT pixel; x = 64 samples
  // column 32, the first RIGHT one.
  EXPECT_LE(ChannelDistance(pixels[10 * 128 + 63], Rgb(LEFT)), 3);
  EXPECT_LE(ChannelDistance(pixels[60 * 128 + 64], Rgb(RIGHT)), 3);

  // Shifted 96 screen pixels right: the window sees only the left third of
  // the picture's left half; the rest of the rectangle is outside it.
  RECT shifted{196, 50, 324, 114};
  RECT top{0, 0, 64, 16};
  ASSERT_EQ(primary_->Blt(&shifted, source_.get(), &top, DDBLT_WAIT, nullptr), DD_OK);
  pixels = Pixels();
  for (int y : {0, 31, 32, 63})
    for (int x : {0, 95, 96, 127}) {
      // Columns 96 to 127 show the shifted blit's first 32 columns, from source columns 0 to 7
      // (LEFT). Columns below 96 keep the previous blit: LEFT under 64, RIGHT from 64.
      const std::uint32_t want = x >= 96 ? Rgb(LEFT) : (x < 64 ? Rgb(LEFT) : Rgb(RIGHT));
      EXPECT_LE(ChannelDistance(pixels[y * 128 + x], want), 3) << x << "," << y;
    }

  RECT outside{0, 0, 65, 32};
  // Column 65 lies past the 64-wide source, hence DDERR_INVALIDRECT.
  EXPECT_EQ(primary_->Blt(&dest, source_.get(), &outside, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT);
  EXPECT_EQ(primary_->Blt(&dest, nullptr, &src, DDBLT_WAIT, nullptr), DDERR_INVALIDPARAMS);
  EXPECT_EQ(source_->Blt(&src, primary_.get(), nullptr, DDBLT_WAIT, nullptr), DDERR_UNSUPPORTED)
      << "the screen has no memory to blit from";
}

// Flags and effects are checked as the documented API does; a blit that
// passes records what it was made with.
TEST_F(BlitPathTest, FlagsAndEffectsAreValidatedAndRecorded) {
  ASSERT_EQ(primary_->SetClipper(clipper_.get()), DD_OK);
  // The last record the observer saw, guarded by seenMutex because both the observer and the test
  // touch it.
  std::optional<board::BlitRecord> seen;
  std::mutex seenMutex;
  board::BlitEngine::Instance().SetObserver([&](const board::BlitRecord& record) {
    std::lock_guard lock(seenMutex);
    seen = record;
  });
  struct Case {
    const char* what;
    DWORD flags;
    bool withEffects;
    DWORD effect;
    DWORD size;
    HRESULT result;
  };
  const Case cases[] = {
      {"no-tearing effect", DDBLT_WAIT | DDBLT_DDFX, true, DDBLTFX_NOTEARING, sizeof(DDBLTFX), DD_OK},
      {"plain wait", DDBLT_WAIT, false, 0, 0, DD_OK},
      {"effect flag without record", DDBLT_WAIT | DDBLT_DDFX, false, 0, 0, DDERR_INVALIDPARAMS},
      {"record of the wrong size", DDBLT_WAIT | DDBLT_DDFX, true, DDBLTFX_NOTEARING, 12,
       DDERR_INVALIDPARAMS},
      {"unknown effect", DDBLT_WAIT | DDBLT_DDFX, true, 0x1000, sizeof(DDBLTFX), DDERR_INVALIDPARAMS},
      {"mirroring the display cannot do", DDBLT_WAIT | DDBLT_DDFX, true, DDBLTFX_MIRRORUPDOWN,
       sizeof(DDBLTFX), DDERR_UNSUPPORTED},
      {"unknown flag", DDBLT_WAIT | 0x4, false, 0, 0, DDERR_INVALIDPARAMS},
      {"source colour key", DDBLT_WAIT | DDBLT_KEYSRC, false, 0, 0, DDERR_UNSUPPORTED},
  };
  RECT dest{100, 50, 228, 114};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      std::lock_guard lock(seenMutex);
      seen.reset();
    }
    DDBLTFX effects;
    // dwSize comes from the case; 12 is not the record's size and is refused.
    effects.dwSize = c.size;
    effects.dwDDFX = c.effect;
    // A null source rectangle means the whole source.
    EXPECT_EQ(primary_->Blt(&dest, source_.get(), nullptr, c.flags, c.withEffects ? &effects : nullptr),
              c.result);
    // Waiting for idle lets a passing blit reach the observer before seen is checked.
    ASSERT_TRUE(board::BlitEngine::Instance().WaitIdle(std::chrono::seconds(10)));
    std::lock_guard lock(seenMutex);
    // Only blits that pass are recorded, and effects are recorded only when DDBLT_DDFX is set.
    EXPECT_EQ(seen.has_value(), c.result == DD_OK);
    if (seen) {
      EXPECT_EQ(seen->Flags, c.flags);
      EXPECT_EQ(seen->Effects, (c.flags & DDBLT_DDFX) != 0 ? c.effect : 0u);
    }
  }
  // Removes the observer before seen and seenMutex go out of scope.
  board::BlitEngine::Instance().SetObserver(nullptr);
}

TEST_F(BlitPathTest, BusyEngineAnswersStillDrawingAndKeepsTheSourceBusy) {
  ASSERT_EQ(primary_->SetClipper(clipper_.get()), DD_OK);
  board::BlitEngine& engine = board::BlitEngine::Instance();
  // While held, the engine completes none of the blits it accepts.
  engine.Hold(true);
  RECT dest{100, 50, 228, 114};
  // Before any blit, the engine can accept one.
  EXPECT_EQ(primary_->GetBltStatus(DDGBS_CANBLT), DD_OK);
  ASSERT_EQ(primary_->Blt(&dest, source_.get(), nullptr, DDBLT_ASYNC, nullptr), DD_OK);

  // With one async blit pending, status queries and further blits, async or not, answer still
  // drawing.
  EXPECT_EQ(primary_->GetBltStatus(DDGBS_CANBLT), DDERR_WASSTILLDRAWING);
  EXPECT_EQ(primary_->GetBltStatus(DDGBS_ISBLTDONE), DDERR_WASSTILLDRAWING);
  EXPECT_EQ(primary_->Blt(&dest, source_.get(), nullptr, DDBLT_ASYNC, nullptr),
            DDERR_WASSTILLDRAWING);
  EXPECT_EQ(primary_->Blt(&dest, source_.get(), nullptr, 0, nullptr), DDERR_WASSTILLDRAWING);
  DDSURFACEDESC locked;
  // The pending blit's source cannot be locked either; flags 0 means no DDLOCK_WAIT.
  EXPECT_EQ(source_->Lock(nullptr, &locked, 0, nullptr), DDERR_WASSTILLDRAWING);
  // Nothing has reached the window, and Completed is still 0.
  EXPECT_EQ(Pixels(), std::vector<std::uint32_t>(128 * 64, BACKGROUND_PIXEL));
  EXPECT_EQ(engine.Completed(), 0u);

  engine.Hold(false);
  ASSERT_TRUE(engine.WaitIdle(std::chrono::seconds(10)));
  // Once released, the one accepted blit completes; the refused ones were never counted.
  EXPECT_EQ(engine.Completed(), 1u);
  EXPECT_EQ(primary_->GetBltStatus(DDGBS_CANBLT), DD_OK);
  EXPECT_EQ(primary_->GetBltStatus(DDGBS_ISBLTDONE), DD_OK);
  EXPECT_EQ(source_->Lock(nullptr, &locked, 0, nullptr), DD_OK);
  source_->Unlock(nullptr);
  // Window pixel 0 now shows the source's LEFT half.
  EXPECT_LE(ChannelDistance(Pixels()[0], Rgb(LEFT)), 3);
}

TEST_F(BlitPathTest, BlitsIntoOffscreenPagesFillConvertAndStretch) {
  auto page = [this](DWORD width, DWORD height) {
    DDSURFACEDESC description;  // no pixel format: the display's 16-bit 5:6:5
    description.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    description.dwWidth = width;
    description.dwHeight = height;
    description.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
    return Surface3(description);
  };
  auto small = page(32, 16), large = page(64, 32);
  ASSERT_TRUE(small && large);
  // Reads one 16-bit pixel by locking the surface, stepping lPitch bytes per row, and unlocking.
  auto pixel = [](IDirectDrawSurface3* surface, int x, int y) {
    DDSURFACEDESC locked;
    EXPECT_EQ(surface->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
    const auto* line = static_cast<const std::uint8_t*>(locked.lpSurface) + y * locked.lPitch;
    const std::uint16_t value = reinterpret_cast<const std::uint16_t*>(line)[x];
    surface->Unlock(nullptr);
    return value;
  };
  // Compares a 5:6:5 pixel with an RGB value by the top 5, 6 and 5 bits of red, green and blue;
  // each may differ by one step.
  auto near565 = [](std::uint16_t got, std::uint32_t rgb) {
    const int want[3] = {int(rgb >> 19) & 31, int(rgb >> 10) & 63, int(rgb >> 3) & 31};
    const int have[3] = {got >> 11, (got >> 5) & 63, got & 31};
    for (int i = 0; i < 3; ++i)
      if (std::abs(want[i] - have[i]) > 1) return false;
    return true;
  };

  DDBLTFX fill;
  // A raw 5:6:5 value, written as is.
  fill.dwFillColor = 0x1234;
  RECT corner{30, 14, 32, 16};
  // Fills the 2 x 2 bottom-right corner, then shrinks the whole 64 x 32 source into the 32 x 16
  // page over it.
  ASSERT_EQ(small->Blt(&corner, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fill), DD_OK);
  ASSERT_EQ(small->Blt(nullptr, source_.get(), nullptr, DDBLT_ASYNC, nullptr), DD_OK);
  ASSERT_TRUE(board::BlitEngine::Instance().WaitIdle(std::chrono::seconds(10)));
  // Page x = 15 samples source column 31 (LEFT), and x = 16 samples column 33 (RIGHT).
  EXPECT_TRUE(near565(pixel(small.get(), 15, 0), Rgb(LEFT)));
  EXPECT_TRUE(near565(pixel(small.get(), 16, 15), Rgb(RIGHT)));
  // Filling again after the blit sets (31, 15) to 0x1234 and leaves (29, 15), left of the corner,
  // as converted.
  ASSERT_EQ(small->Blt(&corner, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fill), DD_OK);
  EXPECT_EQ(pixel(small.get(), 31, 15), 0x1234);
  EXPECT_EQ(pixel(small.get(), 29, 15), pixel(small.get(), 16, 15)) << "outside the fill";

  // 32 x 16 into 64 x 32 doubles each way: page pixel (x, y) is small's (x / 2, y / 2), for
  // example (33, 31) from (16, 15).
  ASSERT_EQ(large->Blt(nullptr, small.get(), nullptr, DDBLT_WAIT, nullptr), DD_OK);
  for (int y : {0, 29, 30, 31})
    for (int x : {0, 33, 62, 63})
      EXPECT_EQ(pixel(large.get(), x, y), pixel(small.get(), x / 2, y / 2)) << x << "," << y;

  RECT outside{0, 0, 33, 16};
  // Column 33 lies past the 32-wide page.
  EXPECT_EQ(small->Blt(&outside, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fill),
            DDERR_INVALIDRECT);
  // A colour fill without its effects record is refused.
  EXPECT_EQ(small->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, nullptr), DDERR_INVALIDPARAMS);
  // The UYVY surface cannot be the destination of a blit from a 5:6:5 page.
  EXPECT_EQ(source_->Blt(nullptr, small.get(), nullptr, DDBLT_WAIT, nullptr), DDERR_UNSUPPORTED);
}

TEST_F(BlitPathTest, BoardSettingsMakeTheEngineLookBusyOrRefuseFourcc) {
  // With BlitBusyEvery at 3, every third CANBLT query answers busy: the 3rd and 6th of seven.
  SetSetting("Faults", "BlitBusyEvery", "3");
  std::vector<HRESULT> answers;
  for (int i = 0; i < 7; ++i) answers.push_back(primary_->GetBltStatus(DDGBS_CANBLT));
  const HRESULT ok = DD_OK, busy = DDERR_WASSTILLDRAWING;
  EXPECT_EQ(answers, (std::vector<HRESULT>{ok, ok, busy, ok, ok, busy, ok}));

  // With FourccBlit off, UYVY blits are refused with DDERR_UNSUPPORTEDFORMAT, and the driver caps
  // lose DDCAPS_BLTFOURCC.
  SetSetting("Board", "FourccBlit", "0");
  RECT dest{100, 50, 228, 114};
  EXPECT_EQ(primary_->Blt(&dest, source_.get(), nullptr, DDBLT_WAIT, nullptr),
            DDERR_UNSUPPORTEDFORMAT);
  DDCAPS driver;
  ASSERT_EQ(directDraw_->GetCaps(&driver, nullptr), DD_OK);
  EXPECT_EQ(driver.dwCaps & DDCAPS_BLTFOURCC, 0u);
}

}  // namespace
