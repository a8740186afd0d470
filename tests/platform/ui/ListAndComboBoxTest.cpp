// List boxes and drop-down combo boxes in a dialog, headless: their
// messages, the keys and clicks that move the selection with the parent's
// notifications, an open list keeping Return and Esc from the dialog, and
// a disabled box taking nothing.

#include <gtest/gtest.h>

#include "platform/ui/Dialog.h"
#include "platform/ui/Messages.h"
#include "tests/platform/ui/support/Keys.h"

using namespace platform;

namespace {

constexpr int ID_LIST = 101, ID_COMBO = 102;

std::vector<std::pair<int, WORD>> notifications;  // (control id, code)
LONG_PTR ended = 0;

// Only OK and Cancel are recorded in ended, with no EndDialog, so the dialog stays up for the
// checks that follow. Every other WM_COMMAND, which is a control's notification, is appended as
// (id, code), and TRUE keeps it from further handling.
BOOL BoxesDialogProc(HWND, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message != WM_COMMAND) return FALSE;
  if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
    ended = LOWORD(wParam);
    return TRUE;
  }
  notifications.emplace_back(LOWORD(wParam), HIWORD(wParam));
  return TRUE;
}

class ListAndComboBoxTest : public ::testing::Test {
 protected:
  // Both boxes get the same five strings in the same order, so index 1 is "PAL B/G/I" (9
  // characters) and index 4 is "SECAM" in each.
  void SetUp() override {
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | WS_VISIBLE;
    t.cx = 160;
    t.cy = 100;
    t.fontName = "MS Sans Serif";
    t.pointSize = 8;
    // The list shows three items of 13 pixels (40 units of 13/8).
    t.items = {{WC_LISTBOX, "", ID_LIST, WS_VISIBLE | WS_TABSTOP | LBS_NOTIFY, 0, 10, 10, 60, 24},
               {WC_COMBOBOX, "", ID_COMBO, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 0, 80, 10, 60, 60},
               {WC_BUTTON, "OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 80, 80, 50, 14}};
    dialog_ = CreateDialogIndirectParam(nullptr, t, nullptr, BoxesDialogProc, 0);
    ASSERT_NE(dialog_, nullptr);
    for (const char* text : {"NTSC", "PAL B/G/I", "PAL M", "PAL N", "SECAM"}) {
      SendDlgItemMessage(dialog_, ID_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
      SendDlgItemMessage(dialog_, ID_COMBO, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    // These are reset after the boxes are filled, so each test starts with no notifications and
    // with ended at 0, meaning the dialog has not been closed.
    notifications.clear();
    ended = 0;
  }
  void TearDown() override {
    uitest::ReleaseAllKeys(dialog_);
    Run();
    DestroyWindow(dialog_);
  }
  // IsDialogMessage gives the dialog its keyboard handling, such as Return as the default button's
  // IDOK and Esc as IDCANCEL. Only the messages it leaves are dispatched.
  void Run() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (!IsDialogMessage(dialog_, &msg)) DispatchMessage(&msg);
    }
  }
  void Type(int id, const std::string& keys) {
    // Focus is set first so that the typed keys belong to this control.
    SetFocus(GetDlgItem(dialog_, id));
    uitest::Type(dialog_, keys);
    Run();
  }
  HWND dialog_ = nullptr;
};

// send picks the LB_ or CB_ form of each message, so one script checks both boxes. LB_ERR also
// stands for CB_ERR, since both are -1. Trace: the selection is set to 4, and index 5 is refused
// because there are only five items. Inserting "AUTO" at 0 shifts SECAM and its selection to 5,
// and deleting index 5 leaves nothing selected.
TEST_F(ListAndComboBoxTest, MessagesAnswerAsDocumented) {
  for (int id : {ID_LIST, ID_COMBO}) {
    SCOPED_TRACE(id);
    const bool list = id == ID_LIST;
    auto send = [&](UINT listMessage, UINT comboMessage, WPARAM wParam, LPARAM lParam = 0) {
      return SendDlgItemMessage(dialog_, id, list ? listMessage : comboMessage, wParam, lParam);
    };
    EXPECT_EQ(send(LB_GETCOUNT, CB_GETCOUNT, 0), 5);
    EXPECT_EQ(send(LB_GETCURSEL, CB_GETCURSEL, 0), LB_ERR) << "none selected at first";
    EXPECT_EQ(send(LB_SETCURSEL, CB_SETCURSEL, 4), 4);
    EXPECT_EQ(send(LB_SETCURSEL, CB_SETCURSEL, 5), LB_ERR);
    EXPECT_EQ(send(LB_GETCURSEL, CB_GETCURSEL, 0), 4) << "a refused index changes nothing";
    // The canary text shows that the copy overwrote the buffer; the call returns the copied
    // length, 5 for "SECAM".
    char text[16] = "canary";
    EXPECT_EQ(send(LB_GETTEXT, CB_GETLBTEXT, 4, reinterpret_cast<LPARAM>(text)), 5);
    EXPECT_STREQ(text, "SECAM");
    EXPECT_EQ(send(LB_GETTEXTLEN, CB_GETLBTEXTLEN, 1), 9);
    EXPECT_EQ(send(LB_GETTEXT, CB_GETLBTEXT, 9, reinterpret_cast<LPARAM>(text)), LB_ERR);
    EXPECT_EQ(send(LB_INSERTSTRING, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("AUTO")), 0);
    EXPECT_EQ(send(LB_GETCURSEL, CB_GETCURSEL, 0), 5) << "the selection moves with its item";
    EXPECT_EQ(send(LB_DELETESTRING, CB_DELETESTRING, 5), 5);
    EXPECT_EQ(send(LB_GETCURSEL, CB_GETCURSEL, 0), LB_ERR) << "its item went";
    send(LB_RESETCONTENT, CB_RESETCONTENT, 0);
    EXPECT_EQ(send(LB_GETCOUNT, CB_GETCOUNT, 0), 0);
  }
  EXPECT_TRUE(notifications.empty()) << "messages are not the user's choices";
  RECT combo;
  GetWindowRect(GetDlgItem(dialog_, ID_COMBO), &combo);
  // The template gives the combo a height of 60, but its window measures only the closed height.
  EXPECT_EQ(combo.bottom - combo.top, COMBO_BOX_HEIGHT) << "closed; the template height is the list's";
}

TEST_F(ListAndComboBoxTest, KeysAndClicksMoveTheSelectionAndTellTheParent) {
  struct Case {
    int id;
    int before;
    const char* keys;
    int after;
    int notified;  // CBN_SELCHANGE / LBN_SELCHANGE count
  };
  // Each case sets the starting selection by message, which notifies nothing. Only a key that
  // moves the selection notifies: Down on the last item (4) or Up on the first stays put and sends
  // nothing, while from -1 a Down selects item 0.
  const Case cases[] = {
      {ID_LIST, -1, "Down", 0, 1},  {ID_LIST, 0, "Down Down", 2, 2}, {ID_LIST, 4, "Down", 4, 0},
      {ID_LIST, 0, "Up", 0, 0},     {ID_LIST, 2, "Home", 0, 1},      {ID_LIST, 0, "End", 4, 1},
      {ID_COMBO, 1, "Down", 2, 1},  {ID_COMBO, 1, "Up", 0, 1},       {ID_COMBO, 1, "End", 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + ": " + c.keys);
    // A before of -1 passes WPARAM(-1), which clears the selection.
    SendDlgItemMessage(dialog_, c.id, c.id == ID_LIST ? LB_SETCURSEL : CB_SETCURSEL, WPARAM(c.before), 0);
    notifications.clear();
    Type(c.id, c.keys);
    EXPECT_EQ(SendDlgItemMessage(dialog_, c.id, c.id == ID_LIST ? LB_GETCURSEL : CB_GETCURSEL, 0, 0), c.after);
    EXPECT_EQ(notifications.size(), std::size_t(c.notified));
    // LBN_SELCHANGE and CBN_SELCHANGE share the value 1, so one check covers both kinds of box.
    for (const auto& [id, code] : notifications) EXPECT_EQ(code, LBN_SELCHANGE);
  }
  // The list scrolls so the selection stays in view: three rows show.
  HWND list = GetDlgItem(dialog_, ID_LIST);
  SendMessage(list, LB_SETCURSEL, 0, 0);
  Type(ID_LIST, "End");
  // End selects item 4; to show it as the last of three visible rows, the top becomes 4 - 3 + 1 =
  // 2.
  EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 2);
  // A click selects the row under it.
  PostInputMessage(list, WM_LBUTTONDOWN, 0, MAKELPARAM(5, WORD(LIST_ITEM_HEIGHT + 2)));
  Run();
  // The click's y falls in the second visible row, and with item 2 at the top that row is item 3.
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 3);
}

TEST_F(ListAndComboBoxTest, AnOpenListKeepsReturnAndEscFromTheDialog) {
  HWND combo = GetDlgItem(dialog_, ID_COMBO);
  SendMessage(combo, CB_SETCURSEL, 1, 0);
  // Each opener must produce the same sequence: open, one Down that changes the selection, and Esc
  // that closes only the list.
  for (const char* opener : {"F4", "Alt+Down"}) {
    SCOPED_TRACE(opener);
    notifications.clear();
    Type(ID_COMBO, opener);
    EXPECT_TRUE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
    Type(ID_COMBO, "Down Esc");
    EXPECT_FALSE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(ended, 0) << "Esc closed the list, not the dialog";
    EXPECT_EQ(notifications, (std::vector<std::pair<int, WORD>>{
                                 {ID_COMBO, CBN_DROPDOWN}, {ID_COMBO, CBN_SELCHANGE}, {ID_COMBO, CBN_CLOSEUP}}));
  }
  // A click opens it, the presenter's choice of an item closes it.
  notifications.clear();
  // A click anywhere on the closed combo, here at (0, 0), opens its list.
  PostInputMessage(combo, WM_LBUTTONDOWN, 0, 0);
  Run();
  EXPECT_TRUE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
  ComboBoxChooseItem(combo, 4);
  Run();
  EXPECT_FALSE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 4);
  // Closed, Return is the dialog's again.
  Type(ID_COMBO, "Return");
  // With the list closed, IsDialogMessage turns Return into the default button's IDOK.
  EXPECT_EQ(ended, IDOK);
}

TEST_F(ListAndComboBoxTest, ADisabledBoxTakesNoInput) {
  HWND combo = GetDlgItem(dialog_, ID_COMBO);
  HWND list = GetDlgItem(dialog_, ID_LIST);
  SendMessage(combo, CB_SETCURSEL, 1, 0);
  EnableWindow(combo, FALSE);
  EnableWindow(list, FALSE);
  // PostInputMessage refuses input for a disabled window, and ComboBoxChooseItem leaves the
  // selection at 1 with no notifications and no open list.
  EXPECT_FALSE(PostInputMessage(combo, WM_LBUTTONDOWN, 0, 0));
  EXPECT_FALSE(PostInputMessage(list, WM_LBUTTONDOWN, 0, 0));
  ComboBoxChooseItem(combo, 3);
  Run();
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 1);
  EXPECT_FALSE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_TRUE(notifications.empty());
}

}  // namespace
