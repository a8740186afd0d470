/*
 * Runs the viewer's full-screen stereo view: a topmost popup window, an exclusive DirectDraw
 * display mode, and a ring of video-memory pages that captured fields are copied into. The board's
 * display registers point each field parity at its own page. Enter builds the parts in order
 * (window, mode list, cooperative level, display mode, pages, marker strip, page offsets, optional
 * page log) and ends with Resync. Any failure calls Leave, which undoes each part that exists and
 * also runs from the destructor. OnField shares SkipFields, NextPage and LastPage, held in
 * atomics, with Resync, which the window procedure calls on F4 and, through SwapEyes, on F6.
 */
#include "viewer/FullScreenOutput.h"

#include <cinttypes>

#include "board/ZolApi32/ZolApi32.h"
#include "capture_core/VideoInput.h"
#include "platform/base/BoardRegisters.h"
#include "platform/base/Devices.h"
#include "platform/base/KernelControlCodes.h"
#include "platform/display/Gdi.h"
#include "platform/base/Profile.h"
#include "platform/base/Threads.h"
#include "platform/base/WindowsDirectory.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Window.h"

using namespace platform;

namespace {

constexpr char ClassName[] = "myFSWindow";
constexpr char ProfileFile[] = "ruk.ini";
constexpr char Section[] = "View3D";
constexpr WPARAM VK_F6 = 0x75;

// Process-wide, filled by CollectMode during Enter and exposed through Modes and ModeCount.
FullScreenOutput::ModeEntry ModeTable[FullScreenOutput::MODE_TABLE_SIZE];
int ModeTableCount = 0;

// The marker strip, top line first: four red lines for one eye's glasses to
// find, then green and yellow markers (Windows colour values 0x00BBGGRR).
constexpr COLORREF Red = 0x0000FF, Black = 0, Yellow = 0x00FFFF, Green = 0x00FF00;
// One colour per strip line, top first; the array is sized MARKER_LINES, so an extra colour fails
// to compile and a missing one becomes Black.
constexpr COLORREF MarkerColours[FullScreenOutput::MARKER_LINES] = {
    Red, Black, Red, Black, Red, Black, Red, Black, Green, Black, Yellow, Black, Yellow, Black, Green};

int FirstPictureLine(int linesPerField) { return linesPerField == 240 ? 22 : 23; }

// The display's field clock, which its scan-out log is numbered by.
std::uint64_t DisplayField() {
  DisplayDevice* display = GetDisplayDevice();
  // Without a display device every logged field number is 0.
  return display != nullptr ? display->FieldNumber() : 0;
}

// Creates a surface from description and keeps it as IDirectDrawSurface3;
// the creation interface goes either way. The result of the creation, or
// else of the query.
HRESULT CreateSurface3(IDirectDraw2* directDraw, DDSURFACEDESC& description,
                       FullScreenOutput::SurfacePointer& surface) {
  IDirectDrawSurface* created = nullptr;
  HRESULT result = directDraw->CreateSurface(&description, &created, nullptr);
  if (result != DD_OK) return result;
  void* third = nullptr;
  // The first interface is released whatever the query returns; by the COM rule a failed query
  // leaves third null, so surface ends up empty.
  result = created->QueryInterface(IID_IDirectDrawSurface3, &third);
  created->Release();
  surface.reset(static_cast<IDirectDrawSurface3*>(third));
  return result;
}

// An off-screen page in video memory of width x height.
HRESULT CreateOffscreen(IDirectDraw2* directDraw, int width, int height,
                        FullScreenOutput::SurfacePointer& page) {
  DDSURFACEDESC description;
  // No pixel format is given, so DirectDraw gives the page the display's format.
  description.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
  description.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
  description.dwWidth = static_cast<DWORD>(width);
  description.dwHeight = static_cast<DWORD>(height);
  return CreateSurface3(directDraw, description, page);
}

void RegisterWindowClass(HINSTANCE instance) {
  WNDCLASS windowClass;
  // Registered once per instance; a second view finds the class and skips RegisterClass.
  if (GetClassInfo(instance, ClassName, &windowClass)) return;
  windowClass = WNDCLASS{};
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = FullScreenOutput::FullScreenWindowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = ClassName;
  RegisterClass(&windowClass);
}

}  // namespace

FullScreenOutput::FullScreenOutput(HINSTANCE instance) : Instance(instance) {
  RegisterWindowClass(instance);
  // Any nonzero value in the profile is normalised to 1.
  Invert = GetPrivateProfileInt(Section, "Invert", 0, ProfileFile) != 0 ? 1 : 0;
  char path[1024] = {};
  // An empty default means no page log; a path longer than the buffer is truncated.
  GetPrivateProfileString(Section, "PageLog", "", path, sizeof path, ProfileFile);
  SetPageLog(path);
}

FullScreenOutput::~FullScreenOutput() {
  Leave();
  if (pageLog_ != nullptr) std::fclose(pageLog_);
}

// Only stored; the log opens on the next Enter.
void FullScreenOutput::SetPageLog(const std::string& path) { pageLogPath_ = path; }

const FullScreenOutput::ModeEntry* FullScreenOutput::Modes() { return ModeTable; }
int FullScreenOutput::ModeCount() { return ModeTableCount; }

HRESULT FullScreenOutput::CollectMode(DDSURFACEDESC* description, void* context) {
  (void)context;
  // Guards a callback that comes after the table is already full.
  if (ModeTableCount >= MODE_TABLE_SIZE) return DDENUMRET_CANCEL;
  ModeTable[ModeTableCount++] = {static_cast<std::int32_t>(description->dwWidth),
                                 static_cast<std::int32_t>(description->dwHeight),
                                 static_cast<std::int32_t>(description->ddpfPixelFormat.dwRGBBitCount),
                                 static_cast<std::int32_t>(description->dwRefreshRate)};
  // Enumeration stops as soon as the table is full, so later modes are dropped.
  return ModeTableCount >= MODE_TABLE_SIZE ? DDENUMRET_CANCEL : DDENUMRET_OK;
}

// Picks the highest refresh rate, e.g. rates 60, 75, 75 give index 1; an empty list gives -1.
int FullScreenOutput::ChooseMode(const ModeEntry* modes, int count) {
  if (count <= 0) return -1;
  int chosen = 0;
  // Strictly higher only: among equal rates the first one offered stays.
  for (int i = 1; i < count; ++i) {
    if (modes[i].RefreshRate > modes[chosen].RefreshRate) chosen = i;
  }
  return chosen;
}

bool FullScreenOutput::Enter(IDirectDraw2* directDraw, HWND mainWindow, VideoInput* input) {
  Input = input;
  MainWindow = mainWindow;
  DirectDraw = directDraw;
  LastResult = 0;
  // this travels as the creation parameter; WM_CREATE stores it so the window procedure can find
  // the view.
  Window = CreateWindowEx(WS_EX_TOPMOST, ClassName, "", WS_POPUP, 0, 0, VIEW_WIDTH, VIEW_HEIGHT,
                          nullptr, nullptr, Instance, this);
  if (Window == nullptr) return false;
  ShowWindow(Window, SW_SHOWNORMAL);
  // ShowCursor keeps a count, and cursorHidden_ lets Leave undo this one hide exactly once.
  ShowCursor(FALSE);
  cursorHidden_ = true;
  UpdateWindow(Window);
  SetFocus(Window);

  // Cleared so modes from an earlier Enter cannot remain.
  ModeTableCount = 0;
  DDSURFACEDESC wanted;
  wanted.dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  wanted.dwWidth = VIEW_WIDTH;
  wanted.dwHeight = VIEW_HEIGHT;
  wanted.ddpfPixelFormat.dwFlags = DDPF_RGB;
  wanted.ddpfPixelFormat.dwRGBBitCount = 16;
  // Asks only for 16-bit RGB modes of the view size, with refresh rates; the call's result is
  // ignored and an empty list fails through ModeIndex.
  DirectDraw->EnumDisplayModes(DDEDM_REFRESHRATES, &wanted, nullptr, CollectMode);
  ModeIndex = ChooseMode(ModeTable, ModeTableCount);
  // A failure before any DirectDraw step undoes the window and the cursor
  // too, so the windowed state comes back whole.
  if (ModeIndex < 0) {
    Leave();
    return false;
  }
  const ModeEntry mode = ModeTable[ModeIndex];

  // Exclusive full-screen access has to be held before SetDisplayMode.
  LastResult = DirectDraw->SetCooperativeLevel(Window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
  if (LastResult != DD_OK) {
    Leave();
    return false;
  }
  LastResult = DirectDraw->SetDisplayMode(DWORD(mode.Width), DWORD(mode.Height),
                                          DWORD(mode.BitsPerPixel), DWORD(mode.RefreshRate), 0);
  if (LastResult != DD_OK) {
    Leave();
    return false;
  }

  DDSURFACEDESC primary;
  primary.dwFlags = DDSD_CAPS;
  primary.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY;
  // Page 0 is the primary surface, the rest are offscreen pages of the mode size; the loop stops
  // at the first failure.
  LastResult = CreateSurface3(DirectDraw, primary, Pages[0]);
  for (int i = 1; i < PAGE_COUNT && LastResult == DD_OK; ++i) {
    LastResult = CreateOffscreen(DirectDraw, mode.Width, mode.Height, Pages[i]);
  }
  if (LastResult != DD_OK) {
    Leave();
    return false;
  }

  // Pages 0 and 1 start as the two parities' pages; page 2 is the first free one.
  StartPages[0] = 0;
  StartPages[1] = 1;
  NextPage = 2;
  if (!DrawMarkerStrip(mode.Width)) {
    Leave();
    return false;
  }

  for (int i = 0; i < PAGE_COUNT; ++i) {
    PageOffsets[i] = 0;
    DDSURFACEDESC locked;
    do {
      // DDLOCK_WAIT plus a retry while the surface is still drawing.
      LastResult = Pages[i]->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr);
    } while (LastResult == DDERR_WASSTILLDRAWING);
    // A page that cannot be locked keeps offset 0; the view runs on.
    if (LastResult == DD_OK) {
      // The input's channel turns the locked surface address into a board offset, keeping only the
      // bits in BOARD_OFFSET_MASK.
      PageOffsets[i] = Input->Channel.CallAddress(CODE_BOARD_OFFSET, locked.lpSurface) & BOARD_OFFSET_MASK;
      Pages[i]->Unlock(locked.lpSurface);
    }
  }
  // Tells Leave and SwapEyes that the display registers are now driven by this view.
  OffsetsKnown = true;
  // Opened once per Enter; if fopen fails pageLog_ stays null and nothing is logged.
  if (!pageLogPath_.empty() && pageLog_ == nullptr) {
    pageLog_ = std::fopen(ResolveInWindowsDirectory(pageLogPath_.c_str()).c_str(), "a");
    // Line by line, so the log can be followed while the view runs.
    if (pageLog_ != nullptr) {
      std::setvbuf(pageLog_, nullptr, _IOLBF, 0);
      // The header line lists the offsets of pages 0 to 4.
      std::fprintf(pageLog_, "pages 0x%06X 0x%06X 0x%06X 0x%06X 0x%06X\n", PageOffsets[0], PageOffsets[1],
                   PageOffsets[2], PageOffsets[3], PageOffsets[4]);
    }
    // Start of the clock whose elapsed microseconds WritePageLog reports.
    logStart_ = std::chrono::steady_clock::now();
  }
  // Programs the registers and marker rows before the first field is handled.
  Resync();
  return true;
}

bool FullScreenOutput::DrawMarkerStrip(int width) {
  // As wide as the display mode and MARKER_LINES tall.
  LastResult = CreateOffscreen(DirectDraw, width, MARKER_LINES, MarkerStrip);
  if (LastResult != DD_OK) return false;
  HDC dc = nullptr;
  LastResult = MarkerStrip->GetDC(&dc);
  if (LastResult != DD_OK) return false;
  HPEN red = CreatePen(PS_SOLID, 0, Red);
  HPEN black = CreatePen(PS_SOLID, 0, Black);
  HPEN yellow = CreatePen(PS_SOLID, 0, Yellow);
  HPEN green = CreatePen(PS_SOLID, 0, Green);
  HGDIOBJ original = nullptr;
  for (int y = 0; y < MARKER_LINES; ++y) {
    const COLORREF colour = MarkerColours[y];
    // Any colour other than red, yellow and green draws with the black pen.
    HPEN pen = colour == Red ? red : colour == Yellow ? yellow : colour == Green ? green : black;
    HGDIOBJ previous = SelectObject(dc, pen);
    // The first select returns the context's own pen, restored below.
    if (y == 0) original = previous;
    MoveToEx(dc, 0, y, nullptr);
    LineTo(dc, width, y);
  }
  // The pens go only once the context no longer holds one of them.
  SelectObject(dc, original);
  for (HPEN pen : {red, black, yellow, green}) DeleteObject(pen);
  MarkerStrip->ReleaseDC(dc);
  return true;
}

void FullScreenOutput::Resync() {
  // OnField skips the next SKIP_AFTER_RESYNC fields.
  SkipFields = SKIP_AFTER_RESYNC;
  // Longer than a field period: a field already past its SkipFields check
  // finishes before the registers and the rotation change under it.
  Sleep(100);
  StartPages[0] = 0;
  StartPages[1] = 1;
  const RegisterBlock& registers = Input->Registers;
  // Read before the registers are written, as OnField does.
  const std::uint64_t field = pageLog_ != nullptr ? DisplayField() : 0;
  // Other control bits are kept; only CONTROL_ALTERNATE is added.
  const std::uint32_t control = registers.Read32(REG_DISPLAY_CONTROL);
  BriefBusyWait();
  registers.Write32(REG_DISPLAY_BASE0, PageOffsets[0]);
  BriefBusyWait();
  registers.Write32(REG_DISPLAY_BASE1, PageOffsets[1]);
  BriefBusyWait();
  registers.Write32(REG_DISPLAY_CONTROL, control | CONTROL_ALTERNATE);
  // Stored plus one so 0 can mean none pending; OnField logs resync - 1, e.g. field 41 is stored
  // as 42 and logged as 41.
  if (pageLog_ != nullptr) resyncField_ = field + 1;
  // Matches the start pages, so the first field after skipping points its parity at page 0 or 1.
  LastPage[0] = 0;
  LastPage[1] = 1;
  NextPage = 2;
  RECT top{0, 0, VIEW_WIDTH, MARKER_LINES};
  // With Invert 0 the markers go on page 1 and page 0's top rows are filled black; Invert 1 swaps
  // them.
  SurfacePointer& marked = Pages[StartPages[Invert == 0 ? 1 : 0]];
  SurfacePointer& black = Pages[StartPages[Invert == 0 ? 0 : 1]];
  marked->Blt(&top, MarkerStrip.get(), nullptr, DDBLT_WAIT, nullptr);
  DDBLTFX fill;
  fill.dwFillColor = 0;
  black->Blt(&top, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fill);
}

void FullScreenOutput::SwapEyes() {
  // Saved to ruk.ini at once; Resync only when Enter has set up the pages.
  Invert = Invert == 0 ? 1 : 0;
  WritePrivateProfileString(Section, "Invert", Invert ? "1" : "0", ProfileFile);
  if (OffsetsKnown) Resync();
}

void FullScreenOutput::OnField(const BYTE* fieldStart, int parity, int pitch, int buffer) {
  (void)fieldStart;
  (void)pitch;
  // Masked so it indexes LastPage and picks one of the two base registers.
  parity &= 1;
  // Read before the base is written: the field the write lands in.
  const std::uint64_t field = pageLog_ != nullptr ? DisplayField() : 0;
  if (pageLog_ != nullptr) {
    // exchange reads and clears in one step, so each resync is logged once.
    if (const std::uint64_t resync = resyncField_.exchange(0); resync != 0)
      std::fprintf(pageLog_, "%" PRIu64 " resync\n", resync - 1);
  }
  if (SkipFields.load(std::memory_order_acquire) > 0) {
    SkipFields.fetch_sub(1, std::memory_order_acq_rel);
    if (pageLog_ != nullptr) std::fprintf(pageLog_, "%" PRIu64 " %d skip\n", field, parity);
    return;
  }
  // Shows the page filled for this parity a field earlier; right after Resync that is page 0 or 1.
  const std::uint32_t base = PageOffsets[LastPage[parity].load(std::memory_order_relaxed)];
  Input->Registers.Write32(parity == 1 ? REG_DISPLAY_BASE1 : REG_DISPLAY_BASE0, base);
  const int page = NextPage.load(std::memory_order_relaxed);
  // Queued, never waited for: the page is shown only a field later.
  Pages[page]->Blt(nullptr, Input->Surfaces[buffer].get(), &SourceRect, DDBLT_ASYNC, nullptr);
  LastPage[parity].store(page, std::memory_order_relaxed);
  // The ring runs 2, 3, ..., PAGE_COUNT-1, 0, 1 and so on.
  NextPage.store(page == PAGE_COUNT - 1 ? 0 : page + 1, std::memory_order_release);
  if (pageLog_ != nullptr) WritePageLog(field, parity, page, base);
}

void FullScreenOutput::WritePageLog(std::uint64_t field, int parity, int page, std::uint32_t base) {
  const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - logStart_);
  // One line per field: field number, parity, page, base offset and microseconds since Enter
  // opened the log.
  std::fprintf(pageLog_, "%" PRIu64 " %d %d 0x%06X %lld\n", field, parity, page, base,
               static_cast<long long>(elapsed.count()));
}

bool FullScreenOutput::NegotiateWindow(RECT& need, int width, int height, int linesPerField,
                                       int standard) {
  (void)height;
  (void)standard;
  Width = width;
  need.left = 0;
  // The capture window covers the field's picture lines at full width, e.g. 240 lines give rows 22
  // to 262; every request is accepted.
  need.top = FirstPictureLine(linesPerField);
  need.right = width;
  need.bottom = need.top + linesPerField;
  Input->FieldModeRequested = true;
  return true;
}

bool FullScreenOutput::OnStart() {
  const int first = FirstPictureLine(Input->LinesPerField);
  // Offset of the first picture line inside the window the input actually captures, e.g. first 22
  // and WindowTop 20 give rows 2 to 242.
  const int offset = first - Input->WindowTop;
  SourceRect = RECT{0, offset, Width, offset + Input->LinesPerField};
  const auto lines = static_cast<std::uint16_t>(Input->LinesPerField);
  ZolSetWindow(1, static_cast<std::uint16_t>(first), lines, lines, 0, static_cast<std::uint16_t>(Width),
               static_cast<std::uint16_t>(Width), 0, 0);
  return true;
}

bool FullScreenOutput::OnStop() { return true; }

void FullScreenOutput::Leave() {
  // Only when Enter got as far as the offsets: both bases return to page 0 and alternation is
  // cleared.
  if (OffsetsKnown) {
    const RegisterBlock& registers = Input->Registers;
    const std::uint32_t control = registers.Read32(REG_DISPLAY_CONTROL);
    registers.Write32(REG_DISPLAY_BASE0, PageOffsets[0]);
    registers.Write32(REG_DISPLAY_BASE1, PageOffsets[0]);
    registers.Write32(REG_DISPLAY_CONTROL, control & ~CONTROL_ALTERNATE);
    OffsetsKnown = false;
  }
  StartPages[0] = StartPages[1] = -1;
  MarkerStrip.reset();
  // Pages go in reverse, the primary surface last.
  for (int i = PAGE_COUNT - 1; i >= 0; --i) Pages[i].reset();
  if (DirectDraw != nullptr) {
    // The display mode is restored before exclusive access is given up.
    DirectDraw->RestoreDisplayMode();
    DirectDraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
  }
  if (Window != nullptr) {
    // Cleared first: the window's procedure then knows the view itself is
    // taking it down, not the system.
    SetWindowLong(Window, GWL_USERDATA, 0);
    DestroyWindow(Window);
    Window = nullptr;
  }
  if (cursorHidden_) {
    ShowCursor(TRUE);
    cursorHidden_ = false;
  }
  if (pageLog_ != nullptr) {
    std::fclose(pageLog_);
    pageLog_ = nullptr;
  }
}

LRESULT FullScreenOutput::FullScreenWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null before WM_CREATE and after the view clears it.
  auto* view = reinterpret_cast<FullScreenOutput*>(GetWindowLong(window, GWL_USERDATA));
  switch (message) {
    case WM_CREATE:
      SetWindowLong(window, GWL_USERDATA,
                    reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCT*>(lParam)->lpCreateParams));
      break;
    case WM_KEYDOWN:
      if (view != nullptr) {
        if (wParam == VK_ESCAPE || wParam == VK_F3 || wParam == VK_F5) {
          // Synchronous: the main window leaves the view, which destroys this
          // very window and deletes the view; neither is touched after.
          SetWindowLong(window, GWL_USERDATA, 0);
          // F5 is forwarded as Esc; Esc and F3 go as themselves.
          SendMessage(view->MainWindow, WM_KEYDOWN, wParam == VK_F5 ? VK_ESCAPE : wParam, lParam);
        } else if (wParam == VK_F4) {
          view->Resync();
        } else if (wParam == VK_F6) {
          view->SwapEyes();
        }
      }
      // Keys are consumed and never reach DefWindowProc.
      return 0;
    case WM_CLOSE:
      // Closed by the system (Alt+F4): leave the view as Esc does, so no
      // exclusive mode or hidden cursor stays behind a destroyed window.
      if (view != nullptr) {
        SetWindowLong(window, GWL_USERDATA, 0);
        SendMessage(view->MainWindow, WM_KEYDOWN, VK_ESCAPE, 0);
      }
      // Returning without DefWindowProc keeps the system from destroying the window here; the main
      // window's leave does that.
      return 0;
    default:
      break;
  }
  return DefWindowProc(window, message, wParam, lParam);
}
