#pragma once
// The seam between the window tree and a real display. Without a presenter
// the layer is headless. A presenter (platform/qt/) mirrors the tree and
// feeds input back as messages (PostInputMessage, ChooseMenuCommand, ...).
// The layer's pump drives it: there is no second event loop.

#include <string>

#include "platform/base/Types.h"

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
  // UI thread: the width of a text as the presenter draws controls' text;
  // -1 to leave it to the layer's own measure.
  virtual int TextWidth(const std::string& text) { return text.empty() ? 0 : -1; }
  // Whether a user can see the windows and answer them. False on a display
  // nobody looks at (an offscreen platform), where a message box without a
  // responder takes its default button instead of waiting for good.
  virtual bool Interactive() const { return true; }
};

// Installs the presenter for the calling (UI) thread's queue; null goes back
// to headless. The presenter is borrowed and must outlive its installation.
void SetPresenter(Presenter* presenter);
Presenter* GetPresenter();

// Bumped by every change of the tree a presenter shows (windows created,
// destroyed, moved, shown, enabled, texts and control states).
std::uint64_t TreeGeneration();

}  // namespace platform
