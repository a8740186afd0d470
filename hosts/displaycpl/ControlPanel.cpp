/*
 * Runs the Display Properties sheet with its own Settings page at index 0, followed by the pages
 * of each extension library that loads, and drives it from a 20 ms timer when a script is given.
 * Run builds the pages, installs PrintBox as the message box responder and Tick as the timer, then
 * blocks in PropertySheet. Tick passes each tick to the one Runner, reached through the file-wide
 * runner pointer, which takes at most one action per tick and watches the open box. The Runner's
 * sheet handle is set only when the Settings page initialises. After the sheet closes, the
 * extensions are released and the driver state is printed.
 */
#include "hosts/displaycpl/ControlPanel.h"

#include <strings.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "board/Board.h"
#include "board/display/DisplayEscapes.h"
#include "platform/base/MessageBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Module.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/Resources.h"
#include "platform/ui/ShellExtension.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowDC.h"
#if ZOL_DISPLAYCPL_WITH_QT
#include "platform/qt/QtPresenter.h"
#endif

namespace displaycpl {

using namespace platform;

namespace {

// The class registered as the Display control panel's page extension.
// {88554F40-BFB7-11CF-8C05-0000B46B7EC6}
constexpr GUID CLSID_BOARD_PAGE = {0x88554F40, 0xBFB7, 0x11CF,
                                   {0x8C, 0x05, 0x00, 0x00, 0xB4, 0x6B, 0x7E, 0xC6}};

// SETTINGS_DIALOG is both the template's key in Resources and the resource Run asks
// CreatePropertySheetPage for; ID_MODE and ID_REFRESH are the two statics ShowSettings fills.
constexpr int SETTINGS_DIALOG = 100;
constexpr int ID_MODE = 100;
constexpr int ID_REFRESH = 101;
// Period of the timer that calls Runner::Step, so a script advances by at most one action per 20
// ms.
constexpr UINT TICK_MS = 20;
constexpr long ANSWER_WAIT_MS = 10000;  // a box the script answers must open within this
constexpr long TIMEOUT_WAIT_MS = 60000;  // a box left to run out must close within this

// Builds the dialog resources once, on first call, and keeps them for the program's life. Run
// registers them before any page is made from SETTINGS_DIALOG. Item coordinates are in dialog
// units; the labels with id -1 are never looked up, and the empty statics get their text from
// ShowSettings.
const ModuleResources& Resources() {
  static const ModuleResources resources = [] {
    ModuleResources r;
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT;
    t.cx = 255;
    t.cy = 220;
    t.caption = "Settings";
    t.fontName = "MS Sans Serif";
    const DWORD label = WS_VISIBLE | SS_LEFT;
    t.items = {
        {WC_STATIC, "Display mode:", -1, label, 0, 10, 12, 70, 8},
        {WC_STATIC, "", ID_MODE, label, 0, 85, 12, 160, 8},
        {WC_STATIC, "Refresh setting:", -1, label, 0, 10, 26, 70, 8},
        {WC_STATIC, "", ID_REFRESH, label, 0, 85, 26, 160, 8},
    };
    r.dialogs[SETTINGS_DIALOG] = t;
    return r;
  }();
  return resources;
}

// The handler only sets this flag; Runner::Step acts on it at its next tick by giving the open box
// its default button or cancelling the sheet.
volatile std::sig_atomic_t stopSignal = 0;
void OnStopSignal(int) { stopSignal = 1; }

// Names the two special settings and turns any other value into a rate, e.g. 75 gives "75 Hz".
std::string RefreshName(std::int32_t setting) {
  if (setting == board::RATE_DEFAULT) return "Default";
  if (setting == board::RATE_OPTIMAL) return "Optimal";
  return std::to_string(setting) + " Hz";
}

// The refresh setting as the driver answers it on the window's context.
bool QueryRefresh(HWND window, std::int32_t& setting) {
  // A device context is taken and released on each query, so every page refresh asks the driver
  // anew.
  HDC dc = GetDC(window);
  if (dc == nullptr) return false;
  const std::uint32_t request[5] = {board::BC_REFRESH, board::BC_OP_QUERY, 0, 256, 0};
  // reply starts zeroed, so setting reads 0 when the escape leaves it unfilled; setting is written
  // whatever the result, and only the return value tells whether the driver answered.
  std::uint32_t reply[2] = {};
  const int result = ExtEscape(dc, board::ESC_BOARD_CONTROL, sizeof request,
                               reinterpret_cast<const char*>(request), sizeof reply,
                               reinterpret_cast<char*>(reply));
  ReleaseDC(window, dc);
  setting = static_cast<std::int32_t>(reply[0]);
  return result > 0;
}

void ShowSettings(HWND page) {
  const std::string mode = board::Board::Instance().Display().DriverState().Mode;
  int width = 0, height = 0, bits = 0;
  char text[96];
  // A mode of the form "WxHxB" is spelled out, e.g. "800x600x16" gives "800 by 600 pixels, 16
  // bits"; any other mode text is shown as it is.
  if (std::sscanf(mode.c_str(), "%dx%dx%d", &width, &height, &bits) == 3) {
    std::snprintf(text, sizeof text, "%d by %d pixels, %d bits", width, height, bits);
  } else {
    std::snprintf(text, sizeof text, "%s", mode.c_str());
  }
  SetDlgItemText(page, ID_MODE, text);
  std::int32_t setting = 0;
  SetDlgItemText(page, ID_REFRESH,
                 QueryRefresh(page, setting) ? RefreshName(setting).c_str() : "(no answer)");
}

// The panel that runs, for the callbacks that carry no context of their own
// (the script's timer, the Settings page, the message box responder).
struct Runner;
// Set by Run for the sheet's lifetime and cleared on each of its returns; every callback checks it
// for null first.
Runner* runner = nullptr;

// One loaded extension and the pages it added.
struct Extension {
  std::string path;
  HMODULE module = nullptr;
  IShellPropSheetExt* object = nullptr;
};

// Callback for an extension's AddPages: lParam is the address of Run's page vector, and pages are
// appended in the order the extension adds them, which fixes their indexes after Settings.
BOOL AddPage(HPROPSHEETPAGE page, LPARAM lParam) {
  reinterpret_cast<std::vector<HPROPSHEETPAGE>*>(lParam)->push_back(page);
  return TRUE;
}

struct Runner {
  const Options& options;
  HWND sheet = nullptr;
  // Advanced before an action executes, so a failing action counts as taken; Run treats a value
  // short of the end as a script the sheet cut off.
  std::size_t next = 0;       // the next action
  bool failed = false;
  bool closing = false;       // Cancel was pressed by the panel itself
  // The box a "timeout" waits on, by its number: a new box may get the
  // handle of the one that just went.
  bool waitingForTimeout = false;
  // The value of boxesOpened when the timeout began; while the two are equal, the open box is the
  // one being waited on.
  int timedBox = 0;
  // Counted up by PrintBox as each box opens; never decreased.
  int boxesOpened = 0;
  std::chrono::steady_clock::time_point timeoutSince{};
  std::chrono::steady_clock::time_point waitUntil{};
  std::chrono::steady_clock::time_point answerWaitSince{};
  bool waitingForBox = false;
  // The type of the latest box, from which MessageBoxDefaultButton picks the answer for a box the
  // script leaves unanswered.
  UINT lastBoxType = MB_OK;
  // True only when the Qt presenter was installed; screenshots need it.
  bool presented = false;

  explicit Runner(const Options& o) : options(o) {}

  // The failure stays set even if later actions succeed, and the sheet is cancelled.
  void Fail(const std::string& why) {
    std::fprintf(stderr, "displaycpl: %s\n", why.c_str());
    failed = true;
    Close();
  }

  void Close() {
    // The closing flag makes repeated calls harmless: Step keeps ticking after the first request,
    // and without it Cancel would be pressed on every tick until the sheet is gone.
    if (closing || sheet == nullptr || !IsWindow(sheet)) return;
    closing = true;
    SendMessage(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
  }

  HWND CurrentPage() const {
    return reinterpret_cast<HWND>(SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
  }

  // The message box that is open: the active window when it is not the
  // sheet.
  HWND OpenBox() const {
    // Any active window other than the sheet counts as the open box.
    HWND active = GetActiveWindow();
    return active != nullptr && active != sheet && IsWindow(active) ? active : nullptr;
  }

  void Answer(HWND box, int answer, const char* how) {
    // names is indexed by the answer id; ids outside 0..7 print "?", and EndDialog closes the box
    // with the id either way.
    const char* names[] = {"", "OK", "Cancel", "", "", "", "Yes", "No"};
    std::printf("  answered %s%s\n", answer >= 0 && answer <= 7 ? names[answer] : "?", how);
    std::fflush(stdout);
    EndDialog(box, answer);
  }

  void ClosedByItself() {
    if (!waitingForTimeout) return;
    waitingForTimeout = false;
    std::printf("  closed by itself\n");
  }

  // A stop signal is handled first, even without a script; then nothing happens until a wait has
  // run out. A pending timeout is checked next, then the end of the script, then the next action,
  // which may first have to wait for a box or for an open box to be answered.
  void Step() {
    const auto now = std::chrono::steady_clock::now();
    HWND box = OpenBox();
    if (stopSignal) {
      if (box != nullptr) EndDialog(box, MessageBoxDefaultButton(lastBoxType));
      else Close();
      return;
    }
    if (!options.scripted || now < waitUntil) return;
    if (waitingForTimeout) {
      // The same box is still open, judged by its count rather than its handle. Waiting goes on
      // for up to TIMEOUT_WAIT_MS, after which the box gets its default button and the run fails.
      if (box != nullptr && boxesOpened == timedBox) {
        if (now - timeoutSince <= std::chrono::milliseconds(TIMEOUT_WAIT_MS)) return;
        waitingForTimeout = false;
        Answer(box, MessageBoxDefaultButton(lastBoxType), " (default: it did not close by itself)");
        Fail("'timeout': the message box stayed open");
        return;
      }
      // Either no box is open or a later one has opened, so the timed box has closed.
      ClosedByItself();
    }
    if (next >= options.actions.size()) {
      // With the script done, each tick answers whatever box is open with its default, and the
      // sheet is cancelled only once none is open.
      if (box != nullptr) Answer(box, MessageBoxDefaultButton(lastBoxType), " (default: the script ended)");
      else Close();
      return;
    }
    const Action& action = options.actions[next];
    const bool forBox = action.kind == Action::Kind::Answer || action.kind == Action::Kind::Timeout;
    // An answer or timeout with no box starts a clock on the first tick. Later ticks return until
    // a box appears or ANSWER_WAIT_MS passes; the action is then skipped and the run fails.
    if (forBox && box == nullptr) {
      // The box may come with the next messages; not forever.
      if (!waitingForBox) {
        waitingForBox = true;
        answerWaitSince = now;
      } else if (now - answerWaitSince > std::chrono::milliseconds(ANSWER_WAIT_MS)) {
        waitingForBox = false;
        ++next;
        Fail("'" + action.source + "': no message box opened");
      }
      return;
    }
    waitingForBox = false;
    // Other actions on the sheet do not run under an open box: the box gets its default answer and
    // the same action is tried on a later tick. Wait, state and screenshot run with the box still
    // open.
    if (box != nullptr && !forBox && action.kind != Action::Kind::Wait &&
        action.kind != Action::Kind::State && action.kind != Action::Kind::Screenshot) {
      Answer(box, MessageBoxDefaultButton(lastBoxType), " (default: the script gave no answer)");
      return;
    }
    ++next;
    Execute(action, box);
  }

  void Execute(const Action& action, HWND box) {
    // The control is looked up for every action but used only by click and type, where number is
    // the control id.
    HWND page = CurrentPage();
    HWND control = page != nullptr ? GetDlgItem(page, action.number) : nullptr;
    switch (action.kind) {
      case Action::Kind::Click:
      case Action::Kind::Type: {
        if (control == nullptr) {
          Fail("'" + action.source + "': the page has no control " + std::to_string(action.number));
          return;
        }
        if (action.kind == Action::Kind::Type) {
          SetFocus(control);
          SetWindowText(control, action.text.c_str());
          return;
        }
        char kind[32] = {};
        GetClassName(control, kind, sizeof kind);
        // Buttons get BM_CLICK so their owner receives the click notification; a control of any
        // other class only takes the focus.
        if (strcasecmp(kind, WC_BUTTON) == 0) SendMessage(control, BM_CLICK, 0, 0);
        else SetFocus(control);
        return;
      }
      case Action::Kind::Page:
        // PSM_SETCURSEL returns zero when the index names no page.
        if (!SendMessage(sheet, PSM_SETCURSEL, static_cast<WPARAM>(action.number), 0))
          Fail("'" + action.source + "': no such page");
        return;
      case Action::Kind::Apply: SendMessage(sheet, PSM_PRESSBUTTON, PSBTN_APPLYNOW, 0); return;
      case Action::Kind::Ok: SendMessage(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0); return;
      case Action::Kind::Cancel: SendMessage(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0); return;
      case Action::Kind::Answer: Answer(box, action.number, ""); return;
      case Action::Kind::Timeout:
        // Step holds back box actions until a box is open, so timedBox records that box's number.
        waitingForTimeout = true;
        timedBox = boxesOpened;
        timeoutSince = std::chrono::steady_clock::now();
        return;
      case Action::Kind::Wait:
        // Step ignores ticks until waitUntil passes, which holds back later actions and default
        // answers; a stop signal is still honoured.
        waitUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(action.number);
        std::printf("  waiting %d ms\n", action.number);
        std::fflush(stdout);
        return;
      case Action::Kind::Layout: PrintLayout(page); return;
      case Action::Kind::Screenshot: {
#if ZOL_DISPLAYCPL_WITH_QT
        // Grabs the open box if there is one, otherwise the sheet; without a presenter, or when
        // the grab fails, the action fails.
        if (presented && qt::SaveWindowGrab(box != nullptr ? box : sheet, action.text.c_str())) return;
#endif
        Fail("'" + action.source + "': no picture (a screenshot needs a display)");
        return;
      }
      case Action::Kind::State: PrintDriverState(); return;
    }
  }

  void PrintLayout(HWND page) {
    char text[256];
    GetWindowText(page, text, sizeof text);
    // Mapping a 4 by 8 dialog-unit rectangle yields the page's dialog base units in pixels,
    // printed as "base".
    RECT units{0, 0, 4, 8};
    MapDialogRect(page, &units);
    POINT origin{0, 0};
    // Control rectangles come in screen coordinates; subtracting the page's client origin prints
    // them relative to the page.
    ClientToScreen(page, &origin);
    std::printf("page \"%s\" base %ld %ld\n", text, static_cast<long>(units.right),
                static_cast<long>(units.bottom));
    for (HWND child = GetWindow(page, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
      RECT r{};
      GetWindowRect(child, &r);
      char kind[64] = {};
      GetClassName(child, kind, sizeof kind);
      GetWindowText(child, text, sizeof text);
      std::printf("control %d %s \"%s\" %ld %ld %ld %ld%s\n", GetDlgCtrlID(child), kind, text,
                  static_cast<long>(r.left - origin.x), static_cast<long>(r.top - origin.y),
                  static_cast<long>(r.right - r.left), static_cast<long>(r.bottom - r.top),
                  IsWindowEnabled(child) ? "" : " disabled");
    }
    std::fflush(stdout);
  }
};

// Refreshes the shown settings when the page is created, each time it becomes current, and on a
// display change; WM_INITDIALOG is also where the runner learns the sheet as the page's parent.
BOOL SettingsPageProc(HWND page, UINT message, WPARAM, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      if (runner != nullptr) runner->sheet = GetParent(page);
      ShowSettings(page);
      return TRUE;
    case WM_NOTIFY:
      if (reinterpret_cast<const NMHDR*>(lParam)->code == PSN_SETACTIVE) ShowSettings(page);
      return TRUE;
    case WM_DISPLAYCHANGE: ShowSettings(page); return TRUE;
    default: return FALSE;
  }
}

// Timer callback; its arguments are unused.
void Tick(HWND, UINT, UINT_PTR, DWORD) {
  if (runner != nullptr) runner->Step();
}

// Loads one extension and lets it add its pages; false (with one line on
// standard error) when it cannot be used. Whatever was loaded is undone.
bool LoadExtension(Extension& extension, std::vector<HPROPSHEETPAGE>& pages) {
  const char* path = extension.path.c_str();
  // On a false return, module or object may still be set; the caller then calls ReleaseExtension
  // to undo them.
  extension.module = LoadLibrary(path);
  if (extension.module == nullptr) {
    std::fprintf(stderr, "displaycpl: %s: not loaded (%s); its pages are left out\n", path,
                 LoadLibraryErrorText().c_str());
    return false;
  }
  const auto getClassObject = reinterpret_cast<DllGetClassObjectFunction>(
      GetProcAddress(extension.module, "DllGetClassObject"));
  IClassFactory* factory = nullptr;
  HRESULT result = E_FAIL;
  // Without DllGetClassObject, result stays E_FAIL, and that is the code printed below.
  if (getClassObject != nullptr)
    result = getClassObject(CLSID_BOARD_PAGE, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (SUCCEEDED(result) && factory != nullptr) {
    void* object = nullptr;
    result = factory->CreateInstance(nullptr, IID_IShellPropSheetExt, &object);
    // The factory is released right after the creation attempt, whether or not it worked.
    factory->Release();
    extension.object = SUCCEEDED(result) ? static_cast<IShellPropSheetExt*>(object) : nullptr;
  }
  if (extension.object != nullptr) {
    result = extension.object->AddPages(&AddPage, reinterpret_cast<LPARAM>(&pages));
    if (SUCCEEDED(result)) return true;
  }
  std::fprintf(stderr, "displaycpl: %s: gave no pages (result 0x%08X); left out\n", path,
               static_cast<unsigned>(result));
  return false;
}

// Releases the extension's object and unloads it when it allows.
void ReleaseExtension(Extension& extension) {
  if (extension.object != nullptr) extension.object->Release();
  extension.object = nullptr;
  if (extension.module == nullptr) return;
  const auto canUnload = reinterpret_cast<DllCanUnloadNowFunction>(
      GetProcAddress(extension.module, "DllCanUnloadNow"));
  // A library without DllCanUnloadNow is freed at once; one that refuses stays loaded for the rest
  // of the process.
  if (canUnload == nullptr || canUnload() == S_OK) {
    FreeLibrary(extension.module);
  } else {
    std::fprintf(stderr, "displaycpl: %s: still in use; left loaded\n", extension.path.c_str());
  }
  // Cleared in both cases, so a second call does nothing.
  extension.module = nullptr;
}

// Responder installed by Run: it prints the box and returns MessageBoxNoAnswer, so the box stays
// open for the script or the user.
int PrintBox(const MessageBoxRequest& request) {
  if (runner != nullptr) runner->ClosedByItself();  // the box a timeout waited on went first
  std::string text = request.text;
  // Each newline becomes the two characters backslash and n, and the search resumes two places on,
  // past the inserted pair; e.g. a newline between "a" and "b" prints as a\nb on one line.
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
    text.replace(at, 1, "\\n");
  std::printf("message box \"%s\": %s\n", request.caption.c_str(), text.c_str());
  std::fflush(stdout);
  if (runner != nullptr) {
    runner->lastBoxType = request.type;
    // This count lets a timeout tell its own box from a later one that may reuse the same handle.
    ++runner->boxesOpened;
  }
  return MessageBoxNoAnswer;  // the script answers, or the user
}

}  // namespace

// Reads one snapshot of the driver state; on turns a switch bit into 1 or 0 for printing.
void PrintDriverState() {
  const board::DisplayDriverState state = board::Board::Instance().Display().DriverState();
  const auto on = [&](std::uint32_t function) { return (state.Switches & function) != 0 ? 1 : 0; };
  std::printf("driver: mode=%s\n", state.Mode.c_str());
  std::printf("driver: refresh=%d (%s)\n", state.CurrentRefresh(),
              RefreshName(state.CurrentRefresh()).c_str());
  std::printf("driver: gamma=%u ramp[1]=0x%06X ramp[128]=0x%06X\n", state.Gamma, state.Ramp[1],
              state.Ramp[128]);
  std::printf("driver: bilinear-auto=%d bilinear-on=%d flip-no-vsync=%d mipmap=%d\n",
              on(board::BC_BILINEAR_AUTO), on(board::BC_BILINEAR_ON), on(board::BC_FLIP_NO_VSYNC),
              on(board::BC_MIPMAP));
  if (state.TvSettingsReceived) {
    std::uint32_t words[4];
    // The first 16 bytes of TvSettings are copied into words, so they are read as four 32-bit
    // values without casting the buffer.
    std::memcpy(words, state.TvSettings.data(), sizeof words);
    std::printf("driver: tv-settings=%d,%d,%d,%d\n", static_cast<int>(words[0]),
                static_cast<int>(words[1]), static_cast<int>(words[2]), static_cast<int>(words[3]));
  } else {
    std::printf("driver: tv-settings=none\n");
  }
  std::fflush(stdout);
}

std::string DefaultExtension() {
  char self[4096] = {};
  // readlink does not terminate the name, so only length bytes are taken, and one byte of the
  // buffer is kept free.
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  std::string directory = length > 0 ? std::string(self, static_cast<std::size_t>(length)) : ".";
  // Drops the program's name: "/usr/bin/displaycpl" gives "/usr/bin/../lib/libvrtpanel.so". When
  // readlink failed, "." has no slash and is kept whole, giving "./../lib/libvrtpanel.so".
  directory = directory.substr(0, directory.rfind('/'));
  return directory + "/../lib/libvrtpanel.so";
}

int Run(const Options& options) {
  // The Runner lives in this frame for the whole sheet; runner points at it and is reset to null
  // on each return.
  Runner state(options);
  runner = &state;
#if ZOL_DISPLAYCPL_WITH_QT
  if (options.present) state.presented = qt::InstallPresenter();
#endif
  // A run needs a window or a script; with neither there would be nothing to end the sheet.
  if (!state.presented && !options.scripted) {
    std::fputs("displaycpl: no display to show the panel on (set DISPLAY, or give a script "
               "with --script or actions; see --help)\n",
               stderr);
    runner = nullptr;
    return 1;
  }
  struct sigaction stop {};
  stop.sa_handler = OnStopSignal;
  // The handler only sets the flag, and Step turns it into closing the box or the sheet, so
  // PropertySheet returns normally and the cleanup below still runs.
  sigaction(SIGINT, &stop, nullptr);
  sigaction(SIGTERM, &stop, nullptr);

  HINSTANCE instance = GetModuleHandle(nullptr);
  // Must come before CreatePropertySheetPage, which builds the Settings page from SETTINGS_DIALOG
  // in these resources.
  SetModuleResources(instance, &Resources());
  std::vector<HPROPSHEETPAGE> pages;
  PROPSHEETPAGE settings;
  settings.dwFlags = PSP_DEFAULT;
  settings.hInstance = instance;
  settings.pszTemplate = MAKEINTRESOURCE(SETTINGS_DIALOG);
  settings.pfnDlgProc = SettingsPageProc;
  // Settings is pushed first, making it page 0; extension pages follow in the order of
  // options.extensions.
  pages.push_back(CreatePropertySheetPage(&settings));

  std::vector<Extension> extensions;
  for (const std::string& path : options.extensions) {
    Extension extension;
    extension.path = path;
    // A failed extension is released here through its local copy; only those that gave pages are
    // kept to be released after the sheet.
    if (!LoadExtension(extension, pages)) ReleaseExtension(extension);
    else extensions.push_back(extension);
  }

  // Every box is printed on standard output by PrintBox; the platform's
  // own copy on standard error would say it twice.
  SetMessageBoxResponder(PrintBox);
  SetMessageBoxEcho(false);
  // A timer with no window; Tick runs from the message loop PropertySheet drives.
  const UINT_PTR timer = SetTimer(nullptr, 0, TICK_MS, Tick);
  PROPSHEETHEADER header;
  header.hInstance = instance;
  header.pszCaption = "Display Properties";
  header.nPages = static_cast<UINT>(pages.size());
  header.phpage = pages.data();
  // Blocks until the sheet closes; the script runs inside this call through Tick.
  const LONG_PTR result = PropertySheet(&header);
  // Timer and responder are removed before the extensions are released.
  KillTimer(nullptr, timer);
  SetMessageBoxResponder(nullptr);
  SetMessageBoxEcho(true);

  // The pages are gone with the sheet; now the objects and the libraries.
  for (Extension& extension : extensions) ReleaseExtension(extension);
  // The sheet closed with actions left and no earlier failure, e.g. 'ok' followed by further
  // actions.
  if (options.scripted && state.next < options.actions.size() && !state.failed) {
    std::fprintf(stderr, "displaycpl: the sheet closed before '%s'\n",
                 options.actions[state.next].source.c_str());
    state.failed = true;
  }
  // result 1 is OK, 0 is Cancel, and a negative result also makes the exit code 1.
  std::printf("sheet: %s\n", result == 1 ? "OK" : result == 0 ? "Cancel" : "failed");
  PrintDriverState();
#if ZOL_DISPLAYCPL_WITH_QT
  if (state.presented) qt::RemovePresenter();
#endif
  runner = nullptr;
  return state.failed || result < 0 ? 1 : 0;
}

}  // namespace displaycpl
