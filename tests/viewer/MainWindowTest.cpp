// The main window's commands and keys as tables on the headless window
// tree, with the viewer running on the simulated board: check marks,
// capture size and view size after each step.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "board/Board.h"
#include "capture_core/OverlayOutput.h"
#include "capture_core/VideoInput.h"
#include "platform/base/Threads.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Window.h"
#include "tests/viewer/support/ViewerFixture.h"
#include "viewer/MainWindow.h"
#include "viewer/ViewerApp.h"

namespace {

using namespace platform;

// Adds helpers to the shared viewer fixture that drive the main window by synchronous messages and
// sample the simulated board's field counter.
class MainWindowTest : public viewertest::ViewerFixture {
 protected:
  // SendMessage runs the handler before it returns, so a check on the next line already sees the
  // command's effect.
  void Command(int id) { SendMessage(viewer::App().MainWindow, WM_COMMAND, WPARAM(id), 0); }
  void Key(WPARAM key) { SendMessage(viewer::App().MainWindow, WM_KEYDOWN, key, 0); }
  // Fields the board wrote into video memory over about ms milliseconds:
  // a frozen capture keeps its field service (and counts) but writes nothing.
  static int FieldsOver(int ms) {
    const auto& engine = board::Board::Instance().Engine();
    const auto before = engine.FieldsWritten();
    // Real time passes while the board writes fields on its own, so the result only tells zero
    // from positive and is not an exact count.
    Sleep(DWORD(ms));
    return int(engine.FieldsWritten() - before);
  }
};

#ifdef ZOLREG
// What `zolreg query` prints for one value of the viewer's key.
std::string ZolregQuery(const char* value) {
  // The key path is quoted because it contains spaces, and 2>&1 folds error text into the output
  // so a failed query shows up in the test's message.
  const std::string command =
      std::string(ZOLREG) + " query \"HKCU\\Software\\Ruk Solvenar\\ZOL TV S3\" /v " + value + " 2>&1";
  std::string output;
  // If the pipe cannot be opened, the result is empty and the caller's find fails.
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    pclose(pipe);
  }
  return output;
}
#endif

// One row of the command table: the command id sent, the ids expected checked afterwards in
// ascending order, the capture size the video input must then have, and the size of both the video
// window and the client view.
struct Step {
  const char* what;
  int command;
  std::vector<int> checked;
  int captureWidth, captureHeight;
  int viewWidth, viewHeight;
};

// From the defaults: PAL B/G/I, format 1/2 (384 x 288), view "Input  X  &1".
const Step Steps[] = {
    {"&Full shows the full picture", 40020, {40007, 40015, 40020, 40023}, 384, 288, 768, 576},
    {"Full/4 refused at 1/2", 40022, {40007, 40015, 40020, 40023}, 384, 288, 768, 576},
    {"Input X 2 doubles", 40019, {40007, 40015, 40019, 40023}, 384, 288, 768, 576},
    {"Full/2", 40021, {40007, 40015, 40021, 40023}, 384, 288, 384, 288},
    {"Auto 1/1 resets the view size", 40014, {40007, 40014, 40018, 40023}, 768, 576, 768, 576},
    {"NTSC at 1/1", 40003, {40003, 40014, 40018, 40023}, 640, 480, 640, 480},
    {"Auto 1/8", 40017, {40003, 40017, 40018, 40023}, 80, 60, 80, 60},
    {"Full/4 allowed at 1/8", 40022, {40003, 40017, 40022, 40023}, 80, 60, 160, 120},
    {"Auto 1/4 keeps Full/4", 40016, {40003, 40016, 40022, 40023}, 160, 120, 160, 120},
    {"SECAM", 40010, {40010, 40016, 40022, 40023}, 192, 144, 192, 144},
    {"Tuner", 40025, {40010, 40016, 40022, 40025}, 192, 144, 192, 144},
    {"MiniDIN", 40012, {40010, 40012, 40016, 40022}, 192, 144, 192, 144},
    {"MiniDIN-SVHS", 40013, {40010, 40013, 40016, 40022}, 192, 144, 192, 144},
    {"Start 3D does nothing with a 288-line standard", 40027, {40010, 40013, 40016, 40022}, 192, 144, 192, 144},
    {"an unknown command does nothing", 40099, {40010, 40013, 40016, 40022}, 192, 144, 192, 144},
    {"Cinch", 40023, {40010, 40016, 40022, 40023}, 192, 144, 192, 144},
    {"PAL M is a 240-line standard", 40008, {40008, 40016, 40022, 40023}, 160, 120, 160, 120},
};

// Rows run in order on one viewer, each starting from the state the previous row left, so
// inserting or reordering rows changes what every later row must expect.
TEST_F(MainWindowTest, CommandsMoveChecksCaptureAndView) {
  ASSERT_TRUE(Start());
  const viewer::ViewerApp& app = viewer::App();
  for (const Step& step : Steps) {
    SCOPED_TRACE(step.what);
    Command(step.command);
    EXPECT_EQ(CheckedItems(), step.checked);
    EXPECT_EQ(app.Input->CaptureWidth, step.captureWidth);
    EXPECT_EQ(app.Input->CaptureHeight, step.captureHeight);
    EXPECT_EQ(VideoWindowSize().Width, step.viewWidth);
    EXPECT_EQ(VideoWindowSize().Height, step.viewHeight);
    EXPECT_EQ(ClientView().Width, step.viewWidth);
    EXPECT_EQ(ClientView().Height, step.viewHeight);
  }
  EXPECT_EQ(app.Input->Connector, 0);
  EXPECT_GT(FieldsOver(200), 0) << "capture runs after the last restart";
  // Closing stores the settings, and the four values are those the final row leaves. The && makes
  // a missing value fail the same expectation as a wrong one.
  EXPECT_EQ(CloseAndRun(), 0);
  std::int32_t value = 0;
  EXPECT_TRUE(StoredDword("TVStandard", value) && value == 5);
  EXPECT_TRUE(StoredDword("InputFormat", value) && value == 4);
  EXPECT_TRUE(StoredDword("OutputFormat", value) && value == 4);
  EXPECT_TRUE(StoredDword("Connector", value) && value == 0);
}

TEST_F(MainWindowTest, ConnectorCommandsSelectTheInput) {
  ASSERT_TRUE(Start());
  // Each command id is paired with the connector index it selects; ending on Cinch returns to
  // connector 0.
  const std::pair<int, int> byCommand[] = {{40025, 1}, {40013, 2}, {40012, 3}, {40023, 0}};
  for (const auto& [command, connector] : byCommand) {
    Command(command);
    EXPECT_EQ(viewer::App().Input->Connector, connector) << command;
    EXPECT_GT(FieldsOver(100), 0) << "the freeze ends with the connector change";
  }
}

TEST_F(MainWindowTest, ViewSizeTwoIsStoredAsTwosComplement) {
  ASSERT_TRUE(Start());
  // Input X 2 is stored as the signed value -2, whose 32-bit pattern is 0xFFFFFFFE.
  Command(40019);
  EXPECT_EQ(CloseAndRun(), 0);
  std::int32_t value = 0;
  ASSERT_TRUE(StoredDword("OutputFormat", value));
  EXPECT_EQ(static_cast<std::uint32_t>(value), 0xFFFFFFFEu);
#ifdef ZOLREG
  // The same as the registry tool shows it to a user.
  const std::string shown = ZolregQuery("OutputFormat");
  EXPECT_NE(shown.find("OutputFormat    REG_DWORD    0xfffffffe"), std::string::npos) << shown;
#endif
}

TEST_F(MainWindowTest, MenusWithoutAMenuStillChangeTheSelections) {
  ASSERT_TRUE(Start());
  HMENU menu = GetMenu(viewer::App().MainWindow);
  SetMenu(viewer::App().MainWindow, nullptr);
  DestroyMenu(menu);  // a menu taken off a window is the caller's
  Command(40020);
  Command(40003);
  // Full and NTSC still reach the settings and the window size: with the NTSC capture at the
  // default 1/2, Full shows 640 wide.
  EXPECT_EQ(viewer::App().Settings.OutputFormat, 1);
  EXPECT_EQ(viewer::App().Settings.TVStandard, 0);
  EXPECT_EQ(VideoWindowSize().Width, 640);
}

TEST_F(MainWindowTest, F11TogglesTheVerticalFilter) {
  ASSERT_TRUE(Start());
  // Comparing with the starting value after two toggles keeps the test independent of the default
  // filter setting.
  const bool before = viewer::App().Output->VerticalFilter;
  Key(VK_F11);
  EXPECT_NE(viewer::App().Output->VerticalFilter, before);
  Key(VK_F11);
  EXPECT_EQ(viewer::App().Output->VerticalFilter, before);
}

TEST_F(MainWindowTest, KeysOfTheTableAreConsumed) {
  ASSERT_TRUE(Start());
  HWND window = viewer::App().MainWindow;
  for (WPARAM key : {VK_ESCAPE, VK_F3, VK_F4, VK_F11}) {
    // Each key must give 0 from the keydown handler; Esc in particular must leave the window open.
    EXPECT_EQ(SendMessage(window, WM_KEYDOWN, key, 0), 0) << key;
  }
  EXPECT_TRUE(IsWindow(window));
}

TEST_F(MainWindowTest, F12AndExitCloseWithSettingsSaved) {
  for (const bool byKey : {true, false}) {
    SCOPED_TRACE(byKey ? "F12" : "E&xit");
    // Each pass starts a fresh app with no stored key, so the second pass cannot succeed on the
    // value the first pass saved.
    viewer::ResetApp();
    DeleteSettingsKey();
    ASSERT_TRUE(Start());
    Command(40003);
    if (byKey) {
      Key(VK_F12);
    } else {
      Command(40001);
    }
    // Checked right after the command: the window goes away only when Run processes the posted
    // close, and Run then returns 0.
    EXPECT_TRUE(IsWindow(viewer::App().MainWindow)) << "the close is posted, not sent";
    EXPECT_EQ(viewer::App().Run(), 0);
    // Starting at -1 shows that the 0 read back was written by the close; NTSC is stored as 0.
    std::int32_t value = -1;
    EXPECT_TRUE(StoredDword("TVStandard", value));
    EXPECT_EQ(value, 0);
  }
}

TEST_F(MainWindowTest, MinimisingFreezesUntilShown) {
  ASSERT_TRUE(Start());
  HWND window = viewer::App().MainWindow;
  EXPECT_GT(FieldsOver(150), 0);
  SendMessage(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  Sleep(60);
  EXPECT_EQ(FieldsOver(150), 0) << "frozen while minimised";
  SendMessage(window, WM_SHOWWINDOW, TRUE, 0);
  EXPECT_GT(FieldsOver(150), 0) << "WM_SHOWWINDOW ends the freeze";
}

TEST_F(MainWindowTest, MouseResizeFillsTheClientAreaUntilAViewSizeIsChosen) {
  ASSERT_TRUE(Start());
  HWND window = viewer::App().MainWindow;
  // An outer size of 700 x 500 gives a client area other than 384 x 288, so a video window that
  // follows the client area shows the fill.
  SetWindowPos(window, nullptr, 0, 0, 700, 500, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(VideoWindowSize().Width, ClientView().Width);
  EXPECT_EQ(VideoWindowSize().Height, ClientView().Height);
  EXPECT_NE(VideoWindowSize().Width, 384);
  // Input X 1 brings the view back to the capture size, 384 x 288 at the default 1/2 format.
  Command(40018);
  EXPECT_EQ(VideoWindowSize().Width, 384);
  EXPECT_EQ(VideoWindowSize().Height, 288);
  EXPECT_EQ(ClientView().Width, 384);
}

TEST_F(MainWindowTest, CursorIsTheArrowEverywhere) {
  ASSERT_TRUE(Start());
  EXPECT_EQ(SendMessage(viewer::App().MainWindow, WM_SETCURSOR, WPARAM(viewer::App().MainWindow), 0), TRUE);
  EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_ARROW));
}

TEST_F(MainWindowTest, MenuHasItsGrayedItems) {
  ASSERT_TRUE(Start());
  HMENU menu = GetMenu(viewer::App().MainWindow);
  EXPECT_NE(GetMenuState(menu, 40029, MF_BYCOMMAND) & MF_GRAYED, 0u);
  EXPECT_NE(GetMenuState(menu, 40028, MF_BYCOMMAND) & MF_GRAYED, 0u);
  // A grayed item cannot be chosen, while an enabled one can; the pump lets the chosen command
  // reach the window before its check mark is read.
  EXPECT_FALSE(ChooseMenuCommand(viewer::App().MainWindow, 40029));
  EXPECT_TRUE(ChooseMenuCommand(viewer::App().MainWindow, 40020));
  Pump(50);
  EXPECT_TRUE(Checked(40020));
}

// One second of the status display, seen from both sides: what the video
// input had counted when the timer came, what the board completed in that
// second, and what the status bar shows afterwards.
struct Second {
  int counted = 0, lost = 0;
  int completed = 0;
  std::string shown[3];
};

// Pumps messages itself, sleeping 1 ms when the queue is empty, until the main window has had two
// timer ticks. The counts are read before the second tick is dispatched, so they are the values
// its handler is about to show.
Second NextStatusSecond() {
  const auto& engine = board::Board::Instance().Engine();
  viewer::ViewerApp& app = viewer::App();
  Second second;
  std::uint64_t begin = engine.FieldsCompleted();
  for (int tick = 0; tick < 2;) {
    MSG message;
    if (!PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
      Sleep(1);
      continue;
    }
    if (message.message == WM_TIMER && message.hwnd == app.MainWindow) {
      // The first tick opens the second that the next one shows.
      if (++tick == 1) {
        begin = engine.FieldsCompleted();
      } else {
        second.counted = app.Input->FieldCount;
        second.lost = app.Input->LostFieldCount;
        second.completed = int(engine.FieldsCompleted() - begin);
      }
    }
    DispatchMessage(&message);
  }
  for (int part = 0; part < 3; ++part) second.shown[part] = StatusBarPartText(app.StatusBar, part);
  return second;
}

TEST_F(MainWindowTest, StatusShowsTheCountsOfTheLastSecond) {
  ASSERT_TRUE(Start());
  const Second second = NextStatusSecond();
  // A field may slip in between the test's read and the handler's.
  EXPECT_NEAR(std::stoi(second.shown[0]), second.counted, 1);
  EXPECT_NEAR(second.counted, second.completed, 2) << "every field the board completed is counted";
  EXPECT_GT(second.counted, 0);
  EXPECT_EQ(second.shown[1], "0");
  EXPECT_EQ(second.shown[2], "0.0000");
  EXPECT_EQ(StatusText(3), "");
  // Nominally 50 (PAL); a loaded machine only delays the timer.
}

TEST_F(MainWindowTest, StatusCountsLostFieldsFromTheBoard) {
  // Written before Start, so the simulated board runs with the fault from the beginning.
  WriteFile("zolsim.ini", "[Faults]\nLoseFieldEvery=10\n");
  ASSERT_TRUE(Start());
  const Second second = NextStatusSecond();
  EXPECT_NEAR(std::stoi(second.shown[1]), second.lost, 1);
  // For example, 50 completed fields give 5 lost, and anything from 4 to 6 is accepted.
  EXPECT_NEAR(second.lost, second.completed / 10, 1) << "one field in ten is lost";
  EXPECT_GT(viewer::App().LostRateAverage, 0);
  EXPECT_NE(second.shown[2], "0.0000");
}

TEST_F(MainWindowTest, SecondWithoutFieldsLeavesTheRate) {
  ASSERT_TRUE(Start());
  viewer::ViewerApp& app = viewer::App();
  // Stopping acquisition keeps the board from changing the counts the test sets by hand.
  app.Input->StopAcquisition();
  app.Input->FieldCount = 50;
  app.Input->LostFieldCount = 1;
  // The expected numbers fit a lost rate kept in ten-thousandths, averaged as four fifths of the
  // old value plus one fifth of the new. One lost in 50 is 200, so the average goes 0, 40, 72,
  // shown as 0.0072.
  viewer::ShowFieldStatistics();
  app.Input->FieldCount = 50;
  app.Input->LostFieldCount = 1;
  viewer::ShowFieldStatistics();
  EXPECT_EQ(StatusText(0), "50");
  EXPECT_EQ(StatusText(1), "1");
  EXPECT_EQ(StatusText(2), "0.0072");
  // With no counts set since the last call, this second shows 0 and 0, and the average stays at 72
  // instead of being pulled down.
  viewer::ShowFieldStatistics();
  EXPECT_EQ(StatusText(0), "0");
  EXPECT_EQ(StatusText(1), "0");
  EXPECT_EQ(StatusText(2), "0.0072");
  EXPECT_EQ(app.LostRateAverage, 72);
  // From 12345, a second with no loss keeps four fifths, 9876, shown as 0.9876.
  app.LostRateAverage = 12345;
  app.Input->FieldCount = 10;
  app.Input->LostFieldCount = 0;
  viewer::ShowFieldStatistics();
  EXPECT_EQ(StatusText(2), "0.9876");
}

}  // namespace
