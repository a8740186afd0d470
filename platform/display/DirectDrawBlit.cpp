// The display side of DirectDraw: blits, blit status, clippers and the
// primary surface.
//
// Windowed presentation: the primary surface stands for the screen; a blit
// to it with a clipper lands in the clipper's window, that is in the
// window's pixels (platform/ui/WindowPixels.h), cut to its client area.
// The screen outside windows is not kept, so a blit to the primary without
// a clipper window succeeds and leaves nothing.
//
// Every blit's pixel work runs on the board's blit engine (board/BlitEngine.h):
// DDBLT_ASYNC queues it and returns, a busy engine answers
// DDERR_WASSTILLDRAWING unless DDBLT_WAIT asks to wait. Source and
// destination surfaces count the blit as in progress (Lock waits for it) and
// stay alive until it is done.
//
// Blits into off-screen surfaces in video memory (pages) go through the same
// engine: colour fill, UYVY converted to the page's RGB, RGB of the same
// depth stretched. Flips are not part of this path and answer
// DDERR_UNSUPPORTED; device contexts are in SurfaceGdi.cpp, display modes in
// DisplayModes.cpp.

#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/Devices.h"
#include "platform/base/Faults.h"
#include "platform/display/BlitConversion.h"
#include "platform/display/DirectDrawObject.h"
#include "platform/display/DisplayClipper.h"
#include "platform/display/DisplaySurface.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowPixels.h"

namespace platform::display {
namespace {

// Guards every surface's attached clipper: the owner attaches while the
// field service blits.
std::mutex clipperMutex;

// The screen: as large as the window layer's virtual screen, in the
// display's 16-bit format. It has no memory of its own in windowed mode.
// In an exclusive display mode it is the display's screen block in video
// memory (owned by the display, not by the surface).
class PrimarySurface final : public DisplaySurface {
 public:
  PrimarySurface(DWORD width, DWORD height, std::uint8_t* screen = nullptr)
      : DisplaySurface(width, height, static_cast<LONG>(width * 2),
                       DDSCAPS_PRIMARYSURFACE | DDSCAPS_VISIBLE | DDSCAPS_VIDEOMEMORY |
                           DDSCAPS_FRONTBUFFER,
                       DisplayFormat(), screen, DisplayDevice::NO_OFFSET) {}
};

bool IsUyvy(const DDPIXELFORMAT& format) {
  return (format.dwFlags & DDPF_FOURCC) != 0 && format.dwFourCC == FOURCC_UYVY;
}

bool Empty(const RECT& rect) { return rect.right <= rect.left || rect.bottom <= rect.top; }

// The flags and effects of the documented API: a blit with a flag or an
// effect outside them is refused as invalid; documented ones this display
// cannot perform (colour keys, raster operations, mirroring, rotation) are
// refused as unsupported, never silently ignored.
constexpr DWORD DOCUMENTED_BLT_FLAGS = DDBLT_ASYNC | DDBLT_COLORFILL | DDBLT_DDFX | DDBLT_KEYDEST |
                                       DDBLT_KEYSRC | DDBLT_ROP | DDBLT_WAIT;
constexpr DWORD UNSUPPORTED_BLT_FLAGS = DDBLT_KEYDEST | DDBLT_KEYSRC | DDBLT_ROP;
constexpr DWORD DOCUMENTED_EFFECTS = 0x1FF;  // arithmetic stretch up to z-buffer base
constexpr DWORD HONOURED_EFFECTS = DDBLTFX_ARITHSTRETCHY | DDBLTFX_NOTEARING;

HRESULT ValidateBlt(DWORD flags, const DDBLTFX* effects) {
  if ((flags & ~DOCUMENTED_BLT_FLAGS) != 0) return DDERR_INVALIDPARAMS;
  if ((flags & (DDBLT_DDFX | DDBLT_COLORFILL)) != 0 &&
      (effects == nullptr || effects->dwSize != sizeof(DDBLTFX)))
    return DDERR_INVALIDPARAMS;
  if ((flags & UNSUPPORTED_BLT_FLAGS) != 0) return DDERR_UNSUPPORTED;
  if ((flags & DDBLT_DDFX) != 0) {
    if ((effects->dwDDFX & ~DOCUMENTED_EFFECTS) != 0) return DDERR_INVALIDPARAMS;
    if ((effects->dwDDFX & ~HONOURED_EFFECTS) != 0) return DDERR_UNSUPPORTED;
  }
  return DD_OK;
}

// A blit's record with what it was asked for and honours.
BlitRecord RecordOf(DWORD flags, const DDBLTFX* effects) {
  BlitRecord record;
  record.Flags = flags;
  record.Effects = (flags & DDBLT_DDFX) != 0 ? effects->dwDDFX : 0;
  return record;
}

// Where a blit to the primary goes: the clipper window's pixels, and the
// offset from screen to client coordinates.
struct WindowTarget {
  HWND Window = nullptr;
  std::shared_ptr<WindowPixels> Pixels;
  POINT Origin;
};

WindowTarget TargetOf(IDirectDrawClipper* clipper) {
  WindowTarget target;
  if (clipper == nullptr) return target;
  target.Window = DisplayClipper::FromInterface(clipper)->BoundWindow();
  if (target.Window == nullptr) return target;
  target.Pixels = GetWindowPixels(target.Window);
  if (target.Pixels && !ClientToScreen(target.Window, &target.Origin)) target.Pixels.reset();
  return target;
}

// Hands a blit's work to the blit engine with the documented flag rules.
// Both surfaces count the blit as in progress and stay alive until it is
// done; from may be null (colour fill).
HRESULT SubmitBlit(const BlitRecord& record, std::function<void()> work, DWORD flags,
                   DisplaySurface* from, DisplaySurface* to) {
  DisplayDevice& engine = *GetDisplayDevice();
  if ((flags & (DDBLT_ASYNC | DDBLT_WAIT)) == 0 && !engine.BlitIdle()) return DDERR_WASSTILLDRAWING;
  for (DisplaySurface* surface : {from, to}) {
    if (surface == nullptr) continue;
    surface->AddRef();
    surface->BeginBlit();
  }
  auto finish = [from, to] {
    for (DisplaySurface* surface : {from, to}) {
      if (surface == nullptr) continue;
      surface->EndBlit();
      surface->Release();
    }
  };
  auto job = [work = std::move(work), finish] {
    work();
    finish();
  };
  if ((flags & DDBLT_ASYNC) != 0) {
    if (engine.SubmitBlit(record, job)) return DD_OK;
    if ((flags & DDBLT_WAIT) == 0) {
      finish();
      return DDERR_WASSTILLDRAWING;
    }
  }
  engine.RunBlitAndWait(record, job);
  return DD_OK;
}

bool InsideSurface(const RECT& rect, const DisplaySurface& surface) {
  return !Empty(rect) && rect.left >= 0 && rect.top >= 0 &&
         rect.right <= static_cast<LONG>(surface.Width()) &&
         rect.bottom <= static_cast<LONG>(surface.Height());
}

// Surfaces whose pixels live in video memory: off-screen pages, and the
// primary surface of an exclusive display mode (the board scans it out).
bool ScannedOut(const DisplaySurface& surface) {
  return (surface.Caps() & DDSCAPS_PRIMARYSURFACE) == 0 || surface.Memory() != nullptr;
}

DWORD BytesPerPixel(const DisplaySurface& surface) {
  return IsUyvy(surface.PixelFormat()) ? 2 : surface.PixelFormat().dwRGBBitCount / 8;
}

// 0x00RRGGBB to the surface's 16-bit 5:6:5 pixel.
std::uint16_t To565(std::uint32_t rgb) {
  return static_cast<std::uint16_t>(((rgb >> 8) & 0xF800) | ((rgb >> 5) & 0x07E0) |
                                    ((rgb >> 3) & 0x001F));
}

// The pixel work of a blit into a surface in video memory (an off-screen
// page): colour fill, UYVY converted to the page's RGB, or RGB of the same
// depth stretched. Nearest sample, as the window path.
HRESULT BltToMemory(DisplaySurface* to, const RECT& dest, DisplaySurface* from, const RECT& src,
                    DWORD flags, const DDBLTFX* effects) {
  const DWORD depth = BytesPerPixel(*to);
  if (to->Memory() == nullptr || IsUyvy(to->PixelFormat()) || (depth != 2 && depth != 4))
    return DDERR_UNSUPPORTED;
  BlitRecord record = RecordOf(flags, effects);
  record.Source = src;
  record.Destination = dest;
  // The display is told which lines of its memory the blit writes, so its
  // scan-out knows a page that is still being filled.
  if (to->BoardOffset() != DisplayDevice::NO_OFFSET) {
    record.DestinationOffset = to->BoardOffset() + static_cast<std::uint32_t>(dest.top * to->Pitch());
    record.DestinationBytes = static_cast<std::uint32_t>((dest.bottom - dest.top) * to->Pitch());
  }
  if ((flags & DDBLT_COLORFILL) != 0) {
    const DWORD fill = effects->dwFillColor;
    return SubmitBlit(record, [to, dest, depth, fill] {
      for (LONG y = dest.top; y < dest.bottom; ++y) {
        std::uint8_t* line = to->Memory() + static_cast<std::ptrdiff_t>(y) * to->Pitch();
        for (LONG x = dest.left; x < dest.right; ++x) {
          if (depth == 2) reinterpret_cast<std::uint16_t*>(line)[x] = static_cast<std::uint16_t>(fill);
          else reinterpret_cast<std::uint32_t*>(line)[x] = fill;
        }
      }
    }, flags, nullptr, to);
  }
  record.SourceOffset = from->BoardOffset();
  if (IsUyvy(from->PixelFormat())) {
    return SubmitBlit(record, [from, to, src, dest, depth] {
      const int width = dest.right - dest.left, height = dest.bottom - dest.top;
      thread_local std::vector<std::uint32_t> rgb;
      thread_local BlitScratch scratch;
      rgb.resize(static_cast<std::size_t>(width) * height);
      const UyvyPicture uyvy{from->Memory(), from->Pitch(), static_cast<int>(from->Width()),
                             static_cast<int>(from->Height())};
      const RgbPicture picture{rgb.data(), width, width, height};
      const RECT all{0, 0, width, height};
      StretchUyvyToRgb(uyvy, src, picture, all, all, scratch);
      for (int y = 0; y < height; ++y) {
        std::uint8_t* line = to->Memory() + static_cast<std::ptrdiff_t>(dest.top + y) * to->Pitch();
        const std::uint32_t* row = rgb.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
          if (depth == 2) reinterpret_cast<std::uint16_t*>(line)[dest.left + x] = To565(row[x]);
          else reinterpret_cast<std::uint32_t*>(line)[dest.left + x] = row[x];
        }
      }
    }, flags, from, to);
  }
  if (from->Memory() == nullptr || BytesPerPixel(*from) != depth) return DDERR_UNSUPPORTED;
  return SubmitBlit(record, [from, to, src, dest, depth] {
    const long long srcWidth = src.right - src.left, srcHeight = src.bottom - src.top;
    const long long width = dest.right - dest.left, height = dest.bottom - dest.top;
    for (long long y = 0; y < height; ++y) {
      const long long sy = src.top + (2 * y + 1) * srcHeight / (2 * height);
      const std::uint8_t* in = from->Memory() + sy * from->Pitch();
      std::uint8_t* out = to->Memory() + (dest.top + y) * to->Pitch();
      for (long long x = 0; x < width; ++x) {
        const long long sx = src.left + (2 * x + 1) * srcWidth / (2 * width);
        std::memmove(out + (dest.left + x) * depth, in + sx * depth, depth);
      }
    }
  }, flags, from, to);
}

}  // namespace

HRESULT DisplaySurface::Blt(RECT* destination, IDirectDrawSurface* source, RECT* sourceRect,
                            DWORD flags, DDBLTFX* effects) {
  return Blt(destination, source == nullptr ? nullptr : FromInterface(source)->AsSurface3(),
             sourceRect, flags, effects);
}

HRESULT DisplaySurface::Blt(RECT* destination, IDirectDrawSurface3* source, RECT* sourceRect,
                            DWORD flags, DDBLTFX* effects) {
  if (const HRESULT invalid = ValidateBlt(flags, effects); invalid != DD_OK) return invalid;
  const RECT surface{0, 0, static_cast<LONG>(Width()), static_cast<LONG>(Height())};
  const RECT dest = destination != nullptr ? *destination : surface;
  if ((flags & DDBLT_COLORFILL) != 0) {
    if (!ScannedOut(*this)) return DDERR_UNSUPPORTED;
    if (!InsideSurface(dest, *this)) return DDERR_INVALIDRECT;
    return BltToMemory(this, dest, nullptr, RECT{}, flags, effects);
  }
  if (source == nullptr) return DDERR_INVALIDPARAMS;
  DisplaySurface* from = FromInterface(source);
  const RECT whole{0, 0, static_cast<LONG>(from->Width()), static_cast<LONG>(from->Height())};
  const RECT src = sourceRect != nullptr ? *sourceRect : whole;
  if (!InsideSurface(src, *from)) return DDERR_INVALIDRECT;
  if (IsUyvy(from->PixelFormat()) && !GetDisplayDevice()->FourccBlits())
    return DDERR_UNSUPPORTEDFORMAT;
  if (ScannedOut(*this)) {
    if (!InsideSurface(dest, *this)) return DDERR_INVALIDRECT;
    return BltToMemory(this, dest, from, src, flags, effects);
  }
  // To the screen: only live video, into the clipper's window.
  if (!IsUyvy(from->PixelFormat())) return DDERR_UNSUPPORTED;
  if (Empty(dest)) return DDERR_INVALIDRECT;
  WindowTarget target;
  {
    std::lock_guard lock(clipperMutex);
    target = TargetOf(clipper_);
  }
  if (!target.Pixels) {
    return (flags & (DDBLT_ASYNC | DDBLT_WAIT)) == 0 && !GetDisplayDevice()->BlitIdle()
               ? DDERR_WASSTILLDRAWING
               : DD_OK;
  }
  const RECT inClient{dest.left - target.Origin.x, dest.top - target.Origin.y,
                      dest.right - target.Origin.x, dest.bottom - target.Origin.y};
  BlitRecord record = RecordOf(flags, effects);
  record.SourceOffset = from->BoardOffset();
  record.Source = src;
  record.Destination = dest;
  record.Window = target.Window;
  return SubmitBlit(record, [from, src, inClient, pixels = target.Pixels] {
    WindowPixels::View view = pixels->Lock();
    const RgbPicture picture{view.pixels(), view.pitch(), view.width(), view.height()};
    const UyvyPicture uyvy{from->Memory(), from->Pitch(), static_cast<int>(from->Width()),
                           static_cast<int>(from->Height())};
    thread_local BlitScratch scratch;
    StretchUyvyToRgb(uyvy, src, picture, inClient, RECT{0, 0, view.width(), view.height()},
                     scratch);
    view.MarkChanged();
  }, flags, from, this);
}

HRESULT DisplaySurface::GetBltStatus(DWORD flags) {
  if (flags == DDGBS_CANBLT)
    return GetDisplayDevice()->CanBlit() ? DD_OK : DDERR_WASSTILLDRAWING;
  if (flags == DDGBS_ISBLTDONE) return BlitsInProgress() == 0 ? DD_OK : DDERR_WASSTILLDRAWING;
  return DDERR_INVALIDPARAMS;
}

HRESULT DisplaySurface::GetClipper(IDirectDrawClipper** clipper) {
  if (clipper == nullptr) return DDERR_INVALIDPARAMS;
  std::lock_guard lock(clipperMutex);
  *clipper = clipper_;
  if (clipper_ == nullptr) return DDERR_NOCLIPPERATTACHED;
  clipper_->AddRef();
  return DD_OK;
}

HRESULT DisplaySurface::SetClipper(IDirectDrawClipper* clipper) {
  if (clipper != nullptr) clipper->AddRef();
  IDirectDrawClipper* previous = nullptr;
  {
    std::lock_guard lock(clipperMutex);
    previous = clipper_;
    clipper_ = clipper;
  }
  if (previous != nullptr) previous->Release();
  return DD_OK;
}

HRESULT DisplaySurface::Flip(IDirectDrawSurface3* target, DWORD flags) {
  (void)target;
  (void)flags;
  return DDERR_UNSUPPORTED;
}

HRESULT DisplaySurface::GetAttachedSurface(DDSCAPS* caps, IDirectDrawSurface3** surface) {
  (void)caps;
  if (surface != nullptr) *surface = nullptr;
  return DDERR_UNSUPPORTED;
}

HRESULT DirectDrawObject::CreateClipper(DWORD flags, IDirectDrawClipper** clipper,
                                        IUnknown* outer) {
  if (clipper == nullptr || flags != 0) return DDERR_INVALIDPARAMS;
  *clipper = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  if (CallFails("CreateClipper")) return DDERR_GENERIC;
  *clipper = new (std::nothrow) DisplayClipper();
  return *clipper != nullptr ? DD_OK : DDERR_OUTOFMEMORY;
}

// CallFails("CreateSurface") makes it fail, so the failure of the screen
// surface can be driven without touching video memory.
HRESULT DirectDrawObject::CreatePrimarySurface(const DDSURFACEDESC& description,
                                               IDirectDrawSurface** surface) {
  (void)description;
  if (surface == nullptr) return DDERR_INVALIDPARAMS;
  *surface = nullptr;
  if (CallFails("CreateSurface")) return DDERR_GENERIC;
  DisplayMode mode;
  std::uint32_t screen = DisplayDevice::NO_OFFSET;
  if (GetDisplayDevice()->CurrentDisplayMode(&mode, &screen)) {
    auto* primary = new (std::nothrow)
        PrimarySurface(mode.Width, mode.Height, GetDisplayDevice()->VideoMemoryAddress(screen));
    if (primary == nullptr) return DDERR_OUTOFMEMORY;
    *surface = primary->AsSurface();
    return DD_OK;
  }
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);
  auto* primary = new (std::nothrow)
      PrimarySurface(static_cast<DWORD>(width > 0 ? width : 1024),
                     static_cast<DWORD>(height > 0 ? height : 768));
  if (primary == nullptr) return DDERR_OUTOFMEMORY;
  *surface = primary->AsSurface();
  return DD_OK;
}

}  // namespace platform::display
