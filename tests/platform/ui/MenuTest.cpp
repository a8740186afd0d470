/*
 * Tests the platform's menu and status-bar emulation on a window whose class names a menu held in
 * the module's resource table. SetUp clears the message log, installs the resources for the
 * process module, registers the class and creates the window, so each test starts from a fresh
 * menu with the resource's initial check and gray states. The tests read and change item states by
 * command id, choose commands that arrive as posted WM_COMMAND messages, and lay out a status bar
 * inside the window's client area.
 */
#include <gtest/gtest.h>

#include "platform/ui/Controls.h"
#include "platform/ui/Menu.h"
#include "tests/platform/ui/support/MessageLog.h"

using namespace platform;

namespace {

// Two popups sit at the top level, and View nests a further popup, so commands 300 and 301 lie two
// levels down and only a by-command search that descends into popups reaches them. Item 201 starts
// checked and 301 grayed, which the first test reads back.
const ModuleResources resources = [] {
  ModuleResources r;
  r.menus["TESTMENU"] = {
      {"&File", 0, MF_POPUP, {{"E&xit", 100}}},
      {"&View", 0, MF_POPUP,
       {{"&Small", 200},
        {"&Large", 201, MF_CHECKED},
        {nullptr, 0, MF_SEPARATOR},
        {"Sub", 0, MF_POPUP, {{"Deep", 300}, {"Stop (F3)", 301, MF_GRAYED}}}}}};
  return r;
}();

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    uitest::ResetLog();
    // The first test expects the class menu to come from these resources, so they are installed
    // before the window is created.
    SetModuleResources(GetModuleHandle(nullptr), &resources);
    WNDCLASS wc;
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "UiTestMenuClass";
    wc.lpszMenuName = "TESTMENU";
    RegisterClass(&wc);
    window_ = CreateWindowEx(0, "UiTestMenuClass", "m", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200,
                             nullptr, nullptr, GetModuleHandle(nullptr), nullptr);
  }
  void TearDown() override { DestroyWindow(window_); }
  HWND window_ = nullptr;
};

TEST_F(MenuTest, ClassMenuComesFromTheModulesResourcesWithItsInitialStates) {
  HMENU menu = GetMenu(window_);
  ASSERT_NE(menu, nullptr);
  // Only the two top-level popups count here; their nested items are not counted at this level.
  EXPECT_EQ(GetMenuItemCount(menu), 2);
  EXPECT_EQ(GetMenuState(menu, 201, MF_BYCOMMAND), MF_CHECKED);
  EXPECT_EQ(GetMenuState(menu, 301, MF_BYCOMMAND), MF_GRAYED);
  // An id found nowhere in the tree answers all ones rather than zero, so a missing item differs
  // from a plain unchecked one.
  EXPECT_EQ(GetMenuState(menu, 999, MF_BYCOMMAND), 0xFFFFFFFFu);
  // Position 1 is the View popup, and its item text keeps the ampersand exactly as given in the
  // resource.
  EXPECT_EQ(GetSubMenu(menu, 1)->items[0].text, "&Small");
}

TEST_F(MenuTest, CheckMenuItemAnswersThePreviousStateAndReachesNestedPopups) {
  HMENU menu = GetMenu(window_);
  struct Step {
    UINT id;
    UINT check;
    DWORD previous;
    UINT stateAfter;
  };
  // Each step checks or unchecks one id and expects the state before the call back. For example,
  // the second step checks 200 again and so gets MF_CHECKED as the previous state. Checking 301
  // keeps its gray flag, giving MF_CHECKED | MF_GRAYED, and the unknown 777 answers all ones from
  // both calls.
  const Step steps[] = {{200, MF_CHECKED, MF_UNCHECKED, MF_CHECKED},
                        {200, MF_CHECKED, MF_CHECKED, MF_CHECKED},
                        {201, MF_UNCHECKED, MF_CHECKED, MF_UNCHECKED},
                        {300, MF_CHECKED, MF_UNCHECKED, MF_CHECKED},
                        {301, MF_CHECKED, MF_UNCHECKED, MF_CHECKED | MF_GRAYED},
                        {777, MF_CHECKED, 0xFFFFFFFF, 0xFFFFFFFF}};
  for (const Step& s : steps) {
    EXPECT_EQ(CheckMenuItem(menu, s.id, MF_BYCOMMAND | s.check), s.previous) << s.id;
    EXPECT_EQ(GetMenuState(menu, s.id, MF_BYCOMMAND), s.stateAfter) << s.id;
  }
  // The counter is read before a change and must have grown after it; only growth is required, not
  // a fixed increment.
  std::uint64_t generation = MenuGeneration();
  CheckMenuItem(menu, 200, MF_UNCHECKED);
  EXPECT_GT(MenuGeneration(), generation);  // a presenter sees the change
}

TEST_F(MenuTest, ChoosingACommandPostsWmCommandAndGrayedItemsCannotBeChosen) {
  // Only the enabled 300 posts a command. The grayed 301 and the absent 12345 return false and
  // post nothing, so exactly one WM_COMMAND waits, which the second peek finding nothing confirms.
  EXPECT_TRUE(ChooseMenuCommand(window_, 300));
  EXPECT_FALSE(ChooseMenuCommand(window_, 301));
  EXPECT_FALSE(ChooseMenuCommand(window_, 12345));
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_COMMAND);
  EXPECT_EQ(msg.wParam, 300u);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MenuTest, StatusBarSitsAtTheBottomKeepsPartsAndFollowsItsParent) {
  HWND bar = CreateStatusWindow(WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, "", window_, 1111);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(GetDlgCtrlID(bar), 1111);
  // These are the right edges of four parts; the last edge, -1, must come back unchanged from
  // SB_GETPARTS, which returns the part count 4.
  int edges[] = {30, 60, 120, -1};
  EXPECT_TRUE(SendMessage(bar, SB_SETPARTS, 4, reinterpret_cast<LPARAM>(edges)));
  int back[4] = {};
  EXPECT_EQ(SendMessage(bar, SB_GETPARTS, 4, reinterpret_cast<LPARAM>(back)), 4);
  EXPECT_EQ(back[3], -1);
  SendMessage(bar, SB_SETTEXT, 2, reinterpret_cast<LPARAM>("0.0040"));
  EXPECT_EQ(StatusBarPartText(bar, 2), "0.0040");
  // Part index 4 lies past the four parts, so setting its text fails.
  EXPECT_FALSE(SendMessage(bar, SB_SETTEXT, 4, reinterpret_cast<LPARAM>("x")));

  RECT client, barRect;
  GetClientRect(window_, &client);
  GetWindowRect(bar, &barRect);
  // The bar keeps a fixed height, and its bottom matches the bottom of the parent's client area in
  // screen coordinates.
  EXPECT_EQ(barRect.bottom - barRect.top, STATUS_BAR_HEIGHT);
  POINT bottomLeft{0, client.bottom};
  ClientToScreen(window_, &bottomLeft);
  EXPECT_EQ(barRect.bottom, bottomLeft.y);

  SetWindowPos(window_, nullptr, 0, 0, 500, 400, SWP_NOMOVE | SWP_NOZORDER);
  GetClientRect(window_, &client);
  // The test forwards WM_SIZE with the new client width and height packed low and high, as a
  // parent would. The bar must then span the full client width and still sit at the bottom.
  SendMessage(bar, WM_SIZE, 0, MAKELPARAM(WORD(client.right), WORD(client.bottom)));
  GetWindowRect(bar, &barRect);
  EXPECT_EQ(barRect.right - barRect.left, client.right);
  bottomLeft = POINT{0, client.bottom};
  ClientToScreen(window_, &bottomLeft);
  EXPECT_EQ(barRect.bottom, bottomLeft.y);
}

}  // namespace
