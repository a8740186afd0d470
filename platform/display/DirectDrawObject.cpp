/*
 * Creates the DirectDraw object and answers its creation, capability, cooperative-level,
 * surface-creation and video-memory calls. DirectDrawCreate checks its arguments and needs a
 * display device with a DirectDraw driver. CreateDirectDraw builds on it to hand out an
 * IDirectDraw2 at the normal level. SetCooperativeLevel stores the window and flags under the
 * object's mutex, and SetDisplayMode reads those flags. While a display mode is held,
 * CreateSurface numbers each surface so the display can refuse it by that index.
 */
#include "platform/display/DirectDrawObject.h"

#include <new>

#include "platform/base/Devices.h"
#include "platform/base/Faults.h"
#include "platform/display/DisplaySurface.h"

namespace platform {

HRESULT DirectDrawCreate(GUID* device, IDirectDraw** directDraw, IUnknown* outer) {
  if (directDraw == nullptr) return DDERR_INVALIDPARAMS;
  *directDraw = nullptr;
  // The out pointer is cleared first, so every failure below leaves it null. Aggregation is
  // refused, and only the default device (a null GUID) is accepted.
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  if (device != nullptr) return DDERR_INVALIDDIRECTDRAWGUID;
  if (CallFails("DirectDrawCreate")) return DDERR_GENERIC;
  DisplayDevice* display = GetDisplayDevice();
  if (display == nullptr || !display->DirectDrawDriver()) return DDERR_NODIRECTDRAWHW;
  auto* object = new (std::nothrow) display::DirectDrawObject();
  if (object == nullptr) return DDERR_OUTOFMEMORY;
  *directDraw = object;
  return DD_OK;
}

ComPointer<IDirectDraw2> CreateDirectDraw() {
  IDirectDraw* first = nullptr;
  if (FAILED(DirectDrawCreate(nullptr, &first, nullptr)) || first == nullptr) return nullptr;
  void* second = nullptr;
  HRESULT result = first->QueryInterface(IID_IDirectDraw2, &second);
  // The first interface is released right after the query. On success the reference from
  // QueryInterface keeps the object alive; on failure the object is dropped.
  first->Release();
  if (FAILED(result) || second == nullptr) return nullptr;
  ComPointer<IDirectDraw2> directDraw(static_cast<IDirectDraw2*>(second));
  if (FAILED(directDraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL))) return nullptr;
  return directDraw;
}

namespace display {

namespace {

// A null record passes here, but GetCaps separately requires at least one of the two to be
// non-null. A non-null record must carry dwSize equal to sizeof(DDCAPS).
bool CapsRecordOk(const DDCAPS* caps) { return caps == nullptr || caps->dwSize == sizeof(DDCAPS); }

}  // namespace

void* DirectDrawObject::InterfaceFor(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDirectDraw) return static_cast<IDirectDraw*>(this);
  // IDirectDraw2 can be withheld when CallFails reports a failure for it, so one object may answer
  // IDirectDraw but not IDirectDraw2.
  if (iid == IID_IDirectDraw2 && !CallFails("IDirectDraw2")) return static_cast<IDirectDraw2*>(this);
  return nullptr;
}

HRESULT DirectDrawObject::CreateSurface(DDSURFACEDESC* description, IDirectDrawSurface** surface,
                                        IUnknown* outer) {
  if (description == nullptr || surface == nullptr ||
      description->dwSize != sizeof(DDSURFACEDESC)) {
    return DDERR_INVALIDPARAMS;
  }
  *surface = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  // In a display mode the display may refuse a surface by its place in the
  // mode's creation order (the primary surface included).
  const int modeIndex = NextModeSurfaceIndex();
  // The index is taken before the display answers and before creation, so a refused or failed
  // surface still uses up its place. After SetDisplayMode the first call gets 0 and the next gets
  // 1, whatever became of the first.
  if (modeIndex >= 0) {
    const HRESULT refused = GetDisplayDevice()->StepResult(DisplayStep::CreateSurface, modeIndex);
    if (refused != DD_OK) return refused;
  }
  HRESULT result = DD_OK;
  if ((description->dwFlags & DDSD_CAPS) &&
      (description->ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE)) {
    result = CreatePrimarySurface(*description, surface);
  } else {
    DisplaySurface* created = nullptr;
    result = DisplaySurface::CreateInVideoMemory(*description, &created);
    if (result == DD_OK) *surface = created->AsSurface();
  }
  // The mode index (-1 outside a mode) goes onto the surface so that Lock can ask the display
  // about the same place. Both creation paths are treated as a DisplaySurface.
  if (result == DD_OK) DisplaySurface::FromInterface(*surface)->SetModeIndex(modeIndex);
  return result;
}

HRESULT DirectDrawObject::GetCaps(DDCAPS* driver, DDCAPS* emulation) {
  if ((driver == nullptr && emulation == nullptr) || !CapsRecordOk(driver) ||
      !CapsRecordOk(emulation)) {
    return DDERR_INVALIDPARAMS;
  }
  DisplayDevice& device = *GetDisplayDevice();
  if (driver != nullptr) {
    // FourCC blitting, with exactly one FourCC code, is advertised only when the device reports
    // it. The memory figures are read at the time of the call.
    const bool fourcc = device.FourccBlits();
    *driver = DDCAPS{};
    driver->dwCaps = DDCAPS_BLT | DDCAPS_BLTQUEUE | DDCAPS_BLTSTRETCH | DDCAPS_BLTCOLORFILL |
                     DDCAPS_CANCLIP | DDCAPS_CANCLIPSTRETCHED | (fourcc ? DDCAPS_BLTFOURCC : 0);
    driver->dwFXCaps =
        DDFXCAPS_BLTSHRINKX | DDFXCAPS_BLTSHRINKY | DDFXCAPS_BLTSTRETCHX | DDFXCAPS_BLTSTRETCHY;
    driver->dwVidMemTotal = device.VideoMemoryTotal();
    driver->dwVidMemFree = device.VideoMemoryFree();
    driver->dwNumFourCCCodes = fourcc ? 1 : 0;
    driver->ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_PRIMARYSURFACE |
                             DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM | DDSCAPS_LIVEVIDEO;
  }
  if (emulation != nullptr) {
    // The software layer blits and stretches RGB, nothing else.
    *emulation = DDCAPS{};
    emulation->dwCaps = DDCAPS_BLT | DDCAPS_BLTSTRETCH | DDCAPS_BLTCOLORFILL | DDCAPS_CANCLIP;
    emulation->ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_PRIMARYSURFACE;
  }
  return DD_OK;
}

HRESULT DirectDrawObject::SetCooperativeLevel(HWND window, DWORD flags) {
  if (CallFails("SetCooperativeLevel")) return DDERR_GENERIC;
  const bool exclusive = (flags & DDSCL_EXCLUSIVE) != 0;
  const bool normal = (flags & DDSCL_NORMAL) != 0;
  // Exactly one of DDSCL_EXCLUSIVE and DDSCL_NORMAL must be set; neither (flags 0) or both is
  // rejected.
  if (exclusive == normal) return DDERR_INVALIDPARAMS;
  // Exclusive mode owns the screen through a window and only full screen.
  if (exclusive && (window == nullptr || (flags & DDSCL_FULLSCREEN) == 0)) {
    return DDERR_INVALIDPARAMS;
  }
  if (exclusive) {
    // If the display refuses exclusive mode, the stored window and flags keep their previous
    // values.
    const HRESULT refused = GetDisplayDevice()->StepResult(DisplayStep::CooperativeLevel, 0);
    if (refused != DD_OK) return refused;
  } else {
    // Giving up exclusive mode gives the desktop its own mode back.
    LeaveOwnDisplayMode();
  }
  // SetDisplayMode reads cooperativeFlags_ under this same lock to require exclusive full-screen.
  std::lock_guard lock(mutex_);
  window_ = window;
  cooperativeFlags_ = flags;
  return DD_OK;
}

HRESULT DirectDrawObject::GetAvailableVidMem(DDSCAPS* caps, DWORD* total, DWORD* free) {
  if (caps == nullptr) return DDERR_INVALIDPARAMS;
  // Only a system-memory request is rejected. Any other caps get the whole device's figures, and a
  // null total or free is skipped.
  if (caps->dwCaps & DDSCAPS_SYSTEMMEMORY) return DDERR_INVALIDCAPS;
  DisplayDevice& device = *GetDisplayDevice();
  if (total != nullptr) *total = device.VideoMemoryTotal();
  if (free != nullptr) *free = device.VideoMemoryFree();
  return DD_OK;
}

HWND DirectDrawObject::CooperativeWindow() const {
  std::lock_guard lock(mutex_);
  return window_;
}

DWORD DirectDrawObject::CooperativeFlags() const {
  std::lock_guard lock(mutex_);
  return cooperativeFlags_;
}

}  // namespace display
}  // namespace platform
