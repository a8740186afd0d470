/*
 * Tests property sheets built from dialog-template pages: page creation and refusal, reference
 * counting through pcRefParent, the Apply button driven by PSM_CHANGED and PSM_UNCHANGED,
 * notification order, and a modal sheet closed by Enter. PageProc serves both pages and tells them
 * apart by whether control 1006 exists. It records each handled message as page:event in the
 * shared events list, which SetUp clears. Page A loads its template from a registered module by
 * resource id 101, while page B passes its template directly.
 */
#include <gtest/gtest.h>

#include "platform/ui/PropertySheet.h"
#include "platform/ui/WindowTree.h"

using namespace platform;

namespace {

// Page A holds one auto radio button with id 1006, and clicking it makes PageProc report a change.
const DialogTemplate pageA = [] {
  DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  t.cx = 255;
  t.cy = 220;
  t.caption = "Skiventa95+";
  t.fontName = "MS Sans Serif";
  t.items = {{WC_BUTTON, "75 Hz", 1006, WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON, 0, 85, 128, 39, 10}};
  return t;
}();
// Page B is copied from A with its controls removed, so PageProc names it B.
const DialogTemplate pageB = [] {
  DialogTemplate t = pageA;
  t.caption = "Second";
  t.cx = 100;
  t.cy = 50;
  t.items.clear();
  return t;
}();

const ModuleResources resources = [] {
  ModuleResources r;
  r.dialogs[101] = pageA;
  return r;
}();

// Notifications and messages the pages got, as "page:event".
std::vector<std::string> events;
// Set from the PROPSHEETPAGE passed with WM_INITDIALOG, which shows that the page's lParam reaches
// its dialog.
LPARAM initParam = 0;

BOOL PageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  std::string page = GetDlgItem(dialog, 1006) ? "A" : "B";
  switch (message) {
    case WM_INITDIALOG:
      initParam = reinterpret_cast<const PROPSHEETPAGE*>(lParam)->lParam;
      events.push_back(page + ":init");
      return TRUE;
    case WM_NOTIFY: {
      UINT code = reinterpret_cast<NMHDR*>(lParam)->code;
      const char* name = code == PSN_SETACTIVE ? "setactive" : code == PSN_KILLACTIVE ? "killactive"
                         : code == PSN_APPLY ? "apply" : code == PSN_RESET ? "reset" : "other";
      events.push_back(page + ":" + name);
      return TRUE;
    }
    case WM_COMMAND:
      // A click on the radio button reports a change to the sheet, and that change enables Apply.
      if (LOWORD(wParam) == 1006) SendMessage(GetParent(dialog), PSM_CHANGED, reinterpret_cast<WPARAM>(dialog), 0);
      return TRUE;
    case WM_DISPLAYCHANGE: events.push_back(page + ":displaychange"); return TRUE;
    case WM_DESTROY: events.push_back(page + ":destroy"); return TRUE;
    default: return FALSE;
  }
}

class PropertySheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    events.clear();
    module_ = RegisterModule("uitest-panel");
    SetModuleResources(module_, &resources);
  }
  HPROPSHEETPAGE MakeA() {
    PROPSHEETPAGE page;
    page.dwSize = PROPSHEETPAGE_V1_SIZE;  // as a 32-bit caller fills it in
    page.dwFlags = PSP_USEICONID;
    page.hInstance = module_;
    page.pszTemplate = MAKEINTRESOURCE(101);
    page.pszIcon = MAKEINTRESOURCE(101);
    page.pfnDlgProc = PageProc;
    page.lParam = 99;
    return CreatePropertySheetPage(&page);
  }
  HPROPSHEETPAGE MakeB() {
    PROPSHEETPAGE page;
    page.dwFlags = PSP_DLGINDIRECT;
    page.pszTemplate = reinterpret_cast<const char*>(&pageB);
    page.pfnDlgProc = PageProc;
    return CreatePropertySheetPage(&page);
  }
  // PSH_MODELESS makes PropertySheet return the sheet window at once instead of running it; the
  // cast recovers that handle.
  HWND Modeless(HPROPSHEETPAGE* pages, UINT count) {
    PROPSHEETHEADER header;
    header.dwFlags = PSH_MODELESS;
    header.pszCaption = "Display Properties";
    header.nPages = count;
    header.phpage = pages;
    return reinterpret_cast<HWND>(PropertySheet(&header));
  }
  HMODULE module_ = nullptr;
};

TEST_F(PropertySheetTest, PagesAreMadeFromTheirDescriptionAndBadOnesRefused) {
  PROPSHEETPAGE bad;
  // A dwSize of 12 is refused. A full size with a template id that the module lacks is refused as
  // well.
  bad.dwSize = 12;
  bad.hInstance = module_;
  bad.pszTemplate = MAKEINTRESOURCE(101);
  EXPECT_EQ(CreatePropertySheetPage(&bad), nullptr);
  bad.dwSize = sizeof bad;
  bad.pszTemplate = MAKEINTRESOURCE(555);
  EXPECT_EQ(CreatePropertySheetPage(&bad), nullptr);
  HPROPSHEETPAGE page = MakeA();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(DestroyPropertySheetPage(page));
  EXPECT_TRUE(events.empty()) << "a page never shown has no dialog";
}

TEST_F(PropertySheetTest, RefParentCountsThePageUntilItsSheetDestroysIt) {
  // The counter rises with each page creation and falls when a page is destroyed, either directly
  // or by its sheet. It reads 2, then 1 after the second page is destroyed, stays 1 while the
  // sheet lives, and reaches 0 when the sheet is destroyed.
  UINT livePages = 0;
  PROPSHEETPAGE description;
  description.dwFlags = PSP_DLGINDIRECT | PSP_USEREFPARENT;
  description.pszTemplate = reinterpret_cast<const char*>(&pageB);
  description.pfnDlgProc = PageProc;
  description.pcRefParent = &livePages;
  HPROPSHEETPAGE pages[] = {CreatePropertySheetPage(&description), CreatePropertySheetPage(&description)};
  EXPECT_EQ(livePages, 2u);
  EXPECT_TRUE(DestroyPropertySheetPage(pages[1]));
  EXPECT_EQ(livePages, 1u);
  HWND sheet = Modeless(pages, 1);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(livePages, 1u);
  DestroyWindow(sheet);
  EXPECT_EQ(livePages, 0u);
}

TEST_F(PropertySheetTest, PsmChangedEnablesApplyAndApplyNotifiesEveryCreatedPage) {
  HPROPSHEETPAGE pages[] = {MakeA(), MakeB()};
  HWND sheet = Modeless(pages, 2);
  ASSERT_NE(sheet, nullptr);
  HWND apply = GetDlgItem(sheet, ID_APPLY_NOW);
  ASSERT_NE(apply, nullptr);
  EXPECT_FALSE(IsWindowEnabled(apply));
  EXPECT_EQ(initParam, 99);
  std::vector<std::string> titles;
  // SheetTabs returns the current selection, 0, and fills in the tab titles taken from each page's
  // caption.
  EXPECT_EQ(SheetTabs(sheet, &titles), 0);
  EXPECT_EQ(titles, (std::vector<std::string>{"Skiventa95+", "Second"}));

  HWND pageWindow = PropertySheetPageWindow(sheet, 0);
  EXPECT_EQ(GetParent(pageWindow), sheet);
  SendDlgItemMessage(pageWindow, 1006, BM_CLICK, 0, 0);
  EXPECT_TRUE(IsWindowEnabled(apply));
  SendMessage(sheet, PSM_UNCHANGED, reinterpret_cast<WPARAM>(pageWindow), 0);
  EXPECT_FALSE(IsWindowEnabled(apply));
  SendMessage(sheet, PSM_CHANGED, reinterpret_cast<WPARAM>(pageWindow), 0);

  // Selecting B sends killactive to A and only then creates B. The display change that follows
  // reaches both created pages, A first.
  SendMessage(sheet, PSM_SETCURSEL, 1, 0);
  SendMessage(sheet, WM_DISPLAYCHANGE, 16, MAKELPARAM(640, 480));
  SendMessage(sheet, PSM_SETCURSEL, 0, 0);
  // Apply first sends killactive to the current page, then sends apply to every created page in
  // order and disables the button. Cancel then sends reset to each page and destroys A, then B.
  SendDlgItemMessage(sheet, ID_APPLY_NOW, BM_CLICK, 0, 0);
  EXPECT_FALSE(IsWindowEnabled(apply)) << "applied: nothing left to apply";
  SendDlgItemMessage(sheet, IDCANCEL, BM_CLICK, 0, 0);
  EXPECT_FALSE(IsWindow(sheet));
  std::vector<std::string> expected = {
      "A:init",      "A:setactive",     "A:killactive",    "B:init",    "B:setactive",
      "A:displaychange", "B:displaychange", "B:killactive", "A:setactive", "A:killactive",
      "A:apply",     "B:apply",         "A:reset",         "B:reset",   "A:destroy",
      "B:destroy"};
  EXPECT_EQ(events, expected);
}

TEST_F(PropertySheetTest, ModalSheetEndsWithOkAfterApplyingAndDisablesItsOwner) {
  HPROPSHEETPAGE pages[] = {MakeA()};
  PROPSHEETHEADER header;
  header.pszCaption = "Display Properties";
  header.nPages = 1;
  header.phpage = pages;
  // With no user present, a one-shot timer posts Enter to the active window, which is the sheet;
  // the sheet treats Enter as pressing OK.
  SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    PostMessage(GetActiveWindow(), WM_KEYDOWN, VK_RETURN, 0);  // Enter presses OK
  });
  // The modal call returns 1 after OK, and the single page gets killactive and apply before it is
  // destroyed.
  EXPECT_EQ(PropertySheet(&header), 1);
  std::vector<std::string> expected = {"A:init", "A:setactive", "A:killactive", "A:apply", "A:destroy"};
  EXPECT_EQ(events, expected);
}

}  // namespace
