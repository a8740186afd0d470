#pragma once
// GDI drawing into a DirectDraw surface: a device context from
// IDirectDrawSurface3::GetDC, pens, and lines. Drawing writes the surface's
// pixels in its own format (16-bit RGB 5:6:5 or 32-bit RGB).
//
// A device context belongs to the thread that got it and lives until
// ReleaseDC; a pen until DeleteObject. Pens selected into a context must
// not be deleted while it is in use.

#include "platform/display/DirectDraw.h"
#include "platform/base/Types.h"

namespace platform {

struct GdiObject;
using HGDIOBJ = GdiObject*;
using HPEN = GdiObject*;

inline constexpr int PS_SOLID = 0;

// A pen of width pixels (0 and 1 draw one pixel) in color (0x00BBGGRR).
// Null for a style other than PS_SOLID or when out of memory.
HPEN CreatePen(int style, int width, COLORREF color);
// Selects object into dc; answers the object it replaces (a stock black pen
// for a fresh context), or null for a bad argument.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
// The current position; previous (may be null) gets the old one.
BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
// A line from the current position to (x, y), that end point excluded, in
// the selected pen, clipped to the surface; (x, y) becomes the current
// position.
BOOL LineTo(HDC dc, int x, int y);

}  // namespace platform
