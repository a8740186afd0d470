#pragma once
// The picture output: a field sink (slot 2 of the video input) that puts the
// live picture into the video window by FourCC blit, and in the driver
// library copies single fields into the capture driver's buffers.
//
// Presentation: for each presented field the capture surface (UYVY) is
// blitted onto the primary surface at the video window's screen rectangle,
// clipped to the window by the clipper. The blit is queued (DDBLT_ASYNC)
// and never waited for: the field service asks the blit engine once and
// skips the field when it is busy. DeInterlace ("ruk.ini" [Video]) chooses
// what is shown of a picture taller than one field: 0 the interleaved frame
// once per frame, 1 the parity-0 fields stretched, 2 both fields, the
// parity-1 one a screen line lower when the window is exactly Height tall.
//
// Threads: OnField runs on the video input's field service; everything
// else on the owner's thread. Window, LastResult, the grab request,
// GrabTime, FieldCounter and GrabEvent are shared between them (atomic).
//
// Ownership: the DirectDraw object, the video input and a window handed in
// with AttachWindow are borrowed; the primary surface, the clipper and a
// window made by CreateVideoWindow are owned.

#include <atomic>
#include <cstdint>
#include <memory>

#include "capture_core/FieldSink.h"
#include "platform/display/DirectDraw.h"
#include "platform/base/Types.h"

class VideoInput;

class OverlayOutput : public FieldSink {
 public:
  // Reads "DeInterlace" of section "Video" in "ruk.ini" (default 0).
  OverlayOutput();
  // Destroys an own window, releases the primary surface and the clipper.
  ~OverlayOutput() override;
  OverlayOutput(const OverlayOutput&) = delete;
  OverlayOutput& operator=(const OverlayOutput&) = delete;

  // Keeps the three arguments, checks that the display can blit FourCC
  // surfaces, creates the clipper (bound to Window if there is one) and the
  // primary surface. False on any failure; LastResult is left as it was.
  bool Init(platform::HINSTANCE instance, platform::IDirectDraw2* directDraw, VideoInput* input);

#if ZOL_BUILD_VIEWER
  // Creates and shows a "myVideo" child window of parent (the class is
  // registered by the first call in the process, its background KeyColor).
  // Null without Instance or when the window cannot be made.
  platform::HWND CreateVideoWindow(platform::HWND parent, int x, int y, int width, int height);
  // Resizes Window, if any, keeping its position and z-order.
  void ResizeWindow(int cx, int cy);
  // UpdateOverlay with the window's screen rectangle; false without Window.
  bool Reposition();
#endif
  // The window the picture goes to (null: none); the clipper follows it.
  void AttachWindow(platform::HWND window);
  // The blit follows the window by itself, so this only reports: true
  // exactly when the last blit (or blit-status query) succeeded.
  bool UpdateOverlay(const platform::RECT& screen);
#if ZOL_BUILD_DRIVER
  // Forgets Window: nothing is presented until a window is attached again;
  // fields are still counted and grabs still served.
  bool Hide();
  // Asks for one copy of a parity-0 field, decimated to Height lines of
  // Width UYVY pixels, into dest (lines destPitch bytes apart), on the first
  // parity-0 field whose field-clock time (GrabTime) reaches dueMs, never
  // the first field after acquisition starts. GrabEvent is set when it is
  // done. False when Width or Height is not positive, Height exceeds one
  // field or a copy is pending; a null dest asks for nothing. At most the
  // capture surface's line is copied of each line.
  bool RequestGrab(platform::BYTE* dest, int destPitch, std::uint32_t dueMs);
  // Stores the colour key (only the window class background uses it).
  bool SetColorKey(platform::COLORREF colour);
#endif

  // FieldSink
  void OnField(const platform::BYTE* fieldStart, int parity, int pitch, int buffer) override;
  bool NegotiateWindow(platform::RECT& need, int width, int height, int linesPerField,
                       int standard) override;
  bool OnStart() override;
  bool OnStop() override;

  // The grab copy: of lines source lines (pitch bytes apart), keeps height
  // evenly spread ones, widthBytes each, into dest (destPitch apart). An
  // accumulator starting at height / 2 gains height per source line; a line
  // is kept each time it reaches lines. One line copy per kept line, or one
  // block when every line is kept and neither picture pads its lines.
  static void CopyDecimated(const platform::BYTE* source, int pitch, platform::BYTE* dest,
                            int destPitch, int widthBytes, int lines, int height);

  // Borrowed, set by Init (the owner's thread, before the sink is plugged
  // into the video input): never released here.
  platform::IDirectDraw2* DirectDraw = nullptr;
  VideoInput* Input = nullptr;
  platform::HINSTANCE Instance = nullptr;

  // Owned: the primary surface, the clipper and, when OwnWindow is set, the
  // window (made by CreateVideoWindow).
  platform::ComPointer<platform::IDirectDrawSurface3> Primary;
  platform::ComPointer<platform::IDirectDrawClipper> Clipper;
  bool OwnWindow = false;

  // Set by the owner while acquisition is stopped (Init, NegotiateWindow,
  // the constructor's settings); the field service only reads them.
  int Width = 0;
  int Height = 0;
  int FirstLineOffset = 0;
  bool NeedsBothFields = false;
  int DeInterlace = 0;
  platform::RECT SourceRect;

  // The owner's alone: the field service never reads them. The video
  // window's background (SetColorKey), and a choice kept for the owners
  // (viewer key and dialog, driver call), not read here.
  platform::COLORREF KeyColor = 0xFF00FF;
  bool VerticalFilter = false;

  // Shared with the field service while it runs: atomic.
  // Read by the field service, changed by the owner.
  std::atomic<platform::HWND> Window{nullptr};
  // Written by the field service, read by the owner.
  std::atomic<platform::HRESULT> LastResult{0};
  // The pending copy. The owner fills GrabPitch and GrabDue, then publishes
  // GrabDest; the field service clears GrabDest when the copy is done, the
  // owner to withdraw the request. GrabPitch and GrabDue are plain: only
  // GrabDest's publication hands them over.
  std::atomic<platform::BYTE*> GrabDest{nullptr};
  int GrabPitch = 0;
  std::uint32_t GrabDue = 0;
  std::atomic<int> GrabTime{0};
  std::atomic<int> FieldCounter{0};
  // A field has come since OnStart: cleared by OnStart (while the service
  // is idle), set by the field service.
  std::atomic<bool> AcquisitionSettled{false};
  // Set by the frame grabber; INVALID_HANDLE_VALUE (-1) = none.
  std::atomic<platform::Handle> GrabEvent{platform::INVALID_HANDLE_VALUE};

 private:
  void PresentField(int parity, int buffer);
#if ZOL_BUILD_VIEWER
  static platform::LRESULT VideoWindowProc(platform::HWND window, platform::UINT message,
                                           platform::WPARAM wParam, platform::LPARAM lParam);
#endif
};
