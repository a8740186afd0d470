/*
 * Runs a small Win32-style window demo on the platform layer. Menus and dialog templates are built
 * in memory and registered with SetModuleResources; a main window with a three-part status bar and
 * a colour-barred video child is then created and driven by a message loop. In a scripted run,
 * timers and posted WM_COMMANDs walk through the gamma dialog, the message box, the controls
 * dialog and the property sheet in that order, saving screenshots and finally closing the window.
 * Each handler reads and writes the Demo that the global demo points to, so they may only run
 * inside Run, which also gathers the Outcome it returns.
 */
#include "hosts/uidemo/UiDemo.h"

#include <atomic>
#include <csignal>

#include "platform/base/MessageBox.h"
#include "platform/qt/QtPresenter.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/WindowPixels.h"

namespace uidemo {
namespace {

using namespace platform;

constexpr UINT ID_DIALOG = 101;
constexpr UINT ID_MESSAGE_BOX = 102;
constexpr UINT ID_SHEET = 103;
constexpr UINT ID_EXIT = 104;
constexpr UINT ID_CONTROLS = 105;
constexpr UINT ID_CHECKED = 201;
constexpr UINT ID_GRAYED = 202;
// ID_FILTER is also the upper bound of PageProc's WM_COMMAND range check, so 1000..1016 covers the
// three rate radios (1000, 1003, 1006) and the MipMap box.
constexpr int ID_GAMMA = 1010;
constexpr int ID_SPIN = 1011;
constexpr int ID_FILTER = 1016;
constexpr UINT_PTR START_TIMER = 1;
constexpr UINT_PTR SCRIPT_TIMER = 2;
constexpr int STATUS_ID = 1111;

// One row of the "Controls" dialog: a kind of control, its template at the
// left (enabled) and again at the right (disabled), in dialog units.
struct ControlRowTemplate {
  // Label copied into ControlPair::kind.
  const char* kind;
  // Its id field is overwritten by ControlsTemplate, so the value written here is ignored.
  DialogItemTemplate item;
};

constexpr int DISABLED_COLUMN = 96;  // dialog units to the right of the enabled one
// Enabled controls get ids 2000 upward in row order, and each disabled copy gets its id plus 100;
// ControlsDialogProc relies on this, using base+1 for the radio, base+2 for the check box, base+5
// for the list box and base+6 for the combo box.
constexpr int FIRST_CONTROL_ID = 2000;

// ControlsTemplate and ControlPairs both walk these rows, so reordering them changes both the
// dialog ids and the pixel rectangles.
std::vector<ControlRowTemplate> ControlRows() {
  return {
      {"push button", {WC_BUTTON, "Apply", 0, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 10, 20, 60, 14}},
      {"radio button", {WC_BUTTON, "60 Hz", 0, WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON, 0, 10, 40, 60, 10}},
      {"check box", {WC_BUTTON, "MipMap", 0, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 10, 54, 60, 10}},
      {"edit", {WC_EDIT, "72", 0, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 10, 68, 40, 12}},
      {"static text", {WC_STATIC, "Gamma:", 0, WS_VISIBLE | SS_LEFT, 0, 10, 86, 60, 8}},
      {"list box", {WC_LISTBOX, "", 0, WS_VISIBLE | WS_TABSTOP | WS_BORDER | LBS_NOTIFY, 0, 10, 98, 60, 34}},
      {"combo box", {WC_COMBOBOX, "", 0, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 0, 10, 138, 60, 50}},
  };
}

DialogTemplate ControlsTemplate() {
  DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.cx = 180;
  t.cy = 186;
  t.caption = "Controls";
  t.fontName = "MS Sans Serif";
  t.items = {{WC_STATIC, "Enabled", -1, WS_VISIBLE | SS_LEFT, 0, 10, 6, 60, 8},
             {WC_STATIC, "Disabled", -1, WS_VISIBLE | SS_LEFT, 0, 10 + DISABLED_COLUMN, 6, 60, 8}};
  int id = FIRST_CONTROL_ID;
  for (const ControlRowTemplate& row : ControlRows()) {
    // Example: the radio row becomes id 2001 at x 10 and, disabled, id 2101 at x 106.
    DialogItemTemplate enabled = row.item;
    enabled.id = id;
    DialogItemTemplate disabled = row.item;
    disabled.id = id + 100;
    disabled.x += DISABLED_COLUMN;
    disabled.style |= WS_DISABLED;
    t.items.push_back(enabled);
    t.items.push_back(disabled);
    ++id;
  }
  // The OK button sits at y 166, below the last row, and fits inside the dialog height of 186.
  t.items.push_back({WC_BUTTON, "OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 10, 166, 50, 14});
  return t;
}

const ModuleResources& Resources() {
  // Built once, on first call; the static must outlive every use because Run hands its address to
  // SetModuleResources.
  static const ModuleResources resources = [] {
    ModuleResources r;
    r.menus["UIDEMO"] = {
        {"&File", 0, MF_POPUP,
         {{"&Dialog ...", ID_DIALOG},
          {"&Message box", ID_MESSAGE_BOX},
          {"&Property sheet", ID_SHEET},
          {"&Controls ...", ID_CONTROLS},
          {nullptr, 0, MF_SEPARATOR},
          {"E&xit", ID_EXIT}}},
        {"&View", 0, MF_POPUP, {{"&Checked", ID_CHECKED, MF_CHECKED}, {"&Grayed (F3)", ID_GRAYED, MF_GRAYED}}}};
    DialogTemplate gamma;
    gamma.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    gamma.x = 20;
    gamma.y = 20;
    gamma.cx = 160;
    gamma.cy = 60;
    gamma.caption = "Gamma";
    gamma.fontName = "MS Sans Serif";
    gamma.items = {
        {WC_STATIC, "Gamma:", -1, WS_VISIBLE | SS_RIGHT, 0, 8, 12, 30, 8},
        {WC_EDIT, "", ID_GAMMA, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0, 42, 10, 46, 12},
        {UPDOWN_CLASS, "Spin1", ID_SPIN, WS_VISIBLE | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS, 0, 78,
         10, 11, 12},
        {WC_BUTTON, "OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 104, 8, 50, 14},
        {WC_BUTTON, "Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP, 0, 104, 26, 50, 14}};
    // Dialog ids: 200 is the gamma dialog, 300 and 301 are the sheet pages (ShowSheet uses 300 +
    // i), and 400 is the controls dialog.
    r.dialogs[200] = gamma;
    DialogTemplate rates;
    rates.style = WS_POPUP | WS_CAPTION;
    rates.cx = 180;
    rates.cy = 90;
    rates.caption = "Rates";
    rates.fontName = "MS Sans Serif";
    rates.items = {
        {WC_BUTTON, "Refresh Rates", -1, WS_VISIBLE | BS_GROUPBOX | BS_CENTER, 0, 8, 6, 80, 70},
        {WC_BUTTON, "Default", 1000, WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON, 0, 18, 20, 60, 10},
        {WC_BUTTON, "60 Hz", 1003, WS_VISIBLE | BS_AUTORADIOBUTTON, 0, 18, 34, 60, 10},
        {WC_BUTTON, "75 Hz", 1006, WS_VISIBLE | BS_AUTORADIOBUTTON, 0, 18, 48, 60, 10},
        {WC_BUTTON, "MipMap", ID_FILTER, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 100, 20, 60, 10}};
    r.dialogs[300] = rates;
    // Copies the style and size of the Rates page and replaces only its caption and items.
    DialogTemplate about = rates;
    about.caption = "About";
    about.items = {{WC_STATIC, "IDI_APPLICATION", -1, WS_VISIBLE | SS_ICON, 0, 10, 10, 21, 20},
                   {WC_STATIC, "The window layer of ZolTV, shown by its Qt presenter.", -1,
                    WS_VISIBLE | SS_LEFT, 0, 40, 12, 130, 30}};
    r.dialogs[301] = about;
    r.dialogs[400] = ControlsTemplate();
    return r;
  }();
  return resources;
}

struct Demo {
  Options options;
  Outcome outcome;
  HWND main = nullptr;
  HWND status = nullptr;
  HWND video = nullptr;
};
// Points at the Demo local to Run and is null outside it; every handler dereferences it unchecked.
Demo* demo = nullptr;
// Atomic because OnSignal writes it from a signal handler.
std::atomic<bool> stopRequested{false};
bool boxTimedOut = false;

void Grab(HWND window, const char* name) {
  // Saves a picture only in a scripted run that has a screenshot directory and an installed
  // presenter.
  if (!demo->options.scripted || demo->options.screenshotDir.empty() || !demo->outcome.presented) return;
  std::string path = demo->options.screenshotDir + "/" + name;
  platform::qt::SaveWindowGrab(window, path.c_str());
}

// Colour bars, so the presented picture shows where the pixels land.
void PaintBars(HWND window) {
  auto pixels = GetWindowPixels(window);
  // With no pixel surface for the window, nothing is painted.
  if (!pixels) return;
  static const std::uint32_t bars[] = {0xC0C0C0, 0xC0C000, 0x00C0C0, 0x00C000, 0xC000C0, 0xC00000, 0x0000C0};
  auto view = pixels->Lock();
  for (int y = 0; y < view.height(); ++y) {
    // The bar index x * 7 / width spans 0..6; e.g. at width 480, x 479 gives 3353 / 480 = 6. Rows
    // are indexed by pitch, not width.
    for (int x = 0; x < view.width(); ++x) view.pixels()[y * view.pitch() + x] = bars[x * 7 / std::max(1, view.width())];
  }
  view.MarkChanged();
}

void PrintStatus(int part, const std::string& text) {
  // Part is the status bar section set up by SB_SETPARTS in CreateWindows.
  if (demo->status) SendMessage(demo->status, SB_SETTEXT, part, reinterpret_cast<LPARAM>(text.c_str()));
}

BOOL GammaDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      SendDlgItemMessage(dialog, ID_SPIN, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(dialog, ID_GAMMA)), 0);
      // UDM_SETRANGE takes the maximum in the low word and the minimum in the high word, so the
      // spin range is 5..25, starting at 10.
      SendDlgItemMessage(dialog, ID_SPIN, UDM_SETRANGE, 0, MAKELONG(25, 5));
      SetDlgItemInt(dialog, ID_GAMMA, 10, FALSE);
      if (demo->options.scripted) SetTimer(dialog, SCRIPT_TIMER, 400, nullptr);
      return TRUE;
    case WM_TIMER: {
      // First tick: two arrow keys into the edit; second: picture, then Enter.
      HWND edit = GetDlgItem(dialog, ID_GAMMA);
      // DWL_USER starts at 0 and serves as the step counter: the first tick sets it to 1 and sends
      // the keys, and any later tick takes the picture and presses Enter.
      if (GetWindowLong(dialog, DWL_USER) == 0) {
        SetWindowLong(dialog, DWL_USER, 1);
        SetFocus(edit);
        PostInputMessage(edit, WM_KEYDOWN, VK_UP, 1);
        PostInputMessage(edit, WM_KEYDOWN, VK_UP, 1);
        return TRUE;
      }
      KillTimer(dialog, SCRIPT_TIMER);
      Grab(dialog, "dialog.png");
      PostInputMessage(edit, WM_KEYDOWN, VK_RETURN, 1);  // the default button
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        // The value is read before EndDialog, while the edit still exists; OnCommand then shows it
        // in status part 0.
        demo->outcome.gammaAfterDialog = static_cast<int>(GetDlgItemInt(dialog, ID_GAMMA, nullptr, FALSE));
        EndDialog(dialog, IDOK);
      } else if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
      }
      return TRUE;
    default: return FALSE;
  }
}

// Fills the lists and boxes, checks the buttons; scripted, pictured and
// closed by itself.
BOOL ControlsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      // Both columns are filled: 2000-based ids for the enabled controls and 2100-based ids for
      // the disabled copies.
      for (int column : {0, 100}) {
        const int base = FIRST_CONTROL_ID + column;
        CheckDlgButton(dialog, base + 1, BST_CHECKED);
        CheckDlgButton(dialog, base + 2, BST_CHECKED);
        for (const char* rate : {"60 Hz", "72 Hz", "75 Hz"}) {
          SendDlgItemMessage(dialog, base + 5, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(rate));
        }
        // Selects index 1, "72 Hz"; the combo box below selects "PAL B/G/I" the same way.
        SendDlgItemMessage(dialog, base + 5, LB_SETCURSEL, 1, 0);
        for (const char* standard : {"NTSC", "PAL B/G/I", "SECAM"}) {
          SendDlgItemMessage(dialog, base + 6, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(standard));
        }
        SendDlgItemMessage(dialog, base + 6, CB_SETCURSEL, 1, 0);
      }
      if (demo->options.scripted) SetTimer(dialog, SCRIPT_TIMER, 400, nullptr);
      return TRUE;
    case WM_TIMER:
      // A single tick: the timer is killed first so it cannot fire again, then the dialog is
      // pictured and ended with IDOK.
      KillTimer(dialog, SCRIPT_TIMER);
      Grab(dialog, "controls.png");
      EndDialog(dialog, IDOK);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, LOWORD(wParam));
      return TRUE;
    default: return FALSE;
  }
}

BOOL PageProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    // Selects "60 Hz" (1003) within the radio range 1000..1006; both pages share this procedure.
    CheckRadioButton(page, 1000, 1006, 1003);
    return TRUE;
  }
  if (message == WM_COMMAND && LOWORD(wParam) >= 1000 && LOWORD(wParam) <= ID_FILTER) {
    // Any click on a rate radio or the MipMap box tells the sheet that the page has changed.
    SendMessage(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
    return TRUE;
  }
  return FALSE;
}

void ShowMessageBox() {
  // The box of a refresh confirmation: a thread timer closes it with 0.
  boxTimedOut = false;
  // A thread timer with no window; when it fires it ends whichever window is active with result 0,
  // so a box closed this way returns 0 and sets boxTimedOut.
  UINT_PTR timeout = SetTimer(nullptr, 0, 2000, [](HWND, UINT, UINT_PTR, DWORD) {
    boxTimedOut = true;
    if (HWND active = GetActiveWindow()) EndDialog(active, 0);
  });
  UINT_PTR grab = 0;
  if (demo->options.scripted) {
    // Fires once, after 1 s, which is before the 2 s timeout, so the box is pictured while it is
    // still open.
    grab = SetTimer(nullptr, 0, 1000, [](HWND, UINT, UINT_PTR id, DWORD) {
      KillTimer(nullptr, id);
      Grab(GetActiveWindow(), "messagebox.png");
      if (!demo->options.screenshotDir.empty() && demo->outcome.presented) {
        platform::qt::SaveScreenGrab((demo->options.screenshotDir + "/screen-box.png").c_str());
      }
    });
  }
  // MessageBox blocks in its own loop, which still dispatches both thread timers.
  demo->outcome.messageBoxResult =
      MessageBox(demo->main, "Do you want to keep this setting?\nThis box closes by itself after 2 seconds.",
                 "zoluidemo", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  // Both timers are killed once the box returns, whether it was answered or timed out.
  KillTimer(nullptr, timeout);
  KillTimer(nullptr, grab);
  demo->outcome.messageBoxTimedOut = boxTimedOut;
  PrintStatus(1, boxTimedOut ? "box: timed out" : "box: answered");
}

void ShowSheet() {
  // Pages come from templates 300 (Rates) and 301 (About), both with PageProc.
  HPROPSHEETPAGE pages[2];
  for (int i = 0; i < 2; ++i) {
    PROPSHEETPAGE page;
    page.hInstance = GetModuleHandle(nullptr);
    page.pszTemplate = MAKEINTRESOURCE(300 + i);
    page.pfnDlgProc = PageProc;
    pages[i] = CreatePropertySheetPage(&page);
  }
  PROPSHEETHEADER header;
  header.hwndParent = demo->main;
  header.pszCaption = "Display Properties";
  header.nPages = 2;
  header.phpage = pages;
  if (demo->options.scripted) {
    // Every 400 ms: the first tick clicks "75 Hz" on page one, pictures it and switches to page
    // two; the next tick pictures page two, kills the timer and presses OK.
    SetTimer(nullptr, 0, 400, [](HWND, UINT, UINT_PTR id, DWORD) {
      // The static counter keeps its value across ticks, which is how the second tick knows it is
      // not the first.
      static int step = 0;
      HWND sheet = GetActiveWindow();
      if (step == 0) {
        HWND page = reinterpret_cast<HWND>(SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
        SendDlgItemMessage(page, 1006, BM_CLICK, 0, 0);
        Grab(sheet, "sheet1.png");
        SendMessage(sheet, PSM_SETCURSEL, 1, 0);
      } else {
        Grab(sheet, "sheet2.png");
        KillTimer(nullptr, id);
        SendMessage(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
      }
      ++step;
    });
  }
  // PropertySheet blocks until the sheet closes; its result is shown in status part 2.
  demo->outcome.sheetResult = PropertySheet(&header);
}

void OnCommand(HWND window, UINT id) {
  switch (id) {
    // In a scripted run each case posts the next command after its modal window returns, giving
    // the chain dialog → message box → controls → sheet → close. Posting lets the current handler
    // return before the next modal loop starts.
    case ID_DIALOG:
      demo->outcome.dialogResult = DialogBoxParam(GetModuleHandle(nullptr), MAKEINTRESOURCE(200), window,
                                                  GammaDialogProc, 0);
      PrintStatus(0, "gamma " + std::to_string(demo->outcome.gammaAfterDialog));
      if (demo->options.scripted) PostMessage(window, WM_COMMAND, ID_MESSAGE_BOX, 0);
      break;
    case ID_MESSAGE_BOX:
      ShowMessageBox();
      if (demo->options.scripted) PostMessage(window, WM_COMMAND, ID_CONTROLS, 0);
      break;
    case ID_CONTROLS:
      demo->outcome.controlsResult = DialogBoxParam(GetModuleHandle(nullptr), MAKEINTRESOURCE(400), window,
                                                    ControlsDialogProc, 0);
      if (demo->options.scripted) PostMessage(window, WM_COMMAND, ID_SHEET, 0);
      break;
    case ID_SHEET:
      ShowSheet();
      PrintStatus(2, "sheet " + std::to_string(demo->outcome.sheetResult));
      if (demo->options.scripted) {
        Grab(window, "main-after.png");
        if (!demo->options.screenshotDir.empty() && demo->outcome.presented) {
          platform::qt::SaveScreenGrab((demo->options.screenshotDir + "/screen.png").c_str());
        }
        PostMessage(window, WM_CLOSE, 0, 0);
      }
      break;
    case ID_CHECKED: {
      HMENU menu = GetMenu(window);
      // Toggles the check mark from its current state.
      CheckMenuItem(menu, ID_CHECKED, (GetMenuState(menu, ID_CHECKED, MF_BYCOMMAND) & MF_CHECKED) ? MF_UNCHECKED : MF_CHECKED);
      break;
    }
    case ID_EXIT: PostMessage(window, WM_CLOSE, 0, 0); break;
    default: break;
  }
}

LRESULT MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE: {
      // The status bar repositions itself on a forwarded WM_SIZE; its height is then read back.
      if (demo->status) SendMessage(demo->status, WM_SIZE, wParam, lParam);
      RECT client, bar{};
      GetClientRect(window, &client);
      if (demo->status) GetWindowRect(demo->status, &bar);
      if (demo->video) {
        // The video fills the client area minus the bar's height; e.g. a client area 300 tall with
        // a 20-pixel bar gives 280. With no bar, the zeroed rect gives height 0.
        SetWindowPos(demo->video, nullptr, 0, 0, client.right, client.bottom - (bar.bottom - bar.top),
                     SWP_NOZORDER);
        PaintBars(demo->video);
      }
      break;
    }
    case WM_TIMER:
      // START_TIMER is set by Run 500 ms after showing the window and starts the scripted chain
      // once.
      if (wParam == START_TIMER) {
        KillTimer(window, START_TIMER);
        Grab(window, "main.png");
        PostMessage(window, WM_COMMAND, ID_DIALOG, 0);
      }
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_F12) PostMessage(window, WM_CLOSE, 0, 0);
      return 0;
    case WM_COMMAND: OnCommand(window, LOWORD(wParam)); return 0;
    // PostQuitMessage(0) makes MessageLoop return 0 as the exit code.
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: break;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

// Only stores the flag; the watch timer in Run turns it into a WM_CLOSE on the UI thread.
void OnSignal(int) { stopRequested = true; }

bool CreateWindows() {
  WNDCLASS wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = MainProc;
  wc.hInstance = GetModuleHandle(nullptr);
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = CreateSolidBrush(RGB(96, 96, 96));
  wc.lpszMenuName = "UIDEMO";
  wc.lpszClassName = "UIDEMO";
  RegisterClass(&wc);
  // The video class draws nothing itself: its magenta background is covered by PaintBars on each
  // resize.
  WNDCLASS video;
  video.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS | CS_BYTEALIGNCLIENT;
  video.lpfnWndProc = DefWindowProc;
  video.hbrBackground = CreateSolidBrush(0xFF00FF);
  video.lpszClassName = "UiDemoVideo";
  RegisterClass(&video);
  demo->main = CreateWindowEx(WS_EX_CLIENTEDGE, "UIDEMO", "ZolTV window layer", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                              40, 40, 480, 320, nullptr, nullptr, GetModuleHandle(nullptr), nullptr);
  if (!demo->main) return false;
  demo->status = CreateStatusWindow(WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, "", demo->main, STATUS_ID);
  // Parts end at 80 and 160 pixels, and -1 stretches the last part to the right edge.
  int edges[] = {80, 160, -1};
  SendMessage(demo->status, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(edges));
  demo->video = CreateWindowEx(0, "UiDemoVideo", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0, 0, demo->main,
                               nullptr, GetModuleHandle(nullptr), nullptr);
  RECT client;
  GetClientRect(demo->main, &client);
  // Sent synchronously so the status bar and video are laid out and painted before the window is
  // shown.
  SendMessage(demo->main, WM_SIZE, SIZE_RESTORED, MAKELPARAM(WORD(client.right), WORD(client.bottom)));
  PrintStatus(0, "ready");
  return true;
}

int MessageLoop() {
  MSG msg;
  for (;;) {
    // PeekMessage only checks the queue; GetMessage then removes the message and returns false on
    // WM_QUIT, whose wParam becomes the result. WaitMessage blocks while the queue is empty.
    if (PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      if (!GetMessage(&msg, nullptr, 0, 0)) return static_cast<int>(msg.wParam);
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    } else {
      WaitMessage();
    }
  }
}

}  // namespace

std::vector<ControlPair> ControlPairs() {
  // Dialog units are converted to pixels as x * base.x / 4 and y * base.y / 8; e.g. with base
  // units 6 by 13, x 10 gives 15 pixels and y 20 gives MulDiv's rounded 33.
  const POINT base = DialogBaseUnits("MS Sans Serif", 8);
  auto pixels = [base](int x, int y, int cx, int cy) {
    RECT r;
    r.left = MulDiv(x, base.x, 4);
    r.top = MulDiv(y, base.y, 8);
    r.right = r.left + MulDiv(cx, base.x, 4);
    r.bottom = r.top + MulDiv(cy, base.y, 8);
    return r;
  };
  std::vector<ControlPair> pairs;
  for (const ControlRowTemplate& row : ControlRows()) {
    const DialogItemTemplate& t = row.item;
    ControlPair pair{row.kind, pixels(t.x, t.y, t.cx, t.cy), pixels(t.x + DISABLED_COLUMN, t.y, t.cx, t.cy)};
    // A combo box is as tall as it shows closed; its template height is
    // its list's.
    if (t.className == std::string(WC_COMBOBOX)) {
      pair.enabled.bottom = pair.enabled.top + COMBO_BOX_HEIGHT;
      pair.disabled.bottom = pair.disabled.top + COMBO_BOX_HEIGHT;
    }
    pairs.push_back(pair);
  }
  return pairs;
}

Outcome Run(const Options& options) {
  Demo state;
  state.options = options;
  // Set before anything can dispatch a message, since every handler reads it.
  demo = &state;
  SetModuleResources(GetModuleHandle(nullptr), &Resources());
  // presented is true only when presenting was asked for and the presenter installed; Grab and the
  // screen grabs depend on it.
  state.outcome.presented = options.present && platform::qt::InstallPresenter();
  if (options.scripted) {
    // Nobody answers boxes in a scripted run, wherever they show: the
    // 2-second timer does.
    SetMessageBoxResponder([](const MessageBoxRequest&) { return MessageBoxNoAnswer; });
  }
  stopRequested = false;
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  if (CreateWindows()) {
    ShowWindow(state.main, SW_SHOWNORMAL);
    UpdateWindow(state.main);
    if (options.scripted) SetTimer(state.main, START_TIMER, 500, nullptr);
    // Polls every 100 ms; exchange clears the flag so one signal posts one WM_CLOSE, and IsWindow
    // skips a main window that is already gone.
    UINT_PTR watch = SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR, DWORD) {
      if (stopRequested.exchange(false) && IsWindow(demo->main)) PostMessage(demo->main, WM_CLOSE, 0, 0);
    });
    state.outcome.exitCode = MessageLoop();
    KillTimer(nullptr, watch);
  }
  // Restores the default signal handlers, drops the responder and presenter, and clears demo so it
  // cannot point at the finished local state.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  SetMessageBoxResponder(nullptr);
  platform::qt::RemovePresenter();
  demo = nullptr;
  return state.outcome;
}

}  // namespace uidemo
