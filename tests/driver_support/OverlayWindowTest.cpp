// The overlay as a capture driver's process uses it: the window it hands in
// by its 16-bit handle shows the picture, and once an enabled overlay has been
// turned off, turning it on again presents nothing until the handle comes
// again. The driver's process owns the window, so this test (unlike the other
// outside-driver tests) links the window layer the library itself loads.

#include <chrono>
#include <cstdint>
#include <memory>

#include "platform/base/Threads.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowPixels.h"
#include "tests/driver_support/support/OutsideDriver.h"

namespace outside {
namespace {

using namespace platform;

class OverlayWindowTest : public OutsideDriverTest {
 protected:
  void SetUp() override {
    OutsideDriverTest::SetUp();
    WNDCLASS windowClass;
    windowClass.lpfnWndProc = DefWindowProc;
    windowClass.lpszClassName = "OverlayWindowTestWindow";
    RegisterClass(&windowClass);
    Window = MakeWindow();
    ASSERT_NE(Window, nullptr);
    Pixels = GetWindowPixels(Window);
    ASSERT_NE(Pixels, nullptr);
  }
  void TearDown() override {
    OutsideDriverTest::TearDown();  // Fini first: no blit may be on its way
    Pixels.reset();
    DestroyWindow(Window);
  }
  static HWND MakeWindow() {
    return CreateWindowEx(0, "OverlayWindowTestWindow", "", WS_POPUP | WS_VISIBLE, 0, 0, 160, 120,
                          nullptr, nullptr, nullptr, nullptr);
  }
  // True when the window's pixels change within `ms` milliseconds.
  bool Presents(int ms) const {
    const std::uint64_t before = Pixels->ChangeCount();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      if (Pixels->ChangeCount() != before) return true;
      Sleep(5);
    }
    return false;
  }

  HWND Window = nullptr;
  std::shared_ptr<WindowPixels> Pixels;
};

TEST_F(OverlayWindowTest, TheHandedInWindowShowsThePictureUntilTheOverlayGoesOff) {
  InitOrFail();
  ASSERT_EQ(Lib->SetVideoStandard(1), 1u);
  ASSERT_EQ(Lib->SetInputFormat(320, 240, ZOLVRTHW_FORMAT_UYVY), 0u);  // capture running
  const WORD handle = WOWHandle16(Window, WOW_TYPE_HWND);
  ASSERT_NE(handle, 0);
  ASSERT_EQ(Lib->OverlayEnable(1), 1u);
  EXPECT_FALSE(Presents(150)) << "no window handed in yet";
  // The handle travels in the low half; the high half is not looked at.
  ASSERT_EQ(Lib->SetOverlayWindowHandle(0xABCD0000u | handle), 1u);
  EXPECT_TRUE(Presents(5000));

  ASSERT_EQ(Lib->OverlayEnable(0), 1u);
  ASSERT_EQ(Lib->OverlayEnable(1), 1u);
  Presents(100);  // a blit already on its way may still land
  EXPECT_FALSE(Presents(150)) << "turned off and on: no window until handed in again";

  // A handle that names no live window leaves the overlay without one.
  const HWND gone = MakeWindow();
  const WORD stale = WOWHandle16(gone, WOW_TYPE_HWND);
  DestroyWindow(gone);
  ASSERT_EQ(Lib->SetOverlayWindowHandle(stale), 1u);
  EXPECT_FALSE(Presents(150));

  ASSERT_EQ(Lib->SetOverlayWindowHandle(handle), 1u);
  EXPECT_TRUE(Presents(5000));
}

}  // namespace
}  // namespace outside
