/*
 * Tests the platform dialog layer against documented Win32 dialog behaviour: modal and modeless
 * dialogs built from an in-memory template, dialog-unit layout, GetDlgItemInt parsing, edit
 * notifications and selections, up-down buddies and button groups. Every dialog comes from the
 * shared sizeDialog template and uses TestDialogProc, which records the WM_INITDIALOG parameter
 * and each WM_COMMAND in the global seen, then runs seen.onInit as a script. SetUp clears seen and
 * the message log and creates a logging owner window, so each test starts with an empty record;
 * TearDown destroys the owner. Modal tests act only through messages posted from onInit, since the
 * modal call returns only once EndDialog runs.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/ui/Dialog.h"
#include "tests/platform/ui/support/MessageLog.h"

using namespace platform;

namespace {

// Control IDs matching the template items below; tests find each control through GetDlgItem with
// these.
constexpr int ID_WIDTH = 1001;
constexpr int ID_GAMMA = 1010;
constexpr int ID_SPIN = 1011;
constexpr int ID_FILTER = 1005;
constexpr int ID_RADIO_A = 1012;
constexpr int ID_RADIO_B = 1013;
constexpr int ID_RADIO_C = 1014;
// Carries its own WS_GROUP, so it sits outside the group that ID_RADIO_A starts.
constexpr int ID_OTHER_GROUP = 1016;

// Built once by an immediately invoked lambda. In each item the last four numbers are x, y, width
// and height in dialog units, and item order matters: the WS_GROUP on the "Auto" radio opens a
// group running through "Off", which the WS_GROUP on "Other" closes.
const DialogTemplate sizeDialog = [] {
  DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  // 198 by 74 dialog units; the layout test expects a 297 by 120 pixel client area from these.
  t.cx = 198;
  t.cy = 74;
  t.caption = "Video Input Size";
  t.fontName = "MS Sans Serif";
  t.pointSize = 8;
  t.items = {
      {WC_BUTTON, "OK", IDOK, WS_TABSTOP | WS_VISIBLE | BS_DEFPUSHBUTTON, 0, 130, 6, 50, 14},
      {WC_BUTTON, "Cancel", IDCANCEL, WS_TABSTOP | WS_VISIBLE, 0, 130, 23, 50, 14},
      {WC_EDIT, "", ID_WIDTH, WS_TABSTOP | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 0, 61, 15, 40, 13},
      {WC_STATIC, "Width:", -1, WS_VISIBLE | SS_RIGHT, 0, 24, 17, 30, 8},
      {WC_BUTTON, "Vertical Filter:", ID_FILTER, WS_TABSTOP | WS_VISIBLE | BS_AUTOCHECKBOX | BS_LEFTTEXT,
       0, 25, 58, 63, 10},
      {WC_EDIT, "", ID_GAMMA, WS_TABSTOP | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 0, 10, 40, 46, 12},
      {UPDOWN_CLASS, "Spin1", ID_SPIN,
       WS_VISIBLE | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS, 0, 42, 40, 11, 12},
      {WC_BUTTON, "Auto", ID_RADIO_A, WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON, 0, 100, 40, 30, 8},
      {WC_BUTTON, "On", ID_RADIO_B, WS_VISIBLE | BS_AUTORADIOBUTTON, 0, 100, 50, 30, 8},
      {WC_BUTTON, "Off", ID_RADIO_C, WS_VISIBLE | BS_AUTORADIOBUTTON, 0, 100, 60, 30, 8},
      {WC_BUTTON, "Other", ID_OTHER_GROUP, WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON, 0, 150, 60, 30, 8}};
  return t;
}();

// What the dialog procedure saw, and a script it runs on WM_INITDIALOG.
struct Seen {
  std::vector<std::pair<int, int>> commands;  // (id, notification)
  LPARAM initParam = 0;
  // Called from inside WM_INITDIALOG, so it is the only point where a modal test can act before
  // the dialog's loop takes over.
  std::function<void(HWND)> onInit;
} seen;

// Ends the dialog with the command ID plus 100, so a result of 101 proves this procedure handled
// IDOK rather than some other path returning IDOK itself.
BOOL TestDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      seen.initParam = lParam;
      if (seen.onInit) seen.onInit(dialog);
      return TRUE;
    case WM_COMMAND:
      seen.commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, LOWORD(wParam) + 100);
      return TRUE;
    // Unhandled messages return FALSE so the dialog's default handling turns Enter, Escape and
    // WM_CLOSE into commands.
    default: return FALSE;
  }
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // seen is global and outlives each test; without this, a previous test's onInit would run
    // inside the next test's dialog.
    seen = Seen{};
    uitest::ResetLog();
    // The logging class lets uitest::Only report which messages the owner received.
    owner_ = CreateWindowEx(0, uitest::LOGGING_CLASS, "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10,
                            10, 400, 300, nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override { DestroyWindow(owner_); }
  // Returns at once with the dialog window, passing 5 as the WM_INITDIALOG parameter; each test
  // that calls it destroys the dialog itself.
  HWND Modeless() { return CreateDialogIndirectParam(nullptr, sizeDialog, owner_, TestDialogProc, 5); }
  HWND owner_ = nullptr;
};

TEST_F(DialogTest, ModalDialogDisablesItsOwnerUntilEndDialogAndReturnsTheResult) {
  bool ownerEnabledInside = true;
  seen.onInit = [&](HWND dialog) {
    PostMessage(dialog, WM_USER, 0, 0);  // runs once the loop is pumping
    // Input aimed at the disabled owner; the last check expects no WM_KEYDOWN ever reaches its
    // log.
    PostInputMessage(owner_, WM_KEYDOWN, VK_F12, 0);
    ownerEnabledInside = IsWindowEnabled(owner_);
    // Enter in the edit should press the BS_DEFPUSHBUTTON OK button, ending with IDOK + 100.
    PostInputMessage(GetDlgItem(dialog, ID_WIDTH), WM_KEYDOWN, VK_RETURN, 0);
  };
  LONG_PTR result = DialogBoxIndirectParam(nullptr, sizeDialog, owner_, TestDialogProc, 77);
  EXPECT_EQ(result, IDOK + 100);  // Enter pressed the default button
  EXPECT_EQ(seen.initParam, 77);
  EXPECT_FALSE(ownerEnabledInside);
  // Once the modal call returns, the owner must be enabled again.
  EXPECT_TRUE(IsWindowEnabled(owner_));
  EXPECT_TRUE(uitest::Only({WM_KEYDOWN}).empty()) << "the owner got input while the dialog was open";
}

TEST_F(DialogTest, EscapeSendsCancelAndCloseSendsCancelToo) {
  seen.onInit = [](HWND dialog) { PostMessage(dialog, WM_KEYDOWN, VK_ESCAPE, 0); };
  // Escape becomes an IDCANCEL command, which TestDialogProc ends with IDCANCEL + 100; the
  // WM_CLOSE case below must give the same result.
  EXPECT_EQ(DialogBoxIndirectParam(nullptr, sizeDialog, owner_, TestDialogProc, 0), IDCANCEL + 100);
  seen = Seen{};
  seen.onInit = [](HWND dialog) { PostMessage(dialog, WM_CLOSE, 0, 0); };
  EXPECT_EQ(DialogBoxIndirectParam(nullptr, sizeDialog, owner_, TestDialogProc, 0), IDCANCEL + 100);
}

TEST_F(DialogTest, ControlsSitWhereTheTemplatePutsThemInDialogUnits) {
  HWND dialog = Modeless();
  ASSERT_NE(dialog, nullptr);
  RECT client;
  GetClientRect(dialog, &client);
  // Each horizontal dialog unit is a quarter of a 6-pixel base unit and each vertical one an
  // eighth of a 13-pixel unit; 74 * 13 / 8 is 120.25, truncated by integer division.
  EXPECT_EQ(client.right, 198 * 6 / 4);   // 297
  EXPECT_EQ(client.bottom, 74 * 13 / 8);  // 120
  RECT ok;
  GetWindowRect(GetDlgItem(dialog, IDOK), &ok);
  POINT p{ok.left, ok.top};
  ScreenToClient(dialog, &p);
  EXPECT_EQ(p.x, 195);
  EXPECT_EQ(p.y, 10);  // MulDiv rounds: 6 * 13 / 8 = 9.75
  // Width 50 units * 6 / 4 = 75 pixels.
  EXPECT_EQ(ok.right - ok.left, 75);
  // The OK button's rectangle in dialog units; bottom 20 * 13 / 8 = 32.5 rounds to 33.
  RECT r{130, 6, 180, 20};
  MapDialogRect(dialog, &r);
  EXPECT_EQ(r.left, 195);
  EXPECT_EQ(r.bottom, 33);
  DestroyWindow(dialog);
}

TEST_F(DialogTest, GetDlgItemIntParsesAsDocumented) {
  HWND dialog = Modeless();
  struct Case {
    const char* text;
    BOOL isSigned;
    UINT value;
    BOOL translated;
  };
  // Spaces around the number are accepted, but a leading '+' or inner junk is not; signed mode
  // accepts -2147483648 to 2147483647 and unsigned up to 4294967295, while overflow or a minus
  // sign in unsigned mode gives 0 and FALSE.
  const Case cases[] = {
      {"640", TRUE, 640, TRUE},          {"  480  ", TRUE, 480, TRUE},
      {"-5", TRUE, UINT(-5), TRUE},      {"-5", FALSE, 0, FALSE},
      {"", TRUE, 0, FALSE},              {"   ", FALSE, 0, FALSE},
      {"12a", TRUE, 0, FALSE},           {"1 2", TRUE, 0, FALSE},
      {"abc", FALSE, 0, FALSE},          {"-", TRUE, 0, FALSE},
      {"+7", TRUE, 0, FALSE},            {"2147483647", TRUE, 2147483647u, TRUE},
      {"2147483648", TRUE, 0, FALSE},    {"-2147483648", TRUE, 0x80000000u, TRUE},
      {"4294967295", FALSE, 4294967295u, TRUE}, {"4294967296", FALSE, 0, FALSE},
      {"007", FALSE, 7, TRUE}};
  for (const Case& c : cases) {
    SetDlgItemText(dialog, ID_WIDTH, c.text);
    // 2 is neither TRUE nor FALSE, so a call that never writes the flag fails the check.
    BOOL translated = 2;
    EXPECT_EQ(GetDlgItemInt(dialog, ID_WIDTH, &translated, c.isSigned), c.value) << '"' << c.text << '"';
    EXPECT_EQ(translated, c.translated) << '"' << c.text << '"';
  }
  // Signed mode writes -24; unsigned mode writes the same bits as 4294967296 - 24 = 4294967272.
  SetDlgItemInt(dialog, ID_WIDTH, UINT(-24), TRUE);
  char text[16];
  GetDlgItemText(dialog, ID_WIDTH, text, sizeof text);
  EXPECT_STREQ(text, "-24");
  SetDlgItemInt(dialog, ID_WIDTH, UINT(-24), FALSE);
  GetDlgItemText(dialog, ID_WIDTH, text, sizeof text);
  EXPECT_STREQ(text, "4294967272");
  DestroyWindow(dialog);
}

TEST_F(DialogTest, EditReportsEveryNotificationToTheDialog) {
  HWND dialog = Modeless();
  ShowWindow(dialog, SW_SHOW);
  HWND edit = GetDlgItem(dialog, ID_GAMMA);
  seen.commands.clear();
  // Focusing first makes EN_SETFOCUS lead; SetDlgItemInt then gives the first EN_UPDATE/EN_CHANGE
  // pair, the typed '5' the second, and the focus move EN_KILLFOCUS.
  SetFocus(edit);
  SetDlgItemInt(dialog, ID_GAMMA, 10, FALSE);
  SendMessage(edit, WM_KEYDOWN, VK_END, 0);  // new text puts the caret first
  SendMessage(edit, WM_CHAR, '5', 0);
  SetFocus(GetDlgItem(dialog, ID_WIDTH));
  std::vector<std::pair<int, int>> gamma;
  // Moving focus also reports ID_WIDTH notifications, so only the gamma edit's are compared.
  for (auto& c : seen.commands) {
    if (c.first == ID_GAMMA) gamma.push_back(c);
  }
  std::vector<std::pair<int, int>> expected = {{ID_GAMMA, EN_SETFOCUS}, {ID_GAMMA, EN_UPDATE},
                                               {ID_GAMMA, EN_CHANGE},   {ID_GAMMA, EN_UPDATE},
                                               {ID_GAMMA, EN_CHANGE},   {ID_GAMMA, EN_KILLFOCUS}};
  EXPECT_EQ(gamma, expected);
  // "10" with '5' typed at the end reads back as 105.
  EXPECT_EQ(GetDlgItemInt(dialog, ID_GAMMA, nullptr, FALSE), 105u);
  DestroyWindow(dialog);
}

TEST_F(DialogTest, EditSelectionsAndWhatIsTypedInAsDocumented) {
  HWND dialog = Modeless();
  HWND edit = GetDlgItem(dialog, ID_WIDTH);
  auto selection = [&] {
    // 99 shows up if EM_GETSEL fails to write either output.
    DWORD start = 99, end = 99;
    LRESULT both = SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // The return value packs start in the low word and end in the high word, matching the outputs.
    EXPECT_EQ(both, LRESULT(MAKELONG(WORD(start), WORD(end))));
    return std::make_pair(int(start), int(end));
  };
  struct SelectCase {
    int start, end;
    std::pair<int, int> selected;
  };
  // An end of -1 selects to the end, a reversed pair is put in order, an end past the text clamps
  // to its length 5, and a start of -1 drops the selection.
  const SelectCase selects[] = {{0, -1, {0, 5}}, {2, 4, {2, 4}}, {4, 2, {2, 4}}, {1, 99, {1, 5}},
                                {-1, 0, {5, 5}} /* the caret stays where (1, 99) left it */};
  SetWindowText(edit, "38400");
  EXPECT_EQ(selection(), std::make_pair(0, 0)) << "new text puts the caret first";
  for (const SelectCase& c : selects) {
    SendMessage(edit, EM_SETSEL, WPARAM(c.start), LPARAM(c.end));
    EXPECT_EQ(selection(), c.selected) << c.start << ", " << c.end;
  }

  struct TypeCase {
    std::vector<WPARAM> characters;  // WM_CHAR, the selection (1, 3) of "38400" first
    const char* text;
    std::pair<int, int> selected;
  };
  // Selection (1, 3) of "38400" covers "84": '7' replaces it giving "3700" with the caret at 2;
  // Backspace deletes it giving "300"; a second Backspace removes the '3' giving "00".
  const TypeCase types[] = {
      {{'7'}, "3700", {2, 2}},
      {{VK_BACK}, "300", {1, 1}},
      {{VK_BACK, VK_BACK}, "00", {0, 0}},
      {{0x7F, 0x01, 0x1B, '\t', '\r'}, "38400", {1, 3}},  // not printable: nothing typed
  };
  for (const TypeCase& c : types) {
    SetWindowText(edit, "38400");
    SendMessage(edit, EM_SETSEL, 1, 3);
    seen.commands.clear();
    for (WPARAM character : c.characters) SendMessage(edit, WM_CHAR, character, 0);
    EXPECT_EQ(uitest::NameOf(edit), c.text);
    EXPECT_EQ(selection(), c.selected) << c.text;
    // The dialog hears commands exactly when the text changed.
    EXPECT_EQ(seen.commands.empty(), std::string(c.text) == "38400") << "EN_CHANGE only for a change";
  }
  SendMessage(edit, EM_SETSEL, 0, 2);
  // Replaces the selected "38" with "12"; the caret lands after the inserted text at 2.
  SendMessage(edit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("12"));
  EXPECT_EQ(uitest::NameOf(edit), "12400");
  EXPECT_EQ(selection(), std::make_pair(2, 2));
  DestroyWindow(dialog);
}

TEST_F(DialogTest, UpDownKeepsItsRangeWritesItsBuddyAndAnswersArrowKeys) {
  HWND dialog = Modeless();
  HWND edit = GetDlgItem(dialog, ID_GAMMA);
  HWND spin = GetDlgItem(dialog, ID_SPIN);
  // The range packs the maximum in the low word and the minimum in the high word, the same way
  // UDM_SETRANGE takes it: MAKELONG(25, 5) is 5 to 25.
  EXPECT_EQ(SendMessage(spin, UDM_GETRANGE, 0, 0), MAKELONG(UD_DEFAULT_UPPER, UD_DEFAULT_LOWER));
  RECT editBefore;
  GetWindowRect(edit, &editBefore);
  // The previous buddy is returned, and the up-down had none yet.
  EXPECT_EQ(SendMessage(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0), 0);
  SendMessage(spin, UDM_SETRANGE, 0, MAKELONG(25, 5));
  EXPECT_EQ(SendMessage(spin, UDM_GETRANGE, 0, 0), MAKELONG(25, 5));
  // Aligned at the buddy's right edge, which gave up the up-down's width.
  RECT editAfter, spinRect;
  GetWindowRect(edit, &editAfter);
  GetWindowRect(spin, &spinRect);
  // UDS_ALIGNRIGHT puts the up-down at the buddy's old right edge and shrinks the buddy.
  EXPECT_EQ(spinRect.right, editBefore.right);
  EXPECT_EQ(editAfter.right, spinRect.left);

  SetDlgItemInt(dialog, ID_GAMMA, 24, FALSE);
  struct Step {
    WPARAM key;
    const char* text;
  };
  // Up from 24 gives 25, a second Up stays at the maximum 25, and Down gives 24.
  const Step steps[] = {{VK_UP, "25"}, {VK_UP, "25"}, {VK_DOWN, "24"}};
  for (const Step& s : steps) {
    SendMessage(edit, WM_KEYDOWN, s.key, 0);
    char text[16];
    GetWindowText(edit, text, sizeof text);
    EXPECT_STREQ(text, s.text);
  }
  SetDlgItemText(dialog, ID_GAMMA, "30");
  // 30 is outside 5 to 25, so the high word of UDM_GETPOS flags an error.
  EXPECT_NE(HIWORD(SendMessage(spin, UDM_GETPOS, 0, 0)), 0);  // out of range: error word
  // Minimum and maximum both 10, so any arrow key sets 10, even Down from 30.
  SendMessage(spin, UDM_SETRANGE, 0, MAKELONG(10, 10));      // pinned
  SendMessage(edit, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(GetDlgItemInt(dialog, ID_GAMMA, nullptr, FALSE), 10u);
  EXPECT_EQ(SendMessage(spin, UDM_GETPOS, 0, 0), MAKELONG(10, 0));
  seen.commands.clear();
  SendMessage(edit, WM_KEYDOWN, VK_UP, 0);
  EXPECT_FALSE(seen.commands.empty()) << "the buddy's change reaches the dialog";
  DestroyWindow(dialog);
}

TEST_F(DialogTest, CheckBoxesAndRadioGroupsFollowClicksAndHelpers) {
  HWND dialog = Modeless();
  ShowWindow(dialog, SW_SHOW);
  // Each BM_CLICK on the auto check box toggles it.
  SendDlgItemMessage(dialog, ID_FILTER, BM_CLICK, 0, 0);
  EXPECT_EQ(IsDlgButtonChecked(dialog, ID_FILTER), BST_CHECKED);
  SendDlgItemMessage(dialog, ID_FILTER, BM_CLICK, 0, 0);
  EXPECT_EQ(IsDlgButtonChecked(dialog, ID_FILTER), BST_UNCHECKED);
  CheckDlgButton(dialog, ID_FILTER, BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dialog, ID_FILTER), BST_CHECKED);

  // Checked first so the later radio clicks can be shown to leave it alone.
  CheckDlgButton(dialog, ID_OTHER_GROUP, BST_CHECKED);
  CheckRadioButton(dialog, ID_RADIO_A, ID_RADIO_C, ID_RADIO_B);
  // Clicking C in the auto radio group clears B, the one CheckRadioButton set.
  SendDlgItemMessage(dialog, ID_RADIO_C, BM_CLICK, 0, 0);
  EXPECT_EQ(IsDlgButtonChecked(dialog, ID_RADIO_B), BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dialog, ID_RADIO_C), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dialog, ID_OTHER_GROUP), BST_CHECKED) << "another group is untouched";

  // A disabled button ignores BM_CLICK: its state stays and no BN_CLICKED is sent.
  EnableWindow(GetDlgItem(dialog, ID_RADIO_A), FALSE);
  seen.commands.clear();
  SendDlgItemMessage(dialog, ID_RADIO_A, BM_CLICK, 0, 0);
  EXPECT_EQ(IsDlgButtonChecked(dialog, ID_RADIO_A), BST_UNCHECKED);
  EXPECT_TRUE(seen.commands.empty()) << "a disabled button cannot be clicked";
  seen.commands.clear();
  SendDlgItemMessage(dialog, ID_RADIO_B, BM_CLICK, 0, 0);
  // Exactly one command, BN_CLICKED from B, reaches the dialog.
  EXPECT_EQ(seen.commands, (std::vector<std::pair<int, int>>{{ID_RADIO_B, BN_CLICKED}}));
  DestroyWindow(dialog);
}

}  // namespace
