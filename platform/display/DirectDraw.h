#pragma once
// DirectDraw-shaped display API: one DirectDraw object per caller, surfaces
// in the board's video memory (FourCC UYVY capture surfaces, off-screen
// pages, the primary surface), clippers bound to windows and the blit engine.
// Interfaces are COM-shaped (platform/base/Com.h); constants, structures and
// result codes carry their documented values.
//
// Threads: every call may come from any thread. Surfaces live in device
// memory that the board's capture engine and blitter write concurrently, so
// a locked address stays valid until the surface is released, not only
// until Unlock.

#include "platform/base/Com.h"
#include "platform/base/Types.h"

namespace platform {

// GDI device context, defined by the window layer.
struct DeviceContext;
using HDC = DeviceContext*;

// ---------------------------------------------------------------- results

inline constexpr HRESULT DD_OK = 0;
inline constexpr HRESULT DDERR_GENERIC = E_FAIL;
inline constexpr HRESULT DDERR_UNSUPPORTED = E_NOTIMPL;
inline constexpr HRESULT DDERR_INVALIDPARAMS = E_INVALIDARG;
inline constexpr HRESULT DDERR_OUTOFMEMORY = E_OUTOFMEMORY;
inline constexpr HRESULT DDERR_NOTINITIALIZED = CO_E_NOTINITIALIZED;
inline constexpr HRESULT DDERR_ALREADYINITIALIZED = static_cast<HRESULT>(0x88760005u);
inline constexpr HRESULT DDERR_CANNOTATTACHSURFACE = static_cast<HRESULT>(0x8876000Au);
inline constexpr HRESULT DDERR_CANNOTDETACHSURFACE = static_cast<HRESULT>(0x88760014u);
inline constexpr HRESULT DDERR_CURRENTLYNOTAVAIL = static_cast<HRESULT>(0x88760028u);
inline constexpr HRESULT DDERR_EXCEPTION = static_cast<HRESULT>(0x88760037u);
inline constexpr HRESULT DDERR_HEIGHTALIGN = static_cast<HRESULT>(0x8876005Au);
inline constexpr HRESULT DDERR_INCOMPATIBLEPRIMARY = static_cast<HRESULT>(0x8876005Fu);
inline constexpr HRESULT DDERR_INVALIDCAPS = static_cast<HRESULT>(0x88760064u);
inline constexpr HRESULT DDERR_INVALIDCLIPLIST = static_cast<HRESULT>(0x8876006Eu);
inline constexpr HRESULT DDERR_INVALIDMODE = static_cast<HRESULT>(0x88760078u);
inline constexpr HRESULT DDERR_INVALIDOBJECT = static_cast<HRESULT>(0x88760082u);
inline constexpr HRESULT DDERR_INVALIDPIXELFORMAT = static_cast<HRESULT>(0x88760091u);
inline constexpr HRESULT DDERR_INVALIDRECT = static_cast<HRESULT>(0x88760096u);
inline constexpr HRESULT DDERR_LOCKEDSURFACES = static_cast<HRESULT>(0x887600A0u);
inline constexpr HRESULT DDERR_NO3D = static_cast<HRESULT>(0x887600AAu);
inline constexpr HRESULT DDERR_NOALPHAHW = static_cast<HRESULT>(0x887600B4u);
inline constexpr HRESULT DDERR_NOCLIPLIST = static_cast<HRESULT>(0x887600CDu);
inline constexpr HRESULT DDERR_NOCOLORCONVHW = static_cast<HRESULT>(0x887600D2u);
inline constexpr HRESULT DDERR_NOCOOPERATIVELEVELSET = static_cast<HRESULT>(0x887600D4u);
inline constexpr HRESULT DDERR_NOCOLORKEY = static_cast<HRESULT>(0x887600D7u);
inline constexpr HRESULT DDERR_NOCOLORKEYHW = static_cast<HRESULT>(0x887600DCu);
inline constexpr HRESULT DDERR_NODIRECTDRAWSUPPORT = static_cast<HRESULT>(0x887600DEu);
inline constexpr HRESULT DDERR_NOEXCLUSIVEMODE = static_cast<HRESULT>(0x887600E1u);
inline constexpr HRESULT DDERR_NOFLIPHW = static_cast<HRESULT>(0x887600E6u);
inline constexpr HRESULT DDERR_NOGDI = static_cast<HRESULT>(0x887600F0u);
inline constexpr HRESULT DDERR_NOMIRRORHW = static_cast<HRESULT>(0x887600FAu);
inline constexpr HRESULT DDERR_NOTFOUND = static_cast<HRESULT>(0x887600FFu);
inline constexpr HRESULT DDERR_NOOVERLAYHW = static_cast<HRESULT>(0x88760104u);
inline constexpr HRESULT DDERR_NORASTEROPHW = static_cast<HRESULT>(0x88760118u);
inline constexpr HRESULT DDERR_NOROTATIONHW = static_cast<HRESULT>(0x88760122u);
inline constexpr HRESULT DDERR_NOSTRETCHHW = static_cast<HRESULT>(0x88760136u);
inline constexpr HRESULT DDERR_NOT4BITCOLOR = static_cast<HRESULT>(0x8876013Cu);
inline constexpr HRESULT DDERR_NOT4BITCOLORINDEX = static_cast<HRESULT>(0x8876013Du);
inline constexpr HRESULT DDERR_NOT8BITCOLOR = static_cast<HRESULT>(0x88760140u);
inline constexpr HRESULT DDERR_NOTEXTUREHW = static_cast<HRESULT>(0x8876014Au);
inline constexpr HRESULT DDERR_NOVSYNCHW = static_cast<HRESULT>(0x8876014Fu);
inline constexpr HRESULT DDERR_NOZBUFFERHW = static_cast<HRESULT>(0x88760154u);
inline constexpr HRESULT DDERR_NOZOVERLAYHW = static_cast<HRESULT>(0x8876015Eu);
inline constexpr HRESULT DDERR_OUTOFCAPS = static_cast<HRESULT>(0x88760168u);
inline constexpr HRESULT DDERR_OUTOFVIDEOMEMORY = static_cast<HRESULT>(0x8876017Cu);
inline constexpr HRESULT DDERR_OVERLAYCANTCLIP = static_cast<HRESULT>(0x8876017Eu);
inline constexpr HRESULT DDERR_OVERLAYCOLORKEYONLYONEACTIVE = static_cast<HRESULT>(0x88760180u);
inline constexpr HRESULT DDERR_PALETTEBUSY = static_cast<HRESULT>(0x88760183u);
inline constexpr HRESULT DDERR_COLORKEYNOTSET = static_cast<HRESULT>(0x88760190u);
inline constexpr HRESULT DDERR_SURFACEALREADYATTACHED = static_cast<HRESULT>(0x8876019Au);
inline constexpr HRESULT DDERR_SURFACEALREADYDEPENDENT = static_cast<HRESULT>(0x887601A4u);
inline constexpr HRESULT DDERR_SURFACEBUSY = static_cast<HRESULT>(0x887601AEu);
inline constexpr HRESULT DDERR_CANTLOCKSURFACE = static_cast<HRESULT>(0x887601B3u);
inline constexpr HRESULT DDERR_SURFACEISOBSCURED = static_cast<HRESULT>(0x887601B8u);
inline constexpr HRESULT DDERR_SURFACELOST = static_cast<HRESULT>(0x887601C2u);
inline constexpr HRESULT DDERR_SURFACENOTATTACHED = static_cast<HRESULT>(0x887601CCu);
inline constexpr HRESULT DDERR_TOOBIGHEIGHT = static_cast<HRESULT>(0x887601D6u);
inline constexpr HRESULT DDERR_TOOBIGSIZE = static_cast<HRESULT>(0x887601E0u);
inline constexpr HRESULT DDERR_TOOBIGWIDTH = static_cast<HRESULT>(0x887601EAu);
inline constexpr HRESULT DDERR_UNSUPPORTEDFORMAT = static_cast<HRESULT>(0x887601FEu);
inline constexpr HRESULT DDERR_UNSUPPORTEDMASK = static_cast<HRESULT>(0x88760208u);
inline constexpr HRESULT DDERR_VERTICALBLANKINPROGRESS = static_cast<HRESULT>(0x88760219u);
inline constexpr HRESULT DDERR_WASSTILLDRAWING = static_cast<HRESULT>(0x8876021Cu);
inline constexpr HRESULT DDERR_XALIGN = static_cast<HRESULT>(0x88760230u);
inline constexpr HRESULT DDERR_INVALIDDIRECTDRAWGUID = static_cast<HRESULT>(0x88760231u);
inline constexpr HRESULT DDERR_DIRECTDRAWALREADYCREATED = static_cast<HRESULT>(0x88760232u);
inline constexpr HRESULT DDERR_NODIRECTDRAWHW = static_cast<HRESULT>(0x88760233u);
inline constexpr HRESULT DDERR_PRIMARYSURFACEALREADYEXISTS = static_cast<HRESULT>(0x88760234u);
inline constexpr HRESULT DDERR_NOEMULATION = static_cast<HRESULT>(0x88760235u);
inline constexpr HRESULT DDERR_REGIONTOOSMALL = static_cast<HRESULT>(0x88760236u);
inline constexpr HRESULT DDERR_CLIPPERISUSINGHWND = static_cast<HRESULT>(0x88760237u);
inline constexpr HRESULT DDERR_NOCLIPPERATTACHED = static_cast<HRESULT>(0x88760238u);
inline constexpr HRESULT DDERR_NOHWND = static_cast<HRESULT>(0x88760239u);
inline constexpr HRESULT DDERR_HWNDSUBCLASSED = static_cast<HRESULT>(0x8876023Au);
inline constexpr HRESULT DDERR_HWNDALREADYSET = static_cast<HRESULT>(0x8876023Bu);
inline constexpr HRESULT DDERR_NOPALETTEATTACHED = static_cast<HRESULT>(0x8876023Cu);
inline constexpr HRESULT DDERR_NOPALETTEHW = static_cast<HRESULT>(0x8876023Du);
inline constexpr HRESULT DDERR_BLTFASTCANTCLIP = static_cast<HRESULT>(0x8876023Eu);
inline constexpr HRESULT DDERR_NOBLTHW = static_cast<HRESULT>(0x8876023Fu);
inline constexpr HRESULT DDERR_NODDROPSHW = static_cast<HRESULT>(0x88760240u);
inline constexpr HRESULT DDERR_OVERLAYNOTVISIBLE = static_cast<HRESULT>(0x88760241u);
inline constexpr HRESULT DDERR_NOOVERLAYDEST = static_cast<HRESULT>(0x88760242u);
inline constexpr HRESULT DDERR_INVALIDPOSITION = static_cast<HRESULT>(0x88760243u);
inline constexpr HRESULT DDERR_NOTAOVERLAYSURFACE = static_cast<HRESULT>(0x88760244u);
inline constexpr HRESULT DDERR_EXCLUSIVEMODEALREADYSET = static_cast<HRESULT>(0x88760245u);
inline constexpr HRESULT DDERR_NOTFLIPPABLE = static_cast<HRESULT>(0x88760246u);
inline constexpr HRESULT DDERR_CANTDUPLICATE = static_cast<HRESULT>(0x88760247u);
inline constexpr HRESULT DDERR_NOTLOCKED = static_cast<HRESULT>(0x88760248u);
inline constexpr HRESULT DDERR_CANTCREATEDC = static_cast<HRESULT>(0x88760249u);
inline constexpr HRESULT DDERR_NODC = static_cast<HRESULT>(0x8876024Au);
inline constexpr HRESULT DDERR_WRONGMODE = static_cast<HRESULT>(0x8876024Bu);
inline constexpr HRESULT DDERR_NOTPALETTIZED = static_cast<HRESULT>(0x8876024Du);
inline constexpr HRESULT DDERR_UNSUPPORTEDMODE = static_cast<HRESULT>(0x8876024Eu);
inline constexpr HRESULT DDERR_NOMIPMAPHW = static_cast<HRESULT>(0x8876024Fu);
inline constexpr HRESULT DDERR_INVALIDSURFACETYPE = static_cast<HRESULT>(0x88760250u);
inline constexpr HRESULT DDERR_DCALREADYCREATED = static_cast<HRESULT>(0x8876026Cu);
inline constexpr HRESULT DDERR_CANTPAGELOCK = static_cast<HRESULT>(0x88760280u);
inline constexpr HRESULT DDERR_CANTPAGEUNLOCK = static_cast<HRESULT>(0x88760294u);
inline constexpr HRESULT DDERR_NOTPAGELOCKED = static_cast<HRESULT>(0x887602A8u);

// ---------------------------------------------------------------- identifiers

// {6C14DB80-A733-11CE-A521-0020AF0BE560}
inline constexpr GUID IID_IDirectDraw = {0x6C14DB80, 0xA733, 0x11CE,
                                         {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
// {B3A6F3E0-2B43-11CF-A2DE-00AA00B93356}
inline constexpr GUID IID_IDirectDraw2 = {0xB3A6F3E0, 0x2B43, 0x11CF,
                                          {0xA2, 0xDE, 0x00, 0xAA, 0x00, 0xB9, 0x33, 0x56}};
// {6C14DB81-A733-11CE-A521-0020AF0BE560}
inline constexpr GUID IID_IDirectDrawSurface = {0x6C14DB81, 0xA733, 0x11CE,
                                                {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
// {DA044E00-69B2-11D0-A1D5-00AA00B8DFBB}: the DirectDraw 5 surface interface.
inline constexpr GUID IID_IDirectDrawSurface3 = {0xDA044E00, 0x69B2, 0x11D0,
                                                 {0xA1, 0xD5, 0x00, 0xAA, 0x00, 0xB8, 0xDF, 0xBB}};
// {6C14DB85-A733-11CE-A521-0020AF0BE560}
inline constexpr GUID IID_IDirectDrawClipper = {0x6C14DB85, 0xA733, 0x11CE,
                                                {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};

// ---------------------------------------------------------------- constants

inline constexpr DWORD MAKEFOURCC(char a, char b, char c, char d) {
  return DWORD(BYTE(a)) | (DWORD(BYTE(b)) << 8) | (DWORD(BYTE(c)) << 16) | (DWORD(BYTE(d)) << 24);
}
inline constexpr DWORD FOURCC_UYVY = 0x59565955;  // MAKEFOURCC('U', 'Y', 'V', 'Y')
static_assert(FOURCC_UYVY == MAKEFOURCC('U', 'Y', 'V', 'Y'));

// SetCooperativeLevel
inline constexpr DWORD DDSCL_FULLSCREEN = 0x00000001;
inline constexpr DWORD DDSCL_ALLOWREBOOT = 0x00000002;
inline constexpr DWORD DDSCL_NOWINDOWCHANGES = 0x00000004;
inline constexpr DWORD DDSCL_NORMAL = 0x00000008;
inline constexpr DWORD DDSCL_EXCLUSIVE = 0x00000010;
inline constexpr DWORD DDSCL_ALLOWMODEX = 0x00000040;

// DDCAPS::dwCaps
inline constexpr DWORD DDCAPS_3D = 0x00000001;
inline constexpr DWORD DDCAPS_BLT = 0x00000040;
inline constexpr DWORD DDCAPS_BLTQUEUE = 0x00000080;
inline constexpr DWORD DDCAPS_BLTFOURCC = 0x00000100;
inline constexpr DWORD DDCAPS_BLTSTRETCH = 0x00000200;
inline constexpr DWORD DDCAPS_GDI = 0x00000400;
inline constexpr DWORD DDCAPS_OVERLAY = 0x00000800;
inline constexpr DWORD DDCAPS_OVERLAYCANTCLIP = 0x00001000;
inline constexpr DWORD DDCAPS_OVERLAYFOURCC = 0x00002000;
inline constexpr DWORD DDCAPS_OVERLAYSTRETCH = 0x00004000;
inline constexpr DWORD DDCAPS_PALETTE = 0x00008000;
inline constexpr DWORD DDCAPS_READSCANLINE = 0x00020000;
inline constexpr DWORD DDCAPS_VBI = 0x00080000;
inline constexpr DWORD DDCAPS_COLORKEY = 0x00400000;
inline constexpr DWORD DDCAPS_NOHARDWARE = 0x02000000;
inline constexpr DWORD DDCAPS_BLTCOLORFILL = 0x04000000;
inline constexpr DWORD DDCAPS_CANCLIP = 0x20000000;
inline constexpr DWORD DDCAPS_CANCLIPSTRETCHED = 0x40000000;
inline constexpr DWORD DDCAPS_CANBLTSYSMEM = 0x80000000;

// DDCAPS::dwFXCaps
inline constexpr DWORD DDFXCAPS_BLTSHRINKX = 0x00000400;
inline constexpr DWORD DDFXCAPS_BLTSHRINKY = 0x00001000;
inline constexpr DWORD DDFXCAPS_BLTSTRETCHX = 0x00004000;
inline constexpr DWORD DDFXCAPS_BLTSTRETCHY = 0x00010000;

// DDSURFACEDESC::dwFlags
inline constexpr DWORD DDSD_CAPS = 0x00000001;
inline constexpr DWORD DDSD_HEIGHT = 0x00000002;
inline constexpr DWORD DDSD_WIDTH = 0x00000004;
inline constexpr DWORD DDSD_PITCH = 0x00000008;
inline constexpr DWORD DDSD_BACKBUFFERCOUNT = 0x00000020;
inline constexpr DWORD DDSD_LPSURFACE = 0x00000800;
inline constexpr DWORD DDSD_PIXELFORMAT = 0x00001000;
inline constexpr DWORD DDSD_REFRESHRATE = 0x00040000;

// DDPIXELFORMAT::dwFlags
inline constexpr DWORD DDPF_ALPHAPIXELS = 0x00000001;
inline constexpr DWORD DDPF_FOURCC = 0x00000004;
inline constexpr DWORD DDPF_PALETTEINDEXED8 = 0x00000020;
inline constexpr DWORD DDPF_RGB = 0x00000040;

// DDSCAPS::dwCaps
inline constexpr DWORD DDSCAPS_BACKBUFFER = 0x00000004;
inline constexpr DWORD DDSCAPS_COMPLEX = 0x00000008;
inline constexpr DWORD DDSCAPS_FLIP = 0x00000010;
inline constexpr DWORD DDSCAPS_FRONTBUFFER = 0x00000020;
inline constexpr DWORD DDSCAPS_OFFSCREENPLAIN = 0x00000040;
inline constexpr DWORD DDSCAPS_OVERLAY = 0x00000080;
inline constexpr DWORD DDSCAPS_PRIMARYSURFACE = 0x00000200;
inline constexpr DWORD DDSCAPS_SYSTEMMEMORY = 0x00000800;
inline constexpr DWORD DDSCAPS_VIDEOMEMORY = 0x00004000;
inline constexpr DWORD DDSCAPS_VISIBLE = 0x00008000;
inline constexpr DWORD DDSCAPS_LIVEVIDEO = 0x00080000;
inline constexpr DWORD DDSCAPS_HWCODEC = 0x00100000;
inline constexpr DWORD DDSCAPS_LOCALVIDMEM = 0x10000000;

// Lock
inline constexpr DWORD DDLOCK_SURFACEMEMORYPTR = 0x00000000;
inline constexpr DWORD DDLOCK_WAIT = 0x00000001;
inline constexpr DWORD DDLOCK_EVENT = 0x00000002;
inline constexpr DWORD DDLOCK_READONLY = 0x00000010;
inline constexpr DWORD DDLOCK_WRITEONLY = 0x00000020;

// Blt
inline constexpr DWORD DDBLT_ASYNC = 0x00000200;
inline constexpr DWORD DDBLT_COLORFILL = 0x00000400;
inline constexpr DWORD DDBLT_DDFX = 0x00000800;
inline constexpr DWORD DDBLT_KEYDEST = 0x00002000;
inline constexpr DWORD DDBLT_KEYSRC = 0x00008000;
inline constexpr DWORD DDBLT_ROP = 0x00020000;
inline constexpr DWORD DDBLT_WAIT = 0x01000000;

// DDBLTFX::dwDDFX
inline constexpr DWORD DDBLTFX_ARITHSTRETCHY = 0x00000001;
inline constexpr DWORD DDBLTFX_MIRRORLEFTRIGHT = 0x00000002;
inline constexpr DWORD DDBLTFX_MIRRORUPDOWN = 0x00000004;
inline constexpr DWORD DDBLTFX_NOTEARING = 0x00000008;

// GetBltStatus, GetFlipStatus, Flip
inline constexpr DWORD DDGBS_CANBLT = 0x00000001;
inline constexpr DWORD DDGBS_ISBLTDONE = 0x00000002;
inline constexpr DWORD DDGFS_CANFLIP = 0x00000001;
inline constexpr DWORD DDGFS_ISFLIPDONE = 0x00000002;
inline constexpr DWORD DDFLIP_WAIT = 0x00000001;

// EnumDisplayModes and its callback's answers
inline constexpr DWORD DDEDM_REFRESHRATES = 0x00000001;
inline constexpr HRESULT DDENUMRET_CANCEL = 0;
inline constexpr HRESULT DDENUMRET_OK = 1;

// ---------------------------------------------------------------- structures

struct DDSCAPS {
  DWORD dwCaps = 0;
};

struct DDCOLORKEY {
  DWORD dwColorSpaceLowValue = 0;
  DWORD dwColorSpaceHighValue = 0;
};

struct DDPIXELFORMAT {
  DWORD dwSize = sizeof(DDPIXELFORMAT);
  DWORD dwFlags = 0;
  DWORD dwFourCC = 0;
  DWORD dwRGBBitCount = 0;  // also the FourCC format's bits per pixel
  DWORD dwRBitMask = 0;
  DWORD dwGBitMask = 0;
  DWORD dwBBitMask = 0;
  DWORD dwRGBAlphaBitMask = 0;
};

struct DDSURFACEDESC {
  DWORD dwSize = sizeof(DDSURFACEDESC);
  DWORD dwFlags = 0;
  DWORD dwHeight = 0;
  DWORD dwWidth = 0;
  LONG lPitch = 0;
  DWORD dwBackBufferCount = 0;
  DWORD dwRefreshRate = 0;
  DWORD dwAlphaBitDepth = 0;
  DWORD dwReserved = 0;
  void* lpSurface = nullptr;
  DDCOLORKEY ddckCKDestOverlay;
  DDCOLORKEY ddckCKDestBlt;
  DDCOLORKEY ddckCKSrcOverlay;
  DDCOLORKEY ddckCKSrcBlt;
  DDPIXELFORMAT ddpfPixelFormat;
  DDSCAPS ddsCaps;
};

// Capability record. GetCaps fills the records whose dwSize is
// sizeof(DDCAPS); any other size answers DDERR_INVALIDPARAMS.
struct DDCAPS {
  DWORD dwSize = sizeof(DDCAPS);
  DWORD dwCaps = 0;
  DWORD dwCaps2 = 0;
  DWORD dwCKeyCaps = 0;
  DWORD dwFXCaps = 0;
  DWORD dwFXAlphaCaps = 0;
  DWORD dwPalCaps = 0;
  DWORD dwSVCaps = 0;
  DWORD dwVidMemTotal = 0;
  DWORD dwVidMemFree = 0;
  DWORD dwMaxVisibleOverlays = 0;
  DWORD dwCurrVisibleOverlays = 0;
  DWORD dwNumFourCCCodes = 0;
  DDSCAPS ddsCaps;
};

struct DDBLTFX {
  DWORD dwSize = sizeof(DDBLTFX);
  DWORD dwDDFX = 0;
  DWORD dwROP = 0;
  DWORD dwDDROP = 0;
  DWORD dwRotationAngle = 0;
  DWORD dwFillColor = 0;  // DDBLT_COLORFILL: the fill value in the surface's format
  DDCOLORKEY ddckDestColorkey;
  DDCOLORKEY ddckSrcColorkey;
};

// Answers DDENUMRET_OK to go on or DDENUMRET_CANCEL to stop.
using LPDDENUMMODESCALLBACK = HRESULT (*)(DDSURFACEDESC* description, void* context);

// ---------------------------------------------------------------- interfaces

class IDirectDrawClipper;
class IDirectDrawSurface3;

class IDirectDrawClipper : public IUnknown {
 public:
  // Binds the clipper to a window: blits to a surface with this clipper land
  // in that window's visible area. flags must be 0.
  virtual HRESULT SetHWnd(DWORD flags, HWND window) = 0;
  virtual HRESULT GetHWnd(HWND* window) = 0;

 protected:
  ~IDirectDrawClipper() = default;
};

// The first surface interface, as CreateSurface hands it out. Callers ask it
// for IDirectDrawSurface3 and use that.
class IDirectDrawSurface : public IUnknown {
 public:
  virtual HRESULT Blt(RECT* destination, IDirectDrawSurface* source, RECT* sourceRect, DWORD flags,
                      DDBLTFX* effects) = 0;
  virtual HRESULT GetBltStatus(DWORD flags) = 0;
  virtual HRESULT GetSurfaceDesc(DDSURFACEDESC* description) = 0;
  virtual HRESULT Lock(RECT* rect, DDSURFACEDESC* description, DWORD flags, HANDLE event) = 0;
  virtual HRESULT Unlock(void* surfaceData) = 0;

 protected:
  ~IDirectDrawSurface() = default;
};

// The DirectDraw 5 surface interface.
class IDirectDrawSurface3 : public IUnknown {
 public:
  // Copies sourceRect of source (whole surface when null) into destination
  // of this surface (whole surface when null), stretching and converting
  // FourCC to RGB as the display can. DDBLT_ASYNC queues the blit; without
  // DDBLT_WAIT a busy blit engine answers DDERR_WASSTILLDRAWING.
  virtual HRESULT Blt(RECT* destination, IDirectDrawSurface3* source, RECT* sourceRect, DWORD flags,
                      DDBLTFX* effects) = 0;
  virtual HRESULT Flip(IDirectDrawSurface3* target, DWORD flags) = 0;
  virtual HRESULT GetAttachedSurface(DDSCAPS* caps, IDirectDrawSurface3** surface) = 0;
  // DDGBS_CANBLT: DD_OK when a blit can be queued now, else
  // DDERR_WASSTILLDRAWING. DDGBS_ISBLTDONE: DD_OK when no blit on this
  // surface is in progress, else DDERR_WASSTILLDRAWING.
  virtual HRESULT GetBltStatus(DWORD flags) = 0;
  virtual HRESULT GetCaps(DDSCAPS* caps) = 0;
  virtual HRESULT GetClipper(IDirectDrawClipper** clipper) = 0;
  virtual HRESULT GetDC(HDC* dc) = 0;
  virtual HRESULT GetPixelFormat(DDPIXELFORMAT* format) = 0;
  virtual HRESULT GetSurfaceDesc(DDSURFACEDESC* description) = 0;
  virtual HRESULT IsLost() = 0;
  // Fills description (size, pitch, format, caps) and lpSurface with the
  // linear address of rect's first pixel (of the surface when rect is
  // null). DDERR_WASSTILLDRAWING while a blit touches the surface, unless
  // DDLOCK_WAIT is given, which waits for it.
  virtual HRESULT Lock(RECT* rect, DDSURFACEDESC* description, DWORD flags, HANDLE event) = 0;
  virtual HRESULT ReleaseDC(HDC dc) = 0;
  virtual HRESULT Restore() = 0;
  virtual HRESULT SetClipper(IDirectDrawClipper* clipper) = 0;
  virtual HRESULT Unlock(void* surfaceData) = 0;

 protected:
  ~IDirectDrawSurface3() = default;
};

// The object DirectDrawCreate hands out. Callers ask it for IDirectDraw2.
class IDirectDraw : public IUnknown {
 public:
  virtual HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** clipper, IUnknown* outer) = 0;
  virtual HRESULT CreateSurface(DDSURFACEDESC* description, IDirectDrawSurface** surface,
                                IUnknown* outer) = 0;
  virtual HRESULT GetCaps(DDCAPS* driver, DDCAPS* emulation) = 0;
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;

 protected:
  ~IDirectDraw() = default;
};

class IDirectDraw2 : public IUnknown {
 public:
  // flags must be 0. A null outer is required (no aggregation).
  virtual HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** clipper, IUnknown* outer) = 0;
  // Surfaces: DDSCAPS_PRIMARYSURFACE (the screen), or off-screen / overlay
  // surfaces of dwWidth x dwHeight in video memory, RGB in the display
  // mode's format or DDPF_FOURCC UYVY. DDERR_OUTOFVIDEOMEMORY when the
  // board's video memory is full.
  virtual HRESULT CreateSurface(DDSURFACEDESC* description, IDirectDrawSurface** surface,
                                IUnknown* outer) = 0;
  // Calls callback for every display mode matching description (all modes
  // when null); DDEDM_REFRESHRATES lists each refresh rate as a mode.
  virtual HRESULT EnumDisplayModes(DWORD flags, DDSURFACEDESC* description, void* context,
                                   LPDDENUMMODESCALLBACK callback) = 0;
  virtual HRESULT GetCaps(DDCAPS* driver, DDCAPS* emulation) = 0;
  virtual HRESULT GetDisplayMode(DDSURFACEDESC* description) = 0;
  virtual HRESULT RestoreDisplayMode() = 0;
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
  // Needs DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN first.
  virtual HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate,
                                 DWORD flags) = 0;
  // Video memory usable by surfaces with caps: total and currently free bytes.
  virtual HRESULT GetAvailableVidMem(DDSCAPS* caps, DWORD* total, DWORD* free) = 0;

 protected:
  ~IDirectDraw2() = default;
};

// device must be null (the display's own driver). outer must be null.
// Fails with DDERR_GENERIC when CallFails("DirectDrawCreate").
HRESULT DirectDrawCreate(GUID* device, IDirectDraw** directDraw, IUnknown* outer);

// IDirectDraw2 at the normal cooperative level, the way the capture core's
// callers use it; null when any step fails.
ComPointer<IDirectDraw2> CreateDirectDraw();

}  // namespace platform
