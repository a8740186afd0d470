/*
 * Runs the main window: MainWindowProc handles sizing, keys and the timer itself and routes menu
 * commands by identifier range to one handler each. The standard and format handlers release
 * capture, update App().Settings and the menu checks, rescale and prepare capture, size the view
 * and restart acquisition, in that order. The view-size handler only resizes windows, and the
 * connector handler only freezes the input around the switch. SizeView and FitMainWindow are
 * shared by those handlers, and OnSize gives the overlay output the client area less the status
 * bar.
 */
#include "viewer/MainWindow.h"

#include <algorithm>
#include <cstdarg>
#include <iterator>

#include "capture_core/OverlayOutput.h"
#include "capture_core/VideoInput.h"
#include "platform/base/Format.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Window.h"
#include "viewer/FullScreenOutput.h"
#include "viewer/StatusRate.h"
#include "viewer/VideoSizeDialog.h"
#include "viewer/ViewSize.h"
#include "viewer/ViewerApp.h"

namespace viewer {

using namespace platform;

namespace {

// Parallel tables indexed by identifier minus the first of its group, so each group's identifiers
// must stay contiguous and in this order: IDM_FULL2 is 40021, index 3, view size code 2.
constexpr int FormatItems[] = {IDM_AUTO1, IDM_AUTO2, IDM_AUTO4, IDM_AUTO8};
constexpr int FormatDivisors[] = {1, 2, 4, 8};
constexpr int ViewSizeItems[] = {IDM_INPUT_X1, IDM_INPUT_X2, IDM_FULL, IDM_FULL2, IDM_FULL4};
constexpr int ViewSizeCodes[] = {0, -2, 1, 2, 4};
constexpr int InputItems[] = {IDM_CINCH, IDM_MINIDIN, IDM_MINIDIN_SVHS, IDM_TUNER};

// Clears every identifier from first to last inclusive; IDM_NTSC..IDM_SECAM covers the eight
// standards.
void ClearChecks(HMENU menu, int first, int last) {
  for (int id = first; id <= last; ++id) CheckMenuItem(menu, UINT(id), MF_BYCOMMAND | MF_UNCHECKED);
}

// For groups whose identifiers are not contiguous, such as the inputs 40023, 40012, 40013 and
// 40025.
template <std::size_t N>
void ClearChecks(HMENU menu, const int (&ids)[N]) {
  for (int id : ids) CheckMenuItem(menu, UINT(id), MF_BYCOMMAND | MF_UNCHECKED);
}

void Check(HMENU menu, int id) { CheckMenuItem(menu, UINT(id), MF_BYCOMMAND | MF_CHECKED); }

// The outer height of the status bar, or 0 without one, so the layout works either way.
int StatusBarHeight() {
  if (App().StatusBar == nullptr) return 0;
  RECT rect;
  GetWindowRect(App().StatusBar, &rect);
  return rect.bottom - rect.top;
}

void OnSize(WPARAM wParam, LPARAM lParam) {
  ViewerApp& app = App();
  // Forwarded first, so any layout the status bar does with it is finished before its height is
  // read below.
  if (app.StatusBar != nullptr) SendMessage(app.StatusBar, WM_SIZE, wParam, lParam);
  RECT client;
  GetClientRect(app.MainWindow, &client);
  // A minimised window has no client area; the video window then gets no
  // height rather than a negative one.
  const int height = std::max(0, int(client.bottom - client.top) - StatusBarHeight());
  if (app.Output != nullptr) app.Output->ResizeWindow(client.right - client.left, height);
}

// Keys of the main window; true when the key is one of them.
bool OnKey(HWND window, WPARAM key) {
  ViewerApp& app = App();
  switch (key) {
    case VK_ESCAPE:
    case VK_F3:
      // Escape and F3 are consumed even outside the 3D view, so they never reach DefWindowProc.
      if (app.FullScreenView != nullptr) Leave3DView(window);
      return true;
    case VK_F4:
      if (app.FullScreenView != nullptr) app.FullScreenView->Resync();
      return true;
    case VK_F11:
      if (app.Output != nullptr) app.Output->VerticalFilter = !app.Output->VerticalFilter;
      return true;
    case VK_F12:
      PostMessage(window, WM_CLOSE, 0, 0);
      return true;
    default:
      return false;
  }
}

// Identifiers matched by no branch, such as IDM_STOP3D and IDM_RESYNC3D, do nothing.
void OnCommand(HWND window, int id) {
  if (id == IDM_EXIT) {
    PostMessage(window, WM_CLOSE, 0, 0);
  } else if (id >= IDM_NTSC && id <= IDM_SECAM) {
    OnStandardCommand(window, id);
  } else if (id == IDM_CINCH || id == IDM_MINIDIN || id == IDM_MINIDIN_SVHS || id == IDM_TUNER) {
    OnInputCommand(window, id);
  } else if (id >= IDM_AUTO1 && id <= IDM_AUTO8) {
    OnFormatCommand(window, id);
  } else if (id == IDM_MANUAL) {
    // The dialog opens only while the overlay output exists, so not during the 3D view.
    if (App().Output != nullptr) {
      DialogBoxParam(App().Instance, MAKEINTRESOURCE(VIDEO_SIZE_DIALOG_ID), window, VideoSizeDialogProc, 0);
    }
  } else if (id >= IDM_INPUT_X1 && id <= IDM_FULL4) {
    OnViewSizeCommand(window, id);
  } else if (id == IDM_START3D) {
    Enter3DView(window);
  }
}

}  // namespace

LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  ViewerApp& app = App();
  switch (message) {
    case WM_CREATE:
      app.MainWindow = window;
      SetMenuChecks(window);
      break;
    case WM_DESTROY:
      PostQuitMessage(0);
      break;
    case WM_MOVE:
      if (app.Output != nullptr) app.Output->Reposition();
      break;
    case WM_SIZE:
      OnSize(wParam, lParam);
      break;
    case WM_CLOSE:
      // A close request while the first one still runs (its save-failure
      // message open) goes straight on to destroying the window, so the
      // viewer always ends and never stacks up message boxes.
      if (app.Closing) break;
      app.Closing = true;
      // Capture stops before the settings are saved; the break hands the message on to
      // DefWindowProc, which destroys the window, and WM_DESTROY then ends the message loop.
      app.Input->StopAcquisition();
      app.SaveSettings();
      break;
    case WM_SHOWWINDOW:
      // Showing the window releases the freeze set on minimising below; the minimise itself still
      // reaches DefWindowProc.
      app.Input->Freeze(false);
      break;
    case WM_SYSCOMMAND:
      // The low four bits of a system command are the system's own.
      if ((wParam & 0xFFF0) == SC_MINIMIZE) app.Input->Freeze(true);
      break;
    case WM_SETCURSOR:
      // Over the whole window, borders included: the viewer is sized from
      // its menus, so the sizing cursors never show.
      SetCursor(LoadCursor(nullptr, IDC_ARROW));
      return TRUE;
    case WM_KEYDOWN:
      // A handled key returns 0 without the default processing.
      if (OnKey(window, wParam)) return 0;
      break;
    case WM_COMMAND:
      OnCommand(window, LOWORD(wParam));
      break;
    case WM_TIMER:
      ShowFieldStatistics();
      break;
    default:
      break;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

void OnStandardCommand(HWND window, int id) {
  ViewerApp& app = App();
  // Capture is released before the menu and the input change, and restarted only once the new
  // standard, scale and view size are all in place.
  app.Input->ReleaseCapture();
  HMENU menu = GetMenu(window);
  if (menu != nullptr) ClearChecks(menu, IDM_NTSC, IDM_SECAM);
  // The standard's code is its offset from IDM_NTSC: IDM_PAL_BGI, 40007, gives 4.
  app.Settings.TVStandard = id - IDM_NTSC;
  if (menu != nullptr) Check(menu, id);
  app.Input->SetStandard(app.Settings.TVStandard);
  // A size typed into the dialog gives way to the format's size.
  app.Input->SetCaptureScale(app.Settings.InputFormat);
  app.PrepareCapture();
  SizeView();
  app.Input->StartAcquisition();
}

void OnFormatCommand(HWND window, int id) {
  ViewerApp& app = App();
  HMENU menu = GetMenu(window);
  app.Input->ReleaseCapture();
  if (menu != nullptr) ClearChecks(menu, IDM_AUTO1, IDM_AUTO8);
  app.Settings.InputFormat = FormatDivisors[id - IDM_AUTO1];
  if (menu != nullptr) Check(menu, id);
  // A view size the new divisor does not allow falls back to code 0, Input X1, in the settings and
  // the menu alike.
  if (!ViewSizeAllowed(app.Settings.OutputFormat, app.Settings.InputFormat)) {
    app.Settings.OutputFormat = 0;
    if (menu != nullptr) {
      Check(menu, IDM_INPUT_X1);
      ClearChecks(menu, IDM_INPUT_X2, IDM_FULL4);
    }
  }
  app.Input->SetCaptureScale(app.Settings.InputFormat);
  app.PrepareCapture();
  SizeView();
  app.Input->StartAcquisition();
}

void OnViewSizeCommand(HWND window, int id) {
  ViewerApp& app = App();
  const int code = ViewSizeCodes[id - IDM_INPUT_X1];
  // A size not allowed with the current divisor is ignored, setting and checks unchanged; capture
  // keeps running either way, since only window sizes change.
  if (!ViewSizeAllowed(code, app.Settings.InputFormat)) return;
  app.Settings.OutputFormat = code;
  HMENU menu = GetMenu(window);
  if (menu != nullptr) {
    ClearChecks(menu, ViewSizeItems);
    Check(menu, id);
  }
  SizeView();
}

void OnInputCommand(HWND window, int id) {
  ViewerApp& app = App();
  HMENU menu = GetMenu(window);
  if (menu != nullptr) {
    ClearChecks(menu, InputItems);
    Check(menu, id);
  }
  // Cinch 0, Tuner 1, MiniDIN-SVHS 2, MiniDIN 3; SetMenuChecks maps the same order back through
  // ByConnector.
  const int connector = id == IDM_CINCH ? 0 : id == IDM_TUNER ? 1 : id == IDM_MINIDIN_SVHS ? 2 : 3;
  // A connector change needs no restart: the decoder switches inputs while
  // acquisition is held.
  app.Input->Freeze(true);
  app.Input->SelectConnector(connector);
  app.Input->Freeze(false);
}

void SetMenuChecks(HWND window) {
  HMENU menu = GetMenu(window);
  if (menu == nullptr) return;
  const ViewerApp& app = App();
  const ViewerSettings& s = app.Settings;
  // A standard outside 0..7 leaves the whole group unchecked.
  if (s.TVStandard >= 0 && s.TVStandard <= 7) Check(menu, IDM_NTSC + s.TVStandard);
  for (std::size_t i = 0; i < std::size(ViewSizeCodes); ++i) {
    // OutputFormat -1 is shown as Input X1, the item of code 0.
    if (ViewSizeCodes[i] == s.OutputFormat || (s.OutputFormat == -1 && ViewSizeCodes[i] == 0)) {
      Check(menu, ViewSizeItems[i]);
    }
  }
  for (std::size_t i = 0; i < std::size(FormatDivisors); ++i) {
    if (FormatDivisors[i] == s.InputFormat) Check(menu, FormatItems[i]);
  }
  const int connector = app.Input->Connector;
  if (connector >= 0 && connector <= 3) {
    constexpr int ByConnector[] = {IDM_CINCH, IDM_TUNER, IDM_MINIDIN_SVHS, IDM_MINIDIN};
    Check(menu, ByConnector[connector]);
  }
}

void SizeView() {
  ViewerApp& app = App();
  if (app.Output == nullptr) return;
  // The size comes from the capture size and both settings; the video window is resized before the
  // main window is fitted around it.
  const ViewSize size = ComputeViewSize(app.Input->CaptureWidth, app.Input->CaptureHeight,
                                        app.Settings.InputFormat, app.Settings.OutputFormat);
  app.Output->ResizeWindow(size.Width, size.Height);
  FitMainWindow(size.Width, size.Height);
}

void FitMainWindow(int width, int height) {
  ViewerApp& app = App();
  RECT rect{0, 0, width, height};
  // Turns the client rectangle into the window rectangle of a window with a one-row menu bar; the
  // status bar height is added on top.
  AdjustWindowRectEx(&rect, WS_OVERLAPPEDWINDOW, TRUE, WS_EX_CLIENTEDGE);
  rect.bottom += StatusBarHeight();
  SetWindowPos(app.MainWindow, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOCOPYBITS);
  // A window narrower than its menu bar wraps the bar onto more rows than
  // the one AdjustWindowRectEx counts; the window grows by what they take.
  RECT client;
  GetClientRect(app.MainWindow, &client);
  // For example height 240 with a 20-line status bar needs 260 client lines; a measured client
  // height of 240 gives missing 20.
  const int missing = height + StatusBarHeight() - (client.bottom - client.top);
  if (missing > 0) {
    SetWindowPos(app.MainWindow, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top + missing,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOCOPYBITS);
  }
}

void PrintStatus(int part, const char* format, ...) {
  // The text lives in a 32-byte stack buffer; SendMessage returns only after the status bar has
  // processed it, so the buffer outlives its use.
  char text[32];
  va_list arguments;
  va_start(arguments, format);
  FormatBounded(text, sizeof text, format, arguments);
  va_end(arguments);
  if (App().StatusBar != nullptr) {
    SendMessage(App().StatusBar, SB_SETTEXT, WPARAM(part), reinterpret_cast<LPARAM>(text));
  }
}

void ShowFieldStatistics() {
  ViewerApp& app = App();
  // Read, then zero: a field counted in between is lost from the display,
  // which is acceptable for a once-a-second statistic.
  const int fields = app.Input->FieldCount;
  const int lost = app.Input->LostFieldCount;
  app.Input->LostFieldCount = 0;
  app.Input->FieldCount = 0;
  PrintStatus(0, "%d", fields);
  PrintStatus(1, "%d", lost);
  // With no fields in the last second the average keeps its value and its part keeps the old text.
  if (fields != 0) {
    app.LostRateAverage = NextLostRateAverage(app.LostRateAverage, fields, lost);
    // The average is held in ten-thousandths: 12345 shows as 1.2345.
    PrintStatus(2, "%d.%04d", app.LostRateAverage / 10000, app.LostRateAverage % 10000);
  }
}

}  // namespace viewer
