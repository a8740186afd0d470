/*
 * Draws the gamma ramp control into its window's pixel buffer. RAMP_SETGAMMA stores the gamma in
 * tenths in the window's user data and redraws, and a resize redraws from that stored value. Each
 * drawing clears to the background, draws the gamma 1.0 line, and then draws the requested curve
 * when it is in range.
 */
#include "display_panel/GammaRampControl.h"

#include <algorithm>

#include "display_panel/BoardControl.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowPixels.h"

namespace vrtpanel {

using namespace platform;

namespace {

constexpr std::uint32_t MIN_TENTHS = 5;
constexpr std::uint32_t MAX_TENTHS = 25;

void Plot(WindowPixels::View& view, int x, int y, std::uint32_t colour) {
  // Points outside the view are dropped instead of being written past the buffer.
  if (x < 0 || y < 0 || x >= view.width() || y >= view.height()) return;
  view.pixels()[y * view.pitch() + x] = colour;
}

// Joins the points of one ramp column by column, so steep parts stay a line.
void DrawRamp(WindowPixels::View& view, const GammaRamp& ramp, std::uint32_t colour) {
  int width = view.width(), height = view.height();
  int previous = -1;
  for (int x = 0; x < width; ++x) {
    // Columns are spread over the 256 entries: for a width of 129, x = 64 reads entry 64 * 255 /
    // 128 = 127.
    std::size_t entry = width > 1 ? static_cast<std::size_t>(x * 255 / (width - 1)) : 0;
    int level = static_cast<int>(ramp[entry] & 0xFF);
    // Row 0 is the top, so level 255 lands on row 0 and level 0 lands on the bottom row.
    int y = (height - 1) - level * (height - 1) / 255;
    // The first column has no column before it and plots a single point.
    int from = previous < 0 ? y : previous;
    for (int row = std::min(from, y); row <= std::max(from, y); ++row) Plot(view, x, row, colour);
    previous = y;
  }
}

void Draw(HWND window) {
  auto pixels = GetWindowPixels(window);
  if (!pixels) return;
  auto tenths = static_cast<std::uint32_t>(GetWindowLong(window, GWL_USERDATA));
  WindowPixels::View view = pixels->Lock();
  std::fill(view.pixels(), view.pixels() + view.pitch() * view.height(), RAMP_BACKGROUND);
  DrawRamp(view, MakeGammaRamp(10), RAMP_IDENTITY);
  if (tenths >= MIN_TENTHS && tenths <= MAX_TENTHS) DrawRamp(view, MakeGammaRamp(tenths), RAMP_CURVE);
  view.MarkChanged();
}

LRESULT RampProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case RAMP_SETGAMMA:
      SetWindowLong(window, GWL_USERDATA, static_cast<LONG_PTR>(wParam));
      Draw(window);
      return 0;
    case WM_SIZE:
      Draw(window);
      return 0;
    default: return DefWindowProc(window, message, wParam, lParam);
  }
}

}  // namespace

void RegisterGammaRampClass(HINSTANCE module) {
  WNDCLASS windowClass;
  windowClass.lpfnWndProc = RampProc;
  windowClass.hInstance = module;
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_WINDOW + 1));
  windowClass.lpszClassName = GAMMA_RAMP_CLASS;
  RegisterClass(&windowClass);
}

void UnregisterGammaRampClass(HINSTANCE module) { UnregisterClass(GAMMA_RAMP_CLASS, module); }

}  // namespace vrtpanel
