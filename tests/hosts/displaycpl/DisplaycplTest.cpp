// displaycpl as a user drives it from the shell: the board's page loaded
// through the loader, choices reaching the display driver and the registry,
// the refresh sequence answered box by box, extensions that refuse to load
// skipped, the page laid out as its dialog template places it, two panels
// open at once, and a panel killed during its refresh trial.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/Profile.h"
#include "platform/base/Registry.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempWindowsDirectory.h"

namespace {

using Result = zoltest::ProgramResult;

std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

int Count(const std::string& text, const std::string& what) {
  int count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++count;
  return count;
}

// A program left running while the test goes on: standard output and
// error to files, standard input from /dev/null. Killed if the test ends
// first.
class Background {
 public:
  Background(const std::vector<std::string>& arguments, const std::string& out, const std::string& err) {
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
  }
  ~Background() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
  }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  bool Started() const { return pid_ > 0; }
  void Signal(int signal) { ::kill(pid_, signal); }
  // The exit status; -1 when it did not exit normally.
  int Wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
};

// The extension that was built.
std::string BuiltExtension() {
#ifdef VRTPANEL_PATH
  return VRTPANEL_PATH;
#else
  return "";
#endif
}

// Waits until condition holds, looking every 20 ms; false after a minute.
bool Eventually(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A value's type and bytes as the registry keeps them.
std::string StoredValue(const char* key, const char* name) {
  platform::HKEY opened = nullptr;
  if (platform::RegOpenKey(HKEY_LOCAL_MACHINE, key, &opened) != 0) return "<no key>";
  platform::BYTE data[64] = {};
  platform::DWORD size = sizeof data, type = 0;
  const platform::LONG result = platform::RegQueryValueEx(opened, name, nullptr, &type, data, &size);
  platform::RegCloseKey(opened);
  if (result != 0) return "<none>";
  return std::to_string(type) + ":" + std::string(reinterpret_cast<char*>(data), size);
}

class DisplaycplTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef VRTPANEL_PATH
    GTEST_SKIP() << "the extension is not built";
#endif
  }

  // Runs a program with a prefix of environment settings.
  Result Shell(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& environment = "") {
    return zoltest::RunProgram(environment, program, arguments, windir_.File("stderr.txt"));
  }
  // Headless, with the extension that was built.
  Result Panel(std::vector<std::string> actions, const std::string& environment = "") {
#ifdef VRTPANEL_PATH
    actions.insert(actions.begin(), {"--headless", "--extension", VRTPANEL_PATH});
#endif
    return Shell(DISPLAYCPL_PATH, actions, environment);
  }
  void Set(const char* section, const char* key, const char* value) {
    ASSERT_TRUE(platform::WritePrivateProfileString(section, key, value, "zolsim.ini"));
  }

  zoltest::TempWindowsDirectory windir_;
};

constexpr const char* WARNING = "WARNING!   You have specifed";
constexpr const char* NOTICE = "Windows will now adjust";
constexpr const char* KEEP = "Do you want to keep this setting.";
constexpr const char* RESTORED = "Windows has restored  your display's original refresh rate.";
constexpr const char* REFUSED = "The refresh rate you have chosen is not available in this mode.";

TEST_F(DisplaycplTest, FilterGammaAndSwitchesReachTheDriverAtOnceAndStay) {
  Set("Display", "EscapeLog", "escapes.log");
  const Result run = Panel({"page 1", "click 1014", "type 1010 20", "click 1016", "cancel"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Cancel does not undo them.
  EXPECT_NE(run.out.find("sheet: Cancel"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("driver: gamma=20 ramp[1]=0x0F0F0F"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("driver: bilinear-auto=0 bilinear-on=0 flip-no-vsync=0 mipmap=1"),
            std::string::npos)
      << run.out;
  const std::string log = ReadFile(windir_.File("escapes.log"));
  EXPECT_NE(log.find("21078 function=17 operation=0 value=20 in=1040 answer=1\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("21078 function=128 operation=0 value=0 in=20 answer=1\n"), std::string::npos);

  // The filter choice went to the registry when the page closed.
  const Result query = Shell(ZOLREG_PATH, {"query", "HKLM\\SOFTWARE\\Zeveduvud\\BF"});
  EXPECT_NE(query.out.find("    BilinearFilter    REG_SZ    2\n"), std::string::npos)
      << query.out << query.err;

  // The driver keeps its state for the next run.
  const Result again = Panel({"state"});
  EXPECT_EQ(Count(again.out, "driver: gamma=20"), 2) << again.out;
}

TEST_F(DisplaycplTest, RefreshChangeThroughTheQuestions) {
  struct Case {
    const char* what;
    std::vector<std::string> answers;
    const char* refuse;                // [Display] RefuseRates
    std::vector<const char*> boxes;    // texts in the order they open
    const char* refresh;
  };
  const Case cases[] = {
      {"kept", {"answer yes", "answer ok", "answer yes"}, "", {WARNING, NOTICE, KEEP}, "75"},
      {"not kept",
       {"answer yes", "answer ok", "answer no", "answer ok"},
       "",
       {WARNING, NOTICE, KEEP, RESTORED},
       "0"},
      {"warning declined", {"answer no"}, "", {WARNING}, "0"},
      // The keep question closes by itself after its real 15 seconds.
      {"no answer in time",
       {"answer yes", "answer ok", "timeout", "answer ok"},
       "",
       {WARNING, NOTICE, KEEP, RESTORED},
       "0"},
      {"refused", {"answer yes", "answer ok", "answer ok"}, "75", {WARNING, NOTICE, REFUSED}, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zoltest::TempWindowsDirectory windir;
    Set("Display", "RefuseRates", c.refuse);
    std::vector<std::string> actions = {"page 1", "click 1006", "apply"};
    actions.insert(actions.end(), c.answers.begin(), c.answers.end());
    actions.push_back("ok");
    const Result run = Panel(actions);
    ASSERT_EQ(run.status, 0) << run.err;
    std::size_t at = 0;
    for (const char* box : c.boxes) {
      at = run.out.find(box, at);
      EXPECT_NE(at, std::string::npos) << box << "\n" << run.out;
    }
    EXPECT_EQ(Count(run.out, "message box \"Quellmar Refresh Rate\""),
              static_cast<int>(c.boxes.size()))
        << run.out;
    // Each box is said once, on standard output only.
    for (const char* box : c.boxes) EXPECT_EQ(Count(run.out + run.err, box), 1) << box << "\n" << run.err;
    EXPECT_EQ(Count(run.out, "(default"), 0) << run.out;
    EXPECT_EQ(Count(run.out, "  closed by itself\n"),
              std::count(c.answers.begin(), c.answers.end(), "timeout"));
    EXPECT_NE(run.out.find(std::string("driver: refresh=") + c.refresh + " "), std::string::npos)
        << run.out;
  }
}

TEST_F(DisplaycplTest, ExtensionThatRefusesToLoadIsSkippedWithOneLine) {
  struct Case {
    const char* what;
    const char* section;
    const char* key;
    const char* value;
    std::string extension;
    std::string environment;
  };
  std::string panel;
#ifdef VRTPANEL_PATH
  panel = VRTPANEL_PATH;
#endif
  const Case cases[] = {
      {"no chip", "Board", "PciDevice", "0", panel, ""},
      {"no echo", "Display", "Identify", "0", panel, ""},
      {"entry point refuses", "Board", "PciDevice", "1", TEST_MODULE_PATH,
       "ZOL_TEST_MODULE_REFUSE=1"},
      {"no such file", "Board", "PciDevice", "1", windir_.File("libnothing.so"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zoltest::TempWindowsDirectory windir;
    Set(c.section, c.key, c.value);
    const Result run = Shell(DISPLAYCPL_PATH,
                             {"--headless", "--extension", c.extension, "layout", "ok"},
                             c.environment);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Count(run.err, "\n"), 1) << run.err;
    EXPECT_EQ(run.err.rfind("displaycpl: " + c.extension + ": not loaded (", 0), 0u) << run.err;
    EXPECT_NE(run.out.find("page \"Settings\""), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Skiventa95+"), std::string::npos) << run.out;
  }
  // With the later chip the page is there.
  Set("Board", "PciDevice", "0x2000");
  const Result later = Panel({"page 1", "layout", "ok"});
  EXPECT_EQ(later.status, 0) << later.err;
  EXPECT_NE(later.out.find("page \"Skiventa95+\""), std::string::npos) << later.out;
}

TEST_F(DisplaycplTest, SettingsPageShowsModeAndRefreshFromTheDriver) {
  ASSERT_TRUE(platform::WritePrivateProfileString("Refresh", "1024x768x16", "85", "zoldrv.ini"));
  const Result run = Panel({"layout", "ok"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\"1024 by 768 pixels, 16 bits\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"85 Hz\""), std::string::npos) << run.out;
}

TEST_F(DisplaycplTest, CommandLine) {
  struct Case {
    std::vector<std::string> arguments;
    std::string environment;
    int status;
    const char* says;  // on standard output (status 0) or standard error
  };
  const Case cases[] = {
      {{"--help"}, "", 0, "Usage: displaycpl"},
      {{"--frobnicate"}, "", 2, "unknown option --frobnicate"},
      {{"--script"}, "", 2, "--script needs a value"},
      {{"--script", "/nonexistent/script"}, "", 2, "cannot read the script"},
      {{"--headless", "jump 3"}, "", 2, "unknown action 'jump'"},
      {{"--headless", "click x"}, "", 2, "control id is not a number"},
      {{"--headless", "answer maybe"}, "", 2, "answer yes, no, ok or cancel"},
      {{"--headless", "--no-extensions"}, "", 1, "no display"},
      {{"--headless", "--no-extensions", "click 4242"}, "", 1, "the page has no control 4242"},
      {{"--headless", "--no-extensions", "page 3"}, "", 1, "no such page"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    const Result run = Shell(DISPLAYCPL_PATH, c.arguments, c.environment);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE((c.status == 0 ? run.out : run.err).find(c.says), std::string::npos)
        << run.out << run.err;
  }
}

TEST_F(DisplaycplTest, StopSignalClosesTheSheetWithCancel) {
  // The signal comes once the script waits, however long the start took.
  Background panel({DISPLAYCPL_PATH, "--headless", "--no-extensions", "wait 60000"}, windir_.File("panel.out"),
                   windir_.File("panel.err"));
  ASSERT_TRUE(panel.Started());
  ASSERT_TRUE(Eventually([&] { return ReadFile(windir_.File("panel.out")).find("  waiting 60000 ms\n") != std::string::npos; }));
  panel.Signal(SIGTERM);
  EXPECT_EQ(panel.Wait(), 0) << ReadFile(windir_.File("panel.err"));
  const std::string out = ReadFile(windir_.File("panel.out"));
  EXPECT_NE(out.find("sheet: Cancel\ndriver: mode="), std::string::npos) << out;
}

// Values of the wrong type or length stay byte for byte through a panel
// that opens the page and closes it, as zolreg shows them and as the
// registry keeps them.
TEST_F(DisplaycplTest, HostileRegistryValuesSurviveOpeningAndClosingThePage) {
  const std::vector<std::vector<std::string>> values = {
      {"HKLM\\SOFTWARE\\Zeveduvud\\TV", "TVStandard", "REG_SZ", "12345"},
      {"HKLM\\SOFTWARE\\Zeveduvud\\TV", "TVEnable", "REG_DWORD", "1"},
      {"HKLM\\SOFTWARE\\Zeveduvud\\TV", "ScanType", "REG_BINARY", "0102"},
      {"HKLM\\SOFTWARE\\Zeveduvud\\BF", "BilinearFilter", "REG_DWORD", "2"},
  };
  for (const auto& v : values) {
    const Result add = Shell(ZOLREG_PATH, {"add", v[0], "/v", v[1], "/t", v[2], "/d", v[3], "/f"});
    ASSERT_EQ(add.status, 0) << add.out << add.err;
  }
  const auto shown = [&] {
    return Shell(ZOLREG_PATH, {"query", "HKLM\\SOFTWARE\\Zeveduvud\\TV"}).out +
           Shell(ZOLREG_PATH, {"query", "HKLM\\SOFTWARE\\Zeveduvud\\BF"}).out;
  };
  const auto stored = [&] {
    std::string all;
    for (const auto& v : values) all += StoredValue(v[0].c_str() + 5, v[1].c_str()) + "\n";
    return all;
  };
  const std::string before = shown(), bytesBefore = stored();
  ASSERT_NE(before.find("TVStandard    REG_SZ    12345"), std::string::npos) << before;
  const Result run = Panel({"page 1", "click 1016", "ok"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(shown(), before);
  EXPECT_EQ(stored(), bytesBefore);
}

// Two panels at once, each with its own user: B sets a gamma and, while
// A's refresh trial is open, tries a rate of its own, which it may not;
// A keeps its rate and then clicks MipMap. Neither undoes the other.
TEST_F(DisplaycplTest, TwoPanelsAtOnceKeepEachOthersChoices) {
  const std::string journal = windir_.File("vrtpanel-refresh.journal");
  Background a({DISPLAYCPL_PATH, "--headless", "--extension", BuiltExtension(), "page 1", "click 1006", "apply",
                "answer yes", "answer ok", "wait 12000", "answer yes", "click 1016", "ok"},
               windir_.File("a.out"), windir_.File("a.err"));
  ASSERT_TRUE(a.Started());
  // A's trial is on (its journal is held) before B starts.
  ASSERT_TRUE(Eventually([&] { return ReadFile(windir_.File("a.out")).find(KEEP) != std::string::npos; }));
  ASSERT_TRUE(std::filesystem::exists(journal));
  const Result b = Panel({"page 1", "type 1010 20", "click 1007", "apply", "answer ok", "ok"});
  EXPECT_EQ(b.status, 0) << b.err;
  EXPECT_NE(b.out.find("Another Display Properties window is trying a new refresh rate."), std::string::npos)
      << b.out;
  EXPECT_EQ(b.out.find(WARNING), std::string::npos) << b.out;
  EXPECT_EQ(a.Wait(), 0) << ReadFile(windir_.File("a.err"));
  const std::string aOut = ReadFile(windir_.File("a.out"));
  EXPECT_EQ(Count(aOut, "message box \"Quellmar Refresh Rate\""), 3) << aOut;
  EXPECT_NE(aOut.find("driver: refresh=75 "), std::string::npos) << aOut;
  EXPECT_NE(aOut.find("driver: gamma=20 "), std::string::npos) << aOut;
  EXPECT_NE(aOut.find("mipmap=1"), std::string::npos) << aOut;
  // And as the next panel finds the driver.
  const Result after = Panel({"state"});
  EXPECT_EQ(Count(after.out, "driver: refresh=75 "), 2) << after.out;
  EXPECT_EQ(Count(after.out, "driver: gamma=20 "), 2) << after.out;
  EXPECT_FALSE(std::filesystem::exists(journal));
}

// A panel killed while its keep question is open: the next start of the
// panel, which only shows its Settings page, puts the old rate back.
TEST_F(DisplaycplTest, KilledDuringATrialTheNextStartPutsTheOldRateBack) {
  Background killed({DISPLAYCPL_PATH, "--headless", "--extension", BuiltExtension(), "page 1", "click 1006", "apply",
                     "answer yes", "answer ok", "wait 600000"},
                    windir_.File("killed.out"), windir_.File("killed.err"));
  ASSERT_TRUE(killed.Started());
  ASSERT_TRUE(Eventually([&] { return ReadFile(windir_.File("killed.out")).find(KEEP) != std::string::npos; }));
  killed.Signal(SIGKILL);
  EXPECT_EQ(killed.Wait(), -1);
  char refresh[16] = {};
  platform::GetPrivateProfileString("Refresh", "1024x768x16", "", refresh, sizeof refresh, "zoldrv.ini");
  ASSERT_STREQ(refresh, "75");  // the trial's rate is in force

  const Result next = Panel({"layout", "ok"});
  ASSERT_EQ(next.status, 0) << next.err;
  EXPECT_NE(next.out.find("page \"Settings\""), std::string::npos) << next.out;
  EXPECT_EQ(next.out.find("Skiventa95+\" base"), std::string::npos) << next.out;  // never opened
  EXPECT_NE(next.out.find("\"Default\""), std::string::npos) << next.out;       // as the Settings page shows it
  EXPECT_NE(next.out.find("driver: refresh=0 (Default)"), std::string::npos) << next.out;
  EXPECT_FALSE(std::filesystem::exists(windir_.File("vrtpanel-refresh.journal")));
}

// Dialog 101 in dialog units, as its template places the controls.
struct Placed {
  int id;
  const char* text;
  int x, y, cx, cy;
};
constexpr Placed DIALOG_101[] = {
    {-1, "IDI_VCON", 20, 25, 21, 20},         {-1, "Refresh Rates", 69, 37, 74, 144},
    {1000, "Default", 85, 51, 39, 10},        {1001, "Optimal", 85, 64, 39, 10},
    {1002, "56 Hz", 85, 77, 39, 10},          {1003, "60 Hz", 85, 90, 39, 10},
    {1004, "70 Hz", 85, 103, 39, 10},         {1005, "72 Hz", 85, 116, 39, 10},
    {1006, "75 Hz", 85, 128, 39, 10},         {1007, "85 Hz", 85, 141, 39, 10},
    {1008, "100 Hz", 85, 155, 39, 10},        {1009, "120 Hz", 85, 168, 39, 10},
    {-1, "Bilinear Filter", 155, 37, 74, 54}, {1012, "Auto", 169, 51, 36, 8},
    {1013, "Always On", 169, 64, 48, 8},      {1014, "Always Off", 169, 77, 48, 8},
    {-1, "Gamma Correction", 155, 103, 74, 31}, {1010, nullptr, 169, 114, 46, 12},
    {-1, "DirectDraw", 156, 142, 74, 39},     {1016, "MipMap", 169, 156, 41, 10},
    {1015, "Vsync in Flip", 169, 169, 55, 10},
};

TEST_F(DisplaycplTest, PresentedPageIsLaidOutAsDialog101PlacesIt) {
  const std::string picture = windir_.File("page.png");
  // Headless there is no picture to take.
  const Result run = Panel({"page 1", "screenshot " + picture, "ok"});
  const Result shown = Shell(DISPLAYCPL_PATH,
                             {"--extension",
#ifdef VRTPANEL_PATH
                              VRTPANEL_PATH,
#endif
                              "page 1", "layout", "screenshot " + picture, "ok"},
                             "QT_QPA_PLATFORM=offscreen");
  ASSERT_EQ(run.status, 1);  // no screenshot without a display
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_GT(ReadFile(picture).size(), 1000u);

  int baseX = 0, baseY = 0;
  std::map<std::string, std::vector<int>> rects;  // by text (id for the edit)
  std::istringstream lines(shown.out);
  for (std::string line; std::getline(lines, line);) {
    if (std::sscanf(line.c_str(), "page \"Skiventa95+\" base %d %d", &baseX, &baseY) == 2) continue;
    int id = 0, x = 0, y = 0, w = 0, h = 0;
    char kind[64] = {};
    const std::size_t open = line.find('"'), close = line.rfind('"');
    if (line.rfind("control ", 0) != 0 || open == std::string::npos || open == close) continue;
    if (std::sscanf(line.c_str(), "control %d %63s", &id, kind) != 2 ||
        std::sscanf(line.c_str() + close + 1, "%d %d %d %d", &x, &y, &w, &h) != 4)
      continue;
    const std::string text = line.substr(open + 1, close - open - 1);
    rects[id == 1010 ? "#1010" : text] = {x, y, w, h};
  }
  const auto pixels = [](int units, int base, int per) { return (units * base + per / 2) / per; };
  ASSERT_EQ(baseX, 6) << shown.out;
  ASSERT_EQ(baseY, 13);
  for (const Placed& p : DIALOG_101) {
    const std::string key = p.text ? p.text : "#" + std::to_string(p.id);
    SCOPED_TRACE(key);
    ASSERT_EQ(rects.count(key), 1u) << shown.out;
    const std::vector<int>& r = rects[key];
    // Each value on its own, rounded as MulDiv rounds (the dialog manager's way).
    EXPECT_EQ(r[0], pixels(p.x, baseX, 4));
    EXPECT_EQ(r[1], pixels(p.y, baseY, 8));
    // The up-down sits at its buddy's right edge, inside the edit's width.
    const int upDown = p.id == 1010 ? pixels(11, baseX, 4) : 0;
    EXPECT_EQ(r[2], pixels(p.cx, baseX, 4) - upDown);
    EXPECT_EQ(r[3], pixels(p.cy, baseY, 8));
  }
  const std::vector<int>& edit = rects["#1010"];
  EXPECT_EQ(rects["Spin1"], (std::vector<int>{edit[0] + edit[2], edit[1], pixels(11, baseX, 4),
                                               edit[3]}));
}

}  // namespace
