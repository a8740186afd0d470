/*
 * Builds dialog windows from templates measured in dialog units, converting them through the
 * template font's base units: CreateFromTemplate makes the hidden "#32770" window, then each item
 * as a child, then sends WM_INITDIALOG and may show the dialog and focus its first tab stop. The
 * DialogState is handed over through the creation data and adopted by DialogWindowProc in
 * WM_NCCREATE. That procedure offers messages to the dialog procedure first and falls back to
 * close and default-button handling. Modal boxes disable the owner's top-level window and pump
 * until EndDialog sets the ended flag, and IsDialogMessage turns Enter, Esc and Tab into commands
 * and focus moves.
 */
#include "platform/ui/Dialog.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/base/MessageBox.h"
#include "platform/ui/MenuMode.h"
#include "platform/ui/WindowTree.h"

namespace platform {
namespace {

// A null text gives an empty string; each byte goes through unsigned char so std::tolower never
// sees a negative value.
std::string Lower(const char* text) {
  std::string out = text ? text : "";
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Horizontal units are quarters of base.x and vertical units eighths of base.y, and the sizes are
// added to the scaled origin. With base (6, 13), x 20 and cx 40 give left 30 and right 90; y 8 and
// cy 16 give top 13 and bottom 39.
RECT ToPixels(POINT base, int x, int y, int cx, int cy) {
  RECT r;
  r.left = MulDiv(x, base.x, 4);
  r.top = MulDiv(y, base.y, 8);
  r.right = r.left + MulDiv(cx, base.x, 4);
  r.bottom = r.top + MulDiv(cy, base.y, 8);
  return r;
}

// Only integer resource ids are looked up, so a string name answers null; a null instance means
// the process module.
const DialogTemplate* FindTemplate(HINSTANCE instance, const char* name) {
  const ModuleResources* resources =
      GetModuleResources(instance ? instance : GetModuleHandle(nullptr));
  if (!resources || !IS_INTRESOURCE(name)) return nullptr;
  auto it = resources->dialogs.find(static_cast<int>(reinterpret_cast<std::uintptr_t>(name)));
  return it == resources->dialogs.end() ? nullptr : &it->second;
}

// The first child in sibling order that has WS_TABSTOP, is visible and is not disabled; null when
// there is none.
HWND FirstTabStop(HWND dialog) {
  for (HWND h = GetWindow(dialog, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
    if ((h->style & WS_TABSTOP) && (h->style & WS_VISIBLE) && !(h->style & WS_DISABLED)) return h;
  }
  return nullptr;
}

// Focus given by the dialog manager (first focus, Tab) selects the whole
// text of an edit, so typing replaces what the field held.
void DialogFocus(HWND control) {
  SetFocus(control);
  if (Live(control) && GetFocus() == control && control->windowClass->name == WC_EDIT) {
    SendMessage(control, EM_SETSEL, 0, -1);
  }
}

// Tab goes forward, Shift+Tab backward, both wrapping around.
void MoveFocusToNextTabStop(HWND dialog, bool backward) {
  // Backward reverses the stops so "next" becomes the previous one. A focus outside the stops, or
  // on the last stop, wraps to the front. With A, B, C focused on C, forward gives A; focused on
  // A, backward gives C.
  std::vector<HWND> stops;
  for (HWND h = GetWindow(dialog, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
    if ((h->style & WS_TABSTOP) && (h->style & WS_VISIBLE) && !(h->style & WS_DISABLED)) {
      stops.push_back(h);
    }
  }
  if (stops.empty()) return;
  if (backward) std::reverse(stops.begin(), stops.end());
  auto it = std::find(stops.begin(), stops.end(), GetFocus());
  DialogFocus(it == stops.end() || it + 1 == stops.end() ? stops.front() : *(it + 1));
}

// The dialog's state travels to its window through the creation data.
struct DialogCreation {
  DialogState* state;
};

HWND CreateFromTemplate(HINSTANCE instance, const DialogTemplate& t, HWND parent, DLGPROC proc,
                        LPARAM param, bool show) {
  RegisterControlClasses();
  auto state = std::make_unique<DialogState>();
  state->proc = proc;
  state->baseUnits = DialogBaseUnits(t.fontName, t.pointSize);
  DWORD style = t.style;
  // DS_MODALFRAME implies the modal-frame extended style, and the frame must be known before the
  // size is adjusted.
  DWORD exStyle = t.exStyle | ((style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0);
  RECT rect = ToPixels(state->baseUnits, t.x, t.y, t.cx, t.cy);
  // The template rectangle is the client area; AdjustWindowRectEx then grows the size to the outer
  // window while the position is kept aside.
  rect.right -= rect.left;  // client size
  rect.bottom -= rect.top;
  POINT at{rect.left, rect.top};
  rect.left = rect.top = 0;
  AdjustWindowRectEx(&rect, style, FALSE, exStyle);
  int width = rect.right - rect.left, height = rect.bottom - rect.top;
  // A top-level dialog is centred on the screen for DS_CENTER or when it has no parent; otherwise
  // its position counts from the parent's client origin. Child dialogs keep parent client
  // coordinates.
  if (!(style & WS_CHILD)) {
    if ((style & DS_CENTER) || !parent) {
      at.x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
      at.y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    } else {
      ClientToScreen(parent, &at);
    }
  }
  // Ownership passes to the window in WM_NCCREATE, which nulls creation.state, so the delete below
  // only frees a state that was never adopted.
  DialogCreation creation{state.release()};
  // Created hidden, so the items exist and WM_INITDIALOG runs before anything is visible.
  HWND dialog = CreateWindowEx(exStyle, WC_DIALOG, t.caption, style & ~WS_VISIBLE, at.x, at.y, width,
                               height, parent, nullptr, instance, &creation);
  if (!dialog) {
    delete creation.state;  // still ours when WM_NCCREATE never ran
    return nullptr;
  }
  Window* w = Live(dialog);
  for (const DialogItemTemplate& item : t.items) {
    RECT r = ToPixels(w->dialog->baseUnits, item.x, item.y, item.cx, item.cy);
    // Ids keep their low 16 bits only, the same bits GetDlgItem compares.
    HMENU id = reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(item.id & 0xFFFF));
    HWND control = CreateWindowEx(item.exStyle, item.className, item.text, item.style | WS_CHILD,
                                  r.left, r.top, r.right - r.left, r.bottom - r.top, dialog, id,
                                  instance, nullptr);
    // One item that fails destroys the whole dialog.
    if (!control) {
      DestroyWindow(dialog);
      return nullptr;
    }
  }
  HWND first = FirstTabStop(dialog);
  // wParam is the first tab stop; a nonzero answer asks for focus on it. The procedure may destroy
  // the dialog, hence the check that follows.
  BOOL setFocus = SendMessage(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
  if (!Live(dialog)) return nullptr;
  if (show || (t.style & WS_VISIBLE)) {
    // A dialog already ended in WM_INITDIALOG is not shown.
    if (!w->dialog->ended) ShowWindow(dialog, SW_SHOWNORMAL);
    if (setFocus && first && Live(first)) DialogFocus(first);
  }
  return dialog;
}

// A focused push or default push button of this dialog wins. Otherwise DM_GETDEFID decides, and
// without DC_HASDEFID the IDOK item is used; the result may be null.
HWND DefaultButton(HWND dialog) {
  HWND focus = GetFocus();
  if (focus && IsChild(dialog, focus) && focus->windowClass->name == WC_BUTTON &&
      (focus->style & BS_TYPEMASK) <= BS_DEFPUSHBUTTON) {
    return focus;
  }
  LRESULT def = SendMessage(dialog, DM_GETDEFID, 0, 0);
  return GetDlgItem(dialog, HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK);
}

// Clicks on a disabled button are dropped; with a null button the command is still sent, with
// lParam 0.
void PressCommand(HWND dialog, int id, HWND button) {
  if (button && !IsWindowEnabled(button)) return;
  SendMessage(dialog, WM_COMMAND, MAKEWPARAM(WORD(id), BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

}  // namespace

POINT DialogBaseUnits(const char* fontName, int pointSize) {
  // 8 x 16 for a null font name, also used for dialogs created without template data.
  if (!fontName) return POINT{8, 16};  // the system font
  std::string name = Lower(fontName);
  if ((name == "ms sans serif" || name == "ms shell dlg") && pointSize == 8) return POINT{6, 13};
  // Other fonts scale 6 x 13 by pointSize / 8, rounded: 10 points give 8 x 16. The floor of 1
  // covers zero or negative sizes.
  return POINT{std::max(1, (pointSize * 6 + 4) / 8), std::max(1, (pointSize * 13 + 4) / 8)};
}

LRESULT DialogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Live(window);
  if (message == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
    auto* creation = static_cast<DialogCreation*>(cs->lpCreateParams);
    if (creation) {
      // Takes the state from CreateFromTemplate; a dialog-class window made without that data gets
      // a fresh state with no procedure.
      w->dialog.reset(creation->state);
      creation->state = nullptr;
    } else {
      w->dialog = std::make_unique<DialogState>();
      w->dialog->baseUnits = DialogBaseUnits(nullptr, 8);
    }
    return TRUE;
  }
  // The dialog procedure sees everything except WM_NCCREATE and WM_CREATE. If it destroyed the
  // window the answer is 0; if handled, WM_NOTIFY answers messageResult and other messages answer
  // the procedure's BOOL.
  if (message != WM_CREATE && w->dialog && w->dialog->proc) {
    BOOL handled = w->dialog->proc(window, message, wParam, lParam);
    if (!Live(window)) return 0;
    if (handled) return message == WM_NOTIFY ? w->dialog->messageResult : handled;
  }
  switch (message) {
    case WM_CLOSE:
      // Closing acts as a Cancel click, posted so it arrives after the current message; lParam is
      // null without an IDCANCEL item.
      PostMessage(window, WM_COMMAND, MAKEWPARAM(WORD(IDCANCEL), BN_CLICKED),
                  reinterpret_cast<LPARAM>(GetDlgItem(window, IDCANCEL)));
      return 0;
    case DM_GETDEFID:
      for (HWND h : w->children) {
        if (h->windowClass->name == WC_BUTTON && (h->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
          // The first child button styled BS_DEFPUSHBUTTON: its id in the low word, DC_HASDEFID in
          // the high word; 0 when there is none.
          return MAKELONG(WORD(h->id), DC_HASDEFID);
        }
      }
      return 0;
    case DM_SETDEFID:
      for (HWND h : w->children) {
        if (h->windowClass->name != WC_BUTTON || (h->style & BS_TYPEMASK) > BS_DEFPUSHBUTTON) continue;
        // Every push button is restyled, making only the one whose id equals wParam the default;
        // other button kinds are skipped. TRUE even when nothing matched.
        SendMessage(h, BM_SETSTYLE, h->id == static_cast<int>(wParam) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, 0);
      }
      return TRUE;
    default: return DefWindowProc(window, message, wParam, lParam);
  }
}

LONG_PTR DialogBoxIndirectParam(HINSTANCE instance, const DialogTemplate& dialogTemplate,
                                HWND owner, DLGPROC dialogProc, LPARAM param) {
  // The owner's top-level window also becomes the dialog's parent.
  HWND top = owner ? TopLevelOf(owner) : nullptr;
  // The owner takes no input while the dialog is open, from WM_INITDIALOG on.
  bool reenable = top && IsWindowEnabled(top);
  if (reenable) EnableWindow(top, FALSE);
  HWND dialog = CreateFromTemplate(instance, dialogTemplate, top, dialogProc, param, false);
  if (!dialog) {
    if (reenable) EnableWindow(top, TRUE);
    return -1;
  }
  Window* w = Live(dialog);
  if (!w->dialog->ended) {
    ShowWindow(dialog, SW_SHOWNORMAL);
    // The first tab stop gets focus only when WM_INITDIALOG left focus outside the dialog.
    if (HWND first = FirstTabStop(dialog); first && !IsChild(dialog, GetFocus())) DialogFocus(first);
  }
  while (Live(dialog) && !w->dialog->ended) {
    // The loop also stops when the dialog is destroyed elsewhere or PumpOneModal returns false; a
    // destroyed dialog gives result 0.
    if (!PumpOneModal(dialog)) break;
  }
  LONG_PTR result = Live(dialog) ? w->dialog->result : 0;
  // The owner is enabled again before the dialog is destroyed, then activated if visible.
  if (reenable) EnableWindow(top, TRUE);
  if (Live(dialog)) DestroyWindow(dialog);
  if (top && Live(top) && IsWindowVisible(top)) SetActiveWindow(top);
  return result;
}

LONG_PTR DialogBoxParam(HINSTANCE instance, const char* templateName, HWND owner,
                        DLGPROC dialogProc, LPARAM param) {
  const DialogTemplate* t = FindTemplate(instance, templateName);
  if (!t) return -1;
  return DialogBoxIndirectParam(instance, *t, owner, dialogProc, param);
}

HWND CreateDialogIndirectParam(HINSTANCE instance, const DialogTemplate& dialogTemplate,
                               HWND parent, DLGPROC dialogProc, LPARAM param) {
  return CreateFromTemplate(instance, dialogTemplate, parent, dialogProc, param, false);
}

HWND CreateDialogParam(HINSTANCE instance, const char* templateName, HWND parent,
                       DLGPROC dialogProc, LPARAM param) {
  const DialogTemplate* t = FindTemplate(instance, templateName);
  return t ? CreateDialogIndirectParam(instance, *t, parent, dialogProc, param) : nullptr;
}

// Only flags the dialog: the modal loop destroys it, and a modeless dialog stays. FALSE for a
// window without dialog state.
BOOL EndDialog(HWND dialog, LONG_PTR result) {
  Window* w = Live(dialog);
  if (!w || !w->dialog) return FALSE;
  w->dialog->ended = true;
  w->dialog->result = result;
  PostMessage(dialog, WM_NULL, 0, 0);  // the modal loop looks at the flag once more
  return TRUE;
}

BOOL IsDialogMessage(HWND dialog, MSG* msg) {
  // Only WM_KEYDOWN messages addressed to the dialog or one of its descendants are considered.
  if (!msg || !Live(dialog) || !msg->hwnd) return FALSE;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  // The keys of a menu bar in menu mode are the menu's (DispatchMessage).
  if (msg->message != WM_KEYDOWN || InMenuMode()) return FALSE;
  const bool dialogKey = msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE || msg->wParam == VK_TAB;
  // Enter, Esc and Tab are first offered to the target window; DLGC_WANTALLKEYS lets it keep them,
  // as for an open drop-down list.
  if (dialogKey && (SendMessage(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg)) &
                    DLGC_WANTALLKEYS)) {
    return FALSE;
  }
  switch (msg->wParam) {
    case VK_RETURN: {
      HWND button = DefaultButton(dialog);
      // Without any default button, IDOK is sent with a null lParam.
      PressCommand(dialog, button ? GetDlgCtrlID(button) : IDOK, button);
      return TRUE;
    }
    case VK_ESCAPE: PressCommand(dialog, IDCANCEL, GetDlgItem(dialog, IDCANCEL)); return TRUE;
    // A negative GetKeyState means Shift is down.
    case VK_TAB: MoveFocusToNextTabStop(dialog, GetKeyState(static_cast<int>(VK_SHIFT)) < 0); return TRUE;
    default: return FALSE;
  }
}

BOOL MapDialogRect(HWND dialog, RECT* rect) {
  Window* w = Live(dialog);
  if (!w || !w->dialog || !rect) return FALSE;
  POINT base = w->dialog->baseUnits;
  *rect = RECT{MulDiv(rect->left, base.x, 4), MulDiv(rect->top, base.y, 8),
               MulDiv(rect->right, base.x, 4), MulDiv(rect->bottom, base.y, 8)};
  return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) {
  Window* w = Live(dialog);
  if (!w) return nullptr;
  // Only direct children are searched; the first whose low 16 id bits match wins.
  for (HWND h : w->children) {
    if ((h->id & 0xFFFF) == (id & 0xFFFF)) return h;
  }
  return nullptr;
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(dialog, id);
  // A missing item answers 0, the same as a control that answered 0.
  return item ? SendMessage(item, message, wParam, lParam) : 0;
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  if (translated) *translated = FALSE;
  char text[64];
  HWND item = GetDlgItem(dialog, id);
  // Texts of 64 characters or more are rejected before reading.
  if (!item || GetWindowTextLength(item) >= static_cast<int>(sizeof text)) return 0;
  GetWindowText(item, text, sizeof text);
  const char* p = text;
  while (*p == ' ') ++p;
  bool negative = isSigned && *p == '-';
  if (negative) ++p;
  if (!std::isdigit(static_cast<unsigned char>(*p))) return 0;
  unsigned long long value = 0;
  while (std::isdigit(static_cast<unsigned char>(*p))) {
    value = value * 10 + static_cast<unsigned>(*p++ - '0');
    // Checked after every digit, so a long run of digits cannot overflow value.
    if (value > 0xFFFFFFFFull) return 0;
  }
  while (*p == ' ') ++p;
  if (*p != '\0') return 0;
  // Signed input allows up to 2147483647, or 2147483648 with a minus sign.
  if (isSigned && value > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return 0;
  if (translated) *translated = TRUE;
  // Negation wraps: signed "-5" returns 0xFFFFFFFB, which reads as -5 when cast to int.
  return negative ? static_cast<UINT>(0u - static_cast<UINT>(value)) : static_cast<UINT>(value);
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  char text[16];
  // Signed output reinterprets the bits: 0xFFFFFFFF prints "-1"; sixteen bytes hold "-2147483648"
  // and its terminator.
  if (isSigned) std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  else std::snprintf(text, sizeof text, "%u", value);
  return SetDlgItemText(dialog, id, text);
}

BOOL SetDlgItemText(HWND dialog, int id, const char* text) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SetWindowText(item, text) : FALSE;
}

UINT GetDlgItemText(HWND dialog, int id, char* buffer, int size) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) {
    // A missing item still leaves an empty string in a usable buffer.
    if (buffer && size > 0) buffer[0] = '\0';
    return 0;
  }
  return static_cast<UINT>(GetWindowText(item, buffer, size));
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) return FALSE;
  // TRUE whenever the item exists, whatever the control does with the message.
  SendMessage(item, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  // A missing item reads as 0, the same as BST_UNCHECKED.
  return static_cast<UINT>(SendDlgItemMessage(dialog, id, BM_GETCHECK, 0, 0));
}

BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
  if (!Live(dialog)) return FALSE;
  // Missing ids are skipped. A check outside first to last clears the whole range, and first
  // greater than last changes nothing but still answers TRUE.
  for (int id = first; id <= last; ++id) {
    SendDlgItemMessage(dialog, id, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  return TRUE;
}

}  // namespace platform
