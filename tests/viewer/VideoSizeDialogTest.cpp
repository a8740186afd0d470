// Dialog 103 driven as a user would: typed sizes, OK, Apply, Cancel and the
// vertical-filter box, while the dialog's modal loop runs.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>

#include "capture_core/OverlayOutput.h"
#include "capture_core/VideoInput.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Window.h"
#include "tests/viewer/support/ViewerFixture.h"
#include "viewer/MainWindow.h"
#include "viewer/VideoSizeDialog.h"
#include "viewer/ViewerApp.h"

namespace {

using namespace platform;

// The steps a user takes in the open dialog, one per timer tick.
std::deque<std::function<void(HWND)>> Script;

// Runs one step per tick, and only once an active window other than the main window exists, that
// is, once the dialog is open, so early ticks do nothing.
void RunScriptStep(HWND, UINT, UINT_PTR, DWORD) {
  HWND dialog = GetActiveWindow();
  if (Script.empty() || dialog == nullptr || dialog == viewer::App().MainWindow) return;
  // The step is taken off the deque before it runs, so a step that ends the dialog leaves the
  // script in a consistent state.
  auto step = std::move(Script.front());
  Script.pop_front();
  step(dialog);
}

class VideoSizeDialogTest : public viewertest::ViewerFixture {
 protected:
  // Opens the dialog through the menu command and plays the script in it;
  // returns when the dialog has ended.
  void OpenDialog(std::deque<std::function<void(HWND)>> script) {
    Script = std::move(script);
    // A timer with no window reaches RunScriptStep through the dialog's modal message loop about
    // every 5 ms.
    const UINT_PTR timer = SetTimer(nullptr, 0, 5, RunScriptStep);
    // SendMessage returns only after the modal dialog has ended, so the timer covers the whole
    // time the dialog is open.
    SendMessage(viewer::App().MainWindow, WM_COMMAND, viewer::IDM_MANUAL, 0);
    KillTimer(nullptr, timer);
    // Leftover steps mean the dialog ended too early, for example on an OK that should have been
    // refused.
    EXPECT_TRUE(Script.empty()) << "the dialog ended before the script did";
    // Cleared so leftover steps cannot run in a later test.
    Script.clear();
  }
  static std::function<void(HWND)> Type(const char* width, const char* height) {
    return [=](HWND dialog) {
      SetDlgItemText(dialog, viewer::IDC_WIDTH, width);
      SetDlgItemText(dialog, viewer::IDC_HEIGHT, height);
    };
  }
  static std::function<void(HWND)> Press(int id) {
    return [=](HWND dialog) { SendMessage(dialog, WM_COMMAND, WPARAM(id), 0); };
  }
  // Checks the fields show width x height and the dialog is still open.
  static std::function<void(HWND)> Shows(int width, int height) {
    return [=](HWND dialog) {
      BOOL ok = FALSE;
      // Read as signed integers, so a negative value in a field shows up as negative.
      EXPECT_EQ(int(GetDlgItemInt(dialog, viewer::IDC_WIDTH, &ok, TRUE)), width);
      EXPECT_EQ(int(GetDlgItemInt(dialog, viewer::IDC_HEIGHT, &ok, TRUE)), height);
      EXPECT_NE(dialog, viewer::App().MainWindow);
    };
  }
  int CaptureWidth() const { return viewer::App().Input->CaptureWidth; }
  int CaptureHeight() const { return viewer::App().Input->CaptureHeight; }
};

struct SizeCase {
  const char* what;
  int standardCommand;
  const char* width;
  const char* height;
  bool accepted;
};

TEST_F(VideoSizeDialogTest, ChecksTheSizeForTheStandard) {
  // Limits: NTSC up to 640x480, PAL up to 768x576, and at least 32x24 for both; negative or
  // non-numeric text is refused.
  const SizeCase cases[] = {
      {"NTSC largest", 40003, "640", "480", true},  {"NTSC too wide", 40003, "641", "480", false},
      {"NTSC too tall", 40003, "640", "481", false}, {"PAL largest", 40007, "768", "576", true},
      {"PAL too wide", 40007, "769", "576", false},  {"smallest", 40007, "32", "24", true},
      {"too narrow", 40007, "31", "24", false},      {"too low", 40007, "32", "23", false},
      {"negative width", 40007, "-320", "240", false}, {"not a number", 40007, "abc", "240", false},
      {"height not a number", 40007, "320", "24x", false},
  };
  ASSERT_TRUE(Start());
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Choosing the standard first resets the capture to that standard's size at the current
    // format, the size the fields must show when the dialog opens.
    SendMessage(viewer::App().MainWindow, WM_COMMAND, WPARAM(c.standardCommand), 0);
    const int width = CaptureWidth();
    const int height = CaptureHeight();
    // atoi matters only for accepted rows, whose texts are plain numbers.
    const int typedWidth = std::atoi(c.width);
    const int typedHeight = std::atoi(c.height);
    OpenDialog({Shows(width, height), Type(c.width, c.height), Press(viewer::IDC_APPLY),
                c.accepted ? Shows(typedWidth, typedHeight) : Shows(width, height), Press(IDCANCEL)});
    EXPECT_EQ(CaptureWidth(), c.accepted ? typedWidth : width);
    EXPECT_EQ(CaptureHeight(), c.accepted ? typedHeight : height);
  }
}

TEST_F(VideoSizeDialogTest, OkAppliesAndCloses_RefusedOkStaysOpen) {
  ASSERT_TRUE(Start());
  // 1000 wide is refused, so OK leaves the dialog open with 384x288 back in the fields; the second
  // OK is accepted and closes it.
  OpenDialog({Type("1000", "100"), Press(IDOK), Shows(384, 288), Type("320", "240"), Press(IDOK)});
  EXPECT_EQ(CaptureWidth(), 320);
  EXPECT_EQ(CaptureHeight(), 240);
}

TEST_F(VideoSizeDialogTest, ApplyThenCancelKeepsTheAppliedSize) {
  ASSERT_TRUE(Start());
  OpenDialog({Type("400", "300"), Press(viewer::IDC_APPLY), Press(IDCANCEL)});
  EXPECT_EQ(CaptureWidth(), 400);
  EXPECT_EQ(CaptureHeight(), 300);
  // The video window follows the applied capture width.
  EXPECT_EQ(VideoWindowSize().Width, 400);
}

TEST_F(VideoSizeDialogTest, ManualSizeClearsTheFormatChecksAndScalesWithTheView) {
  ASSERT_TRUE(Start());
  SendMessage(viewer::App().MainWindow, WM_COMMAND, 40020, 0);  // &Full at format 1/2
  OpenDialog({Type("320", "240"), Press(IDOK)});
  for (int id = 40014; id <= 40017; ++id) EXPECT_FALSE(Checked(id)) << id;
  EXPECT_FALSE(Checked(40024));
  EXPECT_TRUE(Checked(40020));
  // The 320x240 manual capture is shown at 640x480 under &Full.
  EXPECT_EQ(VideoWindowSize().Width, 640);
  EXPECT_EQ(VideoWindowSize().Height, 480);
  EXPECT_EQ(viewer::App().Settings.InputFormat, 2) << "the stored format stays";

  // A change of standard returns to the format's 1/N size.
  SendMessage(viewer::App().MainWindow, WM_COMMAND, 40003, 0);
  // NTSC at format 2 gives half of 640x480.
  EXPECT_EQ(CaptureWidth(), 320);
  EXPECT_EQ(CaptureHeight(), 240);
  SendMessage(viewer::App().MainWindow, WM_COMMAND, 40007, 0);
  // PAL at format 2 gives half of 768x576.
  EXPECT_EQ(CaptureWidth(), 384);
  EXPECT_EQ(CaptureHeight(), 288);
}

TEST_F(VideoSizeDialogTest, CheckBoxShowsAndSetsTheVerticalFilter) {
  ASSERT_TRUE(Start());
  // Set before opening so the box's initial check state has to reflect it.
  viewer::App().Output->VerticalFilter = true;
  OpenDialog({[](HWND dialog) {
                EXPECT_EQ(IsDlgButtonChecked(dialog, viewer::IDC_VERTICAL_FILTER), BST_CHECKED);
                CheckDlgButton(dialog, viewer::IDC_VERTICAL_FILTER, BST_UNCHECKED);
                // After the box is unchecked, this WM_COMMAND with its id stands in for the click.
                SendMessage(dialog, WM_COMMAND, viewer::IDC_VERTICAL_FILTER, 0);
                EXPECT_FALSE(viewer::App().Output->VerticalFilter) << "acts at once";
              },
              Press(IDCANCEL)});
  // Cancel does not restore the filter.
  EXPECT_FALSE(viewer::App().Output->VerticalFilter);
}

TEST_F(VideoSizeDialogTest, CloseBoxEndsTheDialog) {
  ASSERT_TRUE(Start());
  // WM_CLOSE ends the dialog and leaves the capture at the default 384x288.
  OpenDialog({[](HWND dialog) { SendMessage(dialog, WM_CLOSE, 0, 0); }});
  EXPECT_EQ(CaptureWidth(), 384);
}

TEST(ManualSizeAllowed, LimitsByLinesPerField) {
  // 240 lines per field allow at most 640x480 and 288 at most 768x576, while other line counts
  // keep only the 32x24 minimum.
  EXPECT_TRUE(viewer::ManualSizeAllowed(640, 480, 240));
  EXPECT_FALSE(viewer::ManualSizeAllowed(641, 480, 240));
  EXPECT_TRUE(viewer::ManualSizeAllowed(768, 576, 288));
  EXPECT_FALSE(viewer::ManualSizeAllowed(768, 577, 288));
  EXPECT_TRUE(viewer::ManualSizeAllowed(5000, 5000, 300)) << "other line counts set no upper limit";
  EXPECT_FALSE(viewer::ManualSizeAllowed(31, 24, 300));
}

}  // namespace
