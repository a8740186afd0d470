/*
 * Tests the pixel buffer that GetWindowPixels attaches to a window. The fixture registers a class
 * whose background brush is the key colour and creates a 64 x 48 child inside a top-level parent.
 * Each test reads or writes the buffer through Lock views, Copy and ChangeCount. Together they
 * check that the buffer starts in the brush colour, follows the client size, is shared per window,
 * outlives its window while another thread writes to it, leaves window rectangles readable from
 * another thread during moves, and saves as a binary PPM.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/ui/Messages.h"
#include "platform/ui/WindowPixels.h"

using namespace platform;

namespace {

class WindowPixelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASS wc;
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "UiTestVideo";
    wc.hbrBackground = CreateSolidBrush(0xFF00FF);  // the key colour, 0x00BBGGRR
    RegisterClass(&wc);
    parent_ = CreateWindowEx(WS_EX_CLIENTEDGE, "UiTestVideo", "main", WS_OVERLAPPEDWINDOW, 10, 10,
                             400, 300, nullptr, nullptr, nullptr, nullptr);
    video_ = CreateWindowEx(0, "UiTestVideo", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 64,
                            48, parent_, nullptr, nullptr, nullptr);
  }
  // A test may already have destroyed the parent, so IsWindow keeps TearDown from destroying a
  // dead handle.
  void TearDown() override {
    if (IsWindow(parent_)) DestroyWindow(parent_);
  }
  HWND parent_ = nullptr;
  HWND video_ = nullptr;
};

TEST_F(WindowPixelsTest, PixelsStartInTheBackgroundColourAndFollowTheClientSize) {
  auto pixels = GetWindowPixels(video_);
  ASSERT_NE(pixels, nullptr);
  {
    auto view = pixels->Lock();
    EXPECT_EQ(view.width(), 64);
    EXPECT_EQ(view.height(), 48);
    EXPECT_EQ(view.pixels()[0], 0xFF00FFu);  // RGB order: red and blue full
  }
  // The count is read before the resize, so the later comparison shows that the resize alone
  // raised it.
  std::uint64_t before = pixels->ChangeCount();
  // SWP_NOMOVE | SWP_NOZORDER make this a pure resize to 32 x 24. Copy must then report the new
  // size.
  SetWindowPos(video_, nullptr, 0, 0, 32, 24, SWP_NOMOVE | SWP_NOZORDER | SWP_NOCOPYBITS);
  int width = 0, height = 0;
  pixels->Copy(&width, &height);
  EXPECT_EQ(width, 32);
  EXPECT_EQ(height, 24);
  EXPECT_GT(pixels->ChangeCount(), before);
  EXPECT_EQ(GetWindowPixels(video_), pixels) << "one buffer per window";
}

TEST_F(WindowPixelsTest, ABlitInFlightOutlivesTheWindow) {
  auto pixels = GetWindowPixels(video_);
  // The lambda holds its own copy of the shared_ptr, so the buffer stays alive after the window's
  // reference is gone.
  std::thread blitter([pixels] {
    for (int frame = 0; frame < 200; ++frame) {
      auto view = pixels->Lock();
      for (int y = 0; y < view.height(); ++y) {
        for (int x = 0; x < view.width(); ++x) view.pixels()[y * view.pitch() + x] = frame;
      }
      view.MarkChanged();
    }
  });
  // The window is destroyed while the blitter may still hold a view. The window's handle and
  // buffer lookup fail at once, but the buffer itself lives on.
  DestroyWindow(parent_);
  RECT r;
  EXPECT_FALSE(GetWindowRect(video_, &r));
  EXPECT_EQ(GetWindowPixels(video_), nullptr);
  blitter.join();
  // Frames 0 to 199 each fill every pixel with the frame number, so the last frame leaves 199 in
  // the first pixel.
  EXPECT_EQ(pixels->Copy(nullptr, nullptr).front(), 199u);
}

TEST_F(WindowPixelsTest, RectanglesAreReadableFromAnotherThreadWhileTheOwnerMovesTheWindow) {
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    RECT r;
    POINT p;
    while (!stop) {
      GetWindowRect(video_, &r);
      ClientToScreen(video_, &p);
    }
  });
  // 200 moves of the parent run while the reader thread keeps calling GetWindowRect and
  // ClientToScreen on the child.
  for (int i = 0; i < 200; ++i) SetWindowPos(parent_, nullptr, i, i, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  stop = true;
  reader.join();
  RECT r;
  GetWindowRect(video_, &r);
  POINT origin{0, 0};
  ClientToScreen(parent_, &origin);
  // The child sits at 0,0 in the parent's client area, so its left edge must equal the parent's
  // client origin.
  EXPECT_EQ(r.left, origin.x);
}

TEST_F(WindowPixelsTest, SnapshotIsABinaryPpm) {
  auto pixels = GetWindowPixels(video_);
  {
    auto view = pixels->Lock();
    view.pixels()[0] = 0x123456;
  }
  std::string path = ::testing::TempDir() + "/uitest-snapshot.ppm";
  ASSERT_TRUE(SaveWindowPixelsPpm(video_, path.c_str()));
  std::ifstream in(path, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string header = "P6\n64 48\n255\n";
  // The file is the header plus 3 bytes per pixel for 64 x 48, with no alpha and no row padding.
  ASSERT_EQ(data.size(), header.size() + 64 * 48 * 3);
  EXPECT_EQ(data.substr(0, header.size()), header);
  // The first pixel's 0x123456 is written red first as bytes 12 34 56. The second pixel still
  // holds the key colour: full red, no green, full blue.
  EXPECT_EQ(data.substr(header.size(), 6), std::string("\x12\x34\x56\xFF\x00\xFF", 6));
  std::remove(path.c_str());
}

}  // namespace
