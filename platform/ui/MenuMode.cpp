#include "platform/ui/MenuMode.h"

#include <cctype>

#include "platform/ui/Menu.h"
#include "platform/ui/WindowTree.h"

namespace platform {
namespace {

// The thread's menu mode, and the bar it started on: a bar replaced or
// destroyed meanwhile ends it, so no popup pointer outlives its menu.
thread_local MenuModeState mode;
thread_local HMENU modeBar = nullptr;

bool Selectable(const MenuItem& item) { return !(item.state & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED)); }

int Count(HMENU menu) { return static_cast<int>(menu->items.size()); }

// The next selectable item after `from` in the direction, wrapping; from -1
// the first (or, backward, the last). -1 when there is none.
int Step(HMENU menu, int from, int direction) {
  const int count = Count(menu);
  int at = from;
  for (int tries = 0; tries < count; ++tries) {
    at = at < 0 ? (direction > 0 ? 0 : count - 1) : (at + direction + count) % count;
    if (Selectable(menu->items[at])) return at;
  }
  return -1;
}

// The access key of a text: the character after a single '&', lower case.
int AccessKey(const std::string& text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] != '&') return std::tolower(static_cast<unsigned char>(text[i + 1]));
    ++i;  // "&&" is a plain '&'
  }
  return -1;
}

void Changed() { BumpMenuGeneration(); }

bool Valid() {
  return mode.window != nullptr && Live(mode.window) && GetMenu(mode.window) == modeBar &&
         IsWindowVisible(mode.window) && IsWindowEnabled(mode.window);
}

void Enter(HWND window, HMENU bar, int barItem) {
  mode = MenuModeState{};
  mode.window = window;
  mode.barItem = barItem;
  modeBar = bar;
  Changed();
}

HMENU CurrentMenu() { return mode.popups.empty() ? modeBar : mode.popups.back().menu; }

int& CurrentSelection() { return mode.popups.empty() ? mode.barItem : mode.popups.back().selected; }

// Opens the popup of the highlighted bar item, closing every other one.
void OpenBarPopup(bool selectFirst) {
  mode.popups.clear();
  const MenuItem& item = modeBar->items[mode.barItem];
  if (item.popup) mode.popups.push_back({item.popup.get(), selectFirst ? Step(item.popup.get(), -1, 1) : -1});
  Changed();
}

void Choose(UINT id) {
  HWND window = mode.window;
  EndMenuMode();
  PostMessage(window, WM_COMMAND, MAKEWPARAM(WORD(id), 0), 0);
}

// The highlighted item of the open menu carried out: a popup opens with its
// first item highlighted, a command is chosen. Nothing highlighted in a
// popup closes menu mode, as a Return there does under Windows.
void ExecuteSelection() {
  const int selected = CurrentSelection();
  if (selected < 0) {
    if (!mode.popups.empty()) EndMenuMode();
    return;
  }
  const MenuItem& item = CurrentMenu()->items[selected];
  if (!Selectable(item)) return;
  if (!item.popup) {
    Choose(item.id);
  } else if (mode.popups.empty()) {
    OpenBarPopup(true);
  } else {
    mode.popups.push_back({item.popup.get(), Step(item.popup.get(), -1, 1)});
    Changed();
  }
}

// Across the bar; a popup that was open is replaced by the new item's.
void MoveOnBar(int direction) {
  const bool wasOpen = !mode.popups.empty();
  const int next = Step(modeBar, mode.barItem, direction);
  if (next >= 0) mode.barItem = next;
  mode.popups.clear();
  if (wasOpen) OpenBarPopup(true);
  Changed();
}

void KeyDown(WPARAM key, LPARAM lParam) {
  const bool repeat = (HIWORD(static_cast<std::uintptr_t>(lParam)) & KF_REPEAT) != 0;
  switch (key) {
    case VK_MENU:
    case VK_F10:
      if (!repeat) EndMenuMode();
      return;
    case VK_ESCAPE:
      if (mode.popups.empty()) {
        EndMenuMode();
        return;
      }
      mode.popups.pop_back();
      Changed();
      return;
    case VK_LEFT:
      if (mode.popups.size() > 1) {
        mode.popups.pop_back();
        Changed();
      } else {
        MoveOnBar(-1);
      }
      return;
    case VK_RIGHT: {
      const int selected = mode.popups.empty() ? -1 : mode.popups.back().selected;
      if (selected >= 0 && mode.popups.back().menu->items[selected].popup) ExecuteSelection();
      else MoveOnBar(1);
      return;
    }
    case VK_UP:
    case VK_DOWN:
    case VK_HOME:
    case VK_END: {
      if (mode.popups.empty() && (key == VK_UP || key == VK_DOWN)) {
        OpenBarPopup(true);
        return;
      }
      int& selected = CurrentSelection();
      const int direction = key == VK_UP || key == VK_END ? -1 : 1;
      const int next = Step(CurrentMenu(), key == VK_HOME || key == VK_END ? -1 : selected, direction);
      if (next >= 0) selected = next;
      Changed();
      return;
    }
    case VK_RETURN:
      ExecuteSelection();
      return;
    default:
      return;
  }
}

// Asks the window about a character no item of the open menu has; true
// when the answer was to carry out the item it names.
bool AskMenuChar(int character) {
  HWND window = mode.window;
  HMENU menu = CurrentMenu();
  const WORD kind = mode.popups.empty() ? 0 : WORD(MF_POPUP);
  const LRESULT answer = SendMessage(window, WM_MENUCHAR, MAKEWPARAM(WORD(character), kind),
                                     reinterpret_cast<LPARAM>(menu));
  if (!Valid() || mode.window != window || CurrentMenu() != menu) return false;
  const auto value = static_cast<std::uintptr_t>(answer);
  const int item = LOWORD(value);
  switch (HIWORD(value)) {
    case MNC_CLOSE: EndMenuMode(); return false;
    case MNC_SELECT:
    case MNC_EXECUTE:
      if (item >= Count(menu) || !Selectable(menu->items[item])) return false;
      CurrentSelection() = item;
      Changed();
      return HIWORD(value) == MNC_EXECUTE;
    default: return false;  // MNC_IGNORE: Windows beeps; the layer has no speaker
  }
}

// A character typed in menu mode; false when no item has it as its access
// key and the window named none either.
bool Character(WPARAM typed) {
  if (typed < 0x20) return false;  // Return, Esc and Tab act as keys
  const int character = std::tolower(static_cast<int>(typed & 0xFF));
  HMENU menu = CurrentMenu();
  std::vector<int> matches;
  for (int i = 0; i < Count(menu); ++i) {
    if (Selectable(menu->items[i]) && AccessKey(menu->items[i].text) == character) matches.push_back(i);
  }
  if (matches.empty()) {
    HWND window = mode.window;
    const int before = CurrentSelection();
    if (AskMenuChar(character)) ExecuteSelection();
    return mode.window == window && CurrentSelection() != before;
  }
  int& selected = CurrentSelection();
  if (matches.size() == 1) {
    selected = matches.front();
    ExecuteSelection();
    return true;
  }
  // Several items share the key: each press highlights the next of them.
  int next = matches.front();
  for (int match : matches) {
    if (match > selected) {
      next = match;
      break;
    }
  }
  selected = next;
  Changed();
  return true;
}

}  // namespace

MenuModeState GetMenuModeState() { return Valid() ? mode : MenuModeState{}; }

bool InMenuMode() { return Valid(); }

void EndMenuMode() {
  if (mode.window == nullptr) return;
  mode = MenuModeState{};
  modeBar = nullptr;
  Changed();
}

void EndMenuModeOf(HWND window) {
  if (mode.window != nullptr && mode.window == window) EndMenuMode();
}

void ForgetMenuModeBar(HMENU menu) {
  if (mode.window != nullptr && modeBar == menu) EndMenuMode();
}

void EnterMenuModeByKey(HWND window, WPARAM character) {
  HWND top = TopLevelOf(window);
  HMENU bar = top ? GetMenu(top) : nullptr;
  if (bar == nullptr || IsIconic(top) || !IsWindowEnabled(top) || !IsWindowVisible(top)) return;
  EndMenuMode();
  const int first = Step(bar, -1, 1);
  if (first < 0) return;
  if (character == 0) {
    Enter(top, bar, first);
    return;
  }
  // Alt+letter: the title with that access key, found from the bar's start;
  // one that names no title leaves the bar as it was.
  Enter(top, bar, -1);
  if (!Character(character) || mode.barItem < 0) EndMenuMode();
}

bool MenuModeTakesMessage(const MSG& msg) {
  if (mode.window == nullptr) return false;
  if (!Valid()) {
    EndMenuMode();
    return false;
  }
  switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: KeyDown(msg.wParam, msg.lParam); return true;
    case WM_CHAR:
    case WM_SYSCHAR: Character(msg.wParam); return true;
    case WM_KEYUP:
    case WM_SYSKEYUP: return true;
    case WM_LBUTTONDOWN:
      // A click outside the menus closes them and is not passed on.
      EndMenuMode();
      return true;
    default: return false;
  }
}

void MenuModeClickBar(HWND window, int item) {
  HMENU bar = GetMenu(window);
  if (bar == nullptr || item < 0 || item >= Count(bar) || !IsWindowEnabled(window)) return;
  const MenuItem& entry = bar->items[item];
  if (mode.window == window && mode.barItem == item && !mode.popups.empty()) {
    EndMenuMode();
    return;
  }
  if (!Selectable(entry)) return;
  if (!entry.popup) {
    EndMenuMode();
    PostMessage(window, WM_COMMAND, MAKEWPARAM(WORD(entry.id), 0), 0);
    return;
  }
  if (mode.window != window || !Valid()) Enter(window, bar, item);
  mode.barItem = item;
  OpenBarPopup(false);
}

void MenuModeHoverBar(HWND window, int item) {
  if (!Valid() || mode.window != window || mode.popups.empty() || item == mode.barItem) return;
  if (item < 0 || item >= Count(modeBar) || !Selectable(modeBar->items[item])) return;
  mode.barItem = item;
  OpenBarPopup(false);
}

void MenuModeHoverItem(int level, int item) {
  if (!Valid() || level < 0 || level >= static_cast<int>(mode.popups.size())) return;
  HMENU menu = mode.popups[level].menu;
  const int selected = item >= 0 && item < Count(menu) && Selectable(menu->items[item]) ? item : -1;
  const bool submenu = selected >= 0 && menu->items[selected].popup != nullptr;
  const std::size_t levels = static_cast<std::size_t>(level) + (submenu ? 2 : 1);
  if (mode.popups[level].selected == selected && mode.popups.size() == levels) return;
  mode.popups.resize(static_cast<std::size_t>(level) + 1);
  mode.popups[level].selected = selected;
  if (submenu) mode.popups.push_back({menu->items[selected].popup.get(), -1});
  Changed();
}

void MenuModeClickItem(int level, int item) {
  MenuModeHoverItem(level, item);
  if (!Valid() || level < 0 || level >= static_cast<int>(mode.popups.size())) return;
  const MenuModeState::Popup& popup = mode.popups[level];
  if (popup.selected < 0 || popup.selected != item) return;
  const MenuItem& entry = popup.menu->items[item];
  if (!entry.popup) Choose(entry.id);
}

}  // namespace platform
