/*
 * Implements the standard control window classes (buttons, edit fields, statics, list boxes, combo
 * boxes, up-downs and status bars) on top of the window tree. Each class's procedure keeps its
 * state in the Window record it reaches through Live, answers its own messages and reports to its
 * parent as WM_COMMAND through NotifyParent. Each change that alters what is drawn calls
 * BumpTreeGeneration so the tree is painted again. Handlers check Live again after SetFocus or a
 * notification, because the code they call may destroy the window. RegisterControlClasses runs
 * once, and InitCommonControls only forwards to it; the classes must be registered before windows
 * of these classes are created.
 */
#include "platform/ui/Controls.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "platform/base/Faults.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/WindowTree.h"

namespace platform {
namespace {

// The scroll code UpDownStep puts in the low word of WM_VSCROLL, with the new position in the high
// word.
constexpr UINT SB_THUMBPOSITION = 4;
// The most parts SB_SETPARTS accepts; a larger or non-positive count is refused with FALSE.
constexpr int MAX_STATUS_PARTS = 256;

// Follows the Win32 convention for system colour brushes: the colour index plus one, cast to a
// brush handle.
HBRUSH SystemBrush(int index) {
  return reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(index + 1));
}

// Every control class gets double-click messages, the arrow cursor and a system colour background.
void Register(const char* name, WNDPROC proc, int colorIndex) {
  WNDCLASS wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = proc;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = SystemBrush(colorIndex);
  wc.lpszClassName = name;
  RegisterClass(&wc);
}

// The button kind sits in the low bits that BS_TYPEMASK selects; Click and BM_SETCHECK branch on
// it.
DWORD ButtonType(const Window* w) { return w->style & BS_TYPEMASK; }

// Only live automatic radio buttons count as group members to clear; other controls in the group
// are left alone.
bool IsAutoRadio(HWND h) {
  Window* w = Live(h);
  return w && w->windowClass->name == WC_BUTTON && ButtonType(w) == BS_AUTORADIOBUTTON;
}

// Unchecks the other automatic radio buttons of the group: from the control
// that starts the group (WS_GROUP) up to the next group.
void UncheckGroupSiblings(HWND button) {
  Window* w = Live(button);
  if (!w || !w->parent) return;
  const std::vector<HWND>& siblings = w->parent->children;
  auto self = std::find(siblings.begin(), siblings.end(), button);
  // Walks back to the sibling that carries WS_GROUP, or to the first child; the forward loop then
  // stops at the next WS_GROUP. Example: siblings A (WS_GROUP), B, C, D (WS_GROUP); a click on C
  // scans A, B and C and stops at D.
  auto first = self;
  while (first != siblings.begin() && !((*first)->style & WS_GROUP)) --first;
  for (auto it = first; it != siblings.end(); ++it) {
    if (it != first && ((*it)->style & WS_GROUP)) break;
    // Only buttons that are not already unchecked get BM_SETCHECK, so unchanged buttons cause no
    // redraw.
    if (*it != button && IsAutoRadio(*it) && (*it)->check != BST_UNCHECKED) {
      SendMessage(*it, BM_SETCHECK, BST_UNCHECKED, 0);
    }
  }
}

// Dead or disabled buttons ignore the click, and group boxes neither change nor notify. An
// automatic check box goes to unchecked only from BST_CHECKED, so an indeterminate box becomes
// checked. Every other kind only sends BN_CLICKED.
void Click(HWND button) {
  Window* w = Live(button);
  if (!w || !IsWindowEnabled(button)) return;
  switch (ButtonType(w)) {
    case BS_GROUPBOX: return;
    case BS_AUTOCHECKBOX:
      SendMessage(button, BM_SETCHECK, w->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
      break;
    case BS_AUTORADIOBUTTON:
      SendMessage(button, BM_SETCHECK, BST_CHECKED, 0);
      UncheckGroupSiblings(button);
      break;
    default: break;
  }
  NotifyParent(button, BN_CLICKED);
}

// Pins the bar to the bottom of the parent's client area at full width. Example: a 400 by 300
// client area puts the bar at y = 300 - STATUS_BAR_HEIGHT, 400 wide.
void LayOutStatusBar(HWND bar) {
  Window* w = Live(bar);
  if (!w || !w->parent) return;
  RECT client;
  GetClientRect(w->parent, &client);
  SetWindowPos(bar, nullptr, 0, client.bottom - STATUS_BAR_HEIGHT, client.right, STATUS_BAR_HEIGHT,
               SWP_NOZORDER);
}

// The buddy's text as the up-down's position, if it is a number in range.
bool BuddyPosition(const Window* upDown, int* value) {
  // strtol accepts leading spaces and a sign, but any trailing character ("12a") or empty text
  // rejects the value. The range is ordered first because lower may exceed upper: a range of 10
  // down to 0 gives low 0 and high 10.
  if (!upDown->buddy || !(upDown->style & UDS_SETBUDDYINT) || !Live(upDown->buddy)) return false;
  const std::string& text = upDown->buddy->text;
  char* end = nullptr;
  long parsed = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0') return false;
  int low = std::min(upDown->lower, upDown->upper), high = std::max(upDown->lower, upDown->upper);
  if (parsed < low || parsed > high) return false;
  *value = static_cast<int>(parsed);
  return true;
}

void SetUpDownPosition(HWND upDown, int position) {
  // The caller must pass a live up-down, because w is used unchecked. With UDS_SETBUDDYINT the new
  // position is also written into the buddy as decimal text.
  Window* w = Live(upDown);
  w->position = position;
  if ((w->style & UDS_SETBUDDYINT) && Live(w->buddy)) {
    SetWindowText(w->buddy, std::to_string(position).c_str());
  }
  BumpTreeGeneration();
}

void AttachBuddy(HWND upDown, HWND buddy) {
  Window* w = Live(upDown);
  // The old buddy's back link is cleared only if it still points to this up-down.
  if (Window* old = Live(w->buddy); old && old->upDown == upDown) old->upDown = nullptr;
  w->buddy = Live(buddy);
  if (!w->buddy) return;
  // The back link is what lets Up and Down in an edit buddy step this control (see EditKey).
  if (w->style & UDS_ARROWKEYS) w->buddy->upDown = upDown;
  if (!(w->style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)) || w->buddy->parent != w->parent) return;
  // The up-down takes its width from the buddy's side, as documented.
  RECT b = w->buddy->rect;
  int width = w->rect.right - w->rect.left;
  int height = b.bottom - b.top;
  // Example: a buddy spanning x 10 to 110 and a 16-wide up-down with UDS_ALIGNRIGHT leave the
  // buddy at 10 to 94 and put the up-down at 94 to 110, both at the buddy's height.
  if (w->style & UDS_ALIGNRIGHT) {
    SetWindowPos(buddy, nullptr, b.left, b.top, (b.right - b.left) - width, height, SWP_NOZORDER);
    SetWindowPos(upDown, nullptr, b.right - width, b.top, width, height, SWP_NOZORDER);
  } else {
    SetWindowPos(buddy, nullptr, b.left + width, b.top, (b.right - b.left) - width, height,
                 SWP_NOZORDER);
    SetWindowPos(upDown, nullptr, b.left, b.top, width, height, SWP_NOZORDER);
  }
}

// ---- edits ----
// The caret and the anchor are character positions; the selection lies
// between them. Only printable ASCII is typed in: the fields hold numbers
// and names, and every byte is one character.

constexpr int EDIT_MARGIN = 3;
// Used only when no presenter can measure text (see ControlTextWidth).
constexpr int AVERAGE_CHAR_WIDTH = 6;  // MS Sans Serif 8, as the dialog units use

int TextLength(const Window* w) { return static_cast<int>(w->text.size()); }

// Answers (start, end) in order whichever side the caret is on; after Shift+Left the caret lies
// left of the anchor.
std::pair<int, int> Selection(const Window* w) {
  return {std::min(w->anchor, w->caret), std::max(w->anchor, w->caret)};
}

int VisibleWidth(const Window* w) {
  RECT area = EditTextArea(w);
  return area.right - area.left;
}

// Keeps the caret in view: the text scrolls by whole characters, and no
// further right than needed to fill the field.
void ScrollToCaret(Window* w) {
  // First pulls the first visible character back to the caret if the caret is left of it. Then it
  // advances until the text up to the caret fits. Last, it backs off while one more leading
  // character would still fit, which leaves no empty gap on the right. Example at 6 px per
  // character and 30 px width: with 10 characters and the caret at 10, firstVisible stops at 5.
  int width = VisibleWidth(w);
  w->firstVisible = std::min(w->firstVisible, w->caret);
  while (w->firstVisible < w->caret &&
         ControlTextWidth(w->text.substr(w->firstVisible, w->caret - w->firstVisible)) > width) {
    ++w->firstVisible;
  }
  while (w->firstVisible > 0 && ControlTextWidth(w->text.substr(w->firstVisible - 1)) <= width) {
    --w->firstVisible;
  }
  BumpTreeGeneration();
}

void MoveCaret(Window* w, int position, bool extend) {
  // Clamping makes Left at 0 and Right at the end harmless; without extend the selection collapses
  // onto the caret.
  w->caret = std::clamp(position, 0, TextLength(w));
  if (!extend) w->anchor = w->caret;
  ScrollToCaret(w);
}

// Follows EM_SETSEL: a start of -1 keeps the caret and drops the selection, and an end of -1 means
// the end of the text. EM_SETSEL(0, -1) therefore selects everything.
void SetSelection(Window* w, int start, int end) {
  int length = TextLength(w);
  if (start < 0) {
    w->anchor = w->caret;  // -1: no selection, the caret stays
  } else {
    w->anchor = std::min(start, length);
    w->caret = end < 0 ? length : std::min(end, length);
  }
  ScrollToCaret(w);
}

// The character boundary nearest to a client x coordinate.
int CharacterAt(const Window* w, int x) {
  // Picks the boundary on the near side of each character's midpoint. Example at 6 px per
  // character with firstVisible 0 and offset 8: the midpoint of the first character is 3 and of
  // the second is 9, so the answer is 1. Past the last midpoint the answer is the text length.
  int offset = x - EditTextArea(w).left;
  int position = w->firstVisible;
  for (; position < TextLength(w); ++position) {
    int left = ControlTextWidth(w->text.substr(w->firstVisible, position - w->firstVisible));
    int right = ControlTextWidth(w->text.substr(w->firstVisible, position + 1 - w->firstVisible));
    if (offset < (left + right + 1) / 2) break;
  }
  return position;
}

void TextChanged(HWND edit) {
  // EN_UPDATE comes before EN_CHANGE, as on the WM_SETTEXT path.
  BumpTreeGeneration();
  NotifyParent(edit, EN_UPDATE);
  NotifyParent(edit, EN_CHANGE);
}

// Replaces the selection with text; a field that does not scroll refuses
// text that would not fit. Answers whether anything changed.
bool ReplaceSelection(HWND edit, const std::string& text) {
  Window* w = Live(edit);
  auto [start, end] = Selection(w);
  // An empty selection with empty text changes nothing, so Backspace at position 0 sends no
  // notification.
  if (start == end && text.empty()) return false;
  std::string result = w->text.substr(0, start) + text + w->text.substr(end);
  // The fit check applies only to insertions, so deleting always succeeds even in a field that
  // does not scroll.
  if (!(w->style & ES_AUTOHSCROLL) && !text.empty() && ControlTextWidth(result) > VisibleWidth(w)) {
    return false;
  }
  w->text = std::move(result);
  // The caret ends after the inserted text. Example: "abcd" with 1 to 3 selected and "X" typed
  // becomes "aXd" with the caret at 2.
  w->anchor = w->caret = start + static_cast<int>(text.size());
  ScrollToCaret(w);
  TextChanged(edit);
  return true;
}

void EditCharacter(HWND edit, WPARAM character) {
  Window* w = Live(edit);
  if (character == VK_BACK) {
    // Backspace with no selection widens the selection one character to the left, then deletes it
    // like a selection.
    if (w->anchor == w->caret && w->caret > 0) w->anchor = w->caret - 1;
    ReplaceSelection(edit, "");
  } else if (character >= 0x20 && character < 0x7F) {
    ReplaceSelection(edit, std::string(1, static_cast<char>(character)));
  }
}

void EditKey(HWND edit, WPARAM key) {
  Window* w = Live(edit);
  // GetKeyState is negative while the key is held down.
  bool shift = GetKeyState(static_cast<int>(VK_SHIFT)) < 0;
  auto [start, end] = Selection(w);
  switch (key) {
    case VK_HOME: MoveCaret(w, 0, shift); break;
    case VK_END: MoveCaret(w, TextLength(w), shift); break;
    // Without Shift, a selection collapses to its left end instead of moving the caret; with Shift
    // the caret moves one character and the selection grows.
    case VK_LEFT: MoveCaret(w, shift || start == end ? w->caret - 1 : start, shift); break;
    case VK_RIGHT: MoveCaret(w, shift || start == end ? w->caret + 1 : end, shift); break;
    case VK_DELETE:
      // Delete with no selection moves only the caret, so the anchor stays and one character to
      // the right is selected for ReplaceSelection to remove.
      if (start == end && end < TextLength(w)) w->caret = end + 1;
      ReplaceSelection(edit, "");
      break;
    case VK_UP:
    case VK_DOWN:
      // Up steps the linked up-down by +1 and Down by -1; the link exists only with UDS_ARROWKEYS.
      if (Live(w->upDown)) UpDownStep(w->upDown, key == VK_UP ? 1 : -1);
      break;
    default: break;
  }
}

// ---- list and combo boxes ----
// Both keep their items and the selection in the window; a list box also
// the first item shown, a combo box whether its list is open.

int ItemCount(const Window* w) { return static_cast<int>(w->items.size()); }

// Any negative index, such as the -1 from LB_ADDSTRING, appends; an index past the count fails;
// null text is stored as "".
LRESULT AddItem(Window* w, WPARAM at, LPARAM text) {
  const int count = ItemCount(w);
  const int index = static_cast<int>(at);
  if (index > count) return LB_ERR;
  const int position = index < 0 ? count : index;
  w->items.insert(w->items.begin() + position, text ? reinterpret_cast<const char*>(text) : "");
  // Shifts the selection so the same item stays selected: with item 2 selected, inserting at 1
  // moves the selection to 3.
  if (w->selectedItem >= position) ++w->selectedItem;
  BumpTreeGeneration();
  return position;
}

// Answers the remaining count. Deleting the selected item clears the selection, and the top item
// is clamped to the new last item.
LRESULT DeleteItem(Window* w, WPARAM at) {
  const int index = static_cast<int>(at);
  if (index < 0 || index >= ItemCount(w)) return LB_ERR;
  w->items.erase(w->items.begin() + index);
  if (w->selectedItem == index) w->selectedItem = -1;
  else if (w->selectedItem > index) --w->selectedItem;
  w->topItem = std::min(w->topItem, std::max(0, ItemCount(w) - 1));
  BumpTreeGeneration();
  return ItemCount(w);
}

// The buffer must hold the text plus its terminator; the return value is the length without the
// terminator.
LRESULT ItemText(const Window* w, WPARAM at, LPARAM buffer, bool lengthOnly) {
  const int index = static_cast<int>(at);
  if (index < 0 || index >= ItemCount(w)) return LB_ERR;
  const std::string& text = w->items[index];
  if (!lengthOnly && buffer) {
    std::copy(text.begin(), text.end(), reinterpret_cast<char*>(buffer));
    reinterpret_cast<char*>(buffer)[text.size()] = '\0';
  }
  return static_cast<LRESULT>(text.size());
}

int VisibleItems(const Window* w) {
  RECT in = NonClientInsets(w->style, w->exStyle, false);
  const int height = (w->rect.bottom - w->rect.top) - in.top - in.bottom;
  // Always at least one, so a list shorter than one item still scrolls one item at a time.
  return std::max(1, height / LIST_ITEM_HEIGHT);
}

// Selects an item (-1: none); a list box scrolls it into view. True when
// the selection changed.
bool Select(Window* w, int index) {
  // Selecting the current item answers false, so callers send no notification.
  if (index < -1 || index >= ItemCount(w)) return false;
  if (w->selectedItem == index) return false;
  w->selectedItem = index;
  if (index >= 0 && index < w->topItem) w->topItem = index;
  // Scrolls so the item becomes the last row shown. Example: top 0, five rows shown, selecting 7
  // sets top to 3.
  if (index >= 0 && index >= w->topItem + VisibleItems(w)) w->topItem = index - VisibleItems(w) + 1;
  BumpTreeGeneration();
  return true;
}

// Up, Down, Home and End as the user moves the selection: the item it lands
// on, or -1 when the key does not move it.
int SelectionAfterKey(const Window* w, WPARAM key) {
  const int count = ItemCount(w);
  if (count == 0) return -1;
  const int current = w->selectedItem;
  switch (key) {
    // With no selection (-1) Up and Down both land on item 0.
    case VK_UP: return std::max(0, current - 1);
    case VK_DOWN: return current < 0 ? 0 : std::min(count - 1, current + 1);
    case VK_HOME: return 0;
    case VK_END: return count - 1;
    default: return -1;
  }
}

void UserSelects(HWND control, int index, WORD notification, bool notify) {
  Window* w = Live(control);
  // notify is false only for a list box without LBS_NOTIFY.
  if (w && Select(w, index) && notify) NotifyParent(control, notification);
}

// A choice in the open list, posted by the presenter's list.
constexpr UINT CBM_CHOOSE = WM_USER + 0x0C0;

void DropDown(HWND combo, bool open) {
  Window* w = Live(combo);
  if (!w || w->dropped == open) return;
  // CBN_DROPDOWN goes out before the flag is set, and the parent may destroy the combo while
  // handling it, hence the Live check.
  if (open) NotifyParent(combo, CBN_DROPDOWN);
  if (!Live(combo)) return;
  w->dropped = open;
  BumpTreeGeneration();
  if (!open) NotifyParent(combo, CBN_CLOSEUP);
}

}  // namespace

LRESULT ListBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Live(window);
  switch (message) {
    case LB_ADDSTRING: return AddItem(w, static_cast<WPARAM>(-1), lParam);
    case LB_INSERTSTRING: return AddItem(w, wParam, lParam);
    case LB_DELETESTRING: return DeleteItem(w, wParam);
    case LB_RESETCONTENT:
      w->items.clear();
      w->selectedItem = -1;
      w->topItem = 0;
      BumpTreeGeneration();
      return 0;
    case LB_SETCURSEL: {
      const int index = static_cast<int>(wParam);
      if (index < -1 || index >= ItemCount(w)) return LB_ERR;
      Select(w, index);
      // LB_SETCURSEL(-1) clears the selection but still answers LB_ERR.
      return index < 0 ? LB_ERR : index;
    }
    case LB_GETCURSEL: return w->selectedItem < 0 ? LB_ERR : w->selectedItem;
    case LB_GETTEXT: return ItemText(w, wParam, lParam, false);
    case LB_GETTEXTLEN: return ItemText(w, wParam, lParam, true);
    case LB_GETCOUNT: return ItemCount(w);
    case LB_GETTOPINDEX: return w->topItem;
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_KEYDOWN: {
      const int index = SelectionAfterKey(w, wParam);
      if (index >= 0) UserSelects(window, index, LBN_SELCHANGE, w->style & LBS_NOTIFY);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      SetFocus(window);
      if (!Live(window)) return 0;
      // The click's y, taken as a signed client coordinate, picks a row counted from the top item:
      // a click in the second row picks topItem + 1.
      const int index = w->topItem + static_cast<short>(HIWORD(lParam)) / LIST_ITEM_HEIGHT;
      if (index >= 0 && index < ItemCount(w)) UserSelects(window, index, LBN_SELCHANGE, w->style & LBS_NOTIFY);
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: BumpTreeGeneration(); return 0;
    default: return DefWindowProc(window, message, wParam, lParam);
  }
}

LRESULT ComboBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Live(window);
  switch (message) {
    case WM_CREATE: {
      const int height = w->rect.bottom - w->rect.top;
      // The height given at creation, beyond the edit part, becomes the list height, but never
      // less than one item. The window itself then shrinks to COMBO_BOX_HEIGHT.
      w->listHeight = std::max(LIST_ITEM_HEIGHT, height - COMBO_BOX_HEIGHT);
      SetWindowPos(window, nullptr, 0, 0, w->rect.right - w->rect.left, COMBO_BOX_HEIGHT, SWP_NOMOVE | SWP_NOZORDER);
      return 0;
    }
    case CB_ADDSTRING: return AddItem(w, static_cast<WPARAM>(-1), lParam);
    case CB_INSERTSTRING: return AddItem(w, wParam, lParam);
    case CB_DELETESTRING: return DeleteItem(w, wParam);
    case CB_RESETCONTENT:
      w->items.clear();
      w->selectedItem = -1;
      BumpTreeGeneration();
      return 0;
    case CB_SETCURSEL: {
      const int index = static_cast<int>(wParam);
      if (index < -1 || index >= ItemCount(w)) return CB_ERR;
      Select(w, index);
      return index < 0 ? CB_ERR : index;
    }
    case CB_GETCURSEL: return w->selectedItem < 0 ? CB_ERR : w->selectedItem;
    case CB_GETLBTEXT: return ItemText(w, wParam, lParam, false);
    case CB_GETLBTEXTLEN: return ItemText(w, wParam, lParam, true);
    case CB_GETCOUNT: return ItemCount(w);
    case CB_SHOWDROPDOWN: DropDown(window, wParam != 0); return TRUE;
    case CB_GETDROPPEDSTATE: return w->dropped ? TRUE : FALSE;
    // An open list keeps Return and Esc from the dialog: they close it.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | (w->dropped ? DLGC_WANTALLKEYS : 0);
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      // KF_ALTDOWN in the high word of lParam marks Alt. F4 or Alt+Up/Down toggles the list, and
      // Return or Esc close an open list. Any other key without Alt moves the selection; other Alt
      // keys go to DefWindowProc.
      const bool alt = HIWORD(static_cast<std::uintptr_t>(lParam)) & KF_ALTDOWN;
      if (wParam == VK_F4 && !alt) DropDown(window, !w->dropped);
      else if (alt && (wParam == VK_DOWN || wParam == VK_UP)) DropDown(window, !w->dropped);
      else if (w->dropped && (wParam == VK_RETURN || wParam == VK_ESCAPE)) DropDown(window, false);
      else if (!alt) {
        const int index = SelectionAfterKey(w, wParam);
        if (index >= 0) UserSelects(window, index, CBN_SELCHANGE, true);
        return 0;
      } else {
        return DefWindowProc(window, message, wParam, lParam);
      }
      return 0;
    }
    case WM_LBUTTONDOWN:
      SetFocus(window);
      if (Live(window)) DropDown(window, !w->dropped);
      return 0;
    // An out-of-range item only closes the list. The selection notification may destroy the combo,
    // hence the Live check before closing.
    case CBM_CHOOSE: {
      const int item = static_cast<int>(wParam);
      if (item >= 0 && item < ItemCount(w)) UserSelects(window, item, CBN_SELCHANGE, true);
      if (Live(window)) DropDown(window, false);
      return 0;
    }
    // Losing focus always closes the list, sending CBN_CLOSEUP if it was open.
    case WM_KILLFOCUS: DropDown(window, false); return 0;
    case WM_SETFOCUS: BumpTreeGeneration(); return 0;
    default: return DefWindowProc(window, message, wParam, lParam);
  }
}

void ComboBoxChooseItem(HWND comboBox, int item) {
  Window* w = Live(comboBox);
  // The choice is queued through PostInputMessage rather than handled inside this call; handles
  // that are not combo boxes are ignored.
  if (w && w->windowClass->name == WC_COMBOBOX) PostInputMessage(comboBox, CBM_CHOOSE, WPARAM(item), 0);
}

void RegisterControlClasses() {
  // call_once makes repeated calls, including calls from several threads, register the classes
  // only once.
  static std::once_flag once;
  std::call_once(once, [] {
    Register(WC_BUTTON, ButtonProc, COLOR_BTNFACE);
    Register(WC_EDIT, EditProc, COLOR_WINDOW);
    Register(WC_STATIC, StaticProc, COLOR_BTNFACE);
    Register(WC_LISTBOX, ListBoxProc, COLOR_WINDOW);
    Register(WC_COMBOBOX, ComboBoxProc, COLOR_WINDOW);
    Register(UPDOWN_CLASS, UpDownProc, COLOR_BTNFACE);
    Register(STATUSCLASSNAME, StatusBarProc, COLOR_BTNFACE);
    Register(WC_DIALOG, DialogWindowProc, COLOR_BTNFACE);
  });
}

void InitCommonControls() { RegisterControlClasses(); }

void NotifyParent(HWND control, WORD code) {
  HWND parent = GetParent(control);
  if (!parent) return;
  // The control ID goes in the low word of wParam, the code in the high word, and the control's
  // handle in lParam; a window without a parent notifies nobody.
  SendMessage(parent, WM_COMMAND, MAKEWPARAM(WORD(GetDlgCtrlID(control)), code),
              reinterpret_cast<LPARAM>(control));
}

LRESULT ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Live(window);
  switch (message) {
    case BM_GETCHECK: return w->check;
    case BM_SETCHECK:
      // Push buttons keep no check state, so BM_SETCHECK leaves them untouched.
      if (ButtonType(w) != BS_PUSHBUTTON && ButtonType(w) != BS_DEFPUSHBUTTON) {
        w->check = static_cast<UINT>(wParam);
        BumpTreeGeneration();
      }
      return 0;
    case BM_SETSTYLE:
      // Replaces only the low 16 style bits, keeping the window-style bits above them.
      w->style = (w->style & ~0xFFFFu) | (static_cast<DWORD>(wParam) & 0xFFFF);
      BumpTreeGeneration();
      return 0;
    case BM_CLICK: Click(window); return 0;
    case WM_LBUTTONDOWN:
      // Group boxes never take the focus when clicked.
      if (ButtonType(w) != BS_GROUPBOX) SetFocus(window);
      return 0;
    case WM_LBUTTONUP: Click(window); return 0;
    case WM_KEYDOWN:
      if (wParam == VK_SPACE) Click(window);
      return 0;
    default: return DefWindowProc(window, message, wParam, lParam);
  }
}

LRESULT EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Live(window);
  switch (message) {
    case WM_SETTEXT:
      DefWindowProc(window, message, wParam, lParam);
      // New text resets caret, selection and scrolling to the start.
      w->anchor = w->caret = w->firstVisible = 0;
      NotifyParent(window, EN_UPDATE);
      NotifyParent(window, EN_CHANGE);
      return TRUE;
    case EM_GETSEL: {
      auto [start, end] = Selection(w);
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = DWORD(start);
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = DWORD(end);
      // Each position is packed into 16 bits here; the out pointers receive the full values.
      return MAKELONG(WORD(start), WORD(end));
    }
    case EM_SETSEL: SetSelection(w, static_cast<int>(wParam), static_cast<int>(lParam)); return 0;
    case EM_REPLACESEL:
      ReplaceSelection(window, lParam ? reinterpret_cast<const char*>(lParam) : "");
      return 0;
    case WM_CHAR: EditCharacter(window, wParam); return 0;
    case WM_KEYDOWN: EditKey(window, wParam); return 0;
    case WM_LBUTTONDOWN:
      SetFocus(window);
      if (!Live(window)) return 0;
      // LOWORD is read as signed, so a press left of the field stays negative and lands on the
      // first visible character. Shift extends the selection.
      MoveCaret(w, CharacterAt(w, static_cast<short>(LOWORD(lParam))), (wParam & MK_SHIFT) != 0);
      w->selecting = true;
      return 0;
    case WM_MOUSEMOVE:
      // Dragging extends the selection only after a press in this field and while the button is
      // still held.
      if (w->selecting && (wParam & MK_LBUTTON)) {
        MoveCaret(w, CharacterAt(w, static_cast<short>(LOWORD(lParam))), true);
      }
      return 0;
    case WM_LBUTTONUP: w->selecting = false; return 0;
    case WM_SETFOCUS: NotifyParent(window, EN_SETFOCUS); return 0;
    case WM_KILLFOCUS:
      w->selecting = false;
      NotifyParent(window, EN_KILLFOCUS);
      return 0;
    default: return DefWindowProc(window, message, wParam, lParam);
  }
}

RECT EditTextArea(const Window* edit) {
  // The text spans the window from EDIT_MARGIN to its width minus EDIT_MARGIN; subtracting the
  // left inset turns this into client coordinates. The right edge is clamped so a narrow field
  // gets zero width, not a negative one.
  RECT in = NonClientInsets(edit->style, edit->exStyle, false);
  RECT area{EDIT_MARGIN - in.left, 0, (edit->rect.right - edit->rect.left) - EDIT_MARGIN - in.left,
            (edit->rect.bottom - edit->rect.top) - in.top - in.bottom};
  area.right = std::max(area.left, area.right);
  return area;
}

int ControlTextWidth(const std::string& text) {
  Presenter* presenter = GetPresenter();
  int width = presenter ? presenter->TextWidth(text) : -1;
  // Falls back to 6 px per byte when there is no presenter or it answers a negative width: "abc"
  // is 18.
  return width >= 0 ? width : static_cast<int>(text.size()) * AVERAGE_CHAR_WIDTH;
}

LRESULT StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Live(window);
  switch (message) {
    case WM_CREATE:
      // An icon static names its icon in its text: it is looked up first in the window's instance,
      // then among the system icons.
      if ((w->style & SS_TYPEMASK) == SS_ICON && !w->text.empty()) {
        w->icon = LoadIcon(w->instance, w->text.c_str());
        if (!w->icon) w->icon = LoadIcon(nullptr, w->text.c_str());
      }
      return 0;
    case STM_SETICON: {
      // Answers the previous icon handle, which the caller then holds.
      HICON previous = w->icon;
      w->icon = reinterpret_cast<HICON>(wParam);
      BumpTreeGeneration();
      return reinterpret_cast<LRESULT>(previous);
    }
    default: return DefWindowProc(window, message, wParam, lParam);
  }
}

void UpDownStep(HWND upDown, int direction) {
  Window* w = Live(upDown);
  if (!w || !IsWindowEnabled(upDown)) return;
  int position = w->position;
  // Starts from the buddy's number when it is valid, otherwise from the stored position.
  BuddyPosition(w, &position);
  int low = std::min(w->lower, w->upper), high = std::max(w->lower, w->upper);
  // When upper is below lower the direction is reversed, so "up" still moves toward upper.
  int next = position + (w->upper >= w->lower ? direction : -direction);
  // With UDS_WRAP, stepping past one end jumps to the other (10 + 1 in 0 to 10 gives 0); without
  // it the clamp holds the value at 10.
  if (w->style & UDS_WRAP) next = next > high ? low : next < low ? high : next;
  next = std::clamp(next, low, high);
  SetUpDownPosition(upDown, next);
  if (Live(upDown) && w->parent) {
    SendMessage(w->parent, WM_VSCROLL, MAKEWPARAM(WORD(SB_THUMBPOSITION), WORD(next)),
                reinterpret_cast<LPARAM>(upDown));
  }
}

LRESULT UpDownProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Live(window);
  switch (message) {
    case WM_CREATE:
      // The automatic buddy is the sibling just before this control in z-order.
      if ((w->style & UDS_AUTOBUDDY) && GetWindow(window, GW_HWNDPREV)) {
        AttachBuddy(window, GetWindow(window, GW_HWNDPREV));
      }
      return 0;
    case UDM_SETBUDDY: {
      HWND previous = w->buddy;
      AttachBuddy(window, reinterpret_cast<HWND>(wParam));
      return reinterpret_cast<LRESULT>(previous);
    }
    case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(w->buddy);
    case UDM_SETRANGE:
      // Upper comes from the low word of lParam and lower from the high word, both signed 16-bit.
      w->upper = static_cast<short>(LOWORD(static_cast<std::uintptr_t>(lParam)));
      w->lower = static_cast<short>(HIWORD(static_cast<std::uintptr_t>(lParam)));
      BumpTreeGeneration();
      return 0;
    case UDM_GETRANGE: return MAKELONG(WORD(w->upper), WORD(w->lower));
    case UDM_SETPOS: {
      int previous = w->position;
      int low = std::min(w->lower, w->upper), high = std::max(w->lower, w->upper);
      // The new position is clamped into the range, and the old one is answered.
      SetUpDownPosition(window, std::clamp<int>(static_cast<short>(LOWORD(lParam)), low, high));
      return previous;
    }
    case UDM_GETPOS: {
      // Also stores a valid buddy number as the position. The high word is 1 when the buddy holds
      // text that is not a number in range.
      bool fromBuddy = BuddyPosition(w, &w->position);
      bool error = (w->style & UDS_SETBUDDYINT) && w->buddy && !fromBuddy;
      return MAKELONG(WORD(w->position), error ? 1 : 0);
    }
    case WM_LBUTTONDOWN: {
      RECT client;
      GetClientRect(window, &client);
      // A press in the top half steps up, one in the bottom half steps down.
      UpDownStep(window, static_cast<short>(HIWORD(lParam)) < client.bottom / 2 ? 1 : -1);
      return 0;
    }
    default: return DefWindowProc(window, message, wParam, lParam);
  }
}

LRESULT StatusBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Live(window);
  switch (message) {
    case WM_CREATE:
      // Starts with one part reaching the right edge (-1) that shows the window text.
      w->partEdges = {-1};
      w->partTexts = {w->text};
      LayOutStatusBar(window);
      return 0;
    case WM_SIZE:
      // The parent forwards its own WM_SIZE; the bar follows the parent.
      LayOutStatusBar(window);
      return 0;
    case SB_SETPARTS: {
      int count = static_cast<int>(wParam);
      if (count <= 0 || count > MAX_STATUS_PARTS || !lParam) return FALSE;
      const int* edges = reinterpret_cast<const int*>(lParam);
      // Existing part texts are kept, new parts start empty, and texts beyond the new count are
      // dropped.
      w->partEdges.assign(edges, edges + count);
      w->partTexts.resize(count);
      BumpTreeGeneration();
      return TRUE;
    }
    case SB_GETPARTS: {
      auto* out = reinterpret_cast<int*>(lParam);
      // Copies at most wParam edges but always answers the full part count.
      int count = std::min<int>(static_cast<int>(wParam), static_cast<int>(w->partEdges.size()));
      for (int i = 0; out && i < count; ++i) out[i] = w->partEdges[i];
      return static_cast<LRESULT>(w->partEdges.size());
    }
    case SB_SETTEXT: {
      // Only the low byte of wParam holds the part index; the higher bits are ignored.
      std::size_t part = wParam & 0xFF;
      if (part >= w->partTexts.size()) return FALSE;
      w->partTexts[part] = lParam ? reinterpret_cast<const char*>(lParam) : "";
      BumpTreeGeneration();
      return TRUE;
    }
    case SB_GETTEXT:
    case SB_GETTEXTLENGTH: {
      std::size_t part = wParam & 0xFF;
      if (part >= w->partTexts.size()) return 0;
      const std::string& text = w->partTexts[part];
      if (message == SB_GETTEXT && lParam) {
        std::copy(text.begin(), text.end(), reinterpret_cast<char*>(lParam));
        reinterpret_cast<char*>(lParam)[text.size()] = '\0';
      }
      // The length is in the low word; the high word is always zero.
      return MAKELONG(WORD(text.size()), 0);
    }
    case WM_SETTEXT:
      DefWindowProc(window, message, wParam, lParam);
      // The window text always mirrors part 0.
      if (!w->partTexts.empty()) w->partTexts[0] = w->text;
      return TRUE;
    default: return DefWindowProc(window, message, wParam, lParam);
  }
}

HWND CreateStatusWindow(LONG style, const char* text, HWND parent, UINT id) {
  // When CallFails reports that this call fails, answers null without creating a window. The bar
  // is forced to be a child, and the zero size is replaced when WM_CREATE lays it out.
  if (CallFails("CreateStatusWindow")) return nullptr;
  return CreateWindowEx(0, STATUSCLASSNAME, text, static_cast<DWORD>(style) | WS_CHILD, 0, 0, 0, 0,
                        parent, reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), nullptr,
                        nullptr);
}

std::string StatusBarPartText(HWND statusBar, int part) {
  Window* w = Live(statusBar);
  // A dead handle or a part out of range answers "".
  if (!w || part < 0 || part >= static_cast<int>(w->partTexts.size())) return "";
  return w->partTexts[part];
}

}  // namespace platform
