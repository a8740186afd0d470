#pragma once
// Device contexts of windows and of the whole screen, as far as the display
// driver's escapes need them: GetDC, ReleaseDC and ExtEscape, which hands an
// escape to the installed display device (platform/base/Devices.h).
//
// Threads: any thread; a device context is used by one thread at a time.

#include "platform/display/DirectDraw.h"
#include "platform/base/Types.h"

namespace platform {

// The device context of a window's client area, or of the whole screen for
// a null window. Null for a window that does not exist. Every context got
// is given back with ReleaseDC.
HDC GetDC(HWND window);
// 1 when the context was released, 0 for one that GetDC did not give out
// (or was released already).
int ReleaseDC(HWND window, HDC dc);

// Sends escape code to the display driver behind dc with an input record of
// inSize bytes and an output buffer of outSize bytes (either may be null
// with size 0). Above 0: done; 0: the driver does not know the escape (or
// there is no display driver); below 0: an error, as for a context GetDC did
// not give out or a negative size.
int ExtEscape(HDC dc, int escape, int inSize, const char* in, int outSize, char* out);

}  // namespace platform
