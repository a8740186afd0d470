#pragma once
// Menu mode: a window's menu bar worked from the keyboard or the mouse, as
// Windows does it. One window of the thread at a time is in menu mode; its
// bar has a highlighted item and below it zero or more open popups, each
// with its highlighted item. The state lives here, so the headless layer
// and a presenter behave alike: the presenter draws what GetMenuModeState
// answers and hands clicks and hovers in.
//
// Entered by DefWindowProc: Alt pressed and let go alone, or F10, selects the
// bar (WM_SYSCOMMAND SC_KEYMENU with 0); Alt+letter opens the top-level menu
// whose title has that access key (SC_KEYMENU with the character). While it
// runs, DispatchMessage gives it the thread's keyboard messages instead of
// the windows:
//
//   Left, Right   across the bar (wrapping); out of a submenu and into one
//   Up, Down      within a popup, wrapping (on the bar: open its popup)
//   Home, End     the first and last item
//   Return        chooses a command, opens a submenu
//   Esc           closes one level (the bar last)
//   Alt, F10      leave menu mode
//   a character   the item of the open menu with that access key: a submenu
//                 opens, a command is chosen; several items with the key are
//                 highlighted in turn. Without one, WM_MENUCHAR asks the
//                 window (MNC_IGNORE by default: nothing happens).
//
// Separators, grayed and disabled items are skipped and cannot be chosen.
// A chosen command ends menu mode and is posted as WM_COMMAND (the id, high
// word 0). Menu mode ends too when its window is destroyed, hidden or
// disabled. UI thread only.

#include <vector>

#include "platform/base/Types.h"
#include "platform/ui/Messages.h"

namespace platform {

struct Menu;
using HMENU = Menu*;

struct MenuModeState {
  HWND window = nullptr;  // null: no menu mode
  int barItem = -1;       // the bar's highlighted item
  struct Popup {
    HMENU menu = nullptr;
    int selected = -1;  // the highlighted item; -1 none
  };
  std::vector<Popup> popups;  // the open popups, the bar item's first
};

MenuModeState GetMenuModeState();
bool InMenuMode();

// DefWindowProc's WM_SYSCOMMAND SC_KEYMENU: menu mode on the bar of the
// window's top-level window, if it has a menu.
void EnterMenuModeByKey(HWND window, WPARAM character);
// DispatchMessage: true when menu mode took the keyboard message.
bool MenuModeTakesMessage(const MSG& msg);
// Ends menu mode without a command.
void EndMenuMode();
// Ends menu mode if it runs on window (or one of its children).
void EndMenuModeOf(HWND window);

// The mouse, from a presenter. A click on a bar item opens its popup (no
// item highlighted), a second click on it closes it; a command on the bar
// is chosen. While a popup is open, the mouse over another bar item opens
// that item's popup instead. Over a popup's item the item is highlighted
// and a submenu opens; a click chooses a command. A click anywhere else
// ends menu mode (the presenter calls EndMenuMode).
void MenuModeClickBar(HWND window, int item);
void MenuModeHoverBar(HWND window, int item);
void MenuModeHoverItem(int level, int item);
void MenuModeClickItem(int level, int item);

}  // namespace platform
