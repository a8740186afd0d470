// Display modes and the exclusive full-screen mode of the DirectDraw
// object: the display's modes with their refresh rates, the mode change
// and its undoing. In a mode the screen is the display's block of video
// memory, which the board scans out; the primary surface is that block.

#include <algorithm>
#include <vector>

#include "platform/base/Devices.h"
#include "platform/display/DirectDrawObject.h"
#include "platform/display/DisplaySurface.h"
#include "platform/ui/Window.h"

namespace platform::display {

namespace {

DDPIXELFORMAT FormatOf(DWORD bitsPerPixel) {
  DDPIXELFORMAT format;
  format.dwRGBBitCount = bitsPerPixel;
  switch (bitsPerPixel) {
    case 8:
      format.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
      break;
    case 16:
      format = DisplaySurface::DisplayFormat();
      break;
    default:
      format.dwFlags = DDPF_RGB;
      format.dwRBitMask = 0x00FF0000;
      format.dwGBitMask = 0x0000FF00;
      format.dwBBitMask = 0x000000FF;
      break;
  }
  return format;
}

DDSURFACEDESC DescriptionOf(const DisplayMode& mode, bool withRate) {
  DDSURFACEDESC description;
  description.dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
  description.dwWidth = mode.Width;
  description.dwHeight = mode.Height;
  description.lPitch = static_cast<LONG>(mode.Width * mode.BitsPerPixel / 8);
  description.dwRefreshRate = withRate ? mode.RefreshRate : 0;
  description.ddpfPixelFormat = FormatOf(mode.BitsPerPixel);
  return description;
}

// Whether mode passes the fields description asks for.
bool Matches(const DisplayMode& mode, const DDSURFACEDESC* description) {
  if (description == nullptr) return true;
  const DWORD flags = description->dwFlags;
  if ((flags & DDSD_WIDTH) && description->dwWidth != mode.Width) return false;
  if ((flags & DDSD_HEIGHT) && description->dwHeight != mode.Height) return false;
  if ((flags & DDSD_PIXELFORMAT) && description->ddpfPixelFormat.dwRGBBitCount != mode.BitsPerPixel)
    return false;
  if ((flags & DDSD_REFRESHRATE) && description->dwRefreshRate != mode.RefreshRate) return false;
  return true;
}

}  // namespace

DirectDrawObject::~DirectDrawObject() { LeaveOwnDisplayMode(); }

HRESULT DirectDrawObject::EnumDisplayModes(DWORD flags, DDSURFACEDESC* description, void* context,
                                           LPDDENUMMODESCALLBACK callback) {
  if (callback == nullptr || (flags & ~DDEDM_REFRESHRATES) != 0 ||
      (description != nullptr && description->dwSize != sizeof(DDSURFACEDESC))) {
    return DDERR_INVALIDPARAMS;
  }
  const bool rates = (flags & DDEDM_REFRESHRATES) != 0;
  std::vector<DisplayMode> listed;
  for (const DisplayMode& mode : GetDisplayDevice()->DisplayModes()) {
    if (!Matches(mode, description)) continue;
    // Without DDEDM_REFRESHRATES a size and depth is one mode, whatever its rates.
    DisplayMode entry = mode;
    if (!rates) entry.RefreshRate = 0;
    if (!rates && std::find(listed.begin(), listed.end(), entry) != listed.end()) continue;
    listed.push_back(entry);
    DDSURFACEDESC offered = DescriptionOf(entry, rates);
    if (callback(&offered, context) == DDENUMRET_CANCEL) break;
  }
  return DD_OK;
}

HRESULT DirectDrawObject::GetDisplayMode(DDSURFACEDESC* description) {
  if (description == nullptr || description->dwSize != sizeof(DDSURFACEDESC))
    return DDERR_INVALIDPARAMS;
  DisplayMode mode;
  if (!GetDisplayDevice()->CurrentDisplayMode(&mode, nullptr)) {
    // The desktop: the window layer's screen in the display's format.
    mode = {static_cast<DWORD>(GetSystemMetrics(SM_CXSCREEN)),
            static_cast<DWORD>(GetSystemMetrics(SM_CYSCREEN)), 16, 60};
  }
  *description = DescriptionOf(mode, true);
  return DD_OK;
}

HRESULT DirectDrawObject::SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel,
                                         DWORD refreshRate, DWORD flags) {
  if (flags != 0) return DDERR_INVALIDPARAMS;
  {
    std::lock_guard lock(mutex_);
    const DWORD need = DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN;
    if ((cooperativeFlags_ & need) != need) return DDERR_NOEXCLUSIVEMODE;
  }
  DisplayDevice& device = *GetDisplayDevice();
  // Refresh rate 0 takes the first rate the display lists for the size.
  const std::vector<DisplayMode> modes = device.DisplayModes();
  const auto chosen = std::find_if(modes.begin(), modes.end(), [&](const DisplayMode& mode) {
    return mode.Width == width && mode.Height == height && mode.BitsPerPixel == bitsPerPixel &&
           (refreshRate == 0 || mode.RefreshRate == refreshRate);
  });
  if (chosen == modes.end()) return DDERR_INVALIDMODE;
  // Only the display format (16-bit RGB 5:6:5) is scanned out.
  if (bitsPerPixel != 16) return DDERR_UNSUPPORTEDMODE;
  const HRESULT refused = device.StepResult(DisplayStep::SetMode, 0);
  if (refused != DD_OK) return refused;
  if (device.EnterDisplayMode(*chosen) == DisplayDevice::NO_OFFSET) return DDERR_OUTOFVIDEOMEMORY;
  std::lock_guard lock(mutex_);
  if (!modeSet_) {
    desktopWidth_ = GetSystemMetrics(SM_CXSCREEN);
    desktopHeight_ = GetSystemMetrics(SM_CYSCREEN);
  }
  modeSet_ = true;
  modeSurfaces_ = 0;
  // Windows live on the mode's screen now: centring and full-screen
  // windows follow it.
  SetVirtualScreenSize(static_cast<int>(width), static_cast<int>(height));
  return DD_OK;
}

HRESULT DirectDrawObject::RestoreDisplayMode() {
  LeaveOwnDisplayMode();
  return DD_OK;
}

int DirectDrawObject::NextModeSurfaceIndex() {
  std::lock_guard lock(mutex_);
  return modeSet_ ? modeSurfaces_++ : -1;
}

void DirectDrawObject::LeaveOwnDisplayMode() {
  int width = 0, height = 0;
  {
    std::lock_guard lock(mutex_);
    if (!modeSet_) return;
    modeSet_ = false;
    width = desktopWidth_;
    height = desktopHeight_;
  }
  GetDisplayDevice()->LeaveDisplayMode();
  SetVirtualScreenSize(width, height);
}

}  // namespace platform::display
