// Start-up and shutdown of the viewer on the simulated board: every row of
// the failure table with its messages in order, what reaches the registry
// and "ruk.ini", and the ordinary run from defaults to a saved close.

#include <gtest/gtest.h>

#include <cstdio>

#include "capture_core/OverlayOutput.h"
#include "capture_core/VideoInput.h"
#include "platform/base/Faults.h"
#include "platform/base/WindowsDirectory.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"
#include "tests/viewer/support/ViewerFixture.h"
#include "viewer/ViewerApp.h"

namespace {

using namespace platform;
using viewertest::Box;

// The fixture supplies boxes_, the record of message boxes shown, and the registry and file
// helpers used below.
class StartupTest : public viewertest::ViewerFixture {};

struct FailureRow {
  const char* name;
  const char* boardSettings;  // zolsim.ini
  const char* failingCall;    // a platform call made to fail, or null
  // Expected message boxes, caption then text, in the order they appear; empty when the failure
  // shows none.
  std::vector<Box> messages;
  // Whether "ruk.ini" receives VBI statistics: only when the VBI capture
  // existed, which the teardown after a failed start then ends in order.
  bool statistics;
};

// statistics is true only for the last three rows, where the failure comes after the VBI capture
// already existed.
const FailureRow FailureRows[] = {
    {"no DirectDraw", "", "DirectDrawCreate", {{"ZOLTV_DEVUVE", "Direct Draw Init Failed\n"}}, false},
    {"no IDirectDraw2", "", "IDirectDraw2", {{"ZOLTV_DEVUVE", "Direct Draw Init Failed\n"}}, false},
    {"cooperative level refused", "", "SetCooperativeLevel", {{"ZOLTV_DEVUVE", "Direct Draw Init Failed\n"}}, false},
    {"no kernel support",
     "[Board]\nKernelDevice=0\n",
     nullptr,
     {{"ZOLINPUT", "Could not open Kernel support"}, {"ZOLTV_DEVUVE", "Could not initialize ZOL"}},
     false},
    {"no board",
     "[Board]\nPresent=0\n",
     nullptr,
     {{"ZOLINPUT", "Devuve V2200 Graphic Board not found"}, {"ZOLTV_DEVUVE", "Could not initialize ZOL"}},
     false},
    {"decoder refuses", "[Board]\nDecoderOpenResult=3\n", nullptr, {{"ZOLTV_DEVUVE", "Could not initialize ZOL"}}, false},
    {"no main window", "", "CreateWindowEx", {}, true},
    {"no FourCC blits", "[Board]\nFourccBlit=0\n", nullptr, {{"ZOLTV_DEVUVE", "Could not create Output\n"}}, true},
    // Step 18: the output started, but its video window could not be made,
    // so Reposition fails; no blit ran yet, so no result name is shown.
    {"no video window", "", "CreateWindowEx:myVideo", {{"ZOLTV_DEVUVE", "Could not create Output\n"}}, true},
};

TEST_F(StartupTest, EveryFailureShowsItsMessagesInOrderAndSavesNothing) {
  for (const FailureRow& row : FailureRows) {
    SCOPED_TRACE(row.name);
    // Everything a row leaves behind is reset, the recorded boxes, the app state and ruk.ini, so
    // the statistics check sees only this row's run.
    boxes_.clear();
    viewer::ResetApp();
    std::remove(ResolveInWindowsDirectory("ruk.ini").c_str());
    // Written even when the row's settings are empty, so the previous row's board settings do not
    // carry over.
    WriteFile("zolsim.ini", row.boardSettings);
    if (row.failingCall != nullptr) SetCallFails(row.failingCall, true);

    // The failure is also the exit status, for whoever started the viewer.
    EXPECT_EQ(viewer::ViewerMain(GetModuleHandle(nullptr), SW_SHOWNORMAL), 1);

    // Cleared right after the run, so the failing call affects only this row's start.
    ClearCallFailures();
    EXPECT_EQ(boxes_, row.messages);
    // No row saves: a failed start ends without writing the settings key.
    EXPECT_FALSE(SettingsKeyExists()) << "no settings are saved";
    EXPECT_EQ(ReadFile("ruk.ini").find("FrameCount=") != std::string::npos, row.statistics);
    MSG message;
    // Drains the messages the failed run left queued, so they are not delivered during the next
    // row's run.
    while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
}

TEST_F(StartupTest, WithoutDirectDrawNothingIsTouched) {
  for (const char* call : {"DirectDrawCreate", "IDirectDraw2", "SetCooperativeLevel"}) {
    SCOPED_TRACE(call);
    // A fresh temporary Windows directory for each call lets the FileExists checks see only this
    // run's files.
    zoltest::TempWindowsDirectory windir;
    viewer::ResetApp();
    SetCallFails(call, true);
    EXPECT_EQ(viewer::ViewerMain(GetModuleHandle(nullptr), SW_SHOWNORMAL), 1);
    ClearCallFailures();
    EXPECT_FALSE(FileExists("registry.db"));
    EXPECT_FALSE(FileExists("ruk.ini"));
    // Both pointers stay null, since nothing was kept once DirectDraw failed.
    EXPECT_EQ(viewer::App().MainWindow, nullptr);
    EXPECT_EQ(viewer::App().DirectDraw, nullptr);
  }
}

TEST_F(StartupTest, RefusedKernelSupportLeavesNoFiles) {
  WriteFile("zolsim.ini", "[Board]\nKernelDevice=0\n");
  EXPECT_EQ(viewer::ViewerMain(GetModuleHandle(nullptr), SW_SHOWNORMAL), 1);
  EXPECT_FALSE(FileExists("registry.db")) << "settings are read only after the video input opened";
  EXPECT_FALSE(FileExists("ruk.ini")) << "no VBI capture existed to write statistics";
}

TEST_F(StartupTest, FailedOutputLeavesStoredSettingsAsTheyWere) {
  // A negative value is stored so the check also shows it survives unchanged.
  StoreDword("TVStandard", 7);
  StoreDword("OutputFormat", -2);
  WriteFile("zolsim.ini", "[Board]\nFourccBlit=0\n");
  EXPECT_EQ(viewer::ViewerMain(GetModuleHandle(nullptr), SW_SHOWNORMAL), 1);
  std::int32_t value = 0;
  EXPECT_TRUE(StoredDword("TVStandard", value));
  EXPECT_EQ(value, 7);
  EXPECT_TRUE(StoredDword("OutputFormat", value));
  EXPECT_EQ(value, -2);
  // A save also writes InputFormat, as the default run shows, so its absence proves no save
  // happened.
  EXPECT_FALSE(StoredDword("InputFormat", value)) << "nothing was written";
  EXPECT_EQ(viewer::App().MainWindow, nullptr) << "the main window was destroyed";
}

TEST_F(StartupTest, OutputFailureNamesTheDirectDrawResult) {
  char text[128];
  // A nonzero result adds a DDError line with the result's name; zero leaves only the first line,
  // the text the no-FourCC and no-video-window rows expect.
  viewer::FormatOutputFailure(text, static_cast<HRESULT>(0x8876017Cu));
  EXPECT_STREQ(text, "Could not create Output\nDDError : OUTOFVIDEOMEMORY");
  viewer::FormatOutputFailure(text, 0);
  EXPECT_STREQ(text, "Could not create Output\n");
}

TEST_F(StartupTest, StartsFromDefaultsAndSavesOnClose) {
  ASSERT_TRUE(Start());
  const viewer::ViewerApp& app = viewer::App();
  EXPECT_TRUE(boxes_.empty());
  // By their menu ids, the defaults check PAL B/G/I, Auto 1/2, Input  X  1 and Cinch.
  EXPECT_EQ(CheckedItems(), (std::vector<int>{40007, 40015, 40018, 40023}));
  // 384x288 is half of the 768x576 largest PAL size the dialog accepts, matching format 2, Auto
  // 1/2.
  EXPECT_EQ(app.Input->CaptureWidth, 384);
  EXPECT_EQ(app.Input->CaptureHeight, 288);
  EXPECT_EQ(ClientView().Width, 384);
  EXPECT_EQ(ClientView().Height, 288);
  EXPECT_EQ(VideoWindowSize().Width, 384);
  EXPECT_EQ(VideoWindowSize().Height, 288);
  EXPECT_TRUE(IsWindowVisible(app.MainWindow));
  char title[64];
  GetWindowText(app.MainWindow, title, sizeof title);
  EXPECT_STREQ(title, "VEZI Demo on Zeveduvud Devuve 2200B");
  ASSERT_NE(app.StatusBar, nullptr);
  int edges[4] = {};
  // SB_GETPARTS answers the number of parts and fills in their right edges; -1 makes the last part
  // reach the bar's right end.
  EXPECT_EQ(SendMessage(app.StatusBar, SB_GETPARTS, 4, reinterpret_cast<LPARAM>(edges)), 4);
  EXPECT_EQ(edges[0], 30);
  EXPECT_EQ(edges[1], 60);
  EXPECT_EQ(edges[2], 120);
  EXPECT_EQ(edges[3], -1);
  EXPECT_FALSE(SettingsKeyExists()) << "nothing is stored before the close";

  EXPECT_EQ(CloseAndRun(), 0);
  std::int32_t value = 0;
  EXPECT_TRUE(StoredDword("TVStandard", value) && value == 4);
  EXPECT_TRUE(StoredDword("InputFormat", value) && value == 2);
  EXPECT_TRUE(StoredDword("OutputFormat", value) && value == 0);
  EXPECT_TRUE(StoredDword("Connector", value) && value == 0);
  EXPECT_NE(ReadFile("ruk.ini").find("[VBI]"), std::string::npos) << "statistics written at shutdown";
  // Shutdown releases the video input and DirectDraw, leaving both pointers null.
  EXPECT_EQ(app.Input, nullptr);
  EXPECT_EQ(app.DirectDraw, nullptr);
}

TEST_F(StartupTest, RunsWithoutAStatusBar) {
  SetCallFails("CreateStatusWindow", true);
  ASSERT_TRUE(Start());
  EXPECT_EQ(viewer::App().StatusBar, nullptr);
  EXPECT_EQ(ClientView().Height, 288) << "no status bar height is added";
  // Pumps a little over a second of messages before the close, so the viewer runs for a while with
  // StatusBar null instead of only starting and stopping.
  Pump(1100);
  EXPECT_EQ(CloseAndRun(), 0);
}

TEST_F(StartupTest, StoredSelectionsComeBack) {
  StoreDword("TVStandard", 0);
  StoreDword("InputFormat", 4);
  StoreDword("OutputFormat", -1);
  StoreDword("Connector", 2);
  ASSERT_TRUE(Start());
  const viewer::ViewerApp& app = viewer::App();
  // Standard 0 checks NTSC, format 4 Auto 1/4 and connector 2 MiniDIN-SVHS, while view -1 checks
  // Input  X  1 just as 0 would.
  EXPECT_EQ(CheckedItems(), (std::vector<int>{40003, 40013, 40016, 40018}));
  EXPECT_EQ(app.Input->Connector, 2);
  // 160x120 is a quarter of NTSC's largest 640x480, matching format 4.
  EXPECT_EQ(app.Input->CaptureWidth, 160);
  EXPECT_EQ(app.Input->CaptureHeight, 120);
  EXPECT_EQ(ClientView().Width, 160);
  EXPECT_EQ(CloseAndRun(), 0);
  std::int32_t value = 0;
  EXPECT_TRUE(StoredDword("OutputFormat", value));
  EXPECT_EQ(value, -1) << "-1 is saved back as it was read";
}

struct StoredCase {
  const char* name;
  std::int32_t inputFormat, outputFormat, connector;
  std::vector<int> checked;
  int connectorAfter;
  std::int32_t savedInput, savedOutput, savedConnector;
};

TEST_F(StartupTest, StoredValuesAreNormalisedAndSavedBack) {
  // Invalid stored values are replaced before use and the replacement is saved: format 3 becomes
  // 2, and a view not allowed at the format (4 at 2) or a negative one such as -3 becomes 0; view
  // 3 at format 4 and connector 7 are kept but leave their menu groups with no check.
  const StoredCase cases[] = {
      {"format 3 becomes 2", 3, 0, 0, {40007, 40015, 40018, 40023}, 0, 2, 0, 0},
      {"view 4 at format 2 becomes 0", 2, 4, 0, {40007, 40015, 40018, 40023}, 0, 2, 0, 0},
      {"view -3 becomes 0", 2, -3, 0, {40007, 40015, 40018, 40023}, 0, 2, 0, 0},
      {"view 3 at format 4 is kept, unchecked", 4, 3, 0, {40007, 40016, 40023}, 0, 4, 3, 0},
      {"connector 7 passed through, unchecked", 2, 0, 7, {40007, 40015, 40018}, 7, 2, 0, 7},
  };
  for (const StoredCase& c : cases) {
    SCOPED_TRACE(c.name);
    viewer::ResetApp();
    // The key is deleted before each case, so TVStandard, which is not stored here, comes from the
    // defaults.
    DeleteSettingsKey();
    StoreDword("InputFormat", c.inputFormat);
    StoreDword("OutputFormat", c.outputFormat);
    StoreDword("Connector", c.connector);
    ASSERT_TRUE(Start());
    EXPECT_EQ(CheckedItems(), c.checked);
    EXPECT_EQ(viewer::App().Input->Connector, c.connectorAfter);
    EXPECT_EQ(CloseAndRun(), 0);
    std::int32_t value = 0;
    EXPECT_TRUE(StoredDword("InputFormat", value) && value == c.savedInput) << value;
    EXPECT_TRUE(StoredDword("OutputFormat", value) && value == c.savedOutput) << value;
    EXPECT_TRUE(StoredDword("Connector", value) && value == c.savedConnector) << value;
    // Reset again so the next case starts from a clean app.
    viewer::ResetApp();
  }
}

TEST_F(StartupTest, StringTypedStandardIsIgnored) {
  // The length 2 covers the digit and its terminating null.
  Store("TVStandard", REG_SZ, "0", 2);
  ASSERT_TRUE(Start());
  EXPECT_TRUE(Checked(40007));
  // 288 lines per field, with PAL B/G/I checked, show that the default standard 4 was used instead
  // of the string value.
  EXPECT_EQ(viewer::App().Input->LinesPerField, 288);
  EXPECT_EQ(CloseAndRun(), 0);
  std::int32_t value = 0;
  EXPECT_TRUE(StoredDword("TVStandard", value));
  EXPECT_EQ(value, 4);
}

TEST_F(StartupTest, FailedSaveIsReportedToTheUser) {
  // The key, or one of its values: either way a selection is lost.
  for (const char* failing : {"RegCreateKeyEx", "RegSetValueEx"}) {
    SCOPED_TRACE(failing);
    viewer::ResetApp();
    boxes_.clear();
    ASSERT_TRUE(Start());
    // Made to fail only after Start, so start-up is untouched and only the save on close fails.
    SetCallFails(failing, true);
    // A failed save does not change the exit status; the user is told through the box instead.
    EXPECT_EQ(CloseAndRun(), 0);
    SetCallFails(failing, false);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, "ERROR");
    // Only the beginning of the text is fixed; what follows the two numbers is not checked.
    EXPECT_EQ(boxes_[0].text.rfind("Save settings failed : 5 5 ", 0), 0u) << boxes_[0].text;
    EXPECT_TRUE(boxes_[0].owned);
  }
}

}  // namespace

TEST_F(StartupTest, TooLittleVideoMemoryIsToldToTheUser) {
  WriteFile("zolsim.ini", "[Board]\nVideoMemory=65536\n");
  // Start's result is not asserted: with this little video memory the run may either stop during
  // start-up or come up, and both endings are handled below.
  Start();
  ASSERT_GE(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[0].text.rfind("Not enough free video memory available.", 0), 0u) << boxes_[0].text;
  EXPECT_NE(boxes_[1].text.find("capture surfaces"), std::string::npos) << boxes_[1].text;
  // A main window means start-up went on, so the viewer is closed normally; otherwise the fixture
  // finishes the failed start's shutdown.
  if (viewer::App().MainWindow != nullptr) {
    EXPECT_EQ(CloseAndRun(), 0);
  } else {
    ShutdownAfterFailedStart();
  }
}
