// Device contexts of DirectDraw surfaces, pens and lines (platform/base/Gdi.h).
// A context draws straight into the surface's pixels in video memory; one
// context per surface at a time, as the display driver hands out.

#include <cstdlib>
#include <new>

#include "platform/display/Gdi.h"
#include "platform/display/DisplaySurface.h"

namespace platform {

struct GdiObject {
  COLORREF Color = 0;
  int Width = 1;
  bool Stock = false;  // the context's default pen; never deleted
};

struct DeviceContext {
  display::DisplaySurface* Surface = nullptr;
  HGDIOBJ Pen = nullptr;
  POINT Position;
};

namespace {

GdiObject BlackPen{0, 1, true};

// 0x00BBGGRR to the surface's pixel.
std::uint32_t PixelOf(COLORREF color, const DDPIXELFORMAT& format) {
  const std::uint32_t r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
  if (format.dwRGBBitCount == 16) return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
  return (r << 16) | (g << 8) | b;
}

void Plot(display::DisplaySurface& surface, int x, int y, std::uint32_t pixel) {
  if (x < 0 || y < 0 || DWORD(x) >= surface.Width() || DWORD(y) >= surface.Height()) return;
  std::uint8_t* line = surface.Memory() + static_cast<std::ptrdiff_t>(y) * surface.Pitch();
  if (surface.PixelFormat().dwRGBBitCount == 16) {
    reinterpret_cast<std::uint16_t*>(line)[x] = static_cast<std::uint16_t>(pixel);
  } else {
    reinterpret_cast<std::uint32_t*>(line)[x] = pixel;
  }
}

}  // namespace

HPEN CreatePen(int style, int width, COLORREF color) {
  if (style != PS_SOLID) return nullptr;
  return new (std::nothrow) GdiObject{color, width < 1 ? 1 : width, false};
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  if (dc == nullptr || object == nullptr) return nullptr;
  HGDIOBJ previous = dc->Pen;
  dc->Pen = object;
  return previous;
}

BOOL DeleteObject(HGDIOBJ object) {
  if (object == nullptr || object->Stock) return FALSE;
  delete object;
  return TRUE;
}

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) {
  if (dc == nullptr) return FALSE;
  if (previous != nullptr) *previous = dc->Position;
  dc->Position = POINT{x, y};
  return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
  if (dc == nullptr) return FALSE;
  display::DisplaySurface& surface = *dc->Surface;
  const std::uint32_t pixel = PixelOf(dc->Pen->Color, surface.PixelFormat());
  // Bresenham from the current position, the end point left out. Wider pens
  // are drawn as parallel one-pixel lines below the first.
  const int x0 = dc->Position.x, y0 = dc->Position.y;
  const int dx = std::abs(x - x0), dy = -std::abs(y - y0);
  const int sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1;
  for (int band = 0; band < dc->Pen->Width; ++band) {
    int px = x0, py = y0, error = dx + dy;
    while (px != x || py != y) {
      Plot(surface, px, py + band, pixel);
      const int twice = 2 * error;
      if (twice >= dy) {
        error += dy;
        px += sx;
      }
      if (twice <= dx) {
        error += dx;
        py += sy;
      }
    }
  }
  dc->Position = POINT{x, y};
  return TRUE;
}

namespace display {

HRESULT DisplaySurface::GetDC(HDC* dc) {
  if (dc == nullptr) return DDERR_INVALIDPARAMS;
  *dc = nullptr;
  // GDI draws only into pixels it can address, in an RGB format.
  if (Memory() == nullptr || (PixelFormat().dwFlags & DDPF_RGB) == 0 ||
      (PixelFormat().dwRGBBitCount != 16 && PixelFormat().dwRGBBitCount != 32)) {
    return DDERR_CANTCREATEDC;
  }
  bool expected = false;
  if (!dcOut_.compare_exchange_strong(expected, true)) return DDERR_DCALREADYCREATED;
  auto* context = new (std::nothrow) DeviceContext{this, &BlackPen, POINT{}};
  if (context == nullptr) {
    dcOut_ = false;
    return DDERR_OUTOFMEMORY;
  }
  AddRef();
  *dc = context;
  return DD_OK;
}

HRESULT DisplaySurface::ReleaseDC(HDC dc) {
  if (dc == nullptr || dc->Surface != this) return DDERR_INVALIDPARAMS;
  delete dc;
  dcOut_ = false;
  Release();
  return DD_OK;
}

}  // namespace display
}  // namespace platform
