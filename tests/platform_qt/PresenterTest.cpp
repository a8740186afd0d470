/*
 * Tests the Qt presenter under Qt's offscreen platform. The first test runs the scripted demo and
 * checks its results and saved screenshots against frame sizes computed by AdjustWindowRectEx.
 * InputTest installs the presenter over a window whose menu comes from module resources, feeds it
 * Qt events, and reads back the platform messages they post. The fixture's Drain removes queued
 * messages without dispatching them, so no procedure acts on them and tests see exactly what Qt
 * input produced. Other tests check that pixels written on another thread appear in a grab, that
 * GetMessage sleeps while idle, and that menu state, resizes, moves and minimising map both ways.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QMenuBar>
#include <sys/resource.h>

#include <cstdlib>
#include <thread>

#include "hosts/uidemo/UiDemo.h"
#include "platform/MessageBox.h"
#include "platform/qt/QtPresenter.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowPixels.h"

using namespace platform;

namespace {

QColor At(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

TEST(PresenterTest, DemoRunsUnderTheOffscreenPresenterAndItsPicturesHaveTheLayout) {
  // The final argument 0 keeps any platform already set in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QString dir = QDir::tempPath() + "/zoluidemo-test";
  QDir(dir).removeRecursively();
  QDir().mkpath(dir);
  uidemo::Options options;
  options.scripted = true;
  options.screenshotDir = dir.toStdString();
  uidemo::Outcome outcome = uidemo::Run(options);
  ASSERT_TRUE(outcome.presented);
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.dialogResult, IDOK);
  EXPECT_EQ(outcome.gammaAfterDialog, 12) << "two arrow keys through the up-down";
  EXPECT_EQ(outcome.messageBoxResult, 0);
  EXPECT_TRUE(outcome.messageBoxTimedOut);
  EXPECT_EQ(outcome.sheetResult, 1);

  // Main window: 480 x 320 with a thick frame, caption, menu and client edge.
  QImage main(dir + "/main.png");
  ASSERT_FALSE(main.isNull());
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, TRUE, WS_EX_CLIENTEDGE);
  // The frame for this style, menu and client edge is subtracted from the 480 x 320 outer size.
  // The screenshot holds the client area plus the menu bar, so its width equals the client width.
  int clientWidth = 480 - (frame.right - frame.left);
  int clientHeight = 320 - (frame.bottom - frame.top);
  EXPECT_EQ(main.width(), clientWidth);
  // Any height beyond the client area belongs to the menu bar above it.
  int menuHeight = main.height() - clientHeight;
  EXPECT_GT(menuHeight, 10) << "a menu bar above the client area";
  // Colour bars written into the video window's pixels fill the area above
  // the status bar; the status bar takes the bottom 20 rows.
  int videoBottom = menuHeight + clientHeight - STATUS_BAR_HEIGHT;
  // The bars are sampled at their centres. With seven equal bars, bar k's centre lies at (2k+1)/14
  // of the width.
  EXPECT_EQ(At(main, clientWidth / 14, menuHeight + 5), QColor(0xC0, 0xC0, 0xC0));
  EXPECT_EQ(At(main, clientWidth * 3 / 14, menuHeight + 5), QColor(0xC0, 0xC0, 0x00));
  EXPECT_EQ(At(main, clientWidth * 13 / 14, videoBottom - 1), QColor(0x00, 0x00, 0xC0));
  // The same column, 5 rows into the status bar, must not show the bar colour.
  EXPECT_NE(At(main, clientWidth * 13 / 14, videoBottom + 5), QColor(0x00, 0x00, 0xC0));
  // Parts of the status bar end at their right edges, 80 and 160 pixels.
  QColor face = At(main, 40, videoBottom + 10);
  // The pixels just left of 80 and 160 are the part dividers. They differ from the face colour,
  // which is sampled at 40 and 120 inside the parts.
  EXPECT_NE(At(main, 79, videoBottom + 10), face);
  EXPECT_EQ(At(main, 80, videoBottom + 10), face);
  EXPECT_NE(At(main, 159, videoBottom + 10), face);
  EXPECT_EQ(At(main, 120, videoBottom + 10), face);

  // Gamma dialog: 160 x 60 dialog units of MS Sans Serif 8 (6 x 13).
  QImage dialog(dir + "/dialog.png");
  ASSERT_FALSE(dialog.isNull());
  // 160 x 60 dialog units with a 6 x 13 font gives 160 * 6 / 4 = 240 pixels wide and 60 * 13 / 8 =
  // 97.5 pixels high, rounded to 98.
  EXPECT_EQ(dialog.width(), 240);
  EXPECT_EQ(dialog.height(), 98);
  // The edit (42, 10 in dialog units) is white inside, the face around it grey.
  EXPECT_EQ(At(dialog, 63 + 40, 16 + 10), QColor(Qt::white));
  EXPECT_NE(At(dialog, 63 - 4, 16 + 10), QColor(Qt::white));

  QImage box(dir + "/messagebox.png");
  ASSERT_FALSE(box.isNull());
  EXPECT_GT(box.width(), 200);
  QImage sheet1(dir + "/sheet1.png"), sheet2(dir + "/sheet2.png");
  ASSERT_FALSE(sheet1.isNull());
  EXPECT_EQ(sheet1.size(), sheet2.size());
  EXPECT_NE(sheet1, sheet2) << "the second tab shows another page";
}

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The resources are static so they outlive every test that registers them under the module
    // handle.
    static const ModuleResources resources = [] {
      ModuleResources r;
      // A File popup with Exit as command 40001 and a greyed Stop as command 40029.
      r.menus["INPUT"] = {{"&File", 0, MF_POPUP, {{"E&xit", 40001}, {"Stop (F3)", 40029, MF_GRAYED}}}};
      return r;
    }();
    SetModuleResources(GetModuleHandle(nullptr), &resources);
    WNDCLASS wc;
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "InputTest";
    wc.lpszMenuName = "INPUT";
    RegisterClass(&wc);
    ASSERT_TRUE(qt::InstallPresenter());
    window_ = CreateWindowEx(WS_EX_CLIENTEDGE, "InputTest", "input", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200,
                             nullptr, nullptr, GetModuleHandle(nullptr), nullptr);
    ShowWindow(window_, SW_SHOWNORMAL);
    // Clears the messages produced by creating and showing the window, so each test starts with an
    // empty queue.
    Drain();
  }
  void TearDown() override {
    if (IsWindow(window_)) DestroyWindow(window_);
    qt::RemovePresenter();
  }
  // Runs the pump until nothing is left, collecting what was posted.
  std::vector<MSG> Drain() {
    std::vector<MSG> out;
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) out.push_back(msg);
    return out;
  }
  QWidget* Widget() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->windowTitle() == "input" && w->isVisible()) return w;
    }
    return nullptr;
  }
  QAction* Action(const QString& text) {
    for (QAction* a : Widget()->findChildren<QAction*>()) {
      if (a->text() == text) return a;
    }
    return nullptr;
  }
  HWND window_ = nullptr;
};

TEST_F(InputTest, KeysCloseBoxAndMenuChoicesComeBackAsMessages) {
  QWidget* widget = Widget();
  ASSERT_NE(widget, nullptr);
  // Keys go to the focused child widget when there is one, otherwise to the top-level widget.
  QWidget* canvas = widget->focusWidget() ? widget->focusWidget() : widget;
  struct Key {
    Qt::Key key;
    WPARAM vk;
  };
  // Each Qt key is paired with the virtual-key value the presenter must post for it.
  const Key keys[] = {{Qt::Key_Escape, 27}, {Qt::Key_F3, 114}, {Qt::Key_F4, 115}, {Qt::Key_F5, 116},
                      {Qt::Key_F11, 122},   {Qt::Key_F12, 123}, {Qt::Key_A, 'A'},  {Qt::Key_7, '7'}};
  for (const Key& k : keys) {
    QKeyEvent press(QEvent::KeyPress, k.key, Qt::NoModifier);
    QApplication::sendEvent(canvas, &press);
    std::vector<MSG> got = Drain();
    ASSERT_FALSE(got.empty()) << k.vk;
    EXPECT_EQ(got[0].message, WM_KEYDOWN);
    EXPECT_EQ(got[0].wParam, k.vk);
    EXPECT_EQ(got[0].hwnd, window_);
  }
  QCloseEvent close;
  // The Qt close only posts WM_CLOSE. Drain never dispatches it, so the window remains.
  QApplication::sendEvent(widget, &close);
  std::vector<MSG> got = Drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, WM_CLOSE);
  EXPECT_TRUE(IsWindow(window_)) << "the procedure decides, not Qt";

  ASSERT_NE(Action("E&xit"), nullptr);
  // Triggering the action must post WM_COMMAND with the item's id in wParam.
  Action("E&xit")->trigger();
  got = Drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, WM_COMMAND);
  EXPECT_EQ(got[0].wParam, 40001u);
  EXPECT_FALSE(Action("Stop (F3)")->isEnabled());
}

TEST_F(InputTest, PixelsWrittenOnAnotherThreadAreShownWhereTheWindowIs) {
  HWND video = CreateWindowEx(0, "InputTest", "", WS_CHILD | WS_VISIBLE, 10, 20, 64, 48, window_, nullptr,
                              nullptr, nullptr);
  std::shared_ptr<WindowPixels> pixels = GetWindowPixels(video);
  std::thread blitter([pixels] {
    auto view = pixels->Lock();
    // Red in the buffer's 0x00RRGGBB order.
    for (int i = 0; i < view.width() * view.height(); ++i) view.pixels()[i] = 0xFF0000;
    view.MarkChanged();
  });
  blitter.join();
  Drain();
  QImage image = qt::GrabWindow(window_);
  ASSERT_FALSE(image.isNull());
  RECT client;
  GetClientRect(window_, &client);
  int menuHeight = image.height() - client.bottom;
  // The centre of the child, at 10 + 32 and 20 + 24 in the client area, shifted down by the menu
  // bar.
  EXPECT_EQ(image.pixelColor(10 + 32, menuHeight + 20 + 24), QColor(255, 0, 0));
  // x = 80 lies past the child, which covers client x from 10 to 73.
  EXPECT_NE(image.pixelColor(10 + 70, menuHeight + 20 + 24), QColor(255, 0, 0));
}

TEST_F(InputTest, AnIdlePresentedPumpSleepsInQtAndWakesForAPost) {
  auto cpu = [] {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // User plus system CPU time, in seconds.
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  };
  std::thread poster([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    PostMessage(window_, WM_USER + 3, 0, 0);
  });
  double before = cpu();
  MSG msg;
  // Blocks for about 400 ms until the poster's message arrives.
  ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
  double used = cpu() - before;
  poster.join();
  EXPECT_EQ(msg.message, WM_USER + 3);
  // Less than 0.1 s of CPU over the whole wait shows the pump slept instead of polling.
  EXPECT_LT(used, 0.1) << "the pump spun while idle";
}

TEST_F(InputTest, MenuStatesFollowTheTreeAndAResizeBecomesWmSize) {
  CheckMenuItem(GetMenu(window_), 40001, MF_CHECKED);
  Drain();
  EXPECT_TRUE(Action("E&xit")->isChecked());
  EnableMenuItem(GetMenu(window_), 40029, MF_ENABLED);
  Drain();
  EXPECT_TRUE(Action("Stop (F3)")->isEnabled());

  QWidget* widget = Widget();
  widget->resize(widget->width() + 40, widget->height() + 30);
  Drain();
  RECT client;
  GetClientRect(window_, &client);
  // The widget includes the menu bar while the client rectangle does not, so the difference is the
  // menu height.
  int menuHeight = widget->height() - client.bottom;
  EXPECT_EQ(client.right, widget->width());
  EXPECT_GT(menuHeight, 10);
  RECT r;
  GetWindowRect(window_, &r);
  RECT expected{0, 0, client.right, client.bottom};
  AdjustWindowRectEx(&expected, WS_OVERLAPPEDWINDOW, TRUE, WS_EX_CLIENTEDGE);
  // The window rectangle must be the client area grown by the same frame that AdjustWindowRectEx
  // reports.
  EXPECT_EQ(r.right - r.left, expected.right - expected.left);

  widget->move(widget->x() + 25, widget->y() + 15);
  Drain();
  RECT moved;
  GetWindowRect(window_, &moved);
  EXPECT_EQ(moved.left, r.left + 25);
  EXPECT_EQ(moved.top, r.top + 15);

  widget->showMinimized();
  std::vector<MSG> got = Drain();
  ASSERT_FALSE(got.empty());
  // Minimising from Qt comes back last as SC_MINIMIZE, leaving the window procedure to act on it.
  EXPECT_EQ(got.back().message, WM_SYSCOMMAND);
  EXPECT_EQ(got.back().wParam, SC_MINIMIZE);
}

}  // namespace
