// The viewer as a user sees it, through the Qt presenter under Qt's
// offscreen platform: the main window with its menus and a status bar of
// four parts, the live test pattern in the video window, the counts moving.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QWidget>

#include "capture_core/OverlayOutput.h"
#include "platform/qt/QtPresenter.h"
#include "platform/qt/ScanoutWidget.h"
#include "platform/qt/TopLevelWidget.h"
#include "capture_core/VideoInput.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuMode.h"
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

  // Types into a Qt window as the keyboard would, all at once: "Alt+I",
  // "F10", "Up", "Tab", "3", ... (press and release, modifiers around).
  static void Type(QWidget* widget, const std::vector<std::string>& chords) {
    static const std::map<std::string, std::pair<Qt::Key, QString>> named = {
        {"Tab", {Qt::Key_Tab, "\t"}},   {"Return", {Qt::Key_Return, "\r"}}, {"Up", {Qt::Key_Up, ""}},
        {"Down", {Qt::Key_Down, ""}},   {"Right", {Qt::Key_Right, ""}},     {"F10", {Qt::Key_F10, ""}},
        {"F4", {Qt::Key_F4, ""}},       {"Esc", {Qt::Key_Escape, "\x1b"}}};
    auto send = [widget](QEvent::Type type, Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text) {
      QKeyEvent event(type, key, modifiers, text);
      QApplication::sendEvent(widget, &event);
    };
    for (std::string chord : chords) {
      const bool alt = chord.rfind("Alt+", 0) == 0;
      if (alt) chord = chord.substr(4);
      const Qt::KeyboardModifiers modifiers = alt ? Qt::AltModifier : Qt::NoModifier;
      std::pair<Qt::Key, QString> key;
      if (auto it = named.find(chord); it != named.end()) key = it->second;
      else key = {Qt::Key(QChar(chord[0]).toUpper().unicode()), QString(QChar(chord[0]).toLower())};
      if (alt) send(QEvent::KeyPress, Qt::Key_Alt, Qt::NoModifier, "");
      send(QEvent::KeyPress, key.first, modifiers, key.second);
      send(QEvent::KeyRelease, key.first, modifiers, key.second);
      if (alt) send(QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier, "");
    }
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
  EXPECT_EQ(top->MenuBarItemRects().size(), 3u) << "&File, Video&In, &View";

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

// "Manual ..." from the keyboard alone, by its access keys and by F10 and
// the arrows, with the size typed at once behind the keys that open the
// dialog: every key reaches the menu or the dialog made by the one before.
TEST_F(GuiTest, TheMenusOpenFromTheKeyboardAndKeysTypedAheadFillTheDialog) {
  ASSERT_TRUE(Start());
  viewer::ViewerApp& app = viewer::App();
  Pump(200);
  const std::vector<std::string> typed = {"Tab", "Tab", "Tab", "3", "2", "0", "Tab", "2", "4", "0", "Return"};
  struct Way {
    const char* what;
    std::vector<std::string> opening;
    int width, height;
  };
  const Way ways[] = {
      {"Alt+I, F, Up, Return", {"Alt+I", "F", "Up", "Return"}, 320, 240},
      {"F10, Right, Down, Down, Down, Right, Up, Return", {"F10", "Right", "Down", "Down", "Down", "Right", "Up", "Return"},
       352, 264},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    std::vector<std::string> keys = way.opening;
    std::vector<std::string> size = typed;
    size[3] = std::to_string(way.width / 100);
    size[4] = std::to_string(way.width / 10 % 10);
    size[5] = std::to_string(way.width % 10);
    size[7] = std::to_string(way.height / 100);
    size[8] = std::to_string(way.height / 10 % 10);
    size[9] = std::to_string(way.height % 10);
    keys.insert(keys.end(), size.begin(), size.end());
    Type(Shown(app.MainWindow), keys);
    Pump(600);
    EXPECT_EQ(app.Input->CaptureWidth, way.width);
    EXPECT_EQ(app.Input->CaptureHeight, way.height);
    EXPECT_EQ(ClientView().Width, way.width) << "the window fits the typed size (view size Input X 1)";
    EXPECT_TRUE(IsWindowEnabled(app.MainWindow)) << "the dialog closed";
    EXPECT_FALSE(InMenuMode());
  }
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

  // Alt+F4 typed on the full screen closes the full-screen window, which
  // leaves the view as Esc does; F4 alone would resynchronise instead.
  QKeyEvent alt(QEvent::KeyPress, Qt::Key_Alt, Qt::NoModifier);
  QApplication::sendEvent(screen, &alt);
  QKeyEvent f4(QEvent::KeyPress, Qt::Key_F4, Qt::AltModifier);
  QApplication::sendEvent(screen, &f4);
  QKeyEvent f4Up(QEvent::KeyRelease, Qt::Key_F4, Qt::AltModifier);
  QApplication::sendEvent(screen, &f4Up);
  QKeyEvent altUp(QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
  QApplication::sendEvent(screen, &altUp);
  Pump(1200);
  EXPECT_EQ(app.FullScreenView, nullptr);
  EXPECT_TRUE(qt::GrabScanout().isNull());
  main = Shown(app.MainWindow);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->geometry(), placed);
  EXPECT_GE(CursorDisplayCount(), 0);
}

}  // namespace
