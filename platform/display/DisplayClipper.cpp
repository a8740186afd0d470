#include "platform/display/DisplayClipper.h"

namespace platform::display {

HRESULT DisplayClipper::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IDirectDrawClipper) {
    AddRef();
    *object = static_cast<IDirectDrawClipper*>(this);
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG DisplayClipper::AddRef() { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }

ULONG DisplayClipper::Release() {
  const ULONG left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

HRESULT DisplayClipper::SetHWnd(DWORD flags, HWND window) {
  if (flags != 0) return DDERR_INVALIDPARAMS;
  window_.store(window);
  return DD_OK;
}

HRESULT DisplayClipper::GetHWnd(HWND* window) {
  if (window == nullptr) return DDERR_INVALIDPARAMS;
  *window = window_.load();
  return *window == nullptr ? DDERR_NOHWND : DD_OK;
}

}  // namespace platform::display
