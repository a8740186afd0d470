/*
 * Keeps the window a clipper is bound to in an atomic, written by SetHWnd and read by GetHWnd and
 * BoundWindow.
 */
#include "platform/display/DisplayClipper.h"

namespace platform::display {

void* DisplayClipper::InterfaceFor(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDirectDrawClipper) return static_cast<IDirectDrawClipper*>(this);
  return nullptr;
}

HRESULT DisplayClipper::SetHWnd(DWORD flags, HWND window) {
  if (flags != 0) return DDERR_INVALIDPARAMS;
  window_.store(window);
  return DD_OK;
}

HRESULT DisplayClipper::GetHWnd(HWND* window) {
  if (window == nullptr) return DDERR_INVALIDPARAMS;
  *window = window_.load();
  // The out value is written even when unbound, and a null window is then reported as
  // DDERR_NOHWND.
  return *window == nullptr ? DDERR_NOHWND : DD_OK;
}

}  // namespace platform::display
