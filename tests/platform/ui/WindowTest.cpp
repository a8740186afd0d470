/*
 * Tests window creation, destruction, message sending, geometry, focus and 16-bit handles, mostly
 * with windows of the logging class from MessageLog, whose procedure records every message under
 * the window's title. SetUp and TearDown reset the log and the hook, so each test sees only its
 * own messages. Top records each top-level window it makes, so TearDown can destroy any that a
 * test left alive; Child windows are not recorded and go with their parent. Tests clear the log
 * after their setup steps and compare only the message kinds they care about through uitest::Only.
 * Its LoggedMessage equality ignores wParam.
 */
#include <gtest/gtest.h>

#include "platform/ui/Controls.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"
#include "tests/platform/ui/support/MessageLog.h"

using namespace platform;
using uitest::LoggedMessage;

namespace {

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override { uitest::ResetLog(); }
  void TearDown() override {
    for (HWND w : created_) {
      if (IsWindow(w)) DestroyWindow(w);
    }
    uitest::ResetLog();
  }
  // data reaches the procedure as CREATESTRUCT::lpCreateParams during WM_NCCREATE and WM_CREATE.
  HWND Top(const char* name, DWORD style = WS_OVERLAPPEDWINDOW, void* data = nullptr) {
    HWND w = CreateWindowEx(0, uitest::LOGGING_CLASS, name, style, 10, 10, 300, 200, nullptr,
                            nullptr, nullptr, data);
    created_.push_back(w);
    return w;
  }
  // Child windows are not added to created_; destroying their top-level ancestor removes them.
  HWND Child(HWND parent, const char* name) {
    return CreateWindowEx(0, uitest::LOGGING_CLASS, name, WS_CHILD | WS_VISIBLE, 0, 0, 50, 50,
                          parent, nullptr, nullptr, nullptr);
  }
  std::vector<HWND> created_;
};

TEST_F(WindowTest, CreationSendsMessagesInWindowsOrderAndPassesCreationData) {
  int data = 42;
  void* seen = nullptr;
  // The hook returns false, so every message, WM_CREATE included, still goes on to the default
  // procedure. The hook only captures the creation data.
  uitest::SetHook([&](HWND, UINT m, WPARAM, LPARAM l) {
    if (m == WM_CREATE) seen = reinterpret_cast<CREATESTRUCT*>(l)->lpCreateParams;
    return false;
  });
  HWND w = Top("main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, &data);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(seen, &data);
  // The expected order: non-client creation, creation, the first size and move, and then showing,
  // because WS_VISIBLE was passed.
  std::vector<LoggedMessage> expected = {{"main", WM_NCCREATE, 0}, {"main", WM_CREATE, 0},
                                         {"main", WM_SIZE, 0},     {"main", WM_MOVE, 0},
                                         {"main", WM_SHOWWINDOW, 0}};
  EXPECT_EQ(uitest::Only({WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW}), expected);
}

TEST_F(WindowTest, CreateFailsWhenProcedureAnswersMinusOne) {
  uitest::SetHook([](HWND, UINT m, WPARAM, LPARAM) { return m == WM_CREATE; });
  // The hook answers 0 for WM_CREATE; make it -1 through a class of its own.
  WNDCLASS wc;
  wc.lpszClassName = "UiTestRefuses";
  // A captureless lambda converts to a plain function pointer, which lpfnWndProc needs. Answering
  // -1 to WM_CREATE must make CreateWindowEx return nullptr.
  wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    return m == WM_CREATE ? -1 : DefWindowProc(w, m, wp, lp);
  };
  RegisterClass(&wc);
  EXPECT_EQ(CreateWindowEx(0, "UiTestRefuses", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                           nullptr, nullptr),
            nullptr);
  // A class name that was never registered also makes creation fail.
  EXPECT_EQ(CreateWindowEx(0, "NoSuchClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
            nullptr);
}

TEST_F(WindowTest, RegisteringAClassTwiceFailsTheSecondTime) {
  WNDCLASS wc;
  wc.lpszClassName = "UiTestOnce";
  wc.lpfnWndProc = DefWindowProc;
  EXPECT_NE(RegisterClass(&wc), 0);
  wc.lpszClassName = "uitestonce";  // class names ignore case
  EXPECT_EQ(RegisterClass(&wc), 0);
}

TEST_F(WindowTest, DestroyGoesTopDownWithDestroyAndBottomUpWithNcDestroy) {
  HWND parent = Top("parent");
  HWND child = Child(parent, "child");
  Child(child, "grandchild");
  // WS_POPUP with a parent handle makes an owned window, not a child, yet GetParent still reports
  // the owner.
  HWND owned = CreateWindowEx(0, uitest::LOGGING_CLASS, "owned", WS_POPUP, 0, 0, 10, 10, parent,
                              nullptr, nullptr, nullptr);
  ASSERT_EQ(GetParent(owned), parent);
  uitest::Log().clear();
  ASSERT_TRUE(DestroyWindow(parent));
  // The owned window is destroyed completely before its owner. After that, WM_DESTROY goes down
  // from parent to grandchild, and WM_NCDESTROY comes back up in reverse.
  std::vector<LoggedMessage> expected = {
      {"owned", WM_DESTROY, 0},      {"owned", WM_NCDESTROY, 0},
      {"parent", WM_DESTROY, 0},     {"child", WM_DESTROY, 0},
      {"grandchild", WM_DESTROY, 0}, {"grandchild", WM_NCDESTROY, 0},
      {"child", WM_NCDESTROY, 0},    {"parent", WM_NCDESTROY, 0}};
  EXPECT_EQ(uitest::Only({WM_DESTROY, WM_NCDESTROY}), expected);
  EXPECT_FALSE(IsWindow(parent));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_FALSE(IsWindow(owned));
}

TEST_F(WindowTest, SendMessageSurvivesTheTargetDestroyedInsideItsProcedure) {
  HWND outer = Top("outer");
  HWND inner = Child(outer, "inner");
  int after = 0;
  // On inner's WM_USER the hook sends WM_USER + 1 to outer. That message destroys outer and its
  // child inner while inner's own procedure is still on the stack.
  uitest::SetHook([&](HWND w, UINT m, WPARAM, LPARAM) {
    if (m == WM_USER && uitest::NameOf(w) == "inner") {
      // Re-enters: a message to the parent that destroys the whole tree.
      SendMessage(outer, WM_USER + 1, 0, 0);
      // A value of 1 would mean inner survived the nested send; the test expects 2.
      after = IsWindow(w) ? 1 : 2;
      return true;
    }
    // Any window that receives WM_USER + 1 destroys itself here.
    if (m == WM_USER + 1) DestroyWindow(w);
    return false;
  });
  // The hook answered true for WM_USER, so the result is 0 even though the target died during the
  // call.
  EXPECT_EQ(SendMessage(inner, WM_USER, 0, 0), 0);
  EXPECT_EQ(after, 2);
  EXPECT_FALSE(IsWindow(inner));
  EXPECT_EQ(SendMessage(inner, WM_USER, 0, 0), 0);  // a dead handle is answered, not followed
}

TEST_F(WindowTest, DefaultProcedureClosesMinimisesAndReportsShowing) {
  HWND w = Top("w");
  ShowWindow(w, SW_SHOWNORMAL);
  EXPECT_EQ(GetActiveWindow(), w);
  SendMessage(w, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(IsIconic(w));
  ShowWindow(w, SW_HIDE);
  std::vector<LoggedMessage> expected = {{"w", WM_SHOWWINDOW, TRUE}, {"w", WM_SHOWWINDOW, FALSE}};
  auto shown = uitest::Only({WM_SHOWWINDOW});
  EXPECT_EQ(shown, expected);
  // Only compares names and kinds, so the FALSE sent on hiding is checked through wParam directly.
  EXPECT_EQ(shown.at(1).wParam, WPARAM(FALSE));
  SendMessage(w, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(w));
}

TEST_F(WindowTest, SetCursorMessageAsksTheParentFirstThenUsesTheClassCursor) {
  HWND parent = Top("parent");
  HWND child = Child(parent, "child");
  // The cursor is cleared first, so any arrow seen afterwards can only come from this
  // WM_SETCURSOR.
  SetCursor(nullptr);
  uitest::Log().clear();
  // wParam names the window under the cursor. lParam packs the hit-test code in its low word and
  // the mouse message in its high word.
  SendMessage(child, WM_SETCURSOR, reinterpret_cast<WPARAM>(child), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  std::vector<LoggedMessage> expected = {{"child", WM_SETCURSOR, 0}, {"parent", WM_SETCURSOR, 0}};
  EXPECT_EQ(uitest::Only({WM_SETCURSOR}), expected);
  // Neither procedure handled the message, so the default procedure applied the cursor registered
  // for the logging class.
  EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_ARROW));
}

TEST_F(WindowTest, AdjustWindowRectExRoundTripsWithTheClientRectangle) {
  struct Case {
    DWORD style;
    DWORD exStyle;
    bool menu;
  };
  const Case cases[] = {{WS_OVERLAPPEDWINDOW, WS_EX_CLIENTEDGE, false},
                        {WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, WS_EX_CLIENTEDGE, false},
                        {WS_OVERLAPPEDWINDOW, 0, false},
                        {WS_POPUP, WS_EX_TOPMOST, false},
                        {WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME, false}};
  for (const Case& c : cases) {
    RECT r{0, 0, 768, 576};
    // Grows r from the wanted 768 x 576 client area to the outer size for this style and extended
    // style.
    AdjustWindowRectEx(&r, c.style, c.menu, c.exStyle);
    HWND w = CreateWindowEx(c.exStyle, uitest::LOGGING_CLASS, "adj", c.style, 10, 10, 100, 100,
                            nullptr, nullptr, nullptr, nullptr);
    // Sizing the window to the adjusted outer size must give back exactly the 768 x 576 client
    // area.
    SetWindowPos(w, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOCOPYBITS);
    RECT client, window;
    GetClientRect(w, &client);
    GetWindowRect(w, &window);
    EXPECT_EQ(client.right, 768) << c.style;
    EXPECT_EQ(client.bottom, 576) << c.style;
    EXPECT_EQ(window.left, 10);  // SWP_NOMOVE kept the position
    DestroyWindow(w);
  }
  RECT r{0, 0, 100, 100};
  AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, TRUE, WS_EX_CLIENTEDGE);
  // Worked case: the width grows by one frame and one client edge on each side. The height grows
  // by the same on top and bottom, plus one caption and one menu bar, because TRUE asks for a
  // menu.
  EXPECT_EQ(r.right - r.left, 100 + 2 * (GetSystemMetrics(SM_CXFRAME) + GetSystemMetrics(SM_CXEDGE)));
  EXPECT_EQ(r.bottom - r.top, 100 + 2 * (GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYEDGE)) +
                                  GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYMENU));
}

TEST_F(WindowTest, SetWindowPosSendsMoveAndSizeOnlyForRealChanges) {
  HWND w = Top("w");
  uitest::Log().clear();
  SetWindowPos(w, nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER);
  // This repeats the same size, so no second WM_SIZE is expected.
  SetWindowPos(w, nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER);
  // SWP_NOSIZE makes this a pure move, so only WM_MOVE follows.
  SetWindowPos(w, nullptr, 50, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  std::vector<LoggedMessage> expected = {{"w", WM_SIZE, 0}, {"w", WM_MOVE, 0}};
  EXPECT_EQ(uitest::Only({WM_SIZE, WM_MOVE}), expected);
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 50);
  EXPECT_EQ(r.top, 60);
  EXPECT_EQ(r.right - r.left, 400);
}

TEST_F(WindowTest, ChildCoordinatesFollowTheParentsClientArea) {
  HWND parent = Top("parent", WS_OVERLAPPEDWINDOW);
  // The child is placed at 5,7 in the parent's client coordinates, not in screen coordinates.
  HWND child = CreateWindowEx(0, uitest::LOGGING_CLASS, "c", WS_CHILD, 5, 7, 20, 20, parent, nullptr,
                              nullptr, nullptr);
  POINT origin{0, 0};
  ClientToScreen(parent, &origin);
  RECT r;
  GetWindowRect(child, &r);
  EXPECT_EQ(r.left, origin.x + 5);
  EXPECT_EQ(r.top, origin.y + 7);
  POINT p{r.left, r.top};
  // Without border styles the child's window and client origins coincide, so its screen top-left
  // corner maps to client 0,0.
  ScreenToClient(child, &p);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 0);
}

TEST_F(WindowTest, UserDataHoldsAPointerAndCursorCounterCounts) {
  HWND w = Top("w");
  int object = 0;
  // SetWindowLong returns the previous value, and a new window's user data is 0.
  EXPECT_EQ(SetWindowLong(w, GWL_USERDATA, reinterpret_cast<LONG_PTR>(&object)), 0);
  EXPECT_EQ(reinterpret_cast<int*>(GetWindowLong(w, GWL_USERDATA)), &object);
  EXPECT_EQ(GetWindowLong(w, GWL_STYLE) & WS_OVERLAPPEDWINDOW, LONG_PTR(WS_OVERLAPPEDWINDOW));
  // ShowCursor returns the counter after the change, so one increment minus one gives the starting
  // value. Each later call then moves it by exactly one.
  int start = ShowCursor(TRUE) - 1;
  EXPECT_EQ(ShowCursor(FALSE), start);
  EXPECT_EQ(ShowCursor(FALSE), start - 1);
  EXPECT_EQ(ShowCursor(TRUE), start);
}

TEST_F(WindowTest, FocusMovesWithKillAndSetFocusAndLeavesWithTheWindow) {
  HWND parent = Top("parent");
  ShowWindow(parent, SW_SHOW);
  HWND a = Child(parent, "a");
  HWND b = Child(parent, "b");
  SetFocus(a);
  uitest::Log().clear();
  // SetFocus returns the window that held focus before the call.
  EXPECT_EQ(SetFocus(b), a);
  std::vector<LoggedMessage> expected = {{"a", WM_KILLFOCUS, 0}, {"b", WM_SETFOCUS, 0}};
  EXPECT_EQ(uitest::Only({WM_KILLFOCUS, WM_SETFOCUS}), expected);
  DestroyWindow(b);
  // Destroying the focused window leaves no window with focus.
  EXPECT_EQ(GetFocus(), nullptr);
  EnableWindow(a, FALSE);
  // A disabled window refuses focus, so SetFocus returns nullptr and focus stays empty.
  EXPECT_EQ(SetFocus(a), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(WindowTest, SixteenBitHandlesNameEachLiveWindowOnce) {
  HWND first = Top("first"), second = Child(first, "second");
  const WORD one = WOWHandle16(first, WOW_TYPE_HWND), two = WOWHandle16(second, WOW_TYPE_HWND);
  EXPECT_NE(one, 0);
  EXPECT_NE(one, two);
  EXPECT_EQ(WOWHandle32(one, WOW_TYPE_HWND), first);
  EXPECT_EQ(WOWHandle32(two, WOW_TYPE_HWND), second);
  EXPECT_EQ(WOWHandle32(0, WOW_TYPE_HWND), nullptr);
  DestroyWindow(first);  // the child goes with it
  EXPECT_EQ(WOWHandle32(one, WOW_TYPE_HWND), nullptr) << "a stale handle names no window";
  EXPECT_EQ(WOWHandle32(two, WOW_TYPE_HWND), nullptr);
  // A destroyed window no longer has a 16-bit handle.
  EXPECT_EQ(WOWHandle16(first, WOW_TYPE_HWND), 0);
  const WORD third = WOWHandle16(Top("third"), WOW_TYPE_HWND);
  EXPECT_NE(third, 0);
  // A new window must not reuse a 16-bit value that was just freed.
  EXPECT_NE(third, one) << "a freed handle is not taken again at once";
  EXPECT_NE(third, two);
}

}  // namespace
