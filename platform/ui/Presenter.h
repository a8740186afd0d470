#pragma once
// The seam between the window tree and a real display. Without a presenter
// the layer is headless. A presenter (platform/qt/) mirrors the tree and
// feeds input back as messages (PostInputMessage, ChooseMenuCommand, ...).
// The layer's pump drives it: there is no second event loop.

#include "platform/Types.h"

namespace platform {

class Presenter {
 public:
  virtual ~Presenter() = default;
  // UI thread, on every pump step: take window-system events without
  // blocking and bring the display up to date with the tree.
  virtual void Pump() = 0;
  // UI thread: block until Wake, window-system input, or timeoutMs (INFINITE
  // allowed) has passed. May return early.
  virtual void Wait(DWORD timeoutMs) = 0;
  // Any thread: end a Wait now or make the next one return at once.
  virtual void Wake() = 0;
  // UI thread: the window is being destroyed; forget it.
  virtual void Forget(HWND window) = 0;
};

// Installs the presenter for the calling (UI) thread's queue; null goes back
// to headless. The presenter is borrowed and must outlive its installation.
void SetPresenter(Presenter* presenter);
Presenter* GetPresenter();

// Bumped by every change of the tree a presenter shows (windows created,
// destroyed, moved, shown, enabled, texts and control states).
std::uint64_t TreeGeneration();

}  // namespace platform
