// Keys as the keyboard gives them (PostKeystroke), headless: the messages
// and lParam flags Windows makes for Shift, Ctrl, Alt and F10, the key state
// a handler sees, and keys typed ahead that reach a dialog made by the
// first of them.

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "platform/ui/Dialog.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuMode.h"
#include "platform/ui/Messages.h"
#include "tests/platform/ui/support/Keys.h"

using namespace platform;

namespace {

std::string KeyName(WPARAM key) {
  switch (key) {
    case VK_SHIFT: return "SHIFT";
    case VK_CONTROL: return "CONTROL";
    case VK_MENU: return "MENU";
    case VK_TAB: return "TAB";
    case VK_F4: return "F4";
    case VK_F10: return "F10";
    case VK_DOWN: return "DOWN";
    default: return std::string(1, static_cast<char>(key));
  }
}

// One key or character message as it reached the window: its kind, key or
// character, the lParam flags (a: context bit, r: was down, u: going up),
// and the modifiers GetKeyState answered while it was handled.
std::vector<std::string> received;

LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  static const std::pair<UINT, const char*> kinds[] = {
      {WM_KEYDOWN, "KEYDOWN"}, {WM_KEYUP, "KEYUP"},     {WM_CHAR, "CHAR"},
      {WM_SYSKEYDOWN, "SYSKEYDOWN"}, {WM_SYSKEYUP, "SYSKEYUP"}, {WM_SYSCHAR, "SYSCHAR"}};
  for (const auto& [kind, name] : kinds) {
    if (message != kind) continue;
    std::string text = name;
    if (message == WM_CHAR || message == WM_SYSCHAR) {
      char code[8];
      std::snprintf(code, sizeof code, wParam < 0x20 ? "0x%02X" : "%c", static_cast<unsigned>(wParam));
      text += std::string(" ") + code;
    } else {
      text += " " + KeyName(wParam);
    }
    const WORD flags = HIWORD(static_cast<std::uintptr_t>(lParam));
    std::string marks = std::string(flags & KF_ALTDOWN ? "a" : "") + (flags & KF_REPEAT ? "r" : "") +
                        (flags & KF_UP ? "u" : "");
    if (!marks.empty()) text += " " + marks;
    std::string held = std::string(GetKeyState(int(VK_SHIFT)) < 0 ? "S" : "") +
                       (GetKeyState(int(VK_CONTROL)) < 0 ? "C" : "") + (GetKeyState(int(VK_MENU)) < 0 ? "A" : "");
    if (!held.empty()) text += " " + held;
    received.push_back(text);
  }
  if (message == WM_CLOSE) return 0;  // Alt+F4 closes nothing here
  return DefWindowProc(window, message, wParam, lParam);
}

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASS wc;
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "KeyboardTest";
    RegisterClass(&wc);
    window_ = CreateWindowEx(0, "KeyboardTest", "keys", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                             nullptr, nullptr, nullptr);
    received.clear();
  }
  void TearDown() override {
    uitest::ReleaseAllKeys(window_);
    Run();
    DestroyWindow(window_);
  }
  void Run() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
  }
  HWND window_ = nullptr;
};

TEST_F(KeyboardTest, ModifiersReachTheKeyMessagesAsWindowsSendsThem) {
  struct Case {
    const char* keys;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"a", {"KEYDOWN A", "CHAR a", "KEYUP A ru"}},
      {"Shift+a", {"KEYDOWN SHIFT S", "KEYDOWN A S", "CHAR A S", "KEYUP A ru S", "KEYUP SHIFT ru"}},
      {"Shift+Tab", {"KEYDOWN SHIFT S", "KEYDOWN TAB S", "KEYUP TAB ru S", "KEYUP SHIFT ru"}},
      {"Ctrl+C", {"KEYDOWN CONTROL C", "KEYDOWN C C", "CHAR 0x03 C", "KEYUP C ru C", "KEYUP CONTROL ru"}},
      {"Alt+F4",
       {"SYSKEYDOWN MENU a A", "SYSKEYDOWN F4 a A", "SYSKEYUP F4 aru A", "KEYUP MENU ru"}},
      {"Alt+i",
       {"SYSKEYDOWN MENU a A", "SYSKEYDOWN I a A", "SYSCHAR i a A", "SYSKEYUP I aru A", "KEYUP MENU ru"}},
      // Alt let go with nothing pressed in between is a system key (it
      // selects a menu bar); F10 is one without Alt.
      {"Alt", {"SYSKEYDOWN MENU a A", "SYSKEYUP MENU aru"}},
      {"F10", {"SYSKEYDOWN F10", "SYSKEYUP F10 ru"}},
      // With Ctrl held, Alt makes no system keys (AltGr is Ctrl+Alt).
      {"Ctrl+Alt+x",
       {"KEYDOWN CONTROL C", "KEYDOWN MENU CA", "KEYDOWN X CA", "KEYUP X ru CA", "KEYUP MENU ru C",
        "KEYUP CONTROL ru"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    received.clear();
    uitest::Type(window_, c.keys);
    Run();
    EXPECT_EQ(received, c.messages);
  }
}

TEST_F(KeyboardTest, TheKeyboardsModifiersWinOverTheLayersAndRepeatsAreMarked) {
  // Shift went down while another program had the keyboard: it is pressed
  // first. Then reported up: let go first, as a plain key-up.
  PostKeystroke(window_, 'X', KEYSTROKE_SHIFT, 'X');
  EXPECT_LT(GetAsyncKeyState(int(VK_SHIFT)), 0) << "the keyboard's state at once";
  EXPECT_EQ(GetKeyState(int(VK_SHIFT)), 0) << "the thread's, as of the messages taken";
  PostKeystroke(window_, 'X', KEYSTROKE_SHIFT | KEYSTROKE_UP, 0);
  PostKeystroke(window_, 'Y', 0, 'y');
  // Alt seen going down but its release missed: let go as WM_KEYUP, which
  // selects no menu.
  PostKeystroke(window_, VK_MENU, 0, 0);
  PostKeystroke(window_, VK_DOWN, 0, 0);
  PostKeystroke(window_, VK_DOWN, KEYSTROKE_REPEAT, 0);
  Run();
  EXPECT_EQ(received, (std::vector<std::string>{"KEYDOWN SHIFT S", "KEYDOWN X S", "CHAR X S", "KEYUP X ru S",
                                                "KEYUP SHIFT ru", "KEYDOWN Y", "CHAR y", "SYSKEYDOWN MENU a A",
                                                "KEYUP MENU ru", "KEYDOWN DOWN", "KEYDOWN DOWN r"}));
  EXPECT_LT(GetKeyState(int(VK_DOWN)), 0);
  EXPECT_FALSE(InMenuMode());
}

// The size dialog of a viewer in small: OK first in the tab order, then
// Cancel, then the two fields. Its result is what the fields held at OK.
constexpr UINT ID_SIZE = 101;
constexpr int ID_WIDTH = 1001, ID_HEIGHT = 1002;
std::string typedWidth, typedHeight;

BOOL SizeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    SetDlgItemText(dialog, ID_WIDTH, "384");
    SetDlgItemText(dialog, ID_HEIGHT, "288");
    return TRUE;
  }
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    char text[16];
    GetDlgItemText(dialog, ID_WIDTH, text, sizeof text);
    typedWidth = text;
    GetDlgItemText(dialog, ID_HEIGHT, text, sizeof text);
    typedHeight = text;
    EndDialog(dialog, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

LRESULT OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && LOWORD(wParam) == ID_SIZE) {
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
    t.cx = 198;
    t.cy = 74;
    t.fontName = "MS Sans Serif";
    t.pointSize = 8;
    t.items = {{WC_BUTTON, "OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 130, 6, 50, 14},
               {WC_BUTTON, "Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP, 0, 130, 23, 50, 14},
               {WC_EDIT, "", ID_WIDTH, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 61, 15, 40, 13},
               {WC_EDIT, "", ID_HEIGHT, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 61, 38, 40, 13}};
    // Keys lost on the way would leave the dialog waiting: it gives up.
    const UINT_PTR giveUp = SetTimer(nullptr, 0, 3000, [](HWND, UINT, UINT_PTR id, DWORD) {
      KillTimer(nullptr, id);
      EndDialog(GetActiveWindow(), IDCANCEL);
    });
    DialogBoxIndirectParam(nullptr, t, window, SizeDialogProc, 0);
    KillTimer(nullptr, giveUp);
    return 0;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

TEST_F(KeyboardTest, KeysTypedAheadReachTheDialogTheMenuOpensInOrder) {
  static const ModuleResources resources = [] {
    ModuleResources r;
    r.menus["OWNER"] = {{"&Format", 0, MF_POPUP, {{"&Size ...", ID_SIZE}}}};
    return r;
  }();
  SetModuleResources(GetModuleHandle(nullptr), &resources);
  WNDCLASS wc;
  wc.lpfnWndProc = OwnerProc;
  wc.lpszClassName = "TypeAheadOwner";
  wc.lpszMenuName = "OWNER";
  RegisterClass(&wc);
  HWND owner = CreateWindowEx(0, "TypeAheadOwner", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200,
                              nullptr, nullptr, GetModuleHandle(nullptr), nullptr);
  // Everything at once, before any of it is taken: the menu, the dialog's
  // fields, its OK. The keys after the menu's Return are typed into the
  // owner, which the dialog disables: they belong to the dialog's focus.
  for (const char* opener : {"Alt+F s", "F10 Down Return", "Alt+F Up Return"}) {
    SCOPED_TRACE(opener);
    typedWidth = typedHeight = "";
    uitest::Type(owner, std::string(opener) + " Tab Tab 3 2 0 Tab 2 4 0 Return");
    Run();
    EXPECT_EQ(typedWidth, "320");
    EXPECT_EQ(typedHeight, "240");
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_FALSE(InMenuMode());
  }
  DestroyWindow(owner);
}

}  // namespace
