/*
 * Installs the Qt presenter for the lifetime of a Presentation when built with Qt; without Qt
 * every member only reports that nothing can be shown.
 */
#include "viewer/Presentation.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#if ZOL_VIEWER_WITH_QT
#include "platform/qt/QtPresenter.h"
#endif

namespace viewer {

bool DisplayAvailable() {
  // The first of these with a non-empty value is enough; an empty value counts as unset.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

#if ZOL_VIEWER_WITH_QT

Presentation::Presentation() {
  installed_ = platform::qt::InstallPresenter();
  if (!installed_) std::fputs("zoltvs_devuve: the display could not be opened\n", stderr);
}

Presentation::~Presentation() {
  if (installed_) platform::qt::RemovePresenter();
}

bool Presentation::SaveSnapshot(platform::HWND window, const char* pngPath) const {
  if (!installed_) return false;
  // In a full-screen display mode the screen is the scan-out, not the window.
  const QImage scanout = platform::qt::GrabScanout();
  // With a null scan-out image the window grab is saved instead.
  if (!scanout.isNull()) return scanout.save(QString::fromLocal8Bit(pngPath), "PNG");
  return platform::qt::SaveWindowGrab(window, pngPath);
}

#else

Presentation::Presentation() {
  std::fputs("zoltvs_devuve: built without the Qt presenter (ZOL_WITH_QT=OFF); nothing can be shown\n", stderr);
}

Presentation::~Presentation() = default;

bool Presentation::SaveSnapshot(platform::HWND, const char*) const { return false; }

#endif

}  // namespace viewer
