#pragma once
// The Qt 6 presenter. Every visible top-level window of the calling thread's
// tree is shown as a Qt window: menu bar (check and gray states live), status
// bar parts at their pixel widths, dialog controls where their templates put
// them, message boxes, and window pixels written by the display path. Input
// comes back as window messages. The layer's own pump drives Qt; there is no
// second event loop. Works under QT_QPA_PLATFORM=offscreen and under X.

#include <QImage>

#include "platform/base/Types.h"

namespace platform::qt {

// UI thread. Creates the Qt application if there is none and installs the
// presenter. False (and headless stays) when no Qt platform is reachable:
// no QT_QPA_PLATFORM, no DISPLAY and no WAYLAND_DISPLAY.
bool InstallPresenter();
// UI thread. Back to headless; the Qt windows go.
void RemovePresenter();
bool PresenterInstalled();

// The top-level window as Qt shows it, menu bar included (QWidget::grab).
// Null image for a window that is not shown.
QImage GrabWindow(HWND window);
bool SaveWindowGrab(HWND window, const char* pngPath);
// The full-screen scan-out of a display mode as shown (the board's page
// scaled to the screen); null image on the desktop.
QImage GrabScanout();
// The whole display as the window system composed it (under X: the root
// window, frames of a window manager included). False where the platform
// cannot grab its screen.
bool SaveScreenGrab(const char* pngPath);

}  // namespace platform::qt
