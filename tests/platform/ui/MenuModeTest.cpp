// The menu bar from the keyboard, headless: every key in every state of menu
// mode (off, the bar selected, a popup open, a submenu open) as one table,
// typed as a keyboard gives it (PostKeystroke) and dispatched by the usual
// loop, so the default window procedure's system keys take part.

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "platform/ui/Dialog.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuMode.h"
#include "platform/ui/Messages.h"
#include "tests/platform/ui/support/Keys.h"

using namespace platform;

namespace {

constexpr UINT ID_EXIT = 100, ID_OPEN = 101;
constexpr UINT ID_UNDO = 200, ID_GRAY = 201, ID_LAST = 202;
constexpr UINT ID_DEEP = 300, ID_DOWN = 301, ID_DUP = 302;
constexpr UINT ID_ABOUT = 400, ID_GONE = 500;

// &File  | &Edit               | &Help   | &Gone (grayed)
// E&xit  | &Undo               | &About  |
// ---    | &Gray (grayed)      |         |
// &Open  | Su&b > &Deep, D&own, |         |
//        |        &Dup          |         |
//        | ---                 |         |
//        | &Last               |         |
const ModuleResources resources = [] {
  ModuleResources r;
  r.menus["KEYMENU"] = {
      {"&File", 0, MF_POPUP, {{"E&xit", ID_EXIT}, {nullptr, 0, MF_SEPARATOR}, {"&Open", ID_OPEN}}},
      {"&Edit", 0, MF_POPUP,
       {{"&Undo", ID_UNDO},
        {"&Gray", ID_GRAY, MF_GRAYED},
        {"Su&b", 0, MF_POPUP, {{"&Deep", ID_DEEP}, {"D&own", ID_DOWN}, {"&Dup", ID_DUP}}},
        {nullptr, 0, MF_SEPARATOR},
        {"&Last", ID_LAST}}},
      {"&Help", 0, MF_POPUP, {{"&About", ID_ABOUT}}},
      {"&Gone", ID_GONE, MF_GRAYED}};
  return r;
}();

// What reached the window: commands, keys, system commands, WM_MENUCHAR.
struct Seen {
  std::vector<UINT> commands;
  std::vector<WPARAM> keys;  // WM_KEYDOWN and WM_SYSKEYDOWN
  std::vector<WPARAM> systemCommands;
  std::vector<WPARAM> menuChars;
  int closes = 0;
  LRESULT menuCharAnswer = 0;
} seen;

LRESULT KeyMenuProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND: seen.commands.push_back(LOWORD(wParam)); return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: seen.keys.push_back(wParam); break;
    case WM_SYSCOMMAND: seen.systemCommands.push_back(wParam & 0xFFF0); break;
    case WM_MENUCHAR:
      seen.menuChars.push_back(wParam);
      return seen.menuCharAnswer;
    case WM_CLOSE: ++seen.closes; return 0;  // kept for the next case
    default: break;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

// Menu mode as a short text: "off", or "bar 1", then each open popup's
// highlighted item: "bar 1 [2] [0]".
std::string State() {
  const MenuModeState state = GetMenuModeState();
  if (!state.window) return "off";
  std::ostringstream text;
  text << "bar " << state.barItem;
  for (const MenuModeState::Popup& popup : state.popups) text << " [" << popup.selected << "]";
  return text.str();
}

class MenuModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetModuleResources(GetModuleHandle(nullptr), &resources);
    WNDCLASS wc;
    wc.lpfnWndProc = KeyMenuProc;
    wc.lpszClassName = "KeyMenuTest";
    wc.lpszMenuName = "KEYMENU";
    RegisterClass(&wc);
    window_ = CreateWindowEx(0, "KeyMenuTest", "keys", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                             GetModuleHandle(nullptr), nullptr);
    ShowWindow(window_, SW_SHOWNORMAL);
    Reset();
  }
  void TearDown() override {
    EndMenuMode();
    uitest::ReleaseAllKeys(window_);
    Run();
    DestroyWindow(window_);
  }
  void Reset() {
    EndMenuMode();
    uitest::ReleaseAllKeys(window_);
    Run();
    seen = Seen{};
  }
  // The application's loop: everything queued, dispatched.
  void Run() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  void Type(const std::string& keys) {
    uitest::Type(window_, keys);
    Run();
  }
  HWND window_ = nullptr;
};

TEST_F(MenuModeTest, EveryKeyInEveryState) {
  struct Case {
    const char* before;  // keys that reach the state
    const char* key;
    const char* after;
    std::vector<UINT> commands;
  };
  const Case cases[] = {
      // Off: Alt and F10 alone select the bar; Alt+letter opens that title's
      // menu with its first item highlighted; other keys are the window's.
      {"", "Alt", "bar 0", {}},
      {"", "F10", "bar 0", {}},
      {"", "Alt+E", "bar 1 [0]", {}},
      {"", "Alt+h", "bar 2 [0]", {}},
      {"", "Alt+Q", "off", {}},  // no title has Q
      {"", "Alt+G", "off", {}},  // a grayed title cannot be opened
      {"", "Alt+Shift", "off", {}},  // Alt not alone
      {"", "Down", "off", {}},
      {"", "e", "off", {}},
      // The bar selected: across it (wrapping, the grayed title skipped),
      // into a popup, or out.
      {"F10", "Right", "bar 1", {}},
      {"F10", "Left", "bar 2", {}},
      {"F10 Right Right", "Right", "bar 0", {}},
      {"F10", "Home", "bar 0", {}},
      {"F10", "End", "bar 2", {}},
      {"F10", "Down", "bar 0 [0]", {}},
      {"F10", "Up", "bar 0 [0]", {}},
      {"F10", "Return", "bar 0 [0]", {}},
      {"F10", "e", "bar 1 [0]", {}},
      {"F10", "q", "bar 0", {}},
      {"F10", "Esc", "off", {}},
      {"F10", "F10", "off", {}},
      {"F10", "Alt", "off", {}},
      {"Alt", "Alt", "off", {}},
      // A popup open: Up and Down wrap and skip the grayed item and the
      // separator; Left and Right move to the next title's popup.
      {"Alt+E", "Down", "bar 1 [2]", {}},
      {"Alt+E", "Up", "bar 1 [4]", {}},
      {"Alt+E Up", "Down", "bar 1 [0]", {}},
      {"Alt+E", "End", "bar 1 [4]", {}},
      {"Alt+E End", "Home", "bar 1 [0]", {}},
      {"Alt+E", "Right", "bar 2 [0]", {}},
      {"Alt+E", "Left", "bar 0 [0]", {}},
      {"Alt+E", "Return", "off", {ID_UNDO}},
      {"Alt+E", "l", "off", {ID_LAST}},
      {"Alt+E", "g", "bar 1 [0]", {}},  // the grayed item's key does nothing
      {"Alt+E", "b", "bar 1 [2] [0]", {}},
      {"Alt+E", "Esc", "bar 1", {}},
      {"Alt+E", "Alt", "off", {}},
      {"Alt+E", "Alt+h", "bar 2 [0]", {}},  // Alt leaves, Alt+h opens another
      {"F10 Down Down", "Return", "off", {ID_OPEN}},
      // A submenu open: Left back to its parent, Right on a command to the
      // next title; keys shared by two items highlight them in turn.
      {"Alt+E b", "Down", "bar 1 [2] [1]", {}},
      {"Alt+E b", "Up", "bar 1 [2] [2]", {}},
      {"Alt+E b", "Left", "bar 1 [2]", {}},
      {"Alt+E b", "Right", "bar 2 [0]", {}},
      {"Alt+E b", "Esc", "bar 1 [2]", {}},
      {"Alt+E b", "Return", "off", {ID_DEEP}},
      {"Alt+E b", "o", "off", {ID_DOWN}},
      {"Alt+E b", "d", "bar 1 [2] [2]", {}},
      {"Alt+E b d", "d", "bar 1 [2] [0]", {}},
      {"Alt+E Down", "Right", "bar 1 [2] [0]", {}},
      {"Alt+E b Esc", "Esc", "bar 1", {}},
      {"Alt+E b Esc Esc", "Esc", "off", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " | " + c.key);
    Reset();
    Type(c.before);
    Type(c.key);
    EXPECT_EQ(State(), c.after);
    EXPECT_EQ(seen.commands, c.commands);
  }
}

TEST_F(MenuModeTest, KeysInMenuModeNeverReachTheWindowAndTheCommandComesBeforeTheKeysTypedAfter) {
  Type("Alt+E Down Up Up");
  EXPECT_EQ(State(), "bar 1 [4]");
  EXPECT_EQ(seen.keys, (std::vector<WPARAM>{VK_MENU, 'E'})) << "only the keys that opened the menu";
  // Return chooses; the keys typed after it reach the window only after
  // the command, as a dialog opened by the command would need them.
  seen = Seen{};
  uitest::Type(window_, "Return F12");
  MSG msg;
  std::vector<UINT> order;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    DispatchMessage(&msg);
    if (msg.message == WM_COMMAND || (msg.message == WM_KEYDOWN && msg.wParam == VK_F12)) order.push_back(msg.message);
  }
  EXPECT_EQ(order, (std::vector<UINT>{WM_COMMAND, WM_KEYDOWN}));
  EXPECT_EQ(seen.commands, std::vector<UINT>{ID_LAST});
}

TEST_F(MenuModeTest, AltF4ClosesTheTopLevelWindowThroughScClose) {
  HWND child = CreateWindowEx(0, "KeyMenuTest", "child", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, window_, nullptr,
                              nullptr, nullptr);
  SetFocus(child);
  Type("Alt+F4");
  EXPECT_EQ(seen.systemCommands, std::vector<WPARAM>{SC_CLOSE});
  EXPECT_EQ(seen.closes, 1) << "the top-level window, from its child's key";
  Type("F4");
  EXPECT_EQ(seen.closes, 1) << "F4 alone closes nothing";
  EXPECT_EQ(State(), "off");
}

TEST_F(MenuModeTest, WmMenuCharAnswersForACharacterNoItemHas) {
  struct Case {
    const char* keys;
    LRESULT answer;
    const char* after;
    std::vector<UINT> commands;
    WPARAM asked;  // the wParam WM_MENUCHAR carried
  };
  const Case cases[] = {
      {"Alt+E z", MAKELRESULT(0, MNC_IGNORE), "bar 1 [0]", {}, MAKEWPARAM('z', MF_POPUP)},
      {"Alt+E z", MAKELRESULT(4, MNC_SELECT), "bar 1 [4]", {}, MAKEWPARAM('z', MF_POPUP)},
      {"Alt+E z", MAKELRESULT(4, MNC_EXECUTE), "off", {ID_LAST}, MAKEWPARAM('z', MF_POPUP)},
      {"Alt+E z", MAKELRESULT(1, MNC_EXECUTE), "bar 1 [0]", {}, MAKEWPARAM('z', MF_POPUP)},  // grayed
      {"Alt+E z", MAKELRESULT(0, MNC_CLOSE), "off", {}, MAKEWPARAM('z', MF_POPUP)},
      {"Alt+Z", MAKELRESULT(2, MNC_EXECUTE), "bar 2 [0]", {}, MAKEWPARAM('z', 0)},  // the bar
      {"Alt+Z", MAKELRESULT(1, MNC_SELECT), "bar 1", {}, MAKEWPARAM('z', 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Reset();
    seen.menuCharAnswer = c.answer;
    Type(c.keys);
    EXPECT_EQ(State(), c.after);
    EXPECT_EQ(seen.commands, c.commands);
    EXPECT_EQ(seen.menuChars, std::vector<WPARAM>{c.asked});
  }
}

TEST_F(MenuModeTest, MenuModeEndsWithItsWindowsInputAndTheMouseWorksTheSameState) {
  // Disabled (a modal dialog opens), hidden, another window activated.
  HWND other = CreateWindowEx(0, "KeyMenuTest", "other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                              nullptr, nullptr, nullptr);
  const std::pair<const char*, std::function<void()>> enders[] = {
      {"disabled", [&] { EnableWindow(window_, FALSE); }},
      {"hidden", [&] { ShowWindow(window_, SW_HIDE); }},
      {"deactivated", [&] { SetActiveWindow(other); }},
      {"menu replaced", [&] { SetMenu(window_, LoadMenu(GetModuleHandle(nullptr), "KEYMENU")); }},
  };
  for (const auto& [what, end] : enders) {
    SCOPED_TRACE(what);
    EnableWindow(window_, TRUE);
    ShowWindow(window_, SW_SHOWNORMAL);
    SetActiveWindow(window_);
    Reset();
    Type("Alt+E b");
    ASSERT_EQ(State(), "bar 1 [2] [0]");
    HMENU before = GetMenu(window_);
    end();
    if (GetMenu(window_) != before) DestroyMenu(before);
    EXPECT_EQ(State(), "off");
  }
  DestroyWindow(other);
  EnableWindow(window_, TRUE);
  ShowWindow(window_, SW_SHOWNORMAL);
  Reset();

  // The mouse: a title clicked opens its popup with nothing highlighted,
  // clicked again closes it; hovering highlights and opens submenus; a
  // click on a grayed item does nothing.
  MenuModeClickBar(window_, 1);
  EXPECT_EQ(State(), "bar 1 [-1]");
  MenuModeHoverBar(window_, 2);
  EXPECT_EQ(State(), "bar 2 [-1]");
  MenuModeHoverBar(window_, 3);
  EXPECT_EQ(State(), "bar 2 [-1]") << "a grayed title does not open";
  MenuModeClickBar(window_, 2);
  EXPECT_EQ(State(), "off");
  MenuModeClickBar(window_, 1);
  MenuModeHoverItem(0, 2);
  EXPECT_EQ(State(), "bar 1 [2] [-1]");
  MenuModeClickItem(0, 1);
  EXPECT_EQ(State(), "bar 1 [-1]") << "grayed";
  Type("Down");
  EXPECT_EQ(State(), "bar 1 [0]") << "the keyboard takes over where the mouse left it";
  MenuModeHoverItem(0, 2);
  MenuModeClickItem(1, 1);
  Run();
  EXPECT_EQ(State(), "off");
  EXPECT_EQ(seen.commands, std::vector<UINT>{ID_DOWN});
  MenuModeClickBar(window_, 3);
  Run();
  EXPECT_EQ(seen.commands, std::vector<UINT>{ID_DOWN}) << "a grayed command on the bar";
}

}  // namespace
