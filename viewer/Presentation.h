#pragma once
// The viewer's window tree shown on a real display through the Qt presenter.

#include "platform/base/Types.h"

namespace viewer {

// Whether a display can be reached: DISPLAY or WAYLAND_DISPLAY set, or a Qt
// platform chosen explicitly (QT_QPA_PLATFORM, e.g. "offscreen").
bool DisplayAvailable();

// Installs the Qt presenter for the calling (user-interface) thread and
// removes it again when it goes.
class Presentation {
 public:
  Presentation();
  ~Presentation();
  Presentation(const Presentation&) = delete;
  Presentation& operator=(const Presentation&) = delete;

  bool Installed() const { return installed_; }
  // A PNG of the top-level window as shown, menu bar included; while a
  // full-screen display mode is set (the 3D view), of the screen.
  bool SaveSnapshot(platform::HWND window, const char* pngPath) const;

 private:
  bool installed_ = false;
};

}  // namespace viewer
