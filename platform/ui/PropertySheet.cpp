/*
 * Builds property sheets: a dialog frame with OK, Cancel and an optional Apply button, holding one
 * child dialog per page and showing one page at a time in its page area. CreatePropertySheetPage
 * turns a description into a heap page, and PropertySheet builds the frame with CreateFrame.
 * CreateFrame sizes the frame to the largest page, hangs a SheetFrame on the window and swaps in
 * FrameWindowProc. A page's dialog is made only when the page is first made current. Pages hear of
 * events by WM_NOTIFY and answer in DWL_MSGRESULT. A modal sheet disables its owner and pumps
 * until Finish marks it done; WM_NCDESTROY frees the pages and the frame.
 */
#include "platform/ui/PropertySheet.h"

#include <algorithm>

#include "platform/ui/WindowTree.h"

// The description is a copy, and its address is the lParam of the page's dialog. The template is
// borrowed, from the caller or from the module's resources. The dialog stays null until the page
// is first shown, and changed drives the Apply button.
struct platform::PropertySheetPage {
  PROPSHEETPAGE description;
  const DialogTemplate* dialogTemplate = nullptr;
  std::string title;
  HWND dialog = nullptr;
  bool changed = false;
};

namespace platform {

// Owned by the sheet window through Window::sheet and deleted at WM_NCDESTROY. current is -1 until
// a page is shown. pageArea is in the sheet's client coordinates.
struct SheetFrame {
  std::vector<HPROPSHEETPAGE> pages;
  int current = -1;
  bool modal = true;
  bool done = false;
  LONG_PTR result = 0;
  RECT pageArea;
};

namespace {

constexpr int MARGIN = 7;
constexpr int TAB_BAND = 30;  // tabs from y 6, 20 high, then a gap
constexpr int BUTTON_WIDTH = 75;
constexpr int BUTTON_HEIGHT = 23;
constexpr int BUTTON_GAP = 6;

// Null once the window is gone or its frame detached, so callers recheck it after anything that
// may destroy the sheet.
SheetFrame* FrameOf(HWND sheet) {
  Window* w = Live(sheet);
  return w ? w->sheet : nullptr;
}

// Dialog units to pixels: x times base.x/4, y times base.y/8. For example, cx 200 with base.x 8
// gives 400, and cy 120 with base.y 16 gives 240.
POINT PageClientSize(const PropertySheetPage* page) {
  POINT base = DialogBaseUnits(page->dialogTemplate->fontName, page->dialogTemplate->pointSize);
  return POINT{MulDiv(page->dialogTemplate->cx, base.x, 4), MulDiv(page->dialogTemplate->cy, base.y, 8)};
}

// Sends a notification to a page and answers its DWL_MSGRESULT. The page
// may be gone when the page's handling returns (a page that runs a message
// loop, in which its sheet is closed), so only its window is looked at then.
LONG_PTR Notify(HWND sheet, HPROPSHEETPAGE page, UINT code) {
  HWND dialog = page->dialog;
  if (!dialog || !IsWindow(dialog)) return 0;
  // Cleared first, so a page that ignores the notification answers 0.
  SetWindowLong(dialog, DWL_MSGRESULT, 0);
  NMHDR header;
  header.hwndFrom = sheet;
  header.idFrom = 0;
  header.code = code;
  SendMessage(dialog, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
  return IsWindow(dialog) ? GetWindowLong(dialog, DWL_MSGRESULT) : 0;
}

// Apply is enabled while any page is marked changed. Without an Apply button (PSH_NOAPPLYNOW)
// GetDlgItem finds nothing and this does nothing.
void UpdateApply(HWND sheet) {
  SheetFrame* frame = FrameOf(sheet);
  bool any = std::any_of(frame->pages.begin(), frame->pages.end(), [](auto p) { return p->changed; });
  if (HWND apply = GetDlgItem(sheet, ID_APPLY_NOW)) EnableWindow(apply, any);
}

// The page's template loses its frame and visibility styles and becomes a child. The page is
// therefore created hidden at 0,0, then moved into the page area at its own size.
HWND CreatePage(HWND sheet, HPROPSHEETPAGE page) {
  DialogTemplate t = *page->dialogTemplate;
  t.style = (t.style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE | DS_MODALFRAME)) |
            WS_CHILD;
  t.x = t.y = 0;
  HWND dialog = CreateDialogIndirectParam(page->description.hInstance, t, sheet, page->description.pfnDlgProc,
                                          reinterpret_cast<LPARAM>(&page->description));
  if (!dialog) return nullptr;
  const RECT& area = FrameOf(sheet)->pageArea;
  SetWindowPos(dialog, nullptr, area.left, area.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  return dialog;
}

// Order: the old page gets PSN_KILLACTIVE, and a nonzero answer keeps it current. Then it is
// hidden, and the new page is created if needed, told PSN_SETACTIVE and shown. A new index equal
// to the current one succeeds without notifying.
bool SetCurrent(HWND sheet, int index) {
  SheetFrame* frame = FrameOf(sheet);
  if (!frame || index < 0 || index >= static_cast<int>(frame->pages.size())) return false;
  if (index == frame->current) return true;
  if (frame->current >= 0) {
    HPROPSHEETPAGE old = frame->pages[frame->current];
    if (Notify(sheet, old, PSN_KILLACTIVE)) return false;  // the page refuses to be left
    if (old->dialog) ShowWindow(old->dialog, SW_HIDE);
  }
  frame->current = index;
  HPROPSHEETPAGE page = frame->pages[index];
  if (!page->dialog) page->dialog = CreatePage(sheet, page);
  if (!page->dialog) return false;
  Notify(sheet, page, PSN_SETACTIVE);
  // The PSN_SETACTIVE handling may have destroyed the page.
  if (IsWindow(page->dialog)) ShowWindow(page->dialog, SW_SHOW);
  BumpTreeGeneration();
  return true;
}

// The current page is checked first with PSN_KILLACTIVE, then every page gets PSN_APPLY. A page
// never shown has no dialog and answers 0. The first page that refuses stops the rest, and changed
// flags clear only when all accepted.
bool Apply(HWND sheet) {
  SheetFrame* frame = FrameOf(sheet);
  if (frame->current >= 0 && Notify(sheet, frame->pages[frame->current], PSN_KILLACTIVE)) return false;
  for (HPROPSHEETPAGE page : frame->pages) {
    if (Notify(sheet, page, PSN_APPLY) != PSNRET_NOERROR) return false;
    // A page's handling may have destroyed the sheet, freeing the frame this loop walks.
    if (!FrameOf(sheet)) return false;
  }
  for (HPROPSHEETPAGE page : frame->pages) page->changed = false;
  UpdateApply(sheet);
  return true;
}

// A modeless sheet is destroyed here, and its frame with it. A modal sheet instead gets a WM_NULL
// posted, so the modal pump returns and PropertySheet sees done.
void Finish(HWND sheet, LONG_PTR result) {
  SheetFrame* frame = FrameOf(sheet);
  frame->done = true;
  frame->result = result;
  if (!frame->modal) DestroyWindow(sheet);  // a modeless sheet goes at once
  else PostMessage(sheet, WM_NULL, 0, 0);
}

// OK finishes with 1 only if Apply succeeded, and Apply alone leaves the sheet open. Cancel sends
// PSN_RESET to every page, ignoring the answers, and finishes with 0. Other ids do nothing.
void Press(HWND sheet, int id) {
  if (id == IDOK) {
    if (Apply(sheet)) Finish(sheet, 1);
  } else if (id == ID_APPLY_NOW) {
    Apply(sheet);
  } else if (id == IDCANCEL) {
    for (HPROPSHEETPAGE page : FrameOf(sheet)->pages) Notify(sheet, page, PSN_RESET);
    Finish(sheet, 0);
  }
}

// The buttons are right-aligned in a row. With a client width of 416 and three buttons, x starts
// at 416-7-243+6 = 172, and the last button ends at 409, which is MARGIN from the edge. Apply
// starts disabled until a page reports PSM_CHANGED.
void AddButtons(HWND sheet, bool withApply, int clientWidth, int y) {
  struct Button {
    int id;
    const char* text;
  };
  std::vector<Button> buttons = {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
  if (withApply) buttons.push_back({ID_APPLY_NOW, "&Apply"});
  int x = clientWidth - MARGIN - static_cast<int>(buttons.size()) * (BUTTON_WIDTH + BUTTON_GAP) + BUTTON_GAP;
  for (const Button& b : buttons) {
    DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (b.id == IDOK ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    HWND h = CreateWindowEx(0, WC_BUTTON, b.text, style, x, y, BUTTON_WIDTH, BUTTON_HEIGHT, sheet,
                            reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(b.id)), nullptr, nullptr);
    if (b.id == ID_APPLY_NOW) EnableWindow(h, FALSE);
    x += BUTTON_WIDTH + BUTTON_GAP;
  }
}

// Replaces the sheet dialog's window procedure. It handles the PSM_ messages and passes everything
// else to DialogWindowProc.
LRESULT FrameWindowProc(HWND sheet, UINT message, WPARAM wParam, LPARAM lParam) {
  SheetFrame* frame = FrameOf(sheet);
  switch (message) {
    case PSM_SETCURSEL: return SetCurrent(sheet, static_cast<int>(wParam)) ? TRUE : FALSE;
    case PSM_CHANGED:
    case PSM_UNCHANGED:
      for (HPROPSHEETPAGE page : frame->pages) {
        // wParam is the reporting page's dialog window; a window of no page changes nothing.
        if (page->dialog == reinterpret_cast<HWND>(wParam)) page->changed = message == PSM_CHANGED;
      }
      UpdateApply(sheet);
      return 0;
    case PSM_PRESSBUTTON:
      // Any button code other than OK or Apply counts as Cancel.
      Press(sheet, wParam == PSBTN_OK ? IDOK : wParam == PSBTN_APPLYNOW ? ID_APPLY_NOW : IDCANCEL);
      return 0;
    case PSM_GETCURRENTPAGEHWND:
      // Null while the current page has no dialog.
      return frame->current < 0 ? 0 : reinterpret_cast<LRESULT>(frame->pages[frame->current]->dialog);
    case WM_DISPLAYCHANGE:
      for (HPROPSHEETPAGE page : frame->pages) {
        if (page->dialog) SendMessage(page->dialog, message, wParam, lParam);
      }
      return 0;
    case WM_NCDESTROY: {
      // The frame is detached first, so FrameOf answers null while pages are destroyed. Each
      // page's dialog is cleared so DestroyPropertySheetPage does not destroy it again; the sheet
      // owns the pages it was given.
      Live(sheet)->sheet = nullptr;
      for (HPROPSHEETPAGE page : frame->pages) {
        page->dialog = nullptr;
        DestroyPropertySheetPage(page);
      }
      delete frame;
      return DialogWindowProc(sheet, message, wParam, lParam);
    }
    default: return DialogWindowProc(sheet, message, wParam, lParam);
  }
}

// Button clicks of the frame go to Press; TRUE marks them handled.
BOOL FrameDialogProc(HWND sheet, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    Press(sheet, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

// The frame stays in a unique_ptr until attached, so every early return frees it. A null page
// fails the whole sheet.
HWND CreateFrame(const PROPSHEETHEADER* header) {
  auto frame = std::make_unique<SheetFrame>();
  frame->modal = !(header->dwFlags & PSH_MODELESS);
  POINT size{0, 0};
  for (UINT i = 0; i < header->nPages; ++i) {
    HPROPSHEETPAGE page = header->phpage[i];
    if (!page) return nullptr;
    frame->pages.push_back(page);
    POINT s = PageClientSize(page);
    size.x = std::max(size.x, s.x);
    size.y = std::max(size.y, s.y);
  }
  DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
  t.caption = header->pszCaption ? header->pszCaption : "";
  HWND sheet = CreateDialogIndirectParam(header->hInstance, t, header->hwndParent, FrameDialogProc, 0);
  if (!sheet) return nullptr;
  // For a largest page of 400x240: pageArea is {8,30,408,270}, clientWidth 416, buttonY 278 and
  // client height 308. That client rectangle is then grown to a window rectangle and centred on
  // the screen.
  frame->pageArea = RECT{MARGIN + 1, TAB_BAND, MARGIN + 1 + size.x, TAB_BAND + size.y};
  int clientWidth = size.x + 2 * (MARGIN + 1);
  int buttonY = frame->pageArea.bottom + 8;
  RECT r{0, 0, clientWidth, buttonY + BUTTON_HEIGHT + MARGIN};
  AdjustWindowRectEx(&r, t.style, FALSE, WS_EX_DLGMODALFRAME);
  int width = r.right - r.left, height = r.bottom - r.top;
  SetWindowPos(sheet, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, SWP_NOZORDER);
  // The frame is attached before the procedure swap, the buttons and the first page, because
  // UpdateApply and SetCurrent find it through FrameOf.
  Live(sheet)->sheet = frame.release();
  SetWindowLong(sheet, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&FrameWindowProc));
  AddButtons(sheet, !(header->dwFlags & PSH_NOAPPLYNOW), clientWidth, buttonY);
  // A start page out of range falls back to the first.
  UINT start = header->nStartPage < header->nPages ? header->nStartPage : 0;
  if (header->nPages > 0) SetCurrent(sheet, static_cast<int>(start));
  return sheet;
}

}  // namespace

// Fills titles without access marks and answers the current index, or -1 when the window is not a
// sheet.
int SheetTabs(HWND sheet, std::vector<std::string>* titles) {
  SheetFrame* frame = FrameOf(sheet);
  if (!frame) return -1;
  titles->clear();
  for (HPROPSHEETPAGE page : frame->pages) titles->push_back(WithoutAccessMarks(page->title));
  return frame->current;
}

// The template is either given directly (PSP_DLGINDIRECT) or an integer id looked up in the
// module's registered dialogs. A string name finds nothing and gives null.
HPROPSHEETPAGE CreatePropertySheetPage(const PROPSHEETPAGE* description) {
  if (!description || description->dwSize < PROPSHEETPAGE_V1_SIZE) return nullptr;
  const DialogTemplate* t = nullptr;
  if (description->dwFlags & PSP_DLGINDIRECT) {
    t = reinterpret_cast<const DialogTemplate*>(description->pszTemplate);
  } else if (const ModuleResources* resources = GetModuleResources(description->hInstance);
             resources && IS_INTRESOURCE(description->pszTemplate)) {
    auto it = resources->dialogs.find(
        static_cast<int>(reinterpret_cast<std::uintptr_t>(description->pszTemplate)));
    if (it != resources->dialogs.end()) t = &it->second;
  }
  if (!t) return nullptr;
  auto* page = new PropertySheetPage;
  page->description = *description;
  page->dialogTemplate = t;
  page->title = (description->dwFlags & PSP_USETITLE) && description->pszTitle ? description->pszTitle
                                                                               : t->caption;
  if ((description->dwFlags & PSP_USEREFPARENT) && description->pcRefParent) ++*description->pcRefParent;
  return page;
}

BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page) {
  if (!page) return FALSE;
  if (page->dialog && IsWindow(page->dialog)) DestroyWindow(page->dialog);
  // Read before delete, since the description lives inside the page.
  UINT* refParent = (page->description.dwFlags & PSP_USEREFPARENT) ? page->description.pcRefParent : nullptr;
  delete page;
  if (refParent) --*refParent;
  return TRUE;
}

// Answers -1 for a bad header or a failed frame. A modeless sheet answers its window; a modal one
// answers the result of Finish, or 0 if the sheet went away first.
LONG_PTR PropertySheet(const PROPSHEETHEADER* header) {
  if (!header || (header->nPages > 0 && !header->phpage)) return -1;
  HWND owner = header->hwndParent ? TopLevelOf(header->hwndParent) : nullptr;
  bool modal = !(header->dwFlags & PSH_MODELESS);
  // The owner is disabled only if it was enabled, so only then is it re-enabled.
  bool reenable = modal && owner && IsWindowEnabled(owner);
  if (reenable) EnableWindow(owner, FALSE);
  HWND sheet = CreateFrame(header);
  if (!sheet) {
    if (reenable) EnableWindow(owner, TRUE);
    return -1;
  }
  ShowWindow(sheet, SW_SHOWNORMAL);
  if (!modal) return reinterpret_cast<LONG_PTR>(sheet);
  while (FrameOf(sheet) && !FrameOf(sheet)->done) {
    if (!PumpOneModal(sheet)) break;
  }
  LONG_PTR result = FrameOf(sheet) ? FrameOf(sheet)->result : 0;
  // The owner is re-enabled before the sheet is destroyed, then activated.
  if (reenable) EnableWindow(owner, TRUE);
  if (IsWindow(sheet)) DestroyWindow(sheet);
  if (owner && IsWindow(owner)) SetActiveWindow(owner);
  return result;
}

// Null for a page that was never shown or an index out of range.
HWND PropertySheetPageWindow(HWND sheet, int index) {
  SheetFrame* frame = FrameOf(sheet);
  if (!frame || index < 0 || index >= static_cast<int>(frame->pages.size())) return nullptr;
  return frame->pages[index]->dialog;
}

}  // namespace platform
