#include "capture_core/OverlayOutput.h"

#include <algorithm>
#include <cstring>

#include "board/ZolApi32/ZolApi32.h"
#include "capture_core/VideoInput.h"
#include "platform/base/Profile.h"
#include "platform/base/Threads.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Window.h"

using namespace platform;

namespace {

constexpr const char* VIDEO_CLASS = "myVideo";

// Field line of the first active picture line.
int FirstActiveLine(int linesPerField) { return linesPerField == 240 ? 22 : 23; }

}  // namespace

OverlayOutput::OverlayOutput() {
  DeInterlace = static_cast<int>(GetPrivateProfileInt("Video", "DeInterlace", 0, "ruk.ini"));
}

OverlayOutput::~OverlayOutput() {
  const HWND window = Window.load();
  if (OwnWindow && window != nullptr) DestroyWindow(window);
  Primary.reset();
  Clipper.reset();
}

bool OverlayOutput::Init(HINSTANCE instance, IDirectDraw2* directDraw, VideoInput* input) {
  Instance = instance;
  DirectDraw = directDraw;
  Input = input;
  if (directDraw == nullptr) return false;

  DDCAPS driver;
  DDCAPS emulation;
  if (FAILED(directDraw->GetCaps(&driver, &emulation))) return false;
  if ((driver.dwCaps & DDCAPS_BLTFOURCC) == 0) return false;

  IDirectDrawClipper* clipper = nullptr;
  if (FAILED(directDraw->CreateClipper(0, &clipper, nullptr))) return false;
  Clipper.reset(clipper);
  if (const HWND window = Window.load()) Clipper->SetHWnd(0, window);

  DDSURFACEDESC description;
  description.dwFlags = DDSD_CAPS;
  description.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  IDirectDrawSurface* created = nullptr;
  if (FAILED(directDraw->CreateSurface(&description, &created, nullptr))) return false;
  IDirectDrawSurface3* primary = nullptr;
  const HRESULT asked =
      created->QueryInterface(IID_IDirectDrawSurface3, reinterpret_cast<void**>(&primary));
  created->Release();
  if (FAILED(asked)) return false;
  Primary.reset(primary);
  return true;
}

void OverlayOutput::AttachWindow(HWND window) {
  Window.store(window);
  if (Clipper) Clipper->SetHWnd(0, window);
}

bool OverlayOutput::UpdateOverlay(const RECT&) { return LastResult.load() == 0; }

#if ZOL_BUILD_VIEWER
HWND OverlayOutput::CreateVideoWindow(HWND parent, int x, int y, int width, int height) {
  if (Instance == nullptr) return nullptr;
  static bool registered = false;  // owner's thread only
  if (!registered) {
    WNDCLASS videoClass;
    videoClass.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS | CS_BYTEALIGNCLIENT;
    videoClass.lpfnWndProc = VideoWindowProc;
    videoClass.hInstance = Instance;
    videoClass.hbrBackground = CreateSolidBrush(KeyColor);
    videoClass.lpszClassName = VIDEO_CLASS;
    RegisterClass(&videoClass);
    registered = true;
  }
  const HWND window = CreateWindowEx(0, VIDEO_CLASS, "", WS_CHILD | WS_CLIPSIBLINGS, x, y, width,
                                     height, parent, nullptr, Instance, this);
  if (window == nullptr) return nullptr;
  ShowWindow(window, SW_SHOW);
  OwnWindow = true;
  return window;
}

void OverlayOutput::ResizeWindow(int cx, int cy) {
  if (const HWND window = Window.load())
    SetWindowPos(window, nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOCOPYBITS);
}

bool OverlayOutput::Reposition() {
  const HWND window = Window.load();
  if (window == nullptr) return false;
  RECT screen;
  GetWindowRect(window, &screen);
  return UpdateOverlay(screen);
}

LRESULT OverlayOutput::VideoWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    const auto* creation = reinterpret_cast<const CREATESTRUCT*>(lParam);
    auto* self = static_cast<OverlayOutput*>(creation->lpCreateParams);
    SetWindowLong(window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(self));
    if (self != nullptr) self->AttachWindow(window);
  } else if (message == WM_DESTROY) {
    auto* self = reinterpret_cast<OverlayOutput*>(GetWindowLong(window, GWL_USERDATA));
    if (self != nullptr) {
      self->AttachWindow(nullptr);
      // A field service that read the window just before lets its blit go
      // out before the window goes.
      Sleep(100);
    }
  }
  return DefWindowProc(window, message, wParam, lParam);
}
#endif

#if ZOL_BUILD_DRIVER
bool OverlayOutput::Hide() {
  Window.store(nullptr);
  return LastResult.load() == 0;
}

bool OverlayOutput::RequestGrab(BYTE* dest, int destPitch, std::uint32_t dueMs) {
  // A copy of no line, or of more lines than one field has, is no copy.
  if (Input == nullptr || Width <= 0 || Height <= 0 || Height > Input->LinesPerField ||
      GrabDest.load() != nullptr)
    return false;
  GrabPitch = destPitch;
  GrabDue = dueMs;
  GrabDest.store(dest);
  return true;
}

bool OverlayOutput::SetColorKey(COLORREF colour) {
  KeyColor = colour;
  return true;
}
#endif

bool OverlayOutput::NegotiateWindow(RECT& need, int width, int height, int linesPerField, int) {
  Width = width;
  Height = height;
  const int top = FirstActiveLine(linesPerField);
  need = RECT{0, top, width, linesPerField + top};
  if (Input != nullptr) Input->FieldModeRequested = DeInterlace > 0;
  return true;
}

bool OverlayOutput::OnStart() {
  if (Input == nullptr) return false;
  const int lines = Input->LinesPerField;
  NeedsBothFields = Height > lines;
  const int top = FirstActiveLine(lines);
  FirstLineOffset = top - Input->WindowTop;
  // The interleaved frame wherever the input captures frames (any setting
  // not above 0, as NegotiateWindow asked for), else one field.
  if (NeedsBothFields && DeInterlace <= 0) {
    SourceRect = RECT{0, 2 * FirstLineOffset, Width, 2 * FirstLineOffset + 2 * lines};
  } else {
    SourceRect = RECT{0, FirstLineOffset, Width, FirstLineOffset + lines};
  }
  if (Clipper && Primary) Primary->SetClipper(Clipper.get());
  AcquisitionSettled = false;
  ZolSetWindow(1, static_cast<std::uint16_t>(top), static_cast<std::uint16_t>(lines),
               static_cast<std::uint16_t>(lines), 0, static_cast<std::uint16_t>(Width),
               static_cast<std::uint16_t>(Width), 0, 0);
  return true;
}

bool OverlayOutput::OnStop() {
  Sleep(50);
  return true;
}

void OverlayOutput::OnField(const BYTE* fieldStart, int parity, int pitch, int buffer) {
  if (Input == nullptr) return;  // plugged in without Init: nothing to show or copy
  if (NeedsBothFields || parity == 0) PresentField(parity, buffer);
  const int counter = FieldCounter.fetch_add(1) + 1;

  // The first field after acquisition starts may have begun before capture
  // was enabled: it is reported complete, but its memory may still hold an
  // earlier picture, or nothing. Copies are made from the next field on.
  const bool settled = AcquisitionSettled.exchange(true);
  BYTE* dest = GrabDest.load();
  if (dest == nullptr || parity != 0 || !settled) return;
  const int now = MulDiv(counter, Input->FieldPeriod, 1000);
  GrabTime.store(now);
  if (GrabDue > static_cast<std::uint32_t>(now)) return;
  // Never more of a line than the capture surface holds: past its width
  // lies the next line, or other video memory.
  const int lineBytes = std::min(Width * 2, pitch);
  CopyDecimated(fieldStart + static_cast<std::ptrdiff_t>(pitch) * FirstLineOffset, pitch, dest,
                GrabPitch, lineBytes, Input->LinesPerField, Height);
  // Done only if the request is still the one copied: the owner may have
  // withdrawn it (and even placed a new one) meanwhile.
  if (!GrabDest.compare_exchange_strong(dest, nullptr)) return;
  const Handle event = GrabEvent.load();
  if (event != INVALID_HANDLE_VALUE) SetEvent(event);
}

void OverlayOutput::PresentField(int parity, int buffer) {
  const HWND window = Window.load();
  if (window == nullptr) return;
  RECT dest;
  if (!GetWindowRect(window, &dest)) return;  // the window is going away
  if (parity == 1) {
    // The parity-1 field lies half a frame line lower; shown only where a
    // screen line is exactly a frame line.
    if (DeInterlace != 2 || dest.bottom - dest.top != Height) return;
    dest.top += 1;
    dest.bottom += 1;
  }
  IDirectDrawSurface3* surface = Input->Surfaces[buffer & 1].get();
  if (surface == nullptr || !Primary) return;

  HRESULT result = Primary->GetBltStatus(DDGBS_CANBLT);
  if (result == DD_OK) {
    RECT source = SourceRect;
    DDBLTFX effects;
    effects.dwDDFX = DDBLTFX_NOTEARING;
    result = Primary->Blt(&dest, surface, &source, DDBLT_ASYNC | DDBLT_DDFX, &effects);
  }
  LastResult.store(result);
}

void OverlayOutput::CopyDecimated(const BYTE* source, int pitch, BYTE* dest, int destPitch,
                                  int widthBytes, int lines, int height) {
  if (widthBytes <= 0 || lines <= 0 || height <= 0) return;
  if (height == lines && pitch == widthBytes && destPitch == widthBytes) {
    // Every line kept and both pictures without padding: one block, so
    // the copy runs at memcpy's speed instead of paying per line.
    std::memcpy(dest, source, static_cast<std::size_t>(widthBytes) * static_cast<std::size_t>(lines));
    return;
  }
  int accumulator = height / 2;
  for (int line = 0; line < lines; ++line, source += pitch) {
    accumulator += height;
    if (accumulator >= lines) {
      accumulator -= lines;
      std::memcpy(dest, source, static_cast<std::size_t>(widthBytes));
      dest += destPitch;
    }
  }
}
