/*
 * Creates DirectDraw surfaces in the display device's video memory and answers their description,
 * lock and capability calls. CreateInVideoMemory checks the request, fills in default caps and the
 * 16-bit display format, and takes a pitch-aligned block from the device; the surface frees that
 * block when destroyed. Lock hands out a pointer straight into that memory once no blits are
 * running, after any per-mode verdict from the display. Unlock, IsLost and Restore only return
 * DD_OK.
 */
#include "platform/display/DisplaySurface.h"

#include <chrono>
#include <new>
#include <thread>

#include "platform/base/Devices.h"

namespace platform::display {

namespace {

constexpr DWORD MAX_DIMENSION = 4096;

// Bytes per pixel of a format the board can hold, or 0.
DWORD BytesPerPixel(const DDPIXELFORMAT& format) {
  // Among FourCC formats only UYVY is accepted, at 2 bytes per pixel. RGB must be 8, 16 or 32
  // bits, so a 24-bit request yields 0 and creation fails with DDERR_INVALIDPIXELFORMAT.
  if (format.dwFlags & DDPF_FOURCC) return format.dwFourCC == FOURCC_UYVY ? 2 : 0;
  if (format.dwFlags & DDPF_RGB) {
    switch (format.dwRGBBitCount) {
      case 8: case 16: case 32: return format.dwRGBBitCount / 8;
      default: return 0;
    }
  }
  return 0;
}

}  // namespace

DDPIXELFORMAT DisplaySurface::DisplayFormat() {
  DDPIXELFORMAT format;
  format.dwFlags = DDPF_RGB;
  format.dwRGBBitCount = 16;
  format.dwRBitMask = 0xF800;
  format.dwGBitMask = 0x07E0;
  format.dwBBitMask = 0x001F;
  return format;
}

HRESULT DisplaySurface::CreateInVideoMemory(const DDSURFACEDESC& description,
                                            DisplaySurface** surface) {
  if (surface == nullptr) return DDERR_INVALIDPARAMS;
  *surface = nullptr;
  const DWORD need = DDSD_WIDTH | DDSD_HEIGHT;
  // Width and height must both be given and lie in 1..MAX_DIMENSION, so a zero or 4097 width is
  // rejected.
  if ((description.dwFlags & need) != need || description.dwWidth == 0 ||
      description.dwHeight == 0 || description.dwWidth > MAX_DIMENSION ||
      description.dwHeight > MAX_DIMENSION) {
    return DDERR_INVALIDPARAMS;
  }
  DWORD caps = (description.dwFlags & DDSD_CAPS) ? description.ddsCaps.dwCaps : 0;
  if (caps & DDSCAPS_SYSTEMMEMORY) return DDERR_INVALIDCAPS;
  // A request for neither offscreen-plain nor overlay becomes offscreen-plain, and every surface
  // is marked as local video memory.
  if ((caps & (DDSCAPS_OFFSCREENPLAIN | DDSCAPS_OVERLAY)) == 0) caps |= DDSCAPS_OFFSCREENPLAIN;
  caps |= DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM;

  DDPIXELFORMAT format = DisplayFormat();
  if (description.dwFlags & DDSD_PIXELFORMAT) {
    format = description.ddpfPixelFormat;
    format.dwSize = sizeof(DDPIXELFORMAT);
    // A FourCC format gets a 16-bit count so that Lock's bit count / 8 gives 2 bytes per pixel for
    // UYVY.
    if (format.dwFlags & DDPF_FOURCC) format.dwRGBBitCount = 16;
  }
  const DWORD bytesPerPixel = BytesPerPixel(format);
  if (bytesPerPixel == 0) return DDERR_INVALIDPIXELFORMAT;
  // Lines start on 8 bytes, the board's offset unit.
  const DWORD pitch = (description.dwWidth * bytesPerPixel + 7) & ~7u;

  DisplayDevice& device = *GetDisplayDevice();
  // The block is pitch times height. For example, 101 pixels at 2 bytes is 202 bytes, rounded up
  // to 208, so a 101x50 surface takes 10400 bytes.
  const std::uint32_t offset = device.AllocateVideoMemory(pitch * description.dwHeight);
  if (offset == DisplayDevice::NO_OFFSET) return DDERR_OUTOFVIDEOMEMORY;
  auto* created = new (std::nothrow)
      DisplaySurface(description.dwWidth, description.dwHeight, static_cast<LONG>(pitch), caps,
                     format, device.VideoMemoryAddress(offset), offset);
  if (created == nullptr) {
    // The block is handed back when the object cannot be allocated, so this path keeps no video
    // memory.
    device.FreeVideoMemory(offset);
    return DDERR_OUTOFMEMORY;
  }
  *surface = created;
  return DD_OK;
}

// boardOffset_ is where memory lies on the board, derived from the pointer. ownedOffset_ is the
// block this surface frees, or NO_OFFSET when it owns none.
DisplaySurface::DisplaySurface(DWORD width, DWORD height, LONG pitch, DWORD caps,
                               const DDPIXELFORMAT& format, std::uint8_t* memory,
                               std::uint32_t videoMemoryOffset)
    : width_(width),
      height_(height),
      pitch_(pitch),
      caps_(caps),
      format_(format),
      memory_(memory),
      boardOffset_(memory == nullptr ? DisplayDevice::NO_OFFSET
                                     : GetDisplayDevice()->VideoMemoryOffsetOf(memory)),
      ownedOffset_(videoMemoryOffset) {}

DisplaySurface::~DisplaySurface() {
  if (clipper_ != nullptr) clipper_->Release();
  // Only an owned block is freed; a surface built with NO_OFFSET leaves its memory alone.
  if (ownedOffset_ != DisplayDevice::NO_OFFSET) {
    GetDisplayDevice()->FreeVideoMemory(ownedOffset_);
  }
}

DisplaySurface* DisplaySurface::FromInterface(IDirectDrawSurface3* surface) {
  return static_cast<DisplaySurface*>(surface);
}

DisplaySurface* DisplaySurface::FromInterface(IDirectDrawSurface* surface) {
  return static_cast<DisplaySurface*>(surface);
}

void* DisplaySurface::InterfaceFor(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDirectDrawSurface) return AsSurface();
  if (iid == IID_IDirectDrawSurface3) return AsSurface3();
  return nullptr;
}

HRESULT DisplaySurface::GetSurfaceDesc(DDSURFACEDESC* description) {
  if (description == nullptr || description->dwSize != sizeof(DDSURFACEDESC)) {
    return DDERR_INVALIDPARAMS;
  }
  *description = DDSURFACEDESC{};
  description->dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT;
  description->dwWidth = width_;
  description->dwHeight = height_;
  description->lPitch = pitch_;
  description->ddpfPixelFormat = format_;
  description->ddsCaps.dwCaps = caps_;
  return DD_OK;
}

HRESULT DisplaySurface::Lock(RECT* rect, DDSURFACEDESC* description, DWORD flags, HANDLE event) {
  (void)event;
  if (description == nullptr || description->dwSize != sizeof(DDSURFACEDESC)) {
    return DDERR_INVALIDPARAMS;
  }
  // The rectangle must lie inside the surface with right and bottom exclusive: right may equal
  // width_, but left must be non-negative and below right.
  if (rect != nullptr && (rect->left < 0 || rect->top < 0 || rect->left >= rect->right ||
                          rect->top >= rect->bottom || DWORD(rect->right) > width_ ||
                          DWORD(rect->bottom) > height_)) {
    return DDERR_INVALIDRECT;
  }
  if (modeIndex_ >= 0) {
    const HRESULT refused = GetDisplayDevice()->StepResult(DisplayStep::LockSurface, modeIndex_);
    if (refused != DD_OK) return refused;
  }
  // Without DDLOCK_WAIT, a running blit makes the lock fail at once. With it, the call polls every
  // 200 microseconds until no blits remain.
  while (BlitsInProgress() > 0) {
    if ((flags & DDLOCK_WAIT) == 0) return DDERR_WASSTILLDRAWING;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  GetSurfaceDesc(description);
  const DWORD bytesPerPixel = format_.dwRGBBitCount / 8;
  std::uint8_t* first = memory_;
  // The pointer starts at the rectangle's corner. For example, top 4 and left 10 on a 208-byte
  // pitch at 2 bytes per pixel is 4*208 + 10*2 = 852 bytes in.
  if (rect != nullptr) first += std::size_t(rect->top) * pitch_ + std::size_t(rect->left) * bytesPerPixel;
  description->dwFlags |= DDSD_LPSURFACE;
  description->lpSurface = first;
  return DD_OK;
}

HRESULT DisplaySurface::Unlock(void* surfaceData) {
  (void)surfaceData;
  return DD_OK;
}

HRESULT DisplaySurface::GetCaps(DDSCAPS* caps) {
  if (caps == nullptr) return DDERR_INVALIDPARAMS;
  caps->dwCaps = caps_;
  return DD_OK;
}

HRESULT DisplaySurface::GetPixelFormat(DDPIXELFORMAT* format) {
  if (format == nullptr) return DDERR_INVALIDPARAMS;
  *format = format_;
  return DD_OK;
}

// The surface is never reported lost, and restoring changes nothing.
HRESULT DisplaySurface::IsLost() { return DD_OK; }
HRESULT DisplaySurface::Restore() { return DD_OK; }

}  // namespace platform::display
