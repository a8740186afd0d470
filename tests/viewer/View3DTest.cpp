// The 3D view in the viewer on the simulated board, headless: Start 3D and
// the ways back, the page rotation through the real field service, the
// marker strip, the mode choice, every failed start and the eye swap.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board/display/BlitEngine.h"
#include "board/Board.h"
#include "capture_core/OverlayOutput.h"
#include "capture_core/VideoInput.h"
#include "platform/base/Devices.h"
#include "platform/base/Faults.h"
#include "platform/base/MessageBox.h"
#include "platform/base/Profile.h"
#include "platform/base/Threads.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Window.h"
#include "tests/viewer/support/ViewerFixture.h"
#include "viewer/FullScreenOutput.h"
#include "viewer/MainWindow.h"
#include "viewer/ViewerApp.h"

namespace {

using namespace platform;

// Stands for "the key goes to the main window" in a table of messages.
constexpr UINT MAIN_WINDOW = 0x8000;
constexpr char Marker[] = "Could not create 3D\nDDError : ";

// One line of the page log for a field the view handled.
struct Handled {
  unsigned long long field = 0;
  int parity = 0;
  int page = 0;
  std::uint32_t base = 0;
  int skipped = 0;  // fields skipped right before it
};

// One line of the board's scan-out log for a field shown in a mode.
struct Shown {
  unsigned long long field = 0;
  int parity = 0;
  std::uint32_t control = 0;
  std::uint32_t base = 0;
  std::string faults;  // " torn", " nopage", ...; empty when none
};

// The board's scan-out log: the fields shown in the mode, up to its end.
std::vector<Shown> ScanoutLines(const std::string& text, bool* left = nullptr) {
  std::vector<Shown> lines;
  std::istringstream in(text);
  std::string line;
  if (left != nullptr) *left = false;
  while (std::getline(in, line)) {
    if (line.find(" mode desktop") != std::string::npos && left != nullptr) *left = true;
    Shown s;
    int used = 0;
    if (std::sscanf(line.c_str(), "%llu %d %x %x%n", &s.field, &s.parity, &s.control, &s.base, &used) == 4) {
      s.faults = line.substr(static_cast<std::size_t>(used));
      if (s.faults != " desktop") lines.push_back(s);
    }
  }
  return lines;
}

// What the windowed state looks like, compared before and after the view.
struct Windowed {
  bool output = false;
  bool videoWindow = false;
  bool displayMode = false;
  int cursor = 0;
  int captureWidth = 0, captureHeight = 0;
  int viewWidth = 0, viewHeight = 0;
  bool operator==(const Windowed&) const = default;
};

void PrintTo(const Windowed& w, std::ostream* out) {
  *out << "{output " << w.output << " window " << w.videoWindow << " mode " << w.displayMode << " cursor "
       << w.cursor << " capture " << w.captureWidth << "x" << w.captureHeight << " view " << w.viewWidth << "x"
       << w.viewHeight << "}";
}

class View3DTest : public viewertest::ViewerFixture {
 protected:
  // NTSC at 1/2 (320 x 240) shown at twice its size.
  bool StartNtsc() {
    StoreDword("TVStandard", 0);
    StoreDword("OutputFormat", -2);
    return Start();
  }
  void Command(int id) { SendMessage(viewer::App().MainWindow, WM_COMMAND, WPARAM(id), 0); }
  static FullScreenOutput* View() { return viewer::App().FullScreenView.get(); }
  void FullScreenKey(WPARAM key) { SendMessage(View()->Window, WM_KEYDOWN, key, 0); }

  Windowed State() const {
    const viewer::ViewerApp& app = viewer::App();
    Windowed w;
    w.output = app.Output != nullptr;
    w.videoWindow = w.output && app.Output->Window != nullptr && IsWindow(app.Output->Window);
    w.displayMode = board::Board::Instance().Display().CurrentDisplayMode(nullptr, nullptr);
    w.cursor = CursorDisplayCount();
    w.captureWidth = app.Input->CaptureWidth;
    w.captureHeight = app.Input->CaptureHeight;
    w.viewWidth = VideoWindowSize().Width;
    w.viewHeight = VideoWindowSize().Height;
    return w;
  }

  std::vector<Handled> PageLog() const {
    std::vector<Handled> lines;
    std::istringstream in(ReadFile("pages.log"));
    std::string line;
    int skipped = 0;
    while (std::getline(in, line)) {
      Handled h;
      long long micros = 0;
      if (std::sscanf(line.c_str(), "%llu %d %d %x %lld", &h.field, &h.parity, &h.page, &h.base, &micros) == 5) {
        h.skipped = skipped;
        skipped = 0;
        lines.push_back(h);
      } else if (line.size() > 5 && line.substr(line.size() - 5) == " skip") {
        ++skipped;
      }
    }
    return lines;
  }

  static board::ScanoutCounts Counts() { return board::Board::Instance().Display().Counts(); }

  // What the board shows for the fields of each parity over about ms: the
  // top MARKER_LINES lines of the picture, one colour per line (-1: not one
  // colour across); every different one seen, by parity.
  static std::vector<std::set<std::vector<int>>> ShownTopLines(int ms) {
    std::vector<std::set<std::vector<int>>> byParity(2);
    std::vector<std::uint16_t> pixels(640 * 480);
    std::uint64_t seen = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      ScanoutState state;
      if (board::Board::Instance().Display().CopyScanout(&state, reinterpret_cast<std::uint8_t*>(pixels.data()),
                                                         1280, 640, 480) &&
          state.Field != seen) {
        seen = state.Field;
        std::vector<int> colours;
        for (int y = 0; y < FullScreenOutput::MARKER_LINES; ++y) {
          int colour = pixels[y * 640];
          for (int x = 1; x < 640; ++x) {
            if (pixels[y * 640 + x] != pixels[y * 640]) colour = -1;
          }
          colours.push_back(colour);
        }
        byParity[state.Parity & 1].insert(colours);
      }
      Sleep(2);
    }
    return byParity;
  }

  // Pumps until the page log holds more than count lines (10 s at most:
  // slow sanitizer builds take longer than the second of skipped fields).
  void PumpUntilHandled(std::size_t count) {
    for (int i = 0; i < 100 && PageLog().size() <= count; ++i) Pump(100);
  }

  // The top MARKER_LINES lines of a page, one colour per line (its first
  // pixel), or -1 for a line that is not one colour across.
  static std::vector<int> TopLines(int page) {
    std::vector<int> colours;
    DDSURFACEDESC locked;
    auto& surface = View()->Pages[page];
    if (surface->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr) != DD_OK) return colours;
    for (int y = 0; y < FullScreenOutput::MARKER_LINES; ++y) {
      const auto* row = reinterpret_cast<const std::uint16_t*>(static_cast<std::uint8_t*>(locked.lpSurface) +
                                                               y * locked.lPitch);
      int colour = row[0];
      for (DWORD x = 1; x < locked.dwWidth; ++x) {
        if (row[x] != row[0]) colour = -1;
      }
      colours.push_back(colour);
    }
    surface->Unlock(locked.lpSurface);
    return colours;
  }
};

// RGB 5:6:5 of the strip's colours.
constexpr int R = 0xF800, K = 0, Y = 0xFFE0, G = 0x07E0;
const std::vector<int> Strip = {R, K, R, K, R, K, R, K, G, K, Y, K, Y, K, G};
const std::vector<int> BlackTop(FullScreenOutput::MARKER_LINES, 0);

// The rotation from a resync on: the page each field fills, and the page
// whose base it writes, by the parity of the first field handled. With
// parity 1 first: fills 2, 3, 4, 0, 1, 2, ...; base 1 gets 1, 2, 4, 1,
// base 0 gets 0, 3, 0, 2.
struct Rotation {
  std::vector<int> filled;
  std::vector<int> shown;
};
const Rotation Rotations[2] = {
    {{2, 3, 4, 0, 1, 2, 3, 4}, {0, 1, 2, 3, 4, 0, 1, 2}},  // parity 0 first
    {{2, 3, 4, 0, 1, 2, 3, 4}, {1, 0, 2, 3, 4, 0, 1, 2}},  // parity 1 first
};

void ExpectRotation(const std::vector<Handled>& fields, std::size_t from, const std::uint32_t* offsets,
                    const char* when) {
  SCOPED_TRACE(when);
  ASSERT_GE(fields.size(), from + 8);
  const Rotation& rotation = Rotations[fields[from].parity];
  for (std::size_t i = 0; i < 8; ++i) {
    const Handled& h = fields[from + i];
    EXPECT_EQ(h.parity, (fields[from].parity + int(i)) % 2) << "field " << h.field;
    EXPECT_EQ(h.page, rotation.filled[i]) << "field " << h.field;
    EXPECT_EQ(h.base, offsets[rotation.shown[i]]) << "field " << h.field;
  }
}

TEST_F(View3DTest, PagesRotatePerFieldAfterSixtyFieldsFromStartAndAfterF4) {
  WriteFile("ruk.ini", "[View3D]\nPageLog=pages.log\n");
  ASSERT_TRUE(StartNtsc());
  Command(viewer::IDM_START3D);
  ASSERT_NE(View(), nullptr);
  std::uint32_t offsets[FullScreenOutput::PAGE_COUNT];
  std::copy(std::begin(View()->PageOffsets), std::end(View()->PageOffsets), offsets);
  // Five different pages, none at offset 0 (which no surface is ever at).
  const std::set<std::uint32_t> distinct(std::begin(offsets), std::end(offsets));
  EXPECT_EQ(distinct.size(), 5u);
  EXPECT_EQ(distinct.count(0), 0u);
  // A second of skipped fields, then at least eight handled ones.
  PumpUntilHandled(8);
  const std::size_t pressedAfter = PageLog().size();
  FullScreenKey(VK_F4);
  // The field service may handle a field or two more while the key is on
  // its way: the resync shows as the next run of skipped fields.
  const auto resyncAt = [](const std::vector<Handled>& fields) {
    std::size_t i = 1;
    while (i < fields.size() && fields[i].skipped == 0) ++i;
    return i;
  };
  std::vector<Handled> fields = PageLog();
  for (int i = 0; i < 100 && fields.size() <= resyncAt(fields) + 8; ++i) {
    Pump(100);
    fields = PageLog();
  }
  const std::size_t resync = resyncAt(fields);
  ASSERT_GT(fields.size(), resync + 8);
  EXPECT_GE(resync, pressedAfter);
  // Nothing is written in the 60 fields after the start and after F4;
  // every other field is handled.
  for (std::size_t i = 0; i < fields.size(); ++i)
    EXPECT_EQ(fields[i].skipped, i == 0 || i == resync ? 60 : 0) << "field " << fields[i].field;
  ExpectRotation(fields, 0, offsets, "after the start");
  ExpectRotation(fields, resync, offsets, "after F4");
  // The register block holds what the last field of each parity wrote.
  const board::RegisterFile& registers = board::Board::Instance().Registers();
  for (auto it = fields.rbegin(); it != fields.rbegin() + 2; ++it) {
    EXPECT_EQ(registers.Read32(it->parity ? board::REG_DISPLAY_BASE1 : board::REG_DISPLAY_BASE0), it->base);
  }
  EXPECT_NE(registers.Read32(board::REG_DISPLAY_CONTROL) & 0x2000, 0u);
  SendMessage(viewer::App().MainWindow, WM_KEYDOWN, VK_ESCAPE, 0);
  // Leaving shows page 0, the primary, in normal display.
  EXPECT_EQ(registers.Read32(board::REG_DISPLAY_CONTROL) & 0x2000, 0u);
  EXPECT_EQ(registers.Read32(board::REG_DISPLAY_BASE0), offsets[0]);
  EXPECT_EQ(registers.Read32(board::REG_DISPLAY_BASE1), offsets[0]);
}

TEST_F(View3DTest, MarkerStripIsOnTheStartPageInvertChooses) {
  struct Case {
    const char* ini;
    int marked;
  };
  const Case cases[] = {{"", 1}, {"[View3D]\nInvert=0\n", 1}, {"[View3D]\nInvert=1\n", 0}, {"[View3D]\nInvert=7\n", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    WriteFile("ruk.ini", c.ini);
    ASSERT_TRUE(StartNtsc());
    Command(viewer::IDM_START3D);
    ASSERT_NE(View(), nullptr);
    // Within the 60 fields after the start nothing else touches the pages.
    EXPECT_EQ(TopLines(c.marked), Strip);
    EXPECT_EQ(TopLines(1 - c.marked), BlackTop);
    EXPECT_EQ(CloseAndRun(), 0);
    viewer::ResetApp();
  }
}

TEST_F(View3DTest, F6SwapsTheEyesRemembersItAndResyncs) {
  ASSERT_TRUE(StartNtsc());
  Command(viewer::IDM_START3D);
  ASSERT_NE(View(), nullptr);
  FullScreenKey(0x75);  // F6
  EXPECT_EQ(View()->Invert, 1);
  EXPECT_EQ(TopLines(0), Strip);
  EXPECT_EQ(TopLines(1), BlackTop);
  EXPECT_EQ(GetPrivateProfileInt("View3D", "Invert", -1, "ruk.ini"), 1u);
  FullScreenKey(0x75);
  EXPECT_EQ(GetPrivateProfileInt("View3D", "Invert", -1, "ruk.ini"), 0u);
  EXPECT_EQ(TopLines(1), Strip);
}

TEST_F(View3DTest, TheHighestRefreshRateIsChosenAmongTheFirstHundredModes) {
  std::string many;
  for (int rate = 50; rate < 170; ++rate) many += (many.empty() ? "" : ",") + ("640x480x16@" + std::to_string(rate));
  struct Case {
    std::string modes;
    int collected;
    int chosen;
    DWORD rate;
  };
  const Case cases[] = {
      {"640x480x16@60,640x480x16@75,640x480x16@75", 3, 1, 75},
      {"800x600x16@100,640x480x16@72,640x480x8@85,640x480x16@70", 2, 0, 72},
      {many, 100, 99, 149},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modes.substr(0, 60));
    WriteFile("zolsim.ini", "[Display]\nModes=" + c.modes + "\n");
    ASSERT_TRUE(StartNtsc());
    Command(viewer::IDM_START3D);
    ASSERT_NE(View(), nullptr);
    EXPECT_EQ(FullScreenOutput::ModeCount(), c.collected);
    EXPECT_EQ(View()->ModeIndex, c.chosen);
    DisplayMode mode;
    ASSERT_TRUE(board::Board::Instance().Display().CurrentDisplayMode(&mode, nullptr));
    EXPECT_EQ(mode, (DisplayMode{640, 480, 16, c.rate}));
    EXPECT_EQ(CloseAndRun(), 0);
    viewer::ResetApp();
  }
}

TEST_F(View3DTest, OnlyTheTwoHundredFortyLineStandardsStart) {
  ASSERT_TRUE(Start());
  const std::pair<int, bool> standards[] = {{4, false}, {6, false}, {7, false}, {5, true}, {0, true}, {3, true}};
  for (const auto& [standard, starts] : standards) {
    SCOPED_TRACE(standard);
    Command(viewer::IDM_NTSC + standard);
    const Windowed before = State();
    OverlayOutput* output = viewer::App().Output.get();
    Command(viewer::IDM_START3D);
    EXPECT_EQ(View() != nullptr, starts);
    if (!starts) {
      EXPECT_EQ(viewer::App().Output.get(), output);
      EXPECT_EQ(State(), before);
    } else {
      EXPECT_EQ(State().captureWidth, 640);
      SendMessage(viewer::App().MainWindow, WM_KEYDOWN, VK_F3, 0);
      EXPECT_EQ(State(), before);
    }
  }
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(View3DTest, EveryWayBackRestoresTheWindowedState) {
  ASSERT_TRUE(StartNtsc());
  const Windowed before = State();
  ASSERT_EQ(before.viewWidth, 640);
  struct Case {
    const char* what;
    UINT message;  // to the full-screen window, or MAIN_WINDOW for the main window's Esc
    WPARAM key;
  };
  const Case cases[] = {{"Esc", WM_KEYDOWN, VK_ESCAPE},
                        {"F3", WM_KEYDOWN, VK_F3},
                        {"F5", WM_KEYDOWN, VK_F5},
                        {"closed by the system", WM_CLOSE, 0},
                        {"Esc in the main window", MAIN_WINDOW, VK_ESCAPE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Command(viewer::IDM_START3D);
    ASSERT_NE(View(), nullptr);
    HWND full = View()->Window;
    const Windowed running = State();
    EXPECT_EQ(running.cursor, before.cursor - 1);
    EXPECT_TRUE(running.displayMode);
    EXPECT_EQ(running.captureWidth, 640);
    EXPECT_EQ(running.captureHeight, 480);
    // Keys the view does not know change nothing.
    SendMessage(full, WM_KEYDOWN, VK_F12, 0);
    ASSERT_NE(View(), nullptr);
    if (c.message == MAIN_WINDOW) {
      SendMessage(viewer::App().MainWindow, WM_KEYDOWN, c.key, 0);
    } else {
      SendMessage(full, c.message, c.key, 0);
    }
    EXPECT_EQ(View(), nullptr);
    // The handle may already name a new window (the video window).
    char className[32] = {};
    EXPECT_FALSE(IsWindow(full) && GetClassName(full, className, sizeof className) > 0 &&
                 std::string(className) == "myFSWindow");
    EXPECT_EQ(State(), before);
  }
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(CloseAndRun(), 0);
}

TEST_F(View3DTest, AFailedStartShowsItsMessageAfterTheWindowedStateIsBack) {
  struct Case {
    const char* zolsim;     // [Display] keys
    const char* failCall;   // a platform call made to fail, or null
    const char* message;    // null: no message, the view runs
  };
  const Case cases[] = {
      {"", "CreateWindowEx:myFSWindow", "No Error"},
      {"Modes=800x600x16@60,640x480x8@60\n", nullptr, "No Error"},
      {"CooperativeLevelResult=0x88760245\n", nullptr, "EXCLUSIVEMODEALREADYSET"},
      {"DisplayModeResult=0x8876024E\n", nullptr, "UNSUPPORTEDMODE"},
      {"FailSurface=0\n", nullptr, "OUTOFVIDEOMEMORY"},
      {"FailSurface=3\nSurfaceResult=0x887601E0\n", nullptr, "TOOBIGSIZE"},
      {"FailSurface=5\nSurfaceResult=0x8876017C\n", nullptr, "OUTOFVIDEOMEMORY"},
      {"FailLock=2\n", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zolsim);
    WriteFile("zolsim.ini", std::string("[Display]\n") + c.zolsim);
    ASSERT_TRUE(StartNtsc());
    const Windowed before = State();
    std::vector<std::string> texts;
    std::vector<Windowed> atTheBox;
    SetMessageBoxResponder([&](const MessageBoxRequest& request) {
      EXPECT_EQ(request.owner, nullptr);
      EXPECT_EQ(request.caption, "ZOLTV_DEVUVE");
      texts.push_back(request.text);
      atTheBox.push_back(State());
      return IDOK;
    });
    if (c.failCall != nullptr) SetCallFails(c.failCall, true);
    Command(viewer::IDM_START3D);
    ClearCallFailures();
    if (c.message == nullptr) {
      ASSERT_NE(View(), nullptr);
      EXPECT_TRUE(texts.empty());
      EXPECT_EQ(View()->PageOffsets[2], 0u);
      EXPECT_NE(View()->PageOffsets[1], 0u);
      // Its turns in the rotation are black on the board, and counted.
      const std::uint64_t noPage = Counts().NoPage;
      Pump(1600);
      EXPECT_GT(Counts().NoPage, noPage);
      SendMessage(viewer::App().MainWindow, WM_KEYDOWN, VK_ESCAPE, 0);
    } else {
      EXPECT_EQ(View(), nullptr);
      EXPECT_EQ(texts, std::vector<std::string>{std::string(Marker) + c.message});
      EXPECT_EQ(atTheBox, std::vector<Windowed>{before});
    }
    EXPECT_EQ(State(), before);
    SetMessageBoxResponder([](const MessageBoxRequest&) { return IDOK; });
    EXPECT_EQ(CloseAndRun(), 0);
    viewer::ResetApp();
  }
}

TEST_F(View3DTest, AnOutputThatCannotBeRebuiltClosesTheProgram) {
  ASSERT_TRUE(StartNtsc());
  Command(viewer::IDM_START3D);
  ASSERT_NE(View(), nullptr);
  // The display stops offering FourCC blits while the view runs.
  WritePrivateProfileString("Board", "FourccBlit", "0", "zolsim.ini");
  board::Board::Instance().ReloadSettings();
  SendMessage(View()->Window, WM_KEYDOWN, VK_ESCAPE, 0);
  const std::vector<viewertest::Box> expected = {
      {"ZOLTV_DEVUVE", "Could not recreate Output\nDDError : No Error", false},
      {"ZOLTV_DEVUVE", "Terminate APP", false}};
  EXPECT_EQ(boxes_, expected);
  EXPECT_FALSE(board::Board::Instance().Display().CurrentDisplayMode(nullptr, nullptr));
  // WM_CLOSE is on its way: the loop ends the program the usual way.
  EXPECT_EQ(viewer::App().Run(), 0);
  EXPECT_FALSE(IsWindow(viewer::App().MainWindow));
}

// What the board shows and counts, field by field, while the view runs:
// every field a whole page (no blank, fault pattern or missing page once
// the view has set its bases), never one a blit is still filling, and the
// control word as the board had it with bit 13 added.
TEST_F(View3DTest, TheBoardShowsEveryFieldAsAWholePage) {
  WriteFile("ruk.ini", "[View3D]\nPageLog=pages.log\n");
  ASSERT_TRUE(StartNtsc());
  Command(viewer::IDM_START3D);
  ASSERT_NE(View(), nullptr);
  const board::ScanoutCounts before = Counts();
  PumpUntilHandled(30);
  ASSERT_GT(PageLog().size(), 30u);
  const board::ScanoutCounts after = Counts();
  EXPECT_GT(after.Fields, before.Fields + 60);
  EXPECT_EQ(after.Torn, before.Torn);
  EXPECT_EQ(after.Blank, before.Blank);
  EXPECT_EQ(after.Control, before.Control);
  EXPECT_EQ(after.NoPage, before.NoPage);
  ScanoutState state;
  ASSERT_TRUE(board::Board::Instance().Display().LastScanout(&state));
  EXPECT_EQ(state.Picture, ScanoutPicture::Page);
  EXPECT_EQ(state.Control, 0x00552011u);  // the mode's 85 Hz timing, 16 bits, on, bit 13
}

// During the second after the start and after F4 the board shows start
// page A (black top lines) in parity-0 fields and B (the marker strip) in
// parity-1 fields, and never a missing page.
TEST_F(View3DTest, WhileSynchronisingTheBoardShowsTheStartPages) {
  ASSERT_TRUE(StartNtsc());
  Command(viewer::IDM_START3D);
  ASSERT_NE(View(), nullptr);
  for (const char* when : {"after the start", "after F4"}) {
    SCOPED_TRACE(when);
    if (std::string(when) == "after F4") {
      Pump(1500);  // live video in every page
      FullScreenKey(VK_F4);
    }
    const std::uint64_t noPage = Counts().NoPage;
    const auto shown = ShownTopLines(400);
    EXPECT_EQ(shown[0], std::set<std::vector<int>>{BlackTop});
    EXPECT_EQ(shown[1], std::set<std::vector<int>>{Strip});
    EXPECT_EQ(Counts().NoPage, noPage);
  }
}

// Leaving puts page 0 back in normal display before the mode goes, and
// the desktop after it is scanned out in order.
TEST_F(View3DTest, LeavingShowsPageZeroAndTheDesktopStaysInOrder) {
  WriteFile("zolsim.ini", "[Display]\nScanoutLog=scanout.log\n");
  ASSERT_TRUE(StartNtsc());
  Command(viewer::IDM_START3D);
  ASSERT_NE(View(), nullptr);
  Pump(300);
  std::uint32_t screen = 0;
  ASSERT_TRUE(board::Board::Instance().Display().CurrentDisplayMode(nullptr, &screen));
  SendMessage(viewer::App().MainWindow, WM_KEYDOWN, VK_ESCAPE, 0);
  bool left = false;
  const std::vector<Shown> lines = ScanoutLines(ReadFile("scanout.log"), &left);
  ASSERT_TRUE(left);
  ASSERT_FALSE(lines.empty());
  const Shown& last = lines.back();
  EXPECT_EQ(last.control, 0x00550011u) << "bit 13 cleared, the rest as read";
  EXPECT_EQ(last.base, screen);
  EXPECT_EQ(last.faults, "");
  const std::uint64_t desktop = Counts().Desktop;
  const std::uint64_t field = GetDisplayDevice()->FieldNumber();
  for (int i = 0; i < 100 && GetDisplayDevice()->FieldNumber() <= field + 5; ++i) Pump(100);
  ASSERT_GT(GetDisplayDevice()->FieldNumber(), field + 5);
  EXPECT_EQ(Counts().Desktop, desktop);
}

// Both logs are numbered by the board's field clock, so they line up
// field by field even where fields are lost on the way to the view: each
// field shows the page the view last wrote for its parity, which is the
// page the previous field of that parity filled.
TEST_F(View3DTest, ThePageLogAndTheScanOutLogLineUpFieldByFieldWhenFieldsAreLost) {
  WriteFile("zolsim.ini", "[Display]\nScanoutLog=scanout.log\n[Faults]\nLoseFieldEvery=7\n");
  WriteFile("ruk.ini", "[View3D]\nPageLog=pages.log\n");
  ASSERT_TRUE(StartNtsc());
  Command(viewer::IDM_START3D);
  ASSERT_NE(View(), nullptr);
  PumpUntilHandled(60);
  SendMessage(viewer::App().MainWindow, WM_KEYDOWN, VK_ESCAPE, 0);
  const std::vector<Handled> handled = PageLog();
  ASSERT_GT(handled.size(), 60u);
  std::vector<Shown> shown = ScanoutLines(ReadFile("scanout.log"));
  ASSERT_FALSE(shown.empty());
  shown.pop_back();  // the field Leave ended: page 0 for both
  int gaps = 0;
  for (std::size_t i = 1; i < handled.size(); ++i) gaps += handled[i].field > handled[i - 1].field + 1;
  EXPECT_GT(gaps, 0) << "no field was lost";
  // Until the start has set the pages the screen is black, as a mode
  // change leaves it.
  unsigned long long resync = 0;
  ASSERT_EQ(std::sscanf(ReadFile("pages.log").c_str(), "pages %*x %*x %*x %*x %*x %llu resync", &resync), 1);
  // A write logged in field F lands in F, or in F + 1 when the view was
  // interrupted between reading the clock and writing.
  std::size_t checked = 0;
  std::size_t next = 0;
  std::uint32_t written[2] = {0, 0}, before[2] = {0, 0};
  unsigned long long writtenIn[2] = {0, 0};
  for (const Shown& field : shown) {
    while (next < handled.size() && handled[next].field <= field.field) {
      const Handled& h = handled[next++];
      before[h.parity] = written[h.parity];
      written[h.parity] = h.base;
      writtenIn[h.parity] = h.field;
    }
    EXPECT_EQ(field.faults, field.field < resync ? " nopage" : "") << "field " << field.field;
    const int p = field.parity;
    if (written[p] == 0) continue;  // before the view wrote that base
    if (writtenIn[p] != field.field || field.base != before[p]) {
      EXPECT_EQ(field.base, written[p]) << "field " << field.field;
    }
    ++checked;
  }
  // At least the 60 fields the view handled were shown and checked (a slow
  // build shows few more than those).
  EXPECT_GE(checked, 60u);
  // The base written shows the page the previous field of its parity filled.
  std::map<int, std::uint32_t> pageOffsets;
  for (std::size_t i = 0; i < handled.size(); ++i) {
    for (std::size_t j = i + 1; j < handled.size(); ++j) {
      if (handled[j].parity == handled[i].parity) {
        EXPECT_TRUE(pageOffsets.emplace(handled[i].page, handled[j].base).first->second == handled[j].base)
            << "field " << handled[j].field;
        break;
      }
    }
  }
  EXPECT_EQ(pageOffsets.size(), 5u);
}

TEST_F(View3DTest, OnFieldNeverWaitsForABusyBlitEngine) {
  ASSERT_TRUE(StartNtsc());
  Command(viewer::IDM_START3D);
  ASSERT_NE(View(), nullptr);
  // The test's thread stands in for the field service.
  viewer::App().Input->StopAcquisition();
  View()->SkipFields = 0;
  board::BlitEngine& engine = board::BlitEngine::Instance();
  engine.Hold(true);
  const board::RegisterFile& registers = board::Board::Instance().Registers();
  for (int field = 0; field < 6; ++field) {
    // Would never return if it waited for the held engine.
    View()->OnField(nullptr, field % 2, 0, field % 2);
    const int shown = View()->LastPage[field % 2];
    EXPECT_EQ(shown, (2 + field) % FullScreenOutput::PAGE_COUNT);
  }
  // Field 4 (parity 0) showed the page field 2 filled.
  EXPECT_EQ(registers.Read32(board::REG_DISPLAY_BASE0), View()->PageOffsets[4]);
  engine.Hold(false);
}

}  // namespace
