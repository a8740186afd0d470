#pragma once
// The DirectDraw object behind IDirectDraw and IDirectDraw2 (one reference
// count). Sources: DirectDrawObject.cpp (creation, capabilities, cooperative
// level, video-memory surfaces, free video memory) and DirectDrawBlit.cpp
// (clippers, the primary surface) and DisplayModes.cpp (display modes and
// the exclusive full-screen mode).
//
// Any thread; the cooperative level and display mode are guarded by a lock.

#include <atomic>
#include <mutex>

#include "platform/display/DirectDraw.h"

namespace platform::display {

class DirectDrawObject final : public ComObject<DirectDrawObject, IDirectDraw, IDirectDraw2> {
 public:
  // A query with a null object pointer.
  static constexpr HRESULT NULL_OBJECT_ANSWER = DDERR_INVALIDPARAMS;

  DirectDrawObject() = default;

  // DirectDrawObject.cpp
  HRESULT CreateSurface(DDSURFACEDESC* description, IDirectDrawSurface** surface,
                        IUnknown* outer) override;
  HRESULT GetCaps(DDCAPS* driver, DDCAPS* emulation) override;
  HRESULT SetCooperativeLevel(HWND window, DWORD flags) override;
  HRESULT GetAvailableVidMem(DDSCAPS* caps, DWORD* total, DWORD* free) override;

  // DirectDrawBlit.cpp
  HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** clipper, IUnknown* outer) override;
  // The primary surface (DDSCAPS_PRIMARYSURFACE), called by CreateSurface.
  HRESULT CreatePrimarySurface(const DDSURFACEDESC& description, IDirectDrawSurface** surface);

  // DisplayModes.cpp
  HRESULT EnumDisplayModes(DWORD flags, DDSURFACEDESC* description, void* context,
                           LPDDENUMMODESCALLBACK callback) override;
  HRESULT GetDisplayMode(DDSURFACEDESC* description) override;
  HRESULT RestoreDisplayMode() override;
  HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate,
                         DWORD flags) override;
  // While this object holds a display mode: the index of the next surface
  // created in it (counted from 0 when the mode was set), else -1.
  int NextModeSurfaceIndex();
  // Leaves a display mode this object set; nothing otherwise.
  void LeaveOwnDisplayMode();

  HWND CooperativeWindow() const;
  DWORD CooperativeFlags() const;

 private:
  friend ComObject;
  ~DirectDrawObject();
  // IUnknown and IDirectDraw answer IDirectDraw.
  void* InterfaceFor(REFIID iid);

  mutable std::mutex mutex_;
  HWND window_ = nullptr;
  DWORD cooperativeFlags_ = 0;
  // The display mode this object set (a program that ends without
  // restoring it gets its desktop back when the object goes).
  bool modeSet_ = false;
  // The window layer's screen before the mode was set, given back after.
  int desktopWidth_ = 0;
  int desktopHeight_ = 0;
  int modeSurfaces_ = 0;
};

}  // namespace platform::display
