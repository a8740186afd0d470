#pragma once
// The 3D view: a field sink (slot 2 of the video input, in place of the
// overlay output) that takes the whole screen in a 640 x 480 16-bit display
// mode and gives every field a display page of its own. The board shows the
// page of the last parity-0 field and the page of the last parity-1 field by
// turns (bit 13 of the display control word 0x84, display bases 0x90 and
// 0x94), as field-sequential shutter glasses need.
//
// Five pages: page 0 is the primary surface, pages 1 to 4 off-screen
// surfaces of the mode's size. Each field is blitted, without waiting, into
// the page after the last one filled; the base of its parity gets the page
// the previous field of that parity filled, so every blit has a field
// period to finish before its page is shown. With alternating parities two
// pages are shown, one waits, one is being filled and one is free.
//
// Threads: OnField runs on the video input's field service; everything else
// on the user-interface thread. Enter and Leave run only while capture is
// released. Resync while fields arrive first sets SkipFields (OnField then
// returns at once), waits longer than a field period, and only then
// reprograms the registers and the rotation. The rotation state is shared
// (atomic); no lock.
//
// Ownership: DirectDraw, the video input and the main window are borrowed;
// pages, the marker strip, the full-screen window and the page log are owned.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "capture_core/FieldSink.h"
#include "platform/display/DirectDraw.h"
#include "platform/base/Types.h"

class VideoInput;

class FullScreenOutput : public FieldSink {
 public:
  using SurfacePointer = platform::ComPointer<platform::IDirectDrawSurface3>;
  static constexpr int PAGE_COUNT = 5;
  static constexpr int MODE_TABLE_SIZE = 100;
  static constexpr int SKIP_AFTER_RESYNC = 60;
  static constexpr int MARKER_LINES = 15;
  static constexpr int VIEW_WIDTH = 640;
  static constexpr int VIEW_HEIGHT = 480;

  // One display mode offered by the display, as collected for the choice.
  struct ModeEntry {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t BitsPerPixel = 0;
    std::int32_t RefreshRate = 0;
  };

  // Registers the window class "myFSWindow" once per process and reads
  // "Invert" and "PageLog" of section "View3D" in "ruk.ini".
  explicit FullScreenOutput(platform::HINSTANCE instance);
  // Leave(), so nothing of the full screen outlives the object.
  ~FullScreenOutput() override;
  FullScreenOutput(const FullScreenOutput&) = delete;
  FullScreenOutput& operator=(const FullScreenOutput&) = delete;

  // Goes full screen and prepares the pages. On false LastResult holds the
  // result of the DirectDraw step that failed (0 when none did) and what was
  // set up is undone, the full-screen window included.
  bool Enter(platform::IDirectDraw2* directDraw, platform::HWND mainWindow, VideoInput* input);
  // Undoes Enter; safe after a failed Enter and a second time.
  void Leave();
  // Restarts the rotation: the start pages are shown, one with the marker
  // strip in its top lines, for the next SKIP_AFTER_RESYNC fields.
  void Resync();
  // The eye swap: flips Invert, stores it in "ruk.ini" and resynchronises
  // so the new choice shows at once.
  void SwapEyes();

  // FieldSink
  void OnField(const platform::BYTE* fieldStart, int parity, int pitch, int buffer) override;
  bool NegotiateWindow(platform::RECT& need, int width, int height, int linesPerField,
                       int standard) override;
  bool OnStart() override;
  bool OnStop() override;

  // Draws the marker strip (width x MARKER_LINES) into a new surface.
  bool DrawMarkerStrip(int width);
  // The enumeration callback: appends the mode to the process-wide table
  // and stops the enumeration when the table is full.
  static platform::HRESULT CollectMode(platform::DDSURFACEDESC* description, void* context);
  static platform::LRESULT FullScreenWindowProc(platform::HWND window, platform::UINT message,
                                                platform::WPARAM wParam, platform::LPARAM lParam);
  // The process-wide mode table of the last enumeration.
  static const ModeEntry* Modes();
  static int ModeCount();
  // The entry with the highest refresh rate, the first among equals; -1 for
  // an empty table.
  static int ChooseMode(const ModeEntry* modes, int count);

  // A page log for diagnosis, numbered by the display's own field clock
  // (DisplayDevice::FieldNumber) so it lines up field by field with the
  // board's scan-out log: at Enter "pages O0 O1 O2 O3 O4" (the page offsets,
  // hex); per field skipped after a resync "FIELD PARITY skip"; per field
  // handled "FIELD PARITY PAGE BASE MICROSECONDS" (the page filled, the base
  // written, hex, the time since Enter); and "FIELD resync" when a resync
  // has written its registers. FIELD is the field being scanned out just
  // before the view wrote: the write lands in it, or in the next one when
  // the view is interrupted right there. Empty path: none. Owner's
  // thread, before Enter; a name without a directory is in the Windows
  // directory.
  void SetPageLog(const std::string& path);

  VideoInput* Input = nullptr;
  platform::IDirectDraw2* DirectDraw = nullptr;
  SurfacePointer Pages[PAGE_COUNT];
  // Indexes into Pages of the start pages A and B; -1 when there are none.
  int StartPages[2] = {-1, -1};
  std::uint32_t PageOffsets[PAGE_COUNT] = {0, 0, 0, 0, 0};
  SurfacePointer MarkerStrip;
  platform::HWND MainWindow = nullptr;
  platform::HINSTANCE Instance = nullptr;
  platform::HWND Window = nullptr;
  platform::HRESULT LastResult = 0;
  int Width = 0;
  platform::RECT SourceRect;
  int Invert = 0;
  // The rotation: written by Resync (owner) and OnField (field service).
  std::atomic<int> SkipFields{0};
  std::atomic<int> NextPage{0};
  std::atomic<int> LastPage[2] = {0, 0};
  // Enter got as far as the page offsets, so Leave puts the board back.
  bool OffsetsKnown = false;
  // The index into the mode table of the mode Enter chose.
  int ModeIndex = -1;

 private:
  void WritePageLog(std::uint64_t field, int parity, int page, std::uint32_t base);

  // Enter hid the cursor; Leave shows it again exactly once.
  bool cursorHidden_ = false;
  std::string pageLogPath_;
  std::FILE* pageLog_ = nullptr;
  // One more than the field in which the last resync wrote its registers
  // (0: none to log), for the field service to log: it alone writes the
  // log while fields come.
  std::atomic<std::uint64_t> resyncField_{0};
  std::chrono::steady_clock::time_point logStart_;
};

namespace viewer {

// Command 40027: swaps the overlay output for the 3D view. Nothing with a
// 288-line standard. A failed start shows "Could not create 3D\nDDError :
// %s" after the windowed state is back.
void Enter3DView(platform::HWND mainWindow);
// Esc, F3 (and F5 or a system close through the full-screen window): back
// to the overlay output in the main window, capture size and view size of
// the current selections.
void Leave3DView(platform::HWND mainWindow);

}  // namespace viewer
