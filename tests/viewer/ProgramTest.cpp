// zoltvs_devuve as a program: run under Qt's offscreen platform, closed by
// SIGTERM or SIGINT, with the stored selections read back through the
// registry tool zolreg, as a user would see them.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TempWindowsDirectory.h"
#include "zoltv/Version.h"

// posix_spawn hands the child this process's environment through environ, so a setenv made
// beforehand, such as QT_QPA_PLATFORM, reaches the viewer.
extern char** environ;

namespace {

// The viewer's settings key as zolreg's query and add commands take it; it contains spaces, so
// StoredValues and AddValue put it in quotes.
const std::string Key = "HKCU\\Software\\Ruk Solvenar\\ZOL TV S3";

struct Outcome {
  // Stays -1 when popen fails; otherwise it holds pclose's raw wait status, to be read with
  // WIFEXITED and WEXITSTATUS.
  int status = -1;
  std::string output;
};

// Runs a command line through the shell and collects what it prints.
Outcome Shell(const std::string& command) {
  Outcome run;
  // Appending 2>&1 folds the command's error stream into the captured text, so messages the viewer
  // writes to stderr are seen as well.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  // fgets reads at most 511 characters at a time, so a longer line arrives in several pieces that
  // the loop joins back together.
  std::array<char, 512> buffer;
  while (fgets(buffer.data(), int(buffer.size()), pipe) != nullptr) run.output += buffer.data();
  run.status = pclose(pipe);
  return run;
}

// Only the printed text is kept and zolreg's exit status is not checked, so a failed query just
// yields output with no REG_ lines.
std::string Zolreg(const std::string& arguments) { return Shell(std::string(ZOLREG) + " " + arguments).output; }

// The viewer's values as zolreg shows them: name -> "REG_DWORD 0x4".
std::map<std::string, std::string> StoredValues() {
  std::map<std::string, std::string> values;
  std::istringstream lines(Zolreg("query \"" + Key + "\""));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string name, type, data;
    // Only the first three words are read, so data containing spaces keeps only its first word; a
    // line whose second word does not start with REG_ is skipped, and with no such line the map is
    // empty, which the failed-start test expects when nothing was saved.
    if (fields >> name >> type >> data && type.rfind("REG_", 0) == 0) values[name] = type + " " + data;
  }
  return values;
}

void AddValue(const std::string& name, const std::string& type, const std::string& data) {
  // Name, type and data are pasted in unquoted, so each must be a single shell word.
  Zolreg("add \"" + Key + "\" /v " + name + " /t " + type + " /d " + data + " /f");
}

// Starts the viewer, lets it show live video for a while, sends the signal
// and answers its exit status.
int RunViewerUntil(int signal, int ms = 1500) {
  // Set in this process so the spawned viewer inherits it through environ; it also stays set for
  // the tests that follow.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  pid_t pid = 0;
  char program[] = VIEWER;
  char* argv[] = {program, nullptr};
  // -1 stands for a failed spawn rather than a wait status.
  if (posix_spawn(&pid, VIEWER, nullptr, nullptr, argv, environ) != 0) return -1;
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  // The sleep gives the viewer time to start and show video before the signal; waitpid then
  // blocks, without a time limit, until the viewer has exited.
  kill(pid, signal);
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST(ProgramTest, SignalsCloseLikeTheCloseBox) {
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    // Each signal gets its own temporary Windows directory, so the second run does not see what
    // the first one saved.
    zoltest::TempWindowsDirectory windir;
    const int status = RunViewerUntil(signal);
    // A normal exit shows the viewer handled the signal and closed itself; had the signal's
    // default action ended it, WIFEXITED would be false.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const auto values = StoredValues();
    // These are the values a run from an empty registry saves, the same defaults
    // StartsFromDefaultsAndSavesOnClose checks; at() throws and fails the test if a value was
    // never written.
    EXPECT_EQ(values.at("TVStandard"), "REG_DWORD 0x4");
    EXPECT_EQ(values.at("InputFormat"), "REG_DWORD 0x2");
    EXPECT_EQ(values.at("OutputFormat"), "REG_DWORD 0x0");
    EXPECT_EQ(values.at("Connector"), "REG_DWORD 0x0");
    // ruk.ini is read from the same temporary directory; finding FrameCount= in it shows the VBI
    // statistics were written on the way out.
    std::ifstream ruk(windir.File("ruk.ini"));
    std::stringstream text;
    text << ruk.rdbuf();
    EXPECT_NE(text.str().find("FrameCount="), std::string::npos) << "VBI statistics written";
  }
}

struct StoredCase {
  const char* what;
  std::vector<std::array<const char*, 3>> before;  // name, type, data
  // Only the values named here are checked after the run; any other stored value may hold
  // anything.
  std::map<std::string, std::string> after;
};

TEST(ProgramTest, StoredSelectionsAreReadNormalisedAndSavedBack) {
  // zolreg shows REG_DWORD data as unsigned hexadecimal, so a kept -1 reads back as 0xffffffff and
  // -2 as 0xfffffffe.
  const StoredCase cases[] = {
      {"format 3 becomes 2", {{"InputFormat", "REG_DWORD", "3"}}, {{"InputFormat", "REG_DWORD 0x2"}}},
      {"view 4 at format 2 becomes 0",
       {{"InputFormat", "REG_DWORD", "2"}, {"OutputFormat", "REG_DWORD", "4"}},
       {{"OutputFormat", "REG_DWORD 0x0"}}},
      {"view -3 becomes 0", {{"OutputFormat", "REG_DWORD", "-3"}}, {{"OutputFormat", "REG_DWORD 0x0"}}},
      {"view -1 is kept", {{"OutputFormat", "REG_DWORD", "-1"}}, {{"OutputFormat", "REG_DWORD 0xffffffff"}}},
      {"view 3 at format 4 is kept",
       {{"InputFormat", "REG_DWORD", "4"}, {"OutputFormat", "REG_DWORD", "3"}},
       {{"InputFormat", "REG_DWORD 0x4"}, {"OutputFormat", "REG_DWORD 0x3"}}},
      {"a string standard is ignored", {{"TVStandard", "REG_SZ", "0"}}, {{"TVStandard", "REG_DWORD 0x4"}}},
      {"connector 7 is passed through", {{"Connector", "REG_DWORD", "7"}}, {{"Connector", "REG_DWORD 0x7"}}},
      {"a string connector \"1\" is ignored, not read as 49",
       {{"Connector", "REG_SZ", "1"}},
       {{"Connector", "REG_DWORD 0x0"}}},
      {"SECAM, 1/8, Input X 2, S-video",
       {{"TVStandard", "REG_DWORD", "7"},
        {"InputFormat", "REG_DWORD", "8"},
        {"OutputFormat", "REG_DWORD", "-2"},
        {"Connector", "REG_DWORD", "2"}},
       {{"TVStandard", "REG_DWORD 0x7"},
        {"InputFormat", "REG_DWORD 0x8"},
        {"OutputFormat", "REG_DWORD 0xfffffffe"},
        {"Connector", "REG_DWORD 0x2"}}},
  };
  for (const StoredCase& c : cases) {
    SCOPED_TRACE(c.what);
    zoltest::TempWindowsDirectory windir;
    // The values are written before the viewer starts, so it reads them at start-up, and the close
    // writes back its normalised selections.
    for (const auto& [name, type, data] : c.before) AddValue(name, type, data);
    const int status = RunViewerUntil(SIGTERM, 1200);
    // ASSERT ends the whole test at the first row whose viewer did not exit cleanly, since its
    // stored values would then say nothing.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto values = StoredValues();
    for (const auto& [name, expected] : c.after) {
      // count() comes first, so a missing value is reported by name instead of at() throwing.
      ASSERT_EQ(values.count(name), 1u) << name;
      EXPECT_EQ(values.at(name), expected) << name;
    }
  }
}

TEST(ProgramTest, AFailedStartOnADisplayNobodySeesEndsByItselfWithStatusOne) {
  // Its message box cannot be answered there: the box prints its words and
  // takes OK, and the program ends as after a click, saving nothing, with
  // the failure as its exit status.
  struct Case {
    const char* board;
    const char* message;
  };
  // Each row makes one start-up step fail through the simulated board's settings and gives the
  // text the viewer prints for its message box.
  const Case cases[] = {
      {"KernelDevice=0", "ZOLTV_DEVUVE: Could not initialize ZOL\n"},
      {"FourccBlit=0", "ZOLTV_DEVUVE: Could not create Output\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.board);
    zoltest::TempWindowsDirectory windir;
    // The temporary stream is flushed and closed at the end of this statement, before the viewer
    // starts and reads the board settings.
    std::ofstream(windir.File("zolsim.ini")) << "[Board]\n" << c.board << "\n";
    // timeout sends SIGKILL after 30 seconds, so a viewer stuck in a box nobody can answer cannot
    // stall the suite.
    const Outcome run = Shell("QT_QPA_PLATFORM=offscreen timeout -s KILL 30 " + std::string(VIEWER));
    ASSERT_TRUE(WIFEXITED(run.status)) << "hung until killed";
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    // The registry stays empty because the failure ends the program before any save.
    EXPECT_TRUE(StoredValues().empty());
  }
}

// Runs the viewer with arguments, sends the signals at the given times
// (ms after the start) and waits at most limitMs for it to end; a viewer
// still running then is killed and reported as hung (status -1).
int RunViewerWithin(const std::vector<const char*>& arguments, const std::vector<int>& signalsAtMs,
                    int limitMs) {
  // As in RunViewerUntil, the child gets the offscreen platform through environ.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // argv[0] is the program path, followed by the arguments and the terminating null that
  // posix_spawn needs.
  std::vector<char*> argv{const_cast<char*>(VIEWER)};
  for (const char* argument : arguments) argv.push_back(const_cast<char*>(argument));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // -2 marks a failed spawn, kept apart from -1, which means the viewer hung.
  if (posix_spawn(&pid, VIEWER, nullptr, nullptr, argv.data(), environ) != 0) return -2;
  const auto start = std::chrono::steady_clock::now();
  std::size_t sent = 0;
  for (;;) {
    int status = 0;
    // WNOHANG polls without blocking, so the status is answered as soon as the viewer has ended,
    // even if not every signal was sent.
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    if (elapsed > limitMs) break;
    // Every entry sends SIGTERM; times are taken in order and at most one is sent per 20 ms poll,
    // so {1500, 2500} sends the first at the first poll at or after 1500 ms and the second at or
    // after 2500 ms.
    if (sent < signalsAtMs.size() && elapsed >= signalsAtMs[sent]) {
      kill(pid, SIGTERM);
      ++sent;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Reaching the limit kills the viewer and reaps it, so no process outlives the test.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

TEST(ProgramTest, RunsThatCannotGoOnStillEnd) {
  struct Case {
    const char* what;
    const char* boardSettings;
    // Makes registry.db a directory, so saving the settings at close fails.
    bool registryIsADirectory;
    std::vector<const char*> arguments;
    std::vector<int> signalsAtMs;
    // The exit status expected once the viewer ends by itself.
    int status;
  };
  const Case cases[] = {
      // The first SIGTERM's save fails and its message box waits; the second
      // one must finish the shutdown instead of opening another box.
      {"second close request while the save failure is shown", "", true, {}, {1500, 2500}, 0},
      // Start-up stops at "Could not open Kernel support"; --seconds ends it,
      // and the start did not succeed.
      {"--seconds during a start that waits in a message box", "[Board]\nKernelDevice=0\n", false,
       {"--seconds", "1"}, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zoltest::TempWindowsDirectory windir;
    std::ofstream(windir.File("zolsim.ini")) << c.boardSettings;
    if (c.registryIsADirectory) std::filesystem::create_directory(windir.File("registry.db"));
    // Each case gets at most 15 seconds before it counts as hung.
    const int status = RunViewerWithin(c.arguments, c.signalsAtMs, 15000);
    ASSERT_NE(status, -1) << "the viewer hung";
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), c.status);
  }
}

TEST(ProgramTest, WithoutADisplayItSaysHowToRunIt) {
  // env -u removes every variable that could name a display or a Qt platform, so the viewer finds
  // none to use.
  const Outcome run = Shell("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + std::string(VIEWER));
  EXPECT_EQ(WEXITSTATUS(run.status), 1);
  // Exactly one newline: the advice is a single line, and it must name xvfb-run.
  EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
  EXPECT_NE(run.output.find("xvfb-run"), std::string::npos) << run.output;
}

TEST(ProgramTest, HelpVersionAndBadOptions) {
  const Outcome help = Shell(std::string(VIEWER) + " --help");
  EXPECT_EQ(WEXITSTATUS(help.status), 0);
  EXPECT_NE(help.output.find("Usage: zoltvs_devuve"), std::string::npos);
  const Outcome version = Shell(std::string(VIEWER) + " --version");
  EXPECT_EQ(WEXITSTATUS(version.status), 0);
  // The version line must match exactly, including zoltv::VERSION from the build and the trailing
  // newline.
  EXPECT_EQ(version.output, std::string("zoltvs_devuve (ZolTV) ") + zoltv::VERSION + "\n");
  const Outcome bad = Shell(std::string(VIEWER) + " --seconds soon");
  // A non-numeric --seconds value exits with 2, unlike a failed start, which exits with 1, and the
  // message names the option.
  EXPECT_EQ(WEXITSTATUS(bad.status), 2);
  EXPECT_NE(bad.output.find("--seconds"), std::string::npos);
}

TEST(ProgramTest, SecondsAndSnapshotCloseWithAPicture) {
  zoltest::TempWindowsDirectory windir;
  // Needed by the Shell call below, whose shell and viewer inherit the variable.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string png = windir.File("shot.png");
  const Outcome run = Shell(std::string(VIEWER) + " --seconds 2 --snapshot " + png);
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
  std::ifstream file(png, std::ios::binary);
  // Zeroed so a missing or short file compares unequal to PNG instead of reading leftover bytes;
  // bytes 1 to 3 of a PNG file's signature are the letters PNG.
  char magic[4] = {};
  file.read(magic, 4);
  EXPECT_EQ(std::string(magic + 1, 3), "PNG");
  // Ending through --seconds saves the settings, so TVStandard holds the default 4, just as after
  // a close.
  EXPECT_EQ(StoredValues().at("TVStandard"), "REG_DWORD 0x4") << "closed as WM_CLOSE does";
}

}  // namespace
