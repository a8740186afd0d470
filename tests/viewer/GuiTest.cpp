// The viewer as a user sees it, through the Qt presenter under Qt's
// offscreen platform: the main window with its menus and a status bar of
// four parts, the live test pattern in the video window, the counts moving.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QStringList>
#include <QWidget>

#include "capture_core/OverlayOutput.h"
#include "platform/qt/QtPresenter.h"
#include "platform/qt/ScanoutWidget.h"
#include "platform/qt/TopLevelWidget.h"
#include "capture_core/VideoInput.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Menu.h"
#include "platform/ui/WindowPixels.h"
#include "tests/viewer/support/ViewerFixture.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Window.h"
#include "viewer/FullScreenOutput.h"
#include "viewer/VideoSizeDialog.h"
#include "viewer/ViewerApp.h"

namespace {

using namespace platform;

class GuiTest : public viewertest::ViewerFixture {
 protected:
  void SetUp() override {
    ViewerFixture::SetUp();
    ASSERT_TRUE(qt::InstallPresenter());
  }
  void TearDown() override {
    ViewerFixture::TearDown();
    qt::RemovePresenter();
  }

  static qt::TopLevelWidget* Shown(HWND window) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* top = dynamic_cast<qt::TopLevelWidget*>(widget);
      if (top != nullptr && top->window() == window && top->isVisible()) return top;
    }
    return nullptr;
  }
};

// The 75 % bars, left to right, as RGB after the display's conversion.
struct Rgb {
  int r, g, b;
};
constexpr Rgb Bars[8] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                         {191, 0, 191},   {191, 0, 0},   {0, 0, 191},   {0, 0, 0}};

TEST_F(GuiTest, ShowsMenusStatusBarAndTheLivePicture) {
  ASSERT_TRUE(Start());
  viewer::ViewerApp& app = viewer::App();
  Pump(2300);

  qt::TopLevelWidget* top = Shown(app.MainWindow);
  ASSERT_NE(top, nullptr) << "the main window is a Qt window";
  QWidget* bar = top->MenuBarWidget();
  ASSERT_NE(bar, nullptr);
  QStringList titles;
  for (int i = 0; top->Popup(i) != nullptr; ++i) titles << top->Popup(i)->title();
  EXPECT_EQ(titles, (QStringList{"&File", "Video&In", "&View"}));

  int edges[4] = {};
  EXPECT_EQ(SendMessage(app.StatusBar, SB_GETPARTS, 4, reinterpret_cast<LPARAM>(edges)), 4);
  // Nominally 50 fields a second (PAL); the exact count is the main
  // window's test, here it only has to be live.
  EXPECT_GT(std::stoi(StatusBarPartText(app.StatusBar, 0)), 0);
  EXPECT_EQ(StatusBarPartText(app.StatusBar, 2), "0.0000");

  // The picture: the colour bars across the top 60 % of the 384 x 288 view.
  auto pixels = GetWindowPixels(app.Output->Window.load());
  ASSERT_NE(pixels, nullptr);
  {
    auto view = pixels->Lock();
    ASSERT_EQ(view.width(), 384);
    ASSERT_EQ(view.height(), 288);
    const int y = view.height() * 3 / 10;
    for (int i = 0; i < 8; ++i) {
      const int x = (2 * i + 1) * view.width() / 16;
      const std::uint32_t p = view.pixels()[y * view.pitch() + x];
      const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
      EXPECT_NEAR(r, Bars[i].r, 40) << "bar " << i;
      EXPECT_NEAR(g, Bars[i].g, 40) << "bar " << i;
      EXPECT_NEAR(b, Bars[i].b, 40) << "bar " << i;
    }
  }

  // What Qt shows: menu bar above, the picture, the status bar below.
  const QImage grab = qt::GrabWindow(app.MainWindow);
  ASSERT_FALSE(grab.isNull());
  EXPECT_GE(grab.height(), 288 + STATUS_BAR_HEIGHT + bar->height());
  const int pictureTop = grab.height() - STATUS_BAR_HEIGHT - 288;
  const QRgb yellow = grab.pixel(3 * 384 / 16 + (grab.width() - 384) / 2, pictureTop + 80);
  EXPECT_GT(qRed(yellow), 150);
  EXPECT_GT(qGreen(yellow), 150);
  EXPECT_LT(qBlue(yellow), 60);

  // The count moves on: another second, another count.
  SendMessage(app.StatusBar, SB_SETTEXT, 0, reinterpret_cast<LPARAM>("x"));
  Pump(1200);
  EXPECT_NE(StatusBarPartText(app.StatusBar, 0), "x");
}

// What the size dialog showed when it opened, from inside its modal loop.
struct SizeDialogSeen {
  std::string caption;
  std::string width;
} sizeDialogSeen;

TEST_F(GuiTest, TheSizeDialogTakesAWidthTypedAfterTab) {
  ASSERT_TRUE(Start());
  viewer::ViewerApp& app = viewer::App();
  ASSERT_EQ(app.Input->CaptureWidth, 384);
  Pump(200);
  // Once the dialog runs, a user presses Tab to the width, types 320 and
  // Enter, all before the dialog has taken the first key.
  SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    HWND dialog = GetActiveWindow();
    char text[64] = "";
    GetWindowText(dialog, text, sizeof text);
    sizeDialogSeen.caption = text;
    GetDlgItemText(dialog, viewer::IDC_WIDTH, text, sizeof text);
    sizeDialogSeen.width = text;
    QWidget* canvas = Shown(dialog)->CanvasWidget();
    const std::pair<Qt::Key, QString> keys[] = {{Qt::Key_Tab, "\t"}, {Qt::Key_Tab, "\t"}, {Qt::Key_Tab, "\t"},
                                                {Qt::Key_3, "3"},     {Qt::Key_2, "2"},     {Qt::Key_0, "0"},
                                                {Qt::Key_Return, "\r"}};
    for (const auto& [key, typed] : keys) {
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, typed);
      QApplication::sendEvent(canvas, &press);
    }
  });
  ASSERT_TRUE(ChooseMenuCommand(app.MainWindow, 40024));  // "Manual ..."
  Pump(300);
  EXPECT_EQ(sizeDialogSeen.caption, "Video Input Size");
  EXPECT_EQ(sizeDialogSeen.width, "384");
  EXPECT_EQ(app.Input->CaptureWidth, 320);
  EXPECT_EQ(app.Input->CaptureHeight, 288);
  EXPECT_TRUE(IsWindowEnabled(app.MainWindow));
}

// The 3D view on screen: one full-screen window with the board's scan-out
// (live video after the skipped second), the cursor hidden, the main window
// aside; after Esc the main window is back where it was, cursor shown.
TEST_F(GuiTest, TheThreeDViewTakesTheScreenAndGivesTheWindowsBack) {
  StoreDword("TVStandard", 0);
  ASSERT_TRUE(Start());
  viewer::ViewerApp& app = viewer::App();
  Pump(300);
  qt::TopLevelWidget* main = Shown(app.MainWindow);
  ASSERT_NE(main, nullptr);
  const QRect placed = main->geometry();

  SendMessage(app.MainWindow, WM_COMMAND, 40027, 0);
  Pump(1800);
  qt::ScanoutWidget* screen = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* scanout = dynamic_cast<qt::ScanoutWidget*>(widget); scanout && scanout->isVisible()) screen = scanout;
  }
  ASSERT_NE(screen, nullptr) << "the display mode shows the scan-out";
  EXPECT_EQ(Shown(app.MainWindow), nullptr) << "the main window steps aside";
  EXPECT_EQ(screen->cursor().shape(), Qt::BlankCursor);
  const QImage page = screen->Picture();
  ASSERT_EQ(page.size(), QSize(640, 480));
  // Live video: the yellow bar of the test pattern below the top lines.
  const QRgb yellow = page.pixel(3 * 640 / 16, 120);
  EXPECT_GT(qRed(yellow), 150);
  EXPECT_GT(qGreen(yellow), 150);
  EXPECT_LT(qBlue(yellow), 60);
  // Scaled to the screen with the aspect kept.
  const QImage shown = qt::GrabScanout();
  ASSERT_FALSE(shown.isNull());
  EXPECT_EQ(shown.size(), screen->size());

  // Esc as the keyboard gives it: into the full-screen window of the tree.
  PostInputMessage(app.FullScreenView->Window, WM_KEYDOWN, VK_ESCAPE, 1);
  Pump(1200);
  EXPECT_EQ(app.FullScreenView, nullptr);
  EXPECT_TRUE(qt::GrabScanout().isNull());
  main = Shown(app.MainWindow);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->geometry(), placed);
  EXPECT_GE(CursorDisplayCount(), 0);
}

}  // namespace
