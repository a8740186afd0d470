/*
 * Hands out device contexts as heap records naming their window, tracked in one mutex-guarded set
 * shared by all threads. GetDC adds each handle, ReleaseDC removes it before freeing, and
 * ExtEscape checks that a handle is in the set before passing the escape to the display device.
 */
#include "platform/ui/WindowDC.h"

#include <memory>
#include <mutex>
#include <set>

#include "platform/base/Devices.h"
#include "platform/ui/Window.h"

namespace platform {
namespace {

// What a handed-out context stands for. Contexts are checked against the set
// of live ones, so a stale or foreign handle is refused, never followed.
struct WindowContext {
  HWND window = nullptr;
};

struct Contexts {
  std::mutex mutex;
  std::set<HDC> live;
};
Contexts& LiveContexts() {
  static Contexts contexts;
  return contexts;
}

bool IsLive(HDC dc) {
  Contexts& contexts = LiveContexts();
  std::lock_guard lock(contexts.mutex);
  return contexts.live.count(dc) != 0;
}

}  // namespace

HDC GetDC(HWND window) {
  // A null window stands for the whole screen, so only a non-null window must still exist.
  if (window != nullptr && !IsWindow(window)) return nullptr;
  auto* context = new WindowContext{window};
  HDC dc = reinterpret_cast<HDC>(context);
  Contexts& contexts = LiveContexts();
  std::lock_guard lock(contexts.mutex);
  contexts.live.insert(dc);
  return dc;
}

int ReleaseDC(HWND, HDC dc) {
  Contexts& contexts = LiveContexts();
  {
    std::lock_guard lock(contexts.mutex);
    // Erasing under the lock first means a second release of the same handle returns 0 instead of
    // deleting twice.
    if (contexts.live.erase(dc) == 0) return 0;
  }
  delete reinterpret_cast<WindowContext*>(dc);
  return 1;
}

int ExtEscape(HDC dc, int escape, int inSize, const char* in, int outSize, char* out) {
  if (!IsLive(dc) || inSize < 0 || outSize < 0 || (inSize > 0 && in == nullptr) ||
      (outSize > 0 && out == nullptr)) {
    SetLastError(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    return -1;
  }
  DisplayDevice* display = GetDisplayDevice();
  // No installed display device reads as an unknown escape (0), not an error.
  if (display == nullptr) return 0;
  return display->Escape(escape, in, inSize, out, outSize);
}

}  // namespace platform
