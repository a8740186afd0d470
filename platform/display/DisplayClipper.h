#pragma once
// A clipper: the window that blits to a surface land in. Blits to the
// primary surface with a clipper go into the window's pixels, cut to its
// client area.
//
// Any thread: the window is read by the blit path while the owner rebinds
// it; both go through an atomic.

#include <atomic>

#include "platform/display/DirectDraw.h"

namespace platform::display {

class DisplayClipper final : public ComObject<DisplayClipper, IDirectDrawClipper> {
 public:
  DisplayClipper() = default;

  // The clipper behind an interface made by CreateClipper (all are).
  static DisplayClipper* FromInterface(IDirectDrawClipper* clipper) {
    return static_cast<DisplayClipper*>(clipper);
  }

  // flags must be 0; a null window unbinds.
  HRESULT SetHWnd(DWORD flags, HWND window) override;
  HRESULT GetHWnd(HWND* window) override;

  HWND BoundWindow() const { return window_.load(); }

 private:
  friend ComObject;
  ~DisplayClipper() = default;
  void* InterfaceFor(REFIID iid);

  std::atomic<HWND> window_{nullptr};
};

}  // namespace platform::display
