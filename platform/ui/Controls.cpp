#include "platform/ui/Controls.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "platform/Faults.h"
#include "platform/ui/WindowTree.h"

namespace platform {
namespace {

constexpr UINT SB_THUMBPOSITION = 4;
constexpr int MAX_STATUS_PARTS = 256;

HBRUSH SystemBrush(int index) {
  return reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(index + 1));
}

void Register(const char* name, WNDPROC proc, int colorIndex) {
  WNDCLASS wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = proc;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = SystemBrush(colorIndex);
  wc.lpszClassName = name;
  RegisterClass(&wc);
}

DWORD ButtonType(const Window* w) { return w->style & BS_TYPEMASK; }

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
  auto first = self;
  while (first != siblings.begin() && !((*first)->style & WS_GROUP)) --first;
  for (auto it = first; it != siblings.end(); ++it) {
    if (it != first && ((*it)->style & WS_GROUP)) break;
    if (*it != button && IsAutoRadio(*it) && (*it)->check != BST_UNCHECKED) {
      SendMessage(*it, BM_SETCHECK, BST_UNCHECKED, 0);
    }
  }
}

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
  Window* w = Live(upDown);
  w->position = position;
  if ((w->style & UDS_SETBUDDYINT) && Live(w->buddy)) {
    SetWindowText(w->buddy, std::to_string(position).c_str());
  }
  BumpTreeGeneration();
}

void AttachBuddy(HWND upDown, HWND buddy) {
  Window* w = Live(upDown);
  if (Window* old = Live(w->buddy); old && old->upDown == upDown) old->upDown = nullptr;
  w->buddy = Live(buddy);
  if (!w->buddy) return;
  if (w->style & UDS_ARROWKEYS) w->buddy->upDown = upDown;
  if (!(w->style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)) || w->buddy->parent != w->parent) return;
  // The up-down takes its width from the buddy's side, as documented.
  RECT b = w->buddy->rect;
  int width = w->rect.right - w->rect.left;
  int height = b.bottom - b.top;
  if (w->style & UDS_ALIGNRIGHT) {
    SetWindowPos(buddy, nullptr, b.left, b.top, (b.right - b.left) - width, height, SWP_NOZORDER);
    SetWindowPos(upDown, nullptr, b.right - width, b.top, width, height, SWP_NOZORDER);
  } else {
    SetWindowPos(buddy, nullptr, b.left + width, b.top, (b.right - b.left) - width, height,
                 SWP_NOZORDER);
    SetWindowPos(upDown, nullptr, b.left, b.top, width, height, SWP_NOZORDER);
  }
}

}  // namespace

void RegisterControlClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    Register(WC_BUTTON, ButtonProc, COLOR_BTNFACE);
    Register(WC_EDIT, EditProc, COLOR_WINDOW);
    Register(WC_STATIC, StaticProc, COLOR_BTNFACE);
    Register(UPDOWN_CLASS, UpDownProc, COLOR_BTNFACE);
    Register(STATUSCLASSNAME, StatusBarProc, COLOR_BTNFACE);
    Register(WC_DIALOG, DialogWindowProc, COLOR_BTNFACE);
  });
}

void InitCommonControls() { RegisterControlClasses(); }

void NotifyParent(HWND control, WORD code) {
  HWND parent = GetParent(control);
  if (!parent) return;
  SendMessage(parent, WM_COMMAND, MAKEWPARAM(WORD(GetDlgCtrlID(control)), code),
              reinterpret_cast<LPARAM>(control));
}

LRESULT ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Live(window);
  switch (message) {
    case BM_GETCHECK: return w->check;
    case BM_SETCHECK:
      if (ButtonType(w) != BS_PUSHBUTTON && ButtonType(w) != BS_DEFPUSHBUTTON) {
        w->check = static_cast<UINT>(wParam);
        BumpTreeGeneration();
      }
      return 0;
    case BM_SETSTYLE:
      w->style = (w->style & ~0xFFFFu) | (static_cast<DWORD>(wParam) & 0xFFFF);
      BumpTreeGeneration();
      return 0;
    case BM_CLICK: Click(window); return 0;
    case WM_LBUTTONDOWN:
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
      NotifyParent(window, EN_UPDATE);
      NotifyParent(window, EN_CHANGE);
      return TRUE;
    case WM_CHAR:
      if (wParam == VK_BACK) {
        if (w->text.empty()) return 0;
        w->text.pop_back();
      } else if (wParam >= 0x20 && wParam < 0x100) {
        w->text += static_cast<char>(wParam);
      } else {
        return 0;
      }
      BumpTreeGeneration();
      NotifyParent(window, EN_UPDATE);
      NotifyParent(window, EN_CHANGE);
      return 0;
    case WM_KEYDOWN:
      if ((wParam == VK_UP || wParam == VK_DOWN) && Live(w->upDown)) {
        UpDownStep(w->upDown, wParam == VK_UP ? 1 : -1);
      }
      return 0;
    case WM_LBUTTONDOWN: SetFocus(window); return 0;
    case WM_SETFOCUS: NotifyParent(window, EN_SETFOCUS); return 0;
    case WM_KILLFOCUS: NotifyParent(window, EN_KILLFOCUS); return 0;
    default: return DefWindowProc(window, message, wParam, lParam);
  }
}

LRESULT StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Live(window);
  switch (message) {
    case WM_CREATE:
      if ((w->style & SS_TYPEMASK) == SS_ICON && !w->text.empty()) {
        w->icon = LoadIcon(w->instance, w->text.c_str());
        if (!w->icon) w->icon = LoadIcon(nullptr, w->text.c_str());
      }
      return 0;
    case STM_SETICON: {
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
  BuddyPosition(w, &position);
  int low = std::min(w->lower, w->upper), high = std::max(w->lower, w->upper);
  int next = position + (w->upper >= w->lower ? direction : -direction);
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
      w->upper = static_cast<short>(LOWORD(static_cast<std::uintptr_t>(lParam)));
      w->lower = static_cast<short>(HIWORD(static_cast<std::uintptr_t>(lParam)));
      BumpTreeGeneration();
      return 0;
    case UDM_GETRANGE: return MAKELONG(WORD(w->upper), WORD(w->lower));
    case UDM_SETPOS: {
      int previous = w->position;
      int low = std::min(w->lower, w->upper), high = std::max(w->lower, w->upper);
      SetUpDownPosition(window, std::clamp<int>(static_cast<short>(LOWORD(lParam)), low, high));
      return previous;
    }
    case UDM_GETPOS: {
      bool fromBuddy = BuddyPosition(w, &w->position);
      bool error = (w->style & UDS_SETBUDDYINT) && w->buddy && !fromBuddy;
      return MAKELONG(WORD(w->position), error ? 1 : 0);
    }
    case WM_LBUTTONDOWN: {
      RECT client;
      GetClientRect(window, &client);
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
      w->partEdges.assign(edges, edges + count);
      w->partTexts.resize(count);
      BumpTreeGeneration();
      return TRUE;
    }
    case SB_GETPARTS: {
      auto* out = reinterpret_cast<int*>(lParam);
      int count = std::min<int>(static_cast<int>(wParam), static_cast<int>(w->partEdges.size()));
      for (int i = 0; out && i < count; ++i) out[i] = w->partEdges[i];
      return static_cast<LRESULT>(w->partEdges.size());
    }
    case SB_SETTEXT: {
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
      return MAKELONG(WORD(text.size()), 0);
    }
    case WM_SETTEXT:
      DefWindowProc(window, message, wParam, lParam);
      if (!w->partTexts.empty()) w->partTexts[0] = w->text;
      return TRUE;
    default: return DefWindowProc(window, message, wParam, lParam);
  }
}

HWND CreateStatusWindow(LONG style, const char* text, HWND parent, UINT id) {
  if (CallFails("CreateStatusWindow")) return nullptr;
  return CreateWindowEx(0, STATUSCLASSNAME, text, static_cast<DWORD>(style) | WS_CHILD, 0, 0, 0, 0,
                        parent, reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), nullptr,
                        nullptr);
}

std::string StatusBarPartText(HWND statusBar, int part) {
  Window* w = Live(statusBar);
  if (!w || part < 0 || part >= static_cast<int>(w->partTexts.size())) return "";
  return w->partTexts[part];
}

}  // namespace platform
