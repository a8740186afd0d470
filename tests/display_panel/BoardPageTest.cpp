// The board page through the window layer, headless, on the simulated
// display driver: clicks, typed gamma, page switches, Apply and Cancel, the
// refresh confirmation in every branch (on a shortened period), the journal
// of an unconfirmed trial, and the registry bytes. What is checked is what
// the board answers, runs and logs, and what the registry holds.

#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

#include "board/Board.h"
#include "display_panel/BoardControl.h"
#include "display_panel/BoardPage.h"
#include "display_panel/ExtensionServer.h"
#include "display_panel/GammaRampControl.h"
#include "display_panel/RefreshConfirmation.h"
#include "display_panel/RefreshJournal.h"
#include "display_panel/Resources.h"
#include "display_panel/SettingsStore.h"
#include "platform/base/PciBios.h"
#include "platform/base/Registry.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/WindowPixels.h"
#include "tests/display_panel/support/SimulatedDisplay.h"

using namespace platform;
using namespace vrtpanel;
using paneltest::BoardControlLine;
using paneltest::SimulatedDisplay;

namespace {

constexpr UINT SHORT_PERIOD_MS = 40;
const char* const BF_KEY = "SOFTWARE\\Zeveduvud\\BF";
const char* const TV_KEY = "SOFTWARE\\Zeveduvud\\TV";

const ModuleResources plainPage = [] {
  ModuleResources r;
  DialogTemplate t;
  t.style = WS_CHILD | WS_CAPTION;
  t.cx = 100;
  t.cy = 50;
  t.caption = "Settings";
  r.dialogs[1] = t;
  return r;
}();

BOOL PlainPageProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

BOOL CollectPage(HPROPSHEETPAGE page, LPARAM lParam) {
  reinterpret_cast<std::vector<HPROPSHEETPAGE>*>(lParam)->push_back(page);
  return TRUE;
}
BOOL RefusePage(HPROPSHEETPAGE, LPARAM) { return FALSE; }

// Which string of the sequence a box shows, by its text.
UINT StringOf(const std::string& text) {
  char buffer[256];
  for (UINT id = IDS_WARNING; id <= IDS_NO_JOURNAL; ++id) {
    LoadString(PanelModule(), id, buffer, 255);
    if (text == buffer) return id;
  }
  return 0;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string RegistryBytes(const char* key, const char* name, DWORD* type = nullptr) {
  HKEY opened = nullptr;
  if (RegOpenKey(HKEY_LOCAL_MACHINE, key, &opened) != 0) return "<no key>";
  BYTE data[64] = {};
  DWORD size = sizeof data, valueType = 0;
  LONG result = RegQueryValueEx(opened, name, nullptr, &valueType, data, &size);
  RegCloseKey(opened);
  if (type) *type = valueType;
  return result == 0 ? std::string(reinterpret_cast<char*>(data), size) : "<none>";
}

void SetRegistryValue(const char* key, const char* name, DWORD type, const std::string& bytes) {
  HKEY created = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, key, 0, "", 0, KEY_ALL_ACCESS, nullptr, &created, &disposition), 0);
  RegSetValueEx(created, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
  RegCloseKey(created);
}

void SetRegistryText(const char* key, const char* name, const std::string& bytes) {
  SetRegistryValue(key, name, REG_SZ, bytes);
}

// A REG_DWORD as it lies in the registry: four little-endian bytes.
std::string DwordBytes(std::uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

// The top-level dialog with this caption, found from any top-level window.
HWND FindTopLevel(HWND anyTopLevel, const char* caption) {
  HWND first = anyTopLevel;
  while (HWND previous = GetWindow(first, GW_HWNDPREV)) first = previous;
  for (HWND window = first; window; window = GetWindow(window, GW_HWNDNEXT)) {
    char className[16] = {}, text[64] = {};
    GetClassName(window, className, sizeof className);
    GetWindowText(window, text, sizeof text);
    if (std::string(className) == WC_DIALOG && std::string(text) == caption) return window;
  }
  return nullptr;
}

class BoardPageTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (sheet_ && IsWindow(sheet_)) DestroyWindow(sheet_);
    SetMessageBoxResponder({});
    SetMessageBoxAnswerDelay(0);
    SetConfirmPeriodForTests(CONFIRM_TIMEOUT_MS);
    ProcessDetach();
  }

  // The driver (with zolsim.ini keys) and the panel as the loader starts it;
  // nothing is opened yet.
  void Start(const std::vector<std::vector<std::string>>& keys = {}) {
    display_.reset();
    display_ = std::make_unique<SimulatedDisplay>(keys);
    ASSERT_TRUE(ProcessAttach(RegisterModule("vrtpanel-test")));
    SetConfirmPeriodForTests(SHORT_PERIOD_MS);
    SetMessageBoxResponder([this](const MessageBoxRequest& request) {
      UINT id = StringOf(request.text);
      shown_.push_back(id);
      auto it = answers_.find(id);
      if (it == answers_.end()) return MessageBoxDefaultButton(request.type);
      if (it->second == IDYES && loseActivationOnKeep_ && id == IDS_KEEP) {
        // Another window takes the activation while the question is open.
        SetTimer(nullptr, 0, 1, [](HWND, UINT, UINT_PTR timer, DWORD) {
          KillTimer(nullptr, timer);
          SetActiveWindow(other);
        });
      }
      if (id == IDS_KEEP && duringKeep_) {
        // Something happens while the question is open, shortly after it
        // appeared.
        running = this;
        SetTimer(nullptr, 0, 5, [](HWND, UINT, UINT_PTR timer, DWORD) {
          KillTimer(nullptr, timer);
          running->duringKeep_();
        });
      }
      return it->second;
    });
    display_->TakeEscapes();
  }

  void Open(const std::vector<std::vector<std::string>>& keys = {}) {
    Start(keys);
    OpenPage();
  }

  // The sheet with the board page and a plain one, as the panel shows it.
  void OpenPage() {
    std::vector<HPROPSHEETPAGE> pages;
    ASSERT_EQ(AddBoardPage(CollectPage, reinterpret_cast<LPARAM>(&pages)), S_OK);
    HMODULE plain = RegisterModule("plain-page");
    SetModuleResources(plain, &plainPage);
    PROPSHEETPAGE description;
    description.hInstance = plain;
    description.pszTemplate = MAKEINTRESOURCE(1);
    description.pfnDlgProc = PlainPageProc;
    pages.push_back(CreatePropertySheetPage(&description));
    PROPSHEETHEADER header;
    header.dwFlags = PSH_MODELESS;
    header.pszCaption = "Display Properties";
    header.nPages = static_cast<UINT>(pages.size());
    header.phpage = pages.data();
    sheet_ = reinterpret_cast<HWND>(PropertySheet(&header));
    ASSERT_NE(sheet_, nullptr);
    page_ = PropertySheetPageWindow(sheet_, 0);
    ASSERT_NE(page_, nullptr);
    display_->TakeEscapes();
  }

  void Click(int id) { SendMessage(GetDlgItem(page_, id), BM_CLICK, 0, 0); }
  void Type(const char* text) {
    HWND edit = GetDlgItem(page_, IDC_GAMMA_EDIT);
    SendMessage(edit, WM_SETTEXT, 0, 0);
    SetWindowText(edit, "");
    for (const char* c = text; *c; ++c) SendMessage(edit, WM_CHAR, static_cast<WPARAM>(*c), 0);
  }
  void Press(WPARAM button) { SendMessage(sheet_, PSM_PRESSBUTTON, button, 0); }
  bool ApplyEnabled() { return IsWindowEnabled(GetDlgItem(sheet_, ID_APPLY_NOW)) != FALSE; }
  bool Checked(int id) { return IsDlgButtonChecked(page_, id) == BST_CHECKED; }
  board::DisplayDriverState Driver() { return board::Board::Instance().Display().DriverState(); }
  std::vector<std::string> BoardControls(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines)
      if (l.rfind("21078 ", 0) == 0) out.push_back(l.substr(0, l.find(" answer=")));
    return out;
  }

  // A box left open by the product: the test's own watchdog ends it, late,
  // and says so.
  void WatchForAStuckBox(UINT afterMs) {
    running = this;
    stuck_ = false;
    SetTimer(nullptr, 0, afterMs, [](HWND, UINT, UINT_PTR timer, DWORD) {
      KillTimer(nullptr, timer);
      if (HWND box = FindTopLevel(running->sheet_, "Quellmar Refresh Rate")) {
        running->stuck_ = true;
        EndDialog(box, IDYES);
      }
    });
  }

  static inline HWND other = nullptr;
  static inline BoardPageTest* running = nullptr;
  std::function<void()> duringKeep_;
  bool stuck_ = false;
  std::unique_ptr<SimulatedDisplay> display_;
  HWND sheet_ = nullptr;
  HWND page_ = nullptr;
  std::map<UINT, int> answers_;
  std::vector<UINT> shown_;
  bool loseActivationOnKeep_ = false;
};

TEST_F(BoardPageTest, OpeningShowsTheDriverAndSendsTheTvSettings) {
  Open({{"Display", "TvEncoder", "3"}});
  EXPECT_TRUE(Checked(IDC_RATE_DEFAULT));
  char text[16];
  GetDlgItemText(page_, IDC_GAMMA_EDIT, text, sizeof text);
  EXPECT_STREQ(text, "10");
  EXPECT_TRUE(Checked(IDC_BILINEAR_AUTO));  // the key was new
  EXPECT_TRUE(Checked(IDC_VSYNC_IN_FLIP));
  EXPECT_FALSE(Checked(IDC_MIPMAP));
  EXPECT_EQ(PageState().tvEncoder, 3);
  auto state = Driver();
  ASSERT_TRUE(state.TvSettingsReceived);
  const std::uint8_t tvDefaults[16] = {0, 0, 0, 0, 3, 0, 0, 0, 0, 0x80, 0, 0, 1, 0, 0, 0};
  EXPECT_TRUE(std::equal(state.TvSettings.begin(), state.TvSettings.end(), tvDefaults));
  // The driver's own gamma is shown, not sent back: its ramp stays as it was.
  EXPECT_EQ(state.Ramp[254], 0x00FEFEFEu);
  EXPECT_EQ(SendDlgItemMessage(page_, IDC_GAMMA_SPIN, UDM_GETRANGE, 0, 0), LRESULT(MAKELONG(25, 5)));
  // The up-down is the edit's buddy: an arrow key steps the number.
  SendMessage(GetDlgItem(page_, IDC_GAMMA_EDIT), WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(Driver().Gamma, 11u);
  // The ramp drawing shows the curve, not only its background.
  auto pixels = GetWindowPixels(GetDlgItem(page_, IDC_GAMMA_RAMP));
  int w = 0, h = 0;
  auto copy = pixels->Copy(&w, &h);
  EXPECT_GT(std::count(copy.begin(), copy.end(), RAMP_CURVE), w / 2);
  EXPECT_FALSE(ApplyEnabled());
}

TEST_F(BoardPageTest, EscapesOfTheRequestsAreByteExact) {
  Start();
  struct Case {
    std::uint32_t tenths;
    std::size_t entry;
    std::uint32_t expected;
  } cases[] = {{10, 0, 0}, {10, 255, 0x00FFFFFF}, {20, 1, 0x0F0F0F}, {20, 128, 0xB4B4B4}, {5, 7, 0}, {5, 255, 0xFFFFFF}};
  for (const Case& c : cases) EXPECT_EQ(MakeGammaRamp(c.tenths)[c.entry], c.expected) << c.tenths << " " << c.entry;
  // The driver takes a gamma only with the ramp of its value, so every
  // ramp the page can send is checked by the board.
  for (std::uint32_t tenths = 5; tenths <= 25; ++tenths) {
    EXPECT_TRUE(ApplyGamma(nullptr, tenths)) << tenths;
    EXPECT_EQ(Driver().Gamma, tenths);
  }
  EXPECT_TRUE(ApplyGamma(nullptr, 20));
  GammaRamp sent = MakeGammaRamp(20);
  auto state = Driver();
  EXPECT_TRUE(std::equal(sent.begin(), sent.end(), state.Ramp.begin()));
  display_->TakeEscapes();
  ApplyGamma(nullptr, 20);
  // A change to the setting in force is only the query; a switch as wanted too.
  EXPECT_EQ(SetRefresh(nullptr, RATE_DEFAULT), RefreshChange::Unchanged);
  SetSwitch(nullptr, BC_BILINEAR_AUTO, true);
  QueryRateMask(nullptr);
  EXPECT_EQ(QueryTvEncoder(nullptr), 1);
  SendTvSettings(nullptr, TvSettings{0, 3, TV_FIXED_LEVEL, 1});
  EXPECT_TRUE(IdentifyDriver());
  // Each of them a record the driver's contract allows: none refused.
  const std::vector<std::string> lines = display_->TakeEscapes();
  EXPECT_EQ(BoardControls(lines),
            (std::vector<std::string>{BoardControlLine(BC_GAMMA, BC_OP_CHANGE, 20, 1040),
                                      BoardControlLine(BC_REFRESH, BC_OP_QUERY, 0, 20),
                                      BoardControlLine(BC_BILINEAR_AUTO, BC_OP_QUERY, 0, 20),
                                      BoardControlLine(BC_REFRESH, BC_OP_RATE_MASK, 0, 20),
                                      BoardControlLine(BC_IDENTIFY, BOARD_IDENTIFICATION, 0, 20)}));
  ASSERT_EQ(lines.size(), 7u);
  for (const std::string& line : lines) EXPECT_EQ(line.find("refused"), std::string::npos) << line;
  EXPECT_EQ(SetRefresh(nullptr, 75), RefreshChange::Changed);
  EXPECT_EQ(Driver().CurrentRefresh(), 75);
}

TEST_F(BoardPageTest, ControlsReachTheDriverAtOnceAndOnlyTheUsersGamma) {
  Open();
  struct Case {
    int click;
    std::uint32_t switchesOn;
  } cases[] = {
      {IDC_MIPMAP, BC_BILINEAR_AUTO | BC_MIPMAP},
      {IDC_BILINEAR_AUTO + 1, BC_BILINEAR_ON | BC_MIPMAP},
      {IDC_VSYNC_IN_FLIP, BC_BILINEAR_ON | BC_MIPMAP | BC_FLIP_NO_VSYNC},
      {IDC_BILINEAR_OFF, BC_MIPMAP | BC_FLIP_NO_VSYNC},
      {IDC_BILINEAR_AUTO, BC_BILINEAR_AUTO | BC_MIPMAP | BC_FLIP_NO_VSYNC},
  };
  const std::string gammaChange = BoardControlLine(BC_GAMMA, BC_OP_CHANGE, 15, 1040);
  for (const Case& c : cases) {
    Click(c.click);
    EXPECT_EQ(Driver().Switches, c.switchesOn) << c.click;
    auto lines = BoardControls(display_->TakeEscapes());
    ASSERT_FALSE(lines.empty());
    // The gamma the page showed is the driver's: nothing of it is sent.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("function=17 operation=0") != std::string::npos; }), 0) << c.click;
  }
  // Typed, it goes once; later clicks do not send it again.
  Type("15");
  auto typed = BoardControls(display_->TakeEscapes());
  EXPECT_EQ(std::count(typed.begin(), typed.end(), gammaChange), 1) << ::testing::PrintToString(typed);
  Click(IDC_MIPMAP);
  auto lines = BoardControls(display_->TakeEscapes());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), gammaChange), 0);
  EXPECT_FALSE(ApplyEnabled());
}

// Another panel's choices made while this page is open stay: this page
// sends only what its own user changes, each decided on the driver's state
// of the moment.
TEST_F(BoardPageTest, AnotherPanelsChoicesAreNotUndone) {
  Open();
  // The other panel: gamma 20, MipMap on, 85 Hz.
  ASSERT_TRUE(ApplyGamma(nullptr, 20));
  SetSwitch(nullptr, BC_MIPMAP, true);
  ASSERT_EQ(SetRefresh(nullptr, 85), RefreshChange::Changed);
  Click(IDC_BILINEAR_OFF);
  Click(IDC_MIPMAP);  // this page's box now says on: the switch stays on
  EXPECT_EQ(Driver().Gamma, 20u);
  EXPECT_EQ(Driver().Switches, BC_MIPMAP);
  Press(PSBTN_CANCEL);
  EXPECT_EQ(Driver().Gamma, 20u);
  EXPECT_EQ(Driver().CurrentRefresh(), 85);
}

TEST_F(BoardPageTest, TypedGammaIsSentOnlyInRange) {
  Open();
  Type("30");
  EXPECT_TRUE(BoardControls(display_->TakeEscapes()).empty());
  Type("5");
  EXPECT_EQ(Driver().Gamma, 5u);
  GammaRamp ramp = MakeGammaRamp(5);
  auto state = Driver();
  EXPECT_TRUE(std::equal(ramp.begin(), ramp.end(), state.Ramp.begin()));
  Type("x");
  EXPECT_TRUE(BoardControls(display_->TakeEscapes()).back() != BoardControlLine(BC_GAMMA, BC_OP_CHANGE, 0, 1040));
}

TEST_F(BoardPageTest, ARefusedGammaPinsTheUpDownAtTenAndIsTriedAgain) {
  Open({{"Display", "RefuseGamma", "1"}});
  EXPECT_EQ(SendDlgItemMessage(page_, IDC_GAMMA_SPIN, UDM_GETRANGE, 0, 0), LRESULT(MAKELONG(25, 5)));
  Type("20");
  EXPECT_EQ(SendDlgItemMessage(page_, IDC_GAMMA_SPIN, UDM_GETRANGE, 0, 0), LRESULT(MAKELONG(10, 10)));
  char text[16];
  GetDlgItemText(page_, IDC_GAMMA_EDIT, text, sizeof text);
  EXPECT_STREQ(text, "20");  // the typed value stays and is tried again
  EXPECT_EQ(Driver().Gamma, 10u);
  display_->TakeEscapes();
  Click(IDC_MIPMAP);
  auto lines = BoardControls(display_->TakeEscapes());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), BoardControlLine(BC_GAMMA, BC_OP_CHANGE, 20, 1040)), 1);
}

TEST_F(BoardPageTest, RateMaskEnablesItsButtons) {
  struct Case {
    const char* mask;
    std::vector<int> enabled;
  } cases[] = {{"5", {1000, 1001, 1002, 1004}},
               {"0", {1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009}},
               {"0x100", {1000, 1001}},  // none of the eight rates
               {"0xFFFFFF81", {1000, 1001, 1002, 1009}}};
  for (const Case& c : cases) {
    Open({{"Display", "RateMask", c.mask}});
    std::vector<int> enabled;
    for (int id = IDC_RATE_DEFAULT; id <= IDC_RATE_LAST; ++id)
      if (IsWindowEnabled(GetDlgItem(page_, id))) enabled.push_back(id);
    EXPECT_EQ(enabled, c.enabled) << c.mask;
    DestroyWindow(sheet_);
    ProcessDetach();
  }
}

TEST_F(BoardPageTest, RateClicksAreRememberedUntilApply) {
  Open();
  Click(IDC_RATE_DEFAULT);  // the setting in force
  EXPECT_FALSE(ApplyEnabled());
  Press(PSBTN_APPLYNOW);
  EXPECT_TRUE(shown_.empty());

  Click(1006);  // 75 Hz
  EXPECT_TRUE(ApplyEnabled());
  EXPECT_EQ(Driver().CurrentRefresh(), 0);
  SendMessage(sheet_, PSM_SETCURSEL, 1, 0);
  SendMessage(sheet_, PSM_SETCURSEL, 0, 0);
  EXPECT_FALSE(ApplyEnabled());
  Press(PSBTN_APPLYNOW);
  EXPECT_TRUE(shown_.empty());
  EXPECT_TRUE(Checked(IDC_RATE_DEFAULT));

  // A display change makes a pending click moot as well.
  Click(1006);
  board::Board::Instance().Display().SetDesktopMode(800, 600, 16);
  ASSERT_EQ(SetRefresh(page_, 85), RefreshChange::Changed);
  SendMessage(sheet_, WM_DISPLAYCHANGE, 16, MAKELPARAM(800, 600));
  EXPECT_TRUE(Checked(1007));
  EXPECT_EQ(PageState().appliedRate, 85);
  Press(PSBTN_APPLYNOW);
  EXPECT_TRUE(shown_.empty());
}

struct SequenceCase {
  const char* name;
  std::vector<std::vector<std::string>> keys;
  std::map<UINT, int> answers;
  bool loseActivation;
  std::vector<UINT> shown;
  std::int32_t refreshAfter;
  std::int32_t appliedAfter;
  int checkedAfter;  // what the driver runs, after a refusal too
};

TEST_F(BoardPageTest, EveryBranchOfTheRefreshSequence) {
  const std::map<UINT, int> toRefusal = {{IDS_WARNING, IDYES}, {IDS_NOTICE, IDOK}, {IDS_REFUSED, IDOK}};
  const SequenceCase cases[] = {
      {"yes", {}, {{IDS_WARNING, IDYES}, {IDS_NOTICE, IDOK}, {IDS_KEEP, IDYES}},
       false, {IDS_WARNING, IDS_NOTICE, IDS_KEEP}, 75, 75, 1006},
      {"no", {}, {{IDS_WARNING, IDYES}, {IDS_NOTICE, IDOK}, {IDS_KEEP, IDNO}, {IDS_RESTORED, IDOK}},
       false, {IDS_WARNING, IDS_NOTICE, IDS_KEEP, IDS_RESTORED}, 0, 0, 1000},
      {"warning declined", {}, {{IDS_WARNING, IDNO}}, false, {IDS_WARNING}, 0, 0, 1006},
      {"timed out", {}, {{IDS_WARNING, IDYES}, {IDS_NOTICE, IDOK}, {IDS_KEEP, MessageBoxNoAnswer}, {IDS_RESTORED, IDOK}},
       false, {IDS_WARNING, IDS_NOTICE, IDS_KEEP, IDS_RESTORED}, 0, 0, 1000},
      {"yes after losing activation", {}, {{IDS_WARNING, IDYES}, {IDS_NOTICE, IDOK}, {IDS_KEEP, IDYES}, {IDS_RESTORED, IDOK}},
       true, {IDS_WARNING, IDS_NOTICE, IDS_KEEP, IDS_RESTORED}, 0, 0, 1000},
      // After a refusal the page shows what the driver runs.
      {"refused, OK", {{"Display", "RefuseRates", "75"}}, toRefusal,
       false, {IDS_WARNING, IDS_NOTICE, IDS_REFUSED}, 0, 0, 1000},
      {"refused, timed out", {{"Display", "RefuseRates", "75"}},
       {{IDS_WARNING, IDYES}, {IDS_NOTICE, IDOK}, {IDS_REFUSED, MessageBoxNoAnswer}},
       false, {IDS_WARNING, IDS_NOTICE, IDS_REFUSED}, 0, 0, 1000},
      // The driver answered another setting than the one asked for.
      {"settled on 72", {{"Display", "SettleRates", "75:72"}}, toRefusal,
       false, {IDS_WARNING, IDS_NOTICE, IDS_REFUSED}, 0, 0, 1000},
      {"settled, and the way back too", {{"Display", "SettleRates", "75:72,0:72"}}, toRefusal,
       false, {IDS_WARNING, IDS_NOTICE, IDS_REFUSED}, 72, 72, 1005},
  };
  other = CreateWindowEx(0, WC_STATIC, "elsewhere", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    Open(c.keys);
    answers_ = c.answers;
    loseActivationOnKeep_ = c.loseActivation;
    // The answer comes well after the period, so only activation decides.
    SetMessageBoxAnswerDelay(c.loseActivation ? SHORT_PERIOD_MS * 5 : 0);
    Click(1006);
    Press(PSBTN_APPLYNOW);
    EXPECT_EQ(shown_, c.shown);
    EXPECT_EQ(Driver().CurrentRefresh(), c.refreshAfter);
    EXPECT_EQ(PageState().appliedRate, c.appliedAfter);
    EXPECT_TRUE(Checked(c.checkedAfter));
    RefreshJournal journal;
    EXPECT_EQ(journal.Claim(), RefreshJournal::Found::None);
    EXPECT_TRUE(IsWindow(other));  // nothing else was closed in the box's place
    // A later Apply without a new click does nothing.
    shown_.clear();
    Press(PSBTN_APPLYNOW);
    EXPECT_TRUE(shown_.empty());
    DestroyWindow(sheet_);
    ProcessDetach();
    SetMessageBoxAnswerDelay(0);
    shown_.clear();
  }
  DestroyWindow(other);
}

// The user clicks the sheet while the keep question is open and never
// answers: at the end of the period the box closes by itself all the same,
// and the previous setting is back.
TEST_F(BoardPageTest, TheKeepQuestionClosesByItselfAfterTheUserClickedTheSheet) {
  Open();
  answers_ = {{IDS_WARNING, IDYES}, {IDS_NOTICE, IDOK}, {IDS_KEEP, MessageBoxNoAnswer}, {IDS_RESTORED, IDOK}};
  std::int32_t duringQuestion = 0;
  duringKeep_ = [&] {
    duringQuestion = Driver().CurrentRefresh();
    SetActiveWindow(sheet_);
  };
  Click(1006);
  WatchForAStuckBox(SHORT_PERIOD_MS * 50);
  Press(PSBTN_APPLYNOW);
  EXPECT_FALSE(stuck_) << "the box stayed open after its period";
  EXPECT_EQ(duringQuestion, 75);
  EXPECT_EQ(shown_, (std::vector<UINT>{IDS_WARNING, IDS_NOTICE, IDS_KEEP, IDS_RESTORED}));
  EXPECT_EQ(Driver().CurrentRefresh(), 0);
  EXPECT_TRUE(Checked(IDC_RATE_DEFAULT));
  EXPECT_TRUE(IsWindow(sheet_));
}

// The sheet stays usable while the question is open (the box has no
// owner): an Apply there starts nothing, and a sheet closed meanwhile
// still gets its previous setting back.
TEST_F(BoardPageTest, TheSheetUsedDuringTheKeepQuestionLosesNoRestore) {
  Open();
  answers_ = {{IDS_WARNING, IDYES}, {IDS_NOTICE, IDOK}, {IDS_KEEP, MessageBoxNoAnswer}, {IDS_RESTORED, IDOK}};
  duringKeep_ = [&] {
    Click(1007);
    Press(PSBTN_APPLYNOW);
    Press(PSBTN_CANCEL);
  };
  Click(1006);
  Press(PSBTN_APPLYNOW);
  EXPECT_FALSE(IsWindow(sheet_));
  EXPECT_EQ(shown_, (std::vector<UINT>{IDS_WARNING, IDS_NOTICE, IDS_KEEP, IDS_RESTORED}));
  EXPECT_EQ(Driver().CurrentRefresh(), 0);
  RefreshJournal journal;
  EXPECT_EQ(journal.Claim(), RefreshJournal::Found::None);
}

TEST_F(BoardPageTest, ATimedOutTrialRestoresOnlyWhileTheDriverRunsTheTriedRate) {
  Open();
  answers_ = {{IDS_WARNING, IDYES}, {IDS_NOTICE, IDOK}, {IDS_KEEP, MessageBoxNoAnswer}, {IDS_RESTORED, IDOK}};
  // Someone else sets 85 Hz while the question is open.
  duringKeep_ = [&] { ASSERT_EQ(SetRefresh(nullptr, 85), RefreshChange::Changed); };
  Click(1006);
  Press(PSBTN_APPLYNOW);
  EXPECT_EQ(Driver().CurrentRefresh(), 85);
  EXPECT_EQ(shown_, (std::vector<UINT>{IDS_WARNING, IDS_NOTICE, IDS_KEEP}));  // nothing was restored
  EXPECT_TRUE(Checked(1007));
  EXPECT_EQ(PageState().appliedRate, 85);
}

TEST_F(BoardPageTest, StaleAppliedRateAsksStillAndNoRestoresIt) {
  Open();
  answers_ = {{IDS_WARNING, IDYES}, {IDS_NOTICE, IDOK}, {IDS_KEEP, IDNO}, {IDS_RESTORED, IDOK}};
  Click(1006);
  ASSERT_EQ(SetRefresh(page_, 75), RefreshChange::Changed);  // behind the page's back
  display_->TakeEscapes();
  Press(PSBTN_APPLYNOW);
  EXPECT_EQ(shown_, (std::vector<UINT>{IDS_WARNING, IDS_NOTICE, IDS_KEEP, IDS_RESTORED}));
  auto lines = BoardControls(display_->TakeEscapes());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), BoardControlLine(BC_REFRESH, BC_OP_CHANGE, 75, 20)), 0);
  EXPECT_EQ(Driver().CurrentRefresh(), 0);
}

TEST_F(BoardPageTest, TvOutputLocksTheRateButtonsOnOptimal) {
  Start();
  SetRegistryText(TV_KEY, "TVEnable", std::string("1", 2));
  OpenPage();
  EXPECT_EQ(Driver().CurrentRefresh(), RATE_OPTIMAL);
  EXPECT_TRUE(Checked(1001));
  for (int id = IDC_RATE_DEFAULT; id <= IDC_RATE_LAST; ++id) EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page_, id))) << id;
  SendMessage(sheet_, PSM_SETCURSEL, 1, 0);
  SendMessage(sheet_, PSM_SETCURSEL, 0, 0);
  for (int id = IDC_RATE_DEFAULT; id <= IDC_RATE_LAST; ++id) EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page_, id))) << id;
}

TEST_F(BoardPageTest, StoredFilterChoiceAndWhatDestructionWrites) {
  struct Case {
    DWORD type;
    std::string stored;
    int click;
    int checked;          // 0: none
    DWORD typeAfter;
    std::string written;  // the bytes after the page is gone
  } cases[] = {
      {REG_SZ, "2", 0, IDC_BILINEAR_OFF, REG_SZ, "2"},  // one byte, no terminating zero
      {REG_SZ, "5", 0, 0, REG_SZ, "5"},                 // nothing written
      {REG_SZ, "5", IDC_BILINEAR_AUTO + 1, 0, REG_SZ, "1"},  // the user picks one
      {REG_SZ, "99999", 0, 0, REG_SZ, "99999"},         // longer than a number's four bytes
      {REG_SZ, std::string("12345", 6), 0, 0, REG_SZ, std::string("12345", 6)},
      {REG_DWORD, DwordBytes(2), 0, 0, REG_DWORD, DwordBytes(2)},  // not text: not taken, not written over
      {REG_DWORD, DwordBytes(2), IDC_BILINEAR_OFF, 0, REG_SZ, "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.type << " " << c.stored << " " << c.click);
    Start();
    SetRegistryValue(BF_KEY, "BilinearFilter", c.type, c.stored);
    OpenPage();
    for (int id = IDC_BILINEAR_AUTO; id <= IDC_BILINEAR_OFF; ++id) EXPECT_EQ(Checked(id), id == c.checked) << id;
    if (c.click) Click(c.click);
    Press(PSBTN_CANCEL);  // the sheet goes, and with it the page
    EXPECT_FALSE(IsWindow(sheet_));
    DWORD type = 0;
    EXPECT_EQ(RegistryBytes(BF_KEY, "BilinearFilter", &type), c.written);
    EXPECT_EQ(type, c.typeAfter);
    ProcessDetach();
  }
}

// Values of the wrong type or length are not taken and stay exactly as
// stored; values read well go back only while they still hold the number
// read, so what another panel or the user wrote meanwhile stays.
TEST_F(BoardPageTest, TheRegistryKeepsWhatTheUserStored) {
  Start();
  const std::pair<const char*, std::pair<DWORD, std::string>> hostile[] = {
      {"TVStandard", {REG_SZ, std::string("12345", 6)}},
      {"TVEnable", {REG_DWORD, DwordBytes(1)}},
      {"FilterSize", {REG_BINARY, std::string("\x07", 1)}},
      {"ScanType", {REG_SZ, "2"}},
  };
  for (const auto& [name, value] : hostile) SetRegistryValue(TV_KEY, name, value.first, value.second);
  OpenPage();
  // Not taken: their defaults reach the driver (TV output off, filter 3).
  auto driver = Driver();
  const std::uint8_t sent[16] = {0, 0, 0, 0, 3, 0, 0, 0, 0, 0x80, 0, 0, 2, 0, 0, 0};
  EXPECT_TRUE(std::equal(driver.TvSettings.begin(), driver.TvSettings.end(), sent));
  Press(PSBTN_CANCEL);
  for (const auto& [name, value] : hostile) {
    DWORD type = 0;
    const std::string expected = std::string(name) == "ScanType" ? std::string("2", 2) : value.second;
    EXPECT_EQ(RegistryBytes(TV_KEY, name, &type), expected) << name;
    EXPECT_EQ(type, value.first) << name;
  }

  // Another writer between open and close wins.
  OpenPage();
  SetRegistryText(TV_KEY, "ScanType", std::string("7", 2));
  SetRegistryText(BF_KEY, "BilinearFilter", "1");
  Press(PSBTN_CANCEL);
  EXPECT_EQ(RegistryBytes(TV_KEY, "ScanType"), std::string("7", 2));
  EXPECT_EQ(RegistryBytes(BF_KEY, "BilinearFilter"), "1");
}

TEST_F(BoardPageTest, CancelKeepsDirectChangesAndTvSettingsGoBackAsText) {
  Open();
  Click(IDC_MIPMAP);
  Click(IDC_BILINEAR_OFF);
  Press(PSBTN_CANCEL);
  EXPECT_EQ(Driver().Switches, BC_MIPMAP);
  EXPECT_EQ(RegistryBytes(BF_KEY, "BilinearFilter"), "2");
  const std::pair<const char*, std::string> tv[] = {
      {"TVEnable", std::string("0", 2)}, {"FilterSize", std::string("3", 2)},
      {"ScanType", std::string("1", 2)}, {"TVStandard", std::string("1", 2)}};
  for (const auto& [name, bytes] : tv) EXPECT_EQ(RegistryBytes(TV_KEY, name), bytes) << name;
  EXPECT_EQ(RegistryBytes(TV_KEY, "FixedLevel"), "<none>");
}

TEST_F(BoardPageTest, StoredTvValuesLoadWithTheFixedLevel) {
  Start();
  for (const char* name : {"TVEnable", "FilterSize", "ScanType", "TVStandard"}) SetRegistryText(TV_KEY, name, " -7");
  TvSettings settings;
  std::int32_t standard = 0;
  TvLoad load;
  EXPECT_EQ(LoadTvSettings(&settings, &standard, &load), LoadResult::Read);
  EXPECT_EQ(settings.mode, -7);
  EXPECT_EQ(settings.filterSize, -7);
  EXPECT_EQ(settings.fixedLevel, TV_FIXED_LEVEL);
  EXPECT_EQ(settings.scanType, -7);
  EXPECT_EQ(standard, -7);
  SaveTvSettings(settings, standard, load);
  EXPECT_EQ(RegistryBytes(TV_KEY, "TVStandard"), std::string("-7", 3));
}

// A trial left by a panel that was killed during it: taken back at the
// next panel start (AddPages), before any page opens, but only when it is
// a trial this panel could have made and the driver still runs it.
TEST_F(BoardPageTest, AnUnconfirmedTrialIsTakenBackAtTheNextStart) {
  struct Case {
    const char* what;
    std::string journal;
    std::vector<std::vector<std::string>> keys;
    std::int32_t refreshAfter;
  } cases[] = {
      {"left by a killed panel", "previous=60\ntried=85\n", {}, 60},
      {"written with a process id", "previous=60\ntried=85\nprocess=1\n", {}, 60},
      {"trial no longer in force", "previous=72\ntried=75\n", {}, 85},
      {"previous not offered", "previous=12345\ntried=85\n", {}, 85},
      {"previous not in the mask", "previous=60\ntried=85\n", {{"Display", "RateMask", "0xFD"}}, 85},
      {"malformed", "previous=sixty\ntried=85\n", {}, 85},
      {"half written", "previous=60\n", {}, 85},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Start(c.keys);
    ASSERT_EQ(SetRefresh(nullptr, 85), RefreshChange::Changed);
    std::ofstream(RefreshJournalPath()) << c.journal;
    std::vector<HPROPSHEETPAGE> pages;
    ASSERT_EQ(AddBoardPage(CollectPage, reinterpret_cast<LPARAM>(&pages)), S_OK);
    EXPECT_EQ(Driver().CurrentRefresh(), c.refreshAfter);
    EXPECT_FALSE(std::filesystem::exists(RefreshJournalPath()));
    for (HPROPSHEETPAGE page : pages) DestroyPropertySheetPage(page);
    ProcessDetach();
  }

  // A journal that a running panel holds belongs to its trial: left alone.
  Start();
  ASSERT_EQ(SetRefresh(nullptr, 85), RefreshChange::Changed);
  RefreshJournal otherPanel;
  std::string error;
  ASSERT_TRUE(otherPanel.Begin({60, 85}, &error)) << error;
  OpenPage();
  EXPECT_EQ(Driver().CurrentRefresh(), 85);
  EXPECT_TRUE(Checked(1007));
  DestroyWindow(sheet_);
}

// What is not a regular file of a few bytes is never read as a journal:
// a FIFO does not block the start, a link to /dev/zero is not read
// without end; each is said on standard error and left where it is.
TEST_F(BoardPageTest, TheJournalIsReadOnlyAsASmallRegularFile) {
  Start();
  ASSERT_EQ(SetRefresh(nullptr, 85), RefreshChange::Changed);
  const std::string path = RefreshJournalPath();
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* said;
  } cases[] = {
      {"FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }, "is a FIFO, not a regular file"},
      {"device", [&] { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); }, "is a device, not a regular file"},
      {"directory", [&] { std::filesystem::create_directory(path); }, "is a directory, not a regular file"},
      {"large file", [&] { std::ofstream(path) << "previous=60\ntried=85\n" << std::string(8192, '#'); }, "is larger than 4096 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    ::testing::internal::CaptureStderr();
    RecoverUnconfirmedRefresh(nullptr);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(path + ": " + c.said), std::string::npos) << said;
    EXPECT_EQ(Driver().CurrentRefresh(), 85);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path)));
    std::filesystem::remove_all(path);
  }
}

TEST_F(BoardPageTest, TheKeepQuestionWaitsForTheJournalToBeWrittenFirst) {
  Open();
  RefreshJournal::Found duringQuestion = RefreshJournal::Found::None;
  std::string content;
  SetMessageBoxResponder([&](const MessageBoxRequest& request) {
    UINT id = StringOf(request.text);
    if (id == IDS_KEEP) {
      // As another panel sees it: a trial in progress.
      RefreshJournal look;
      duringQuestion = look.Claim();
      content = ReadFile(RefreshJournalPath());
    }
    return id == IDS_KEEP ? IDYES : id == IDS_WARNING ? IDYES : IDOK;
  });
  Click(1006);
  Press(PSBTN_APPLYNOW);
  EXPECT_EQ(duringQuestion, RefreshJournal::Found::Live);
  EXPECT_EQ(content, "previous=0\ntried=75\n");
  EXPECT_FALSE(std::filesystem::exists(RefreshJournalPath()));
}

TEST_F(BoardPageTest, NoTrialWhileAnotherPanelsTrialRunsNorWithoutItsJournal) {
  const std::map<UINT, int> answers = {{IDS_WARNING, IDYES}, {IDS_NOTICE, IDOK}, {IDS_KEEP, IDYES}};
  // Another panel's trial is in progress: this one is told and starts none.
  Open();
  answers_ = answers;
  RefreshJournal otherPanel;
  std::string error;
  ASSERT_TRUE(otherPanel.Begin({0, 85}, &error)) << error;
  Click(1006);
  Press(PSBTN_APPLYNOW);
  EXPECT_EQ(shown_, (std::vector<UINT>{IDS_TRIAL_RUNNING}));
  EXPECT_EQ(Driver().CurrentRefresh(), 0);
  otherPanel.Remove();
  // Once it is over, the choice can be applied.
  shown_.clear();
  Click(1006);
  Press(PSBTN_APPLYNOW);
  EXPECT_EQ(shown_, (std::vector<UINT>{IDS_WARNING, IDS_NOTICE, IDS_KEEP}));
  EXPECT_EQ(Driver().CurrentRefresh(), 75);
  DestroyWindow(sheet_);

  // The journal cannot be written (its name is taken by a directory): the
  // user is told why and the rate stays.
  Open();
  answers_ = answers;
  std::filesystem::create_directory(RefreshJournalPath());
  std::string told;
  SetMessageBoxResponder([&](const MessageBoxRequest& request) {
    if (StringOf(request.text) == 0) told = request.text;
    auto it = answers_.find(StringOf(request.text));
    return it == answers_.end() ? IDOK : it->second;
  });
  Click(1006);
  Press(PSBTN_APPLYNOW);
  EXPECT_EQ(Driver().CurrentRefresh(), 0);
  char expected[256];
  LoadString(PanelModule(), IDS_NO_JOURNAL, expected, 255);
  EXPECT_EQ(told.rfind(expected, 0), 0u) << told;
  EXPECT_NE(told.find(RefreshJournalPath() + ": Is a directory"), std::string::npos) << told;
  EXPECT_TRUE(Checked(1006));  // still the user's choice, to apply later
}

TEST_F(BoardPageTest, ChipProbesComeInOrderAndStopAtTheFirstFind) {
  struct Case {
    std::vector<std::vector<std::string>> keys;
    bool found;
    std::string probes;  // as the board's PCI BIOS logs them
  } cases[] = {
      {{{"Board", "PciDevice", "1"}}, true,
       "B101 bios=present signature=0x20494350\n"
       "B102 vendor=0x1163 device=0x0001 index=0 found bus=1 devfn=0x00\n"},
      {{{"Board", "PciDevice", "0x2000"}}, true,
       "B101 bios=present signature=0x20494350\n"
       "B102 vendor=0x1163 device=0x0001 index=0 not-found\n"
       "B102 vendor=0x1163 device=0x2000 index=0 found bus=1 devfn=0x00\n"},
      {{{"Board", "PciDevice", "0"}}, false,
       "B101 bios=present signature=0x20494350\n"
       "B102 vendor=0x1163 device=0x0001 index=0 not-found\n"
       "B102 vendor=0x1163 device=0x2000 index=0 not-found\n"},
      {{{"Board", "PciBios", "0"}}, false, "B101 bios=absent\n"},
      {{{"Board", "PciSignature", "0x49435020"}}, false, "B101 bios=present signature=0x49435020\n"},
  };
  for (const Case& c : cases) {
    auto keys = c.keys;
    keys.push_back({"Board", "PciLog", "pci.log"});
    SimulatedDisplay display(keys);
    EXPECT_EQ(FindDevuveChip(), c.found) << c.keys[0][1];
    EXPECT_EQ(ReadFile(display.Directory().File("pci.log")), c.probes) << c.keys[0][1];
  }
}

TEST_F(BoardPageTest, AddPagesRefusedByTheShellDestroysThePage) {
  Start();
  EXPECT_EQ(AddBoardPage(RefusePage, 0), E_FAIL);
  EXPECT_EQ(LivePageCount(), 0u);
  EXPECT_EQ(CanUnloadNow(), S_OK);
  std::vector<HPROPSHEETPAGE> pages;
  ASSERT_EQ(AddBoardPage(CollectPage, reinterpret_cast<LPARAM>(&pages)), S_OK);
  EXPECT_EQ(CanUnloadNow(), S_FALSE);  // the page holds the library's code
  DestroyPropertySheetPage(pages[0]);
  EXPECT_EQ(CanUnloadNow(), S_OK);
}

}  // namespace
