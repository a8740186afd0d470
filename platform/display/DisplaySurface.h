#pragma once
// A DirectDraw surface: the object behind both surface interfaces. Surfaces
// in video memory own a block of the board's video memory from creation to
// the last Release. Lock hands out linear addresses inside it; the capture
// engine and the blitter write the same memory concurrently (device memory).
//
// This file's operations are split in three sources: DisplaySurface.cpp
// (creation in video memory, description, Lock/Unlock, reference counting),
// DirectDrawBlit.cpp (Blt, GetBltStatus, clipper, Flip: the blit path)
// and SurfaceGdi.cpp (device contexts). Other surface kinds (the primary surface)
// derive from this class, so a source surface handed to Blt can always be
// turned back into a DisplaySurface with FromInterface.
//
// Any thread. Reference counts are atomic; the geometry never changes after
// creation.

#include <atomic>
#include <cstdint>

#include "platform/display/DirectDraw.h"

namespace platform::display {

class DisplaySurface : public ComObject<DisplaySurface, IDirectDrawSurface, IDirectDrawSurface3> {
 public:
  // A query with a null object pointer.
  static constexpr HRESULT NULL_OBJECT_ANSWER = DDERR_INVALIDPARAMS;

  // Creates an off-screen or overlay surface in video memory from
  // description (DDSD_WIDTH | DDSD_HEIGHT required, optional
  // DDSD_PIXELFORMAT: FourCC UYVY or 16-bit RGB; without it the display's
  // 16-bit RGB). The pitch is width x 2 rounded up to 8 bytes. Answers
  // DD_OK, DDERR_INVALIDPARAMS, DDERR_INVALIDPIXELFORMAT or
  // DDERR_OUTOFVIDEOMEMORY. *surface holds one reference.
  static HRESULT CreateInVideoMemory(const DDSURFACEDESC& description, DisplaySurface** surface);
  // The display's format, 16-bit RGB 5:6:5: the primary surface's, and the
  // one off-screen surfaces without a pixel format take.
  static DDPIXELFORMAT DisplayFormat();

  static DisplaySurface* FromInterface(IDirectDrawSurface3* surface);
  static DisplaySurface* FromInterface(IDirectDrawSurface* surface);
  IDirectDrawSurface* AsSurface() { return this; }
  IDirectDrawSurface3* AsSurface3() { return this; }

  // Geometry and memory.
  DWORD Width() const { return width_; }
  DWORD Height() const { return height_; }
  LONG Pitch() const { return pitch_; }
  DWORD Caps() const { return caps_; }
  const DDPIXELFORMAT& PixelFormat() const { return format_; }
  std::uint8_t* Memory() const { return memory_; }
  // Board offset of the first byte; 0xFFFFFFFF outside video memory.
  std::uint32_t BoardOffset() const { return boardOffset_; }

  // Place in the creation order of the display mode it was created in
  // (-1: created on the desktop); the display may refuse its locks.
  void SetModeIndex(int index) { modeIndex_ = index; }
  int ModeIndex() const { return modeIndex_; }

  // The blit engine marks a surface busy while a blit reads or writes it;
  // Lock answers DDERR_WASSTILLDRAWING meanwhile (or waits, DDLOCK_WAIT).
  void BeginBlit() { blitsInProgress_.fetch_add(1, std::memory_order_acq_rel); }
  void EndBlit() { blitsInProgress_.fetch_sub(1, std::memory_order_acq_rel); }
  int BlitsInProgress() const { return blitsInProgress_.load(std::memory_order_acquire); }

  // DisplaySurface.cpp
  HRESULT GetSurfaceDesc(DDSURFACEDESC* description) override;
  HRESULT Lock(RECT* rect, DDSURFACEDESC* description, DWORD flags, HANDLE event) override;
  HRESULT Unlock(void* surfaceData) override;
  HRESULT GetCaps(DDSCAPS* caps) override;
  HRESULT GetPixelFormat(DDPIXELFORMAT* format) override;
  HRESULT IsLost() override;
  HRESULT Restore() override;

  // DirectDrawBlit.cpp (the blit path)
  HRESULT Blt(RECT* destination, IDirectDrawSurface* source, RECT* sourceRect, DWORD flags,
              DDBLTFX* effects) override;
  HRESULT Blt(RECT* destination, IDirectDrawSurface3* source, RECT* sourceRect, DWORD flags,
              DDBLTFX* effects) override;
  HRESULT GetBltStatus(DWORD flags) override;
  HRESULT Flip(IDirectDrawSurface3* target, DWORD flags) override;
  HRESULT GetAttachedSurface(DDSCAPS* caps, IDirectDrawSurface3** surface) override;
  HRESULT GetClipper(IDirectDrawClipper** clipper) override;
  HRESULT SetClipper(IDirectDrawClipper* clipper) override;

  // SurfaceGdi.cpp
  HRESULT GetDC(HDC* dc) override;
  HRESULT ReleaseDC(HDC dc) override;

 protected:
  // For derived surface kinds: memory is borrowed (not freed here) unless
  // videoMemoryOffset names a block of the board's video memory, which the
  // destructor frees.
  DisplaySurface(DWORD width, DWORD height, LONG pitch, DWORD caps, const DDPIXELFORMAT& format,
                 std::uint8_t* memory, std::uint32_t videoMemoryOffset);
  virtual ~DisplaySurface();

  // The blit path's state: the attached clipper (a reference is held).
  IDirectDrawClipper* clipper_ = nullptr;

 private:
  friend ComObject;
  // IUnknown and IDirectDrawSurface answer IDirectDrawSurface (both
  // interfaces share one count).
  void* InterfaceFor(REFIID iid);

  std::atomic<int> blitsInProgress_{0};
  int modeIndex_ = -1;
  std::atomic<bool> dcOut_{false};  // a device context is handed out
  DWORD width_;
  DWORD height_;
  LONG pitch_;
  DWORD caps_;
  DDPIXELFORMAT format_;
  std::uint8_t* memory_;
  std::uint32_t boardOffset_;
  std::uint32_t ownedOffset_;
};

}  // namespace platform::display
