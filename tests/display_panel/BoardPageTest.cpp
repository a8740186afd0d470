// The board page through the window layer, headless, on the simulated
// display driver: clicks, typed gamma, page switches, Apply and Cancel, the
// refresh confirmation in every branch (on a shortened period), the journal
// of an unconfirmed trial, and the registry bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <map>
#include <memory>

#include "board/Board.h"
#include "display_panel/BoardControl.h"
#include "display_panel/BoardPage.h"
#include "display_panel/ExtensionServer.h"
#include "display_panel/GammaRampControl.h"
#include "display_panel/RefreshConfirmation.h"
#include "display_panel/RefreshJournal.h"
#include "display_panel/Resources.h"
#include "display_panel/SettingsStore.h"
#include "platform/base/Devices.h"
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
  for (UINT id = IDS_WARNING; id <= IDS_REFUSED; ++id) {
    LoadString(PanelModule(), id, buffer, 255);
    if (text == buffer) return id;
  }
  return 0;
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

void SetRegistryText(const char* key, const char* name, const std::string& bytes) {
  HKEY created = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, key, 0, "", 0, KEY_ALL_ACCESS, nullptr, &created, &disposition), 0);
  RegSetValueEx(created, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
  RegCloseKey(created);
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

  static inline HWND other = nullptr;
  std::unique_ptr<SimulatedDisplay> display_;
  HWND sheet_ = nullptr;
  HWND page_ = nullptr;
  std::map<UINT, int> answers_;
  std::vector<UINT> shown_;
  bool loseActivationOnKeep_ = false;
};

TEST_F(BoardPageTest, OpeningShowsTheDriverAndSendsItsGammaAndTheTvSettingsBack) {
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
  GammaRamp ramp = MakeGammaRamp(10);
  EXPECT_TRUE(std::equal(ramp.begin(), ramp.end(), state.Ramp.begin()));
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
  EXPECT_TRUE(ApplyGamma(nullptr, 20));
  GammaRamp sent = MakeGammaRamp(20);
  auto state = Driver();
  EXPECT_TRUE(std::equal(sent.begin(), sent.end(), state.Ramp.begin()));
  EXPECT_EQ(BoardControls(display_->TakeEscapes()),
            std::vector<std::string>{BoardControlLine(BC_GAMMA, BC_OP_CHANGE, 20, 1040)});
  // A change to the setting in force is only the query; a switch as wanted too.
  EXPECT_EQ(SetRefresh(nullptr, RATE_DEFAULT), RefreshChange::Unchanged);
  SetSwitch(nullptr, BC_BILINEAR_AUTO, true);
  EXPECT_EQ(BoardControls(display_->TakeEscapes()),
            (std::vector<std::string>{BoardControlLine(BC_REFRESH, BC_OP_QUERY, 0, 20),
                                      BoardControlLine(BC_BILINEAR_AUTO, BC_OP_QUERY, 0, 20)}));
  EXPECT_EQ(SetRefresh(nullptr, 75), RefreshChange::Changed);
  EXPECT_EQ(Driver().CurrentRefresh(), 75);
  EXPECT_TRUE(IdentifyDriver());
}

TEST_F(BoardPageTest, ControlsReachTheDriverAtOnceAndResendTheGamma) {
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
  for (const Case& c : cases) {
    Click(c.click);
    EXPECT_EQ(Driver().Switches, c.switchesOn) << c.click;
    auto lines = BoardControls(display_->TakeEscapes());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), BoardControlLine(BC_GAMMA, BC_OP_CHANGE, 10, 1040)) << c.click;
  }
  EXPECT_FALSE(ApplyEnabled());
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

TEST_F(BoardPageTest, ARefusedGammaPinsTheUpDownAtTen) {
  Open({{"Display", "RefuseGamma", "1"}});
  EXPECT_EQ(SendDlgItemMessage(page_, IDC_GAMMA_SPIN, UDM_GETRANGE, 0, 0), LRESULT(MAKELONG(10, 10)));
  char text[16];
  Type("20");
  GetDlgItemText(page_, IDC_GAMMA_EDIT, text, sizeof text);
  EXPECT_STREQ(text, "20");  // the typed value stays and is tried again
  EXPECT_EQ(Driver().Gamma, 10u);
}

TEST_F(BoardPageTest, RateMaskEnablesItsButtons) {
  struct Case {
    const char* mask;
    std::vector<int> enabled;
  } cases[] = {{"5", {1000, 1001, 1002, 1004}},
               {"0", {1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009}}};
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
  int checkedAfter;  // the buttons change only with the driver's setting
};

TEST_F(BoardPageTest, EveryBranchOfTheRefreshSequence) {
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
      {"refused, OK", {{"Display", "RefuseRates", "75"}}, {{IDS_WARNING, IDYES}, {IDS_NOTICE, IDOK}, {IDS_REFUSED, IDOK}},
       false, {IDS_WARNING, IDS_NOTICE, IDS_REFUSED}, 0, 0, 1006},
      {"refused, timed out", {{"Display", "RefuseRates", "75"}},
       {{IDS_WARNING, IDYES}, {IDS_NOTICE, IDOK}, {IDS_REFUSED, MessageBoxNoAnswer}},
       false, {IDS_WARNING, IDS_NOTICE, IDS_REFUSED}, 0, 0, 1006},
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
    EXPECT_FALSE(ReadRefreshJournal().has_value());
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
    std::string stored;
    int click;
    int checked;          // 0: none
    std::string written;  // the bytes after the page is gone
  } cases[] = {
      {"2", 0, IDC_BILINEAR_OFF, "2"},            // one byte, no terminating zero
      {"5", 0, 0, "5"},                           // nothing written
      {"5", IDC_BILINEAR_AUTO + 1, 0, "1"},       // the user picks one
      {"99999", 0, 0, "99999"},                   // longer than a number's four bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    Start();
    SetRegistryText(BF_KEY, "BilinearFilter", c.stored);
    OpenPage();
    for (int id = IDC_BILINEAR_AUTO; id <= IDC_BILINEAR_OFF; ++id) EXPECT_EQ(Checked(id), id == c.checked) << id;
    if (c.click) Click(c.click);
    Press(PSBTN_CANCEL);  // the sheet goes, and with it the page
    EXPECT_FALSE(IsWindow(sheet_));
    DWORD type = 0;
    EXPECT_EQ(RegistryBytes(BF_KEY, "BilinearFilter", &type), c.written);
    EXPECT_EQ(type, REG_SZ);
    ProcessDetach();
  }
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
  EXPECT_EQ(LoadTvSettings(&settings, &standard), LoadResult::Read);
  EXPECT_EQ(settings.mode, -7);
  EXPECT_EQ(settings.filterSize, -7);
  EXPECT_EQ(settings.fixedLevel, TV_FIXED_LEVEL);
  EXPECT_EQ(settings.scanType, -7);
  EXPECT_EQ(standard, -7);
  SaveTvSettings(settings, standard);
  EXPECT_EQ(RegistryBytes(TV_KEY, "TVStandard"), std::string("-7", 3));
}

TEST_F(BoardPageTest, AnUnconfirmedTrialIsTakenBackAtTheNextStart) {
  Start();
  ASSERT_EQ(SetRefresh(nullptr, 85), RefreshChange::Changed);
  // A panel that died with the keep question open (process 0: unknown).
  ASSERT_TRUE(WriteRefreshJournal({60, 85, 0}));
  OpenPage();
  EXPECT_EQ(Driver().CurrentRefresh(), 60);
  EXPECT_TRUE(Checked(1003));
  EXPECT_FALSE(ReadRefreshJournal().has_value());
  // A journal whose trial is no longer in force changes nothing.
  DestroyWindow(sheet_);
  ASSERT_TRUE(WriteRefreshJournal({72, 85, 0}));
  OpenPage();
  EXPECT_EQ(Driver().CurrentRefresh(), 60);
  EXPECT_FALSE(ReadRefreshJournal().has_value());
}

TEST_F(BoardPageTest, TheKeepQuestionWaitsForTheJournalToBeWrittenFirst) {
  Open();
  bool journalDuringQuestion = false;
  SetMessageBoxResponder([&](const MessageBoxRequest& request) {
    UINT id = StringOf(request.text);
    if (id == IDS_KEEP) journalDuringQuestion = ReadRefreshJournal().has_value() && ReadRefreshJournal()->tried == 75;
    return id == IDS_KEEP ? IDYES : id == IDS_WARNING ? IDYES : IDOK;
  });
  Click(1006);
  Press(PSBTN_APPLYNOW);
  EXPECT_TRUE(journalDuringQuestion);
  EXPECT_FALSE(ReadRefreshJournal().has_value());
}

// The board's PCI bus behind a recorder of the probes made through it.
struct ProbeRecorder final : PciBus {
  static inline PciBus* board = nullptr;
  static inline std::vector<std::string> probes;
  bool BiosPresent(DWORD* signature, BYTE* mechanisms, BYTE* major, BYTE* minor, BYTE* lastBus) override {
    probes.push_back("present");
    return board->BiosPresent(signature, mechanisms, major, minor, lastBus);
  }
  bool FindDevice(WORD vendor, WORD device, WORD index, BYTE* bus, BYTE* deviceFunction) override {
    char probe[32];
    std::snprintf(probe, sizeof probe, "find %04X:%04X#%u", vendor, device, index);
    probes.push_back(probe);
    return board->FindDevice(vendor, device, index, bus, deviceFunction);
  }
};

TEST_F(BoardPageTest, ChipProbesComeInOrderAndStopAtTheFirstFind) {
  static ProbeRecorder recorder;
  ProbeRecorder::board = GetPciBus();
  // The board's own devices, with the recorder in front of its bus.
  InstalledDrivers drivers;
  drivers.KernelDeviceAt = [](std::size_t index) -> KernelDeviceDriver* {
    return index == 0 ? &board::Board::Instance().Device() : nullptr;
  };
  drivers.Display = []() -> DisplayDevice* { return &board::Board::Instance().Display(); };
  drivers.Pci = []() -> PciBus* { return &recorder; };
  InstallDrivers(drivers);
  struct Case {
    const char* device;
    bool found;
    std::vector<std::string> probes;
  } cases[] = {
      {"1", true, {"present", "find 1163:0001#0"}},
      {"0x2000", true, {"present", "find 1163:0001#0", "find 1163:2000#0"}},
      {"0", false, {"present", "find 1163:0001#0", "find 1163:2000#0"}},
  };
  for (const Case& c : cases) {
    SimulatedDisplay display({{"Board", "PciDevice", c.device}});
    ProbeRecorder::probes.clear();
    EXPECT_EQ(FindDevuveChip(), c.found) << c.device;
    EXPECT_EQ(ProbeRecorder::probes, c.probes) << c.device;
  }
  drivers.Pci = [] { return ProbeRecorder::board; };
  InstallDrivers(drivers);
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
