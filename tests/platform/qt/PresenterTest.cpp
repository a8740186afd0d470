/*
 * Exercises the Qt presenter: first the scripted demo runs offscreen and its saved screenshots are
 * checked for layout, colours and results, then the InputTest fixture registers a window class
 * with a one-popup menu resource, installs the presenter, shows a window and empties the queue.
 * Each input test sends Qt events straight to the window's widgets with QApplication::sendEvent,
 * then pulls the messages the layer posted and compares them, or grabs pictures and compares
 * pixels with the helpers below. EditTest adds a modeless dialog with two edits and dispatches
 * through IsDialogMessage. Timer callbacks are captureless lambdas, so what they record goes
 * through file-level globals.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>
#include <thread>

#include "hosts/uidemo/UiDemo.h"
#include "platform/base/MessageBox.h"
#include "platform/qt/MenuPopup.h"
#include "platform/qt/QtPresenter.h"
#include "platform/qt/TopLevelWidget.h"
#include "platform/qt/TreePainter.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuMode.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowPixels.h"
#include "platform/ui/WindowTree.h"

using namespace platform;

namespace {

QColor At(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

// The pixels of an area that differ between two pictures of one size.
int Differing(const QImage& a, const QImage& b, QRect area) {
  // QRect's right and bottom are inclusive, so the loops cover the whole area; both images must
  // contain it.
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) count += a.pixel(x, y) != b.pixel(x, y);
  }
  return count;
}

// The darkest pixel of an area: the core of its text.
int Darkest(const QImage& image, QRect area) {
  // 255 is the top of QColor lightness, so an area with no pixels reports 255.
  int darkest = 255;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) darkest = std::min(darkest, image.pixelColor(x, y).lightness());
  }
  return darkest;
}

// Pixels of an area in one of the palette's disabled text colours (within
// a few levels: small text is smoothed against its background).
int InDisabledColours(const QImage& image, QRect area) {
  const QPalette palette = qt::TreePainter::ControlPalette(true);
  const QColor colours[] = {palette.color(QPalette::Disabled, QPalette::WindowText),
                            palette.color(QPalette::Disabled, QPalette::Text),
                            palette.color(QPalette::Disabled, QPalette::ButtonText)};
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      // A pixel counts once when every channel lies within 4 of any one of the three colours.
      count += std::any_of(std::begin(colours), std::end(colours), [&](const QColor& colour) {
        return std::abs(pixel.red() - colour.red()) <= 4 && std::abs(pixel.green() - colour.green()) <= 4 &&
               std::abs(pixel.blue() - colour.blue()) <= 4;
      });
    }
  }
  return count;
}

TEST(PresenterTest, DemoRunsUnderTheOffscreenPresenterAndItsPicturesHaveTheLayout) {
  // Overwrite flag 0: a platform already chosen in the environment wins.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QString dir = QDir::tempPath() + "/zoluidemo-test";
  // Old screenshots are removed so files from an earlier run cannot pass the isNull checks below.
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
  EXPECT_EQ(outcome.controlsResult, IDOK);

  // Main window: 480 x 320 with a thick frame, caption, menu and client edge.
  QImage main(dir + "/main.png");
  ASSERT_FALSE(main.isNull());
  RECT frame{0, 0, 0, 0};
  // From an empty rectangle AdjustWindowRectEx gives the frame, caption, one menu row and client
  // edge, so 480 minus its width is the client width; the screenshot is that wide, and its rows
  // beyond the client height are taken as the menu bar.
  AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, TRUE, WS_EX_CLIENTEDGE);
  int clientWidth = 480 - (frame.right - frame.left);
  int clientHeight = 320 - (frame.bottom - frame.top);
  EXPECT_EQ(main.width(), clientWidth);
  int menuHeight = main.height() - clientHeight;
  EXPECT_GT(menuHeight, 10) << "a menu bar above the client area";
  // Colour bars written into the video window's pixels fill the area above
  // the status bar; the status bar takes the bottom 20 rows.
  int videoBottom = menuHeight + clientHeight - STATUS_BAR_HEIGHT;
  // At 1/14, 3/14 and 13/14 of the width the samples fall in the middle of the first, second and
  // seventh of seven equal bars.
  EXPECT_EQ(At(main, clientWidth / 14, menuHeight + 5), QColor(0xC0, 0xC0, 0xC0));
  EXPECT_EQ(At(main, clientWidth * 3 / 14, menuHeight + 5), QColor(0xC0, 0xC0, 0x00));
  EXPECT_EQ(At(main, clientWidth * 13 / 14, videoBottom - 1), QColor(0x00, 0x00, 0xC0));
  // Five rows below videoBottom lies inside the status bar, so the blue of the last bar must not
  // reach there.
  EXPECT_NE(At(main, clientWidth * 13 / 14, videoBottom + 5), QColor(0x00, 0x00, 0xC0));
  // Parts of the status bar end at their right edges, 80 and 160 pixels.
  QColor face = At(main, 40, videoBottom + 10);
  EXPECT_NE(At(main, 79, videoBottom + 10), face);
  EXPECT_EQ(At(main, 80, videoBottom + 10), face);
  EXPECT_NE(At(main, 159, videoBottom + 10), face);
  EXPECT_EQ(At(main, 120, videoBottom + 10), face);

  // Gamma dialog: 160 x 60 dialog units of MS Sans Serif 8 (6 x 13).
  QImage dialog(dir + "/dialog.png");
  ASSERT_FALSE(dialog.isNull());
  // A dialog unit is a quarter of the 6-pixel character width across, so 160 units give 160 × 6 /
  // 4 = 240 pixels.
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

  // Every kind of control twice: the disabled one in the palette's
  // disabled colours, its text lighter than its enabled twin's.
  QImage controls(dir + "/controls.png");
  ASSERT_FALSE(controls.isNull());
  for (const uidemo::ControlPair& pair : uidemo::ControlPairs()) {
    SCOPED_TRACE(pair.kind);
    // Inside the frames, where the text is.
    auto inner = [](const RECT& r) { return QRect(QPoint(r.left + 3, r.top + 3), QPoint(r.right - 4, r.bottom - 4)); };
    const QRect enabled = inner(pair.enabled), disabled = inner(pair.disabled);
    EXPECT_GT(Darkest(controls, disabled), Darkest(controls, enabled) + 40);
    EXPECT_GT(InDisabledColours(controls, disabled), 0);
    // Lighter, but still readable on the button face.
    EXPECT_LT(Darkest(controls, disabled), QColor(192, 192, 192).lightness() - 40);
  }
}

// Commands and keys that reached the test window's procedure.
std::vector<UINT> windowInput;

LRESULT InputProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Only commands and key presses are recorded; every message still goes on to DefWindowProc.
  if (message == WM_COMMAND || message == WM_KEYDOWN) windowInput.push_back(message);
  return DefWindowProc(window, message, wParam, lParam);
}

// Null when the window has no visible top-level widget; callers that dereference the result rely
// on the window being shown.
qt::TopLevelWidget* Shown(HWND window) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* top = dynamic_cast<qt::TopLevelWidget*>(widget);
    if (top != nullptr && top->window() == window && top->isVisible()) return top;
  }
  return nullptr;
}

// Where Qt's events for a window's client area go.
QWidget* CanvasOf(HWND window) {
  qt::TopLevelWidget* top = Shown(window);
  return top ? top->CanvasWidget() : nullptr;
}

void Click(QWidget* widget, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // Sent synchronously; the release carries no held buttons because the only one was just let go.
  QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    modifiers);
  QApplication::sendEvent(widget, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      modifiers);
  QApplication::sendEvent(widget, &release);
}

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Built once and static because SetModuleResources is given a pointer that later tests use
    // again; the INPUT menu has Exit (40001) and a grayed Stop (40029).
    static const ModuleResources resources = [] {
      ModuleResources r;
      r.menus["INPUT"] = {{"&File", 0, MF_POPUP, {{"E&xit", 40001}, {"Stop (F3)", 40029, MF_GRAYED}}}};
      return r;
    }();
    SetModuleResources(GetModuleHandle(nullptr), &resources);
    WNDCLASS wc;
    wc.lpfnWndProc = InputProc;
    wc.lpszClassName = "InputTest";
    wc.lpszMenuName = "INPUT";
    RegisterClass(&wc);
    // Installed before CreateWindowEx so the new window gets its Qt widget.
    ASSERT_TRUE(qt::InstallPresenter());
    window_ = CreateWindowEx(WS_EX_CLIENTEDGE, "InputTest", "input", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200,
                             nullptr, nullptr, GetModuleHandle(nullptr), nullptr);
    ShowWindow(window_, SW_SHOWNORMAL);
    // Messages from creating and showing the window are thrown away, and windowInput cleared, so
    // each test sees only its own input.
    Drain();
    windowInput.clear();
  }
  void TearDown() override {
    // Tests may destroy the window themselves.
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
      // Found by the caption CreateWindowEx gave, among visible top-level widgets.
      if (w->windowTitle() == "input" && w->isVisible()) return w;
    }
    return nullptr;
  }
  HWND window_ = nullptr;
};

TEST_F(InputTest, KeysCloseBoxAndMenuChoicesComeBackAsMessages) {
  QWidget* widget = Widget();
  ASSERT_NE(widget, nullptr);
  QWidget* canvas = widget->focusWidget() ? widget->focusWidget() : widget;
  struct Key {
    Qt::Key key;
    WPARAM vk;
  };
  // Each Qt key beside the virtual-key code its WM_KEYDOWN must carry.
  const Key keys[] = {{Qt::Key_Escape, 27}, {Qt::Key_F3, 114}, {Qt::Key_F4, 115}, {Qt::Key_F5, 116},
                      {Qt::Key_F11, 122},   {Qt::Key_F12, 123}, {Qt::Key_A, 'A'},  {Qt::Key_7, '7'}};
  for (const Key& k : keys) {
    QKeyEvent press(QEvent::KeyPress, k.key, Qt::NoModifier);
    QApplication::sendEvent(canvas, &press);
    std::vector<MSG> got = Drain();
    ASSERT_FALSE(got.empty()) << k.vk;
    // Only the first message is checked; anything posted after the key-down is ignored.
    EXPECT_EQ(got[0].message, WM_KEYDOWN);
    EXPECT_EQ(got[0].wParam, k.vk);
    EXPECT_EQ(got[0].hwnd, window_);
  }
  QCloseEvent close;
  QApplication::sendEvent(widget, &close);
  std::vector<MSG> got = Drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, WM_CLOSE);
  // Drain does not dispatch the WM_CLOSE, so nothing reaches DefWindowProc to destroy the window.
  EXPECT_TRUE(IsWindow(window_)) << "the procedure decides, not Qt";

  // A command chosen with the mouse: the title clicked, then the item; the
  // grayed item cannot be chosen.
  qt::TopLevelWidget* top = Shown(window_);
  Click(top->MenuBarWidget(), top->MenuBarItemRects().at(0).center());
  Drain();
  qt::MenuPopup* popup = top->OpenPopup(0);
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(popup->isVisible());
  // Item 1 is the grayed Stop: clicking it posts nothing; item 0, Exit, posts its command id and
  // closes the popup.
  Click(popup, popup->ItemRect(1).center());
  EXPECT_TRUE(Drain().empty()) << "Stop (F3) is grayed";
  Click(popup, popup->ItemRect(0).center());
  got = Drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, WM_COMMAND);
  EXPECT_EQ(got[0].wParam, 40001u);
  EXPECT_EQ(top->OpenPopup(0), nullptr) << "the menu closed";
}

// A key as Qt delivers it: the event, its modifiers and its text.
struct QtKey {
  QEvent::Type type;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  // Empty by default, as Qt gives for keys without text.
  QString text = QString();
};

// Renders a message as its kind and key: control characters below 0x20 as a caret and '@' plus the
// code, so 0x03 gives "^C"; other keys by name or as the character of their code, letters and
// digits having their ASCII codes as virtual keys. " alt" is added when KF_ALTDOWN is set in the
// high word of lParam; unlisted kinds give "other".
std::string Described(const MSG& msg) {
  static const std::map<UINT, const char*> kinds = {{WM_KEYDOWN, "KEYDOWN"},       {WM_KEYUP, "KEYUP"},
                                                    {WM_CHAR, "CHAR"},             {WM_SYSKEYDOWN, "SYSKEYDOWN"},
                                                    {WM_SYSKEYUP, "SYSKEYUP"},     {WM_SYSCHAR, "SYSCHAR"}};
  static const std::map<WPARAM, const char*> keys = {{VK_SHIFT, "SHIFT"}, {VK_CONTROL, "CONTROL"}, {VK_MENU, "MENU"},
                                                     {VK_TAB, "TAB"},     {VK_F4, "F4"}};
  auto kind = kinds.find(msg.message);
  if (kind == kinds.end()) return "other";
  std::string text = kind->second;
  if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR) {
    text += msg.wParam < 0x20 ? " ^" + std::string(1, char('@' + msg.wParam)) : " " + std::string(1, char(msg.wParam));
  } else {
    auto name = keys.find(msg.wParam);
    text += " " + (name != keys.end() ? std::string(name->second) : std::string(1, char(msg.wParam)));
  }
  if (HIWORD(static_cast<std::uintptr_t>(msg.lParam)) & KF_ALTDOWN) text += " alt";
  return text;
}

TEST_F(InputTest, QtKeysReachTheLayerWithShiftCtrlAndAlt) {
  QWidget* canvas = CanvasOf(window_);
  ASSERT_NE(canvas, nullptr);
  const auto down = QEvent::KeyPress, up = QEvent::KeyRelease;
  const Qt::KeyboardModifiers none = Qt::NoModifier, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier,
                              alt = Qt::AltModifier;
  struct Case {
    const char* what;
    std::vector<QtKey> keys;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"Shift+Tab",
       {{down, Qt::Key_Shift, none}, {down, Qt::Key_Backtab, shift}, {up, Qt::Key_Backtab, shift},
        {up, Qt::Key_Shift, shift}},
       {"KEYDOWN SHIFT", "KEYDOWN TAB", "KEYUP TAB", "KEYUP SHIFT"}},
      {"Ctrl+C",
       {{down, Qt::Key_Control, none}, {down, Qt::Key_C, ctrl, "\x03"}, {up, Qt::Key_C, ctrl, "\x03"},
        {up, Qt::Key_Control, ctrl}},
       {"KEYDOWN CONTROL", "KEYDOWN C", "CHAR ^C", "KEYUP C", "KEYUP CONTROL"}},
      {"Alt+F4",
       {{down, Qt::Key_Alt, none}, {down, Qt::Key_F4, alt}, {up, Qt::Key_F4, alt}, {up, Qt::Key_Alt, alt}},
       {"SYSKEYDOWN MENU alt", "SYSKEYDOWN F4 alt", "SYSKEYUP F4 alt", "KEYUP MENU"}},
      {"Alt+I",
       {{down, Qt::Key_Alt, none}, {down, Qt::Key_I, alt, "i"}, {up, Qt::Key_I, alt, "i"}, {up, Qt::Key_Alt, alt}},
       {"SYSKEYDOWN MENU alt", "SYSKEYDOWN I alt", "SYSCHAR i alt", "SYSKEYUP I alt", "KEYUP MENU"}},
      {"Alt+I without text",
       {{down, Qt::Key_Alt, none}, {down, Qt::Key_I, alt}, {up, Qt::Key_I, alt}, {up, Qt::Key_Alt, alt}},
       {"SYSKEYDOWN MENU alt", "SYSKEYDOWN I alt", "SYSCHAR i alt", "SYSKEYUP I alt", "KEYUP MENU"}},
      {"Alt alone", {{down, Qt::Key_Alt, none}, {up, Qt::Key_Alt, alt}}, {"SYSKEYDOWN MENU alt", "SYSKEYUP MENU alt"}},
      // Alt went down while another window had the keyboard: pressed first.
      {"Alt+F4, Alt's press unseen", {{down, Qt::Key_F4, alt}}, {"SYSKEYDOWN MENU alt", "SYSKEYDOWN F4 alt"}},
      {"then F4 without it", {{down, Qt::Key_F4, none}}, {"KEYUP MENU", "KEYDOWN F4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const QtKey& k : c.keys) {
      QKeyEvent event(k.type, k.key, k.modifiers, k.text);
      QApplication::sendEvent(canvas, &event);
    }
    std::vector<std::string> messages;
    for (const MSG& msg : Drain()) messages.push_back(Described(msg));
    EXPECT_EQ(messages, c.messages);
  }
  // The last two cases pressed F4 without letting go; this release and its messages are cleared
  // before teardown.
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_F4, Qt::NoModifier);
  QApplication::sendEvent(canvas, &release);
  Drain();
}

TEST_F(InputTest, PixelsWrittenOnAnotherThreadAreShownWhereTheWindowIs) {
  // A 64 × 48 child at 10, 20 in the client area.
  HWND video = CreateWindowEx(0, "InputTest", "", WS_CHILD | WS_VISIBLE, 10, 20, 64, 48, window_, nullptr,
                              nullptr, nullptr);
  std::shared_ptr<WindowPixels> pixels = GetWindowPixels(video);
  std::thread blitter([pixels] {
    auto view = pixels->Lock();
    // Written on another thread through the locked view; 0xFF0000 is the red the grab is checked
    // for.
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
  // The child's centre, 32 and 24 pixels into it below the menu bar, is red; x 80 lies past its
  // right edge at 74.
  EXPECT_EQ(image.pixelColor(10 + 32, menuHeight + 20 + 24), QColor(255, 0, 0));
  EXPECT_NE(image.pixelColor(10 + 70, menuHeight + 20 + 24), QColor(255, 0, 0));
}

TEST_F(InputTest, AnIdlePresentedPumpSleepsInQtAndWakesForAPost) {
  auto cpu = [] {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // User plus system CPU seconds of the whole process.
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  };
  std::thread poster([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    PostMessage(window_, WM_USER + 3, 0, 0);
  });
  double before = cpu();
  MSG msg;
  ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
  double used = cpu() - before;
  poster.join();
  EXPECT_EQ(msg.message, WM_USER + 3);
  // The wait lasts about 400 ms, so under 0.1 s of CPU means the pump slept for most of it rather
  // than polling.
  EXPECT_LT(used, 0.1) << "the pump spun while idle";
}

TEST_F(InputTest, AResizeBecomesWmSizeAndAMinimizeScMinimize) {
  QWidget* widget = Widget();
  // The widget includes the menu bar but not the frame, so its width is the client width and its
  // extra height the bar.
  widget->resize(widget->width() + 40, widget->height() + 30);
  Drain();
  RECT client;
  GetClientRect(window_, &client);
  int menuHeight = widget->height() - client.bottom;
  EXPECT_EQ(client.right, widget->width());
  EXPECT_GT(menuHeight, 10);
  RECT r;
  GetWindowRect(window_, &r);
  RECT expected{0, 0, client.right, client.bottom};
  AdjustWindowRectEx(&expected, WS_OVERLAPPEDWINDOW, TRUE, WS_EX_CLIENTEDGE);
  // The layer's window rectangle is the client area with frame, caption, menu row and client edge
  // added back.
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
  EXPECT_EQ(got.back().message, WM_SYSCOMMAND);
  // Only the last message is checked, since a minimize may post others before it.
  EXPECT_EQ(got.back().wParam, SC_MINIMIZE);
}

}  // namespace

namespace {

// OK and Cancel end the dialog with the button's id as its result; TRUE is returned only for
// WM_INITDIALOG and WM_COMMAND.
BOOL PlainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    EndDialog(dialog, LOWORD(wParam));
  }
  return message == WM_INITDIALOG || message == WM_COMMAND;
}

// A modal-framed dialog in the 8-point dialog font.
DialogTemplate Dialog(const char* caption, int cx, int cy, std::vector<DialogItemTemplate> items) {
  DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.cx = cx;
  t.cy = cy;
  t.caption = caption;
  t.fontName = "MS Sans Serif";
  t.pointSize = 8;
  t.items = std::move(items);
  return t;
}

const DialogTemplate plainDialog =
    Dialog("modal", 120, 40, {{WC_BUTTON, "OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 35, 12, 50, 14}});

// What the user could do to the owner while a modal window ran.
struct OwnerAttempt {
  bool ownerEnabled = true;
  BOOL commandChosen = TRUE;
};
// Globals because the timer callback is a captureless lambda that cannot reach the test's locals.
OwnerAttempt attempt;
HWND attemptOwner = nullptr;

void Key(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers);
  QApplication::sendEvent(widget, &release);
}


}  // namespace

TEST_F(InputTest, WhileADialogOrBoxRunsTheOwnersMenuStaysShutAndItGetsNoCommand) {
  struct Opener {
    const char* what;
    LONG_PTR (*open)(HWND owner);
    LONG_PTR result;
  };
  const Opener openers[] = {
      {"dialog", [](HWND owner) { return DialogBoxIndirectParam(nullptr, plainDialog, owner, PlainDialogProc, 0); },
       IDOK},
      {"message box", [](HWND owner) { return LONG_PTR(MessageBox(owner, "text", "box", MB_OKCANCEL)); }, IDOK},
  };
  // Every box gets MessageBoxNoAnswer from the responder, so it stays up until the timer's Return
  // answers it.
  SetMessageBoxResponder([](const MessageBoxRequest&) { return MessageBoxNoAnswer; });
  attemptOwner = window_;
  for (const Opener& opener : openers) {
    SCOPED_TRACE(opener.what);
    attempt = OwnerAttempt{};
    windowInput.clear();
    // Fires 50 ms into the modal loop and kills itself by the id it was given, so it runs once per
    // opener. It records whether the owner is enabled, tries the owner's menu by click and by
    // command, then types at the owner's canvas; only Return ends the modal window, giving IDOK.
    SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR id, DWORD) {
      KillTimer(nullptr, id);
      qt::TopLevelWidget* top = Shown(attemptOwner);
      attempt.ownerEnabled = IsWindowEnabled(attemptOwner);
      Click(top->MenuBarWidget(), top->MenuBarItemRects().at(0).center());
      attempt.commandChosen = ChooseMenuCommand(attemptOwner, 40001);
      // Keys typed at the owner's window belong to the modal window's
      // focus: Alt+F opens no menu, F12 reaches no owner, Return answers.
      Key(CanvasOf(attemptOwner), Qt::Key_F, Qt::AltModifier);
      Key(CanvasOf(attemptOwner), Qt::Key_F12);
      Key(CanvasOf(attemptOwner), Qt::Key_Return);
    });
    // Blocks until the timer's Return answers the modal window.
    EXPECT_EQ(opener.open(window_), opener.result);
    EXPECT_FALSE(attempt.ownerEnabled);
    EXPECT_FALSE(attempt.commandChosen);
    Drain();
    EXPECT_FALSE(InMenuMode());
    // Drain never dispatches, so anything in windowInput reached InputProc while the modal window
    // ran.
    EXPECT_TRUE(windowInput.empty()) << windowInput.size() << " commands or keys reached the owner";
  }
  // Reset so later tests get the default responder.
  SetMessageBoxResponder(nullptr);

  // Enabled again, the same click opens the menu.
  EXPECT_TRUE(IsWindowEnabled(window_));
  qt::TopLevelWidget* top = Shown(window_);
  Click(top->MenuBarWidget(), top->MenuBarItemRects().at(0).center());
  Drain();
  ASSERT_NE(top->OpenPopup(0), nullptr);
  EXPECT_TRUE(top->OpenPopup(0)->isVisible());
  // Ends the menu the click opened; after draining no popup remains.
  EndMenuMode();
  Drain();
  EXPECT_EQ(top->OpenPopup(0), nullptr);
}

TEST_F(InputTest, PopupsMarkOnlyCheckedItemsDrawGrayItemsDisabledAndANarrowWindowWrapsItsMenuBar) {
  qt::TopLevelWidget* top = Shown(window_);
  ASSERT_NE(top, nullptr);
  // Ends any menu mode before clicking the first title, so each call gets a popup drawn with the
  // menu's current state.
  auto openFile = [&] {
    EndMenuMode();
    MenuModeClickBar(window_, 0);
    Drain();
    return top->OpenPopup(0);
  };
  qt::MenuPopup* popup = openFile();
  ASSERT_NE(popup, nullptr);
  const QImage plain = popup->grab().toImage();
  CheckMenuItem(GetMenu(window_), 40001, MF_CHECKED);
  popup = openFile();
  const QImage checked = popup->grab().toImage();
  ASSERT_EQ(plain.size(), checked.size());
  const QRect exit = popup->ItemRect(0), stop = popup->ItemRect(1);
  EXPECT_GT(Differing(plain, checked, exit), 0) << "a mark beside the checked item";
  // Stop is unchecked, so its row must be pixel-for-pixel the same in both grabs.
  EXPECT_EQ(Differing(plain, checked, stop), 0) << "none beside the others";
  // The grayed item's text in the palette's disabled colour, lighter than
  // the enabled item's.
  EXPECT_GT(Darkest(checked, stop), Darkest(checked, exit) + 40);
  // An exact match with the application palette, unlike InDisabledColours, which allows a few
  // levels.
  const QColor disabledText = QApplication::palette().color(QPalette::Disabled, QPalette::Text);
  int disabledPixels = 0;
  for (int y = stop.top(); y <= stop.bottom(); ++y) {
    for (int x = stop.left(); x <= stop.right(); ++x) disabledPixels += checked.pixelColor(x, y) == disabledText;
  }
  EXPECT_GT(disabledPixels, 0);
  // Menu mode's highlighted item is drawn highlighted.
  Key(CanvasOf(window_), Qt::Key_Down);
  // Dispatched so menu mode handles the Down key; the second Drain discards what that produced.
  for (const MSG& msg : Drain()) DispatchMessage(&msg);
  Drain();
  const QImage highlighted = popup->grab().toImage();
  // The highlight must change more than half the Exit row's pixels, not just its mark.
  EXPECT_GT(Differing(checked, highlighted, exit), exit.width() * exit.height() / 2);
  EndMenuMode();
  Drain();
  EXPECT_EQ(top->OpenPopup(0), nullptr);

  // Three items of about 40 pixels: one row at 300 pixels, three at 40.
  HMENU wide = LoadMenuIndirect({{"&File", 0, MF_POPUP, {{"E&xit", 40001}}},
                                 {"&Edit", 0, MF_POPUP, {{"&Undo", 40002, MFT_RADIOCHECK | MF_CHECKED}, {"&Redo", 40004, MF_CHECKED}}},
                                 {"&View", 0, MF_POPUP, {{"&Size", 40003}}}});
  HMENU old = GetMenu(window_);
  SetMenu(window_, wide);
  DestroyMenu(old);
  Drain();
  EXPECT_EQ(WindowMenuBarHeight(window_), GetSystemMetrics(SM_CYMENU));
  // A radio item's mark is a bullet, not the check mark.
  MenuModeClickBar(window_, 1);
  Drain();
  popup = top->OpenPopup(0);
  ASSERT_NE(popup, nullptr);
  const QImage marks = popup->grab().toImage();
  const QRect undo = popup->ItemRect(0), redo = popup->ItemRect(1);
  // A square as tall as the item at its left edge, where the mark is drawn.
  const QImage undoMark = marks.copy(QRect(undo.left(), undo.top(), undo.height(), undo.height()));
  const QImage redoMark = marks.copy(QRect(redo.left(), redo.top(), redo.height(), redo.height()));
  EXPECT_GT(Differing(undoMark, redoMark, undoMark.rect()), 0);
  EndMenuMode();

  RECT before;
  GetClientRect(window_, &before);
  // At 40 pixels wide the three titles wrap into three rows.
  SetWindowPos(window_, nullptr, 0, 0, 40, 200, SWP_NOMOVE | SWP_NOZORDER);
  Drain();
  EXPECT_EQ(WindowMenuBarHeight(window_), 3 * GetSystemMetrics(SM_CYMENU));
  RECT client;
  GetClientRect(window_, &client);
  RECT frame{0, 0, client.right, client.bottom};
  AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, TRUE, WS_EX_CLIENTEDGE);
  // AdjustWindowRectEx counts one menu row, so adding the two extra rows must give the full
  // 200-pixel window height.
  EXPECT_EQ((frame.bottom - frame.top) + 2 * GetSystemMetrics(SM_CYMENU), 200)
      << "the two further rows come out of the client area";
  std::vector<QRect> items = top->MenuBarItemRects();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[2].top(), 2 * GetSystemMetrics(SM_CYMENU));
  EXPECT_EQ(top->MenuBarWidget()->height(), 3 * GetSystemMetrics(SM_CYMENU));
  QImage image = qt::GrabWindow(window_);
  EXPECT_EQ(image.height(), client.bottom + 3 * GetSystemMetrics(SM_CYMENU));
  // The last row's item opens its popup under it.
  Click(top->MenuBarWidget(), items[2].center());
  Drain();
  popup = top->OpenPopup(0);
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(popup->isVisible());
  // Compared in global coordinates: the popup opens at or below the third title's bottom.
  EXPECT_GE(popup->geometry().top(), top->MenuBarWidget()->mapToGlobal(items[2].bottomLeft()).y());
  EndMenuMode();
  Drain();

  // A user's resize keeps the layer's client area what Qt shows below the bar.
  top->resize(70, 150);
  Drain();
  GetClientRect(window_, &client);
  EXPECT_EQ(client.right, 70);
  EXPECT_EQ(client.bottom, 150 - top->MenuBarWidget()->height());
  EXPECT_EQ(WindowMenuBarHeight(window_), 2 * GetSystemMetrics(SM_CYMENU));
}

TEST_F(InputTest, TheStatusBarDrawsSunkenPartsAndASizeGripWhenItsStyleSaysSo) {
  for (bool grip : {false, true}) {
    SCOPED_TRACE(grip);
    HWND bar = CreateStatusWindow(WS_CHILD | WS_VISIBLE | (grip ? SBARS_SIZEGRIP : 0), "", window_, 1111);
    // The edge -1 stretches the second part to the bar's right end.
    int edges[] = {60, -1};
    SendMessage(bar, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(edges));
    Drain();
    QImage image = qt::GrabWindow(window_);
    // The status bar takes the bottom STATUS_BAR_HEIGHT rows of the grab.
    int top = image.height() - STATUS_BAR_HEIGHT, right = image.width() - 1;
    QColor face = image.pixelColor(30, top + 10);
    // A part's frame: shadow on its upper and left edges, light below.
    EXPECT_LT(image.pixelColor(30, top + 2).lightness(), face.lightness());
    EXPECT_LT(image.pixelColor(0, top + 10).lightness(), face.lightness());
    EXPECT_GT(image.pixelColor(30, image.height() - 2).lightness(), face.lightness());
    // The grip's ridges run through the bottom-right corner.
    int ridges = 0;
    // Twelve pixels of the third row from the bottom, 2 to 13 pixels from the right edge; any
    // differing from the face counts as a ridge.
    for (int i = 2; i < 14; ++i) ridges += image.pixelColor(right - i, image.height() - 3) != face;
    EXPECT_EQ(ridges > 0, grip);
    DestroyWindow(bar);
  }
}

TEST_F(InputTest, TheLayersScreenIsTheDisplaysAndBoxesCentreOnIt) {
  QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), screen.width());
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), screen.height());
  // Static so the captureless timer lambda can write it.
  static RECT box;
  SetMessageBoxResponder([](const MessageBoxRequest&) { return MessageBoxNoAnswer; });
  SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    // The box is the active window while it runs; its rectangle is recorded before the timer ends
    // it with IDOK.
    GetWindowRect(GetActiveWindow(), &box);
    EndDialog(GetActiveWindow(), IDOK);
  });
  EXPECT_EQ(MessageBox(window_, "centred", "box", MB_OK), IDOK);
  SetMessageBoxResponder(nullptr);
  // Halving integer sums can lose a pixel, hence the tolerance of 1.
  EXPECT_NEAR((box.left + box.right) / 2, screen.width() / 2, 1);
  EXPECT_NEAR((box.top + box.bottom) / 2, screen.height() / 2, 1);
}

TEST_F(InputTest, ABoxNobodyCanSeePrintsAndTakesItsDefaultButton) {
  // The offscreen platform shows windows to nobody.
  testing::internal::CaptureStderr();
  // MB_DEFBUTTON2 makes No the default of a Yes/No box, so the unseen box answers IDNO.
  int answer = MessageBox(window_, "Nobody reads this.", "Unseen", MB_YESNO | MB_DEFBUTTON2);
  std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, IDNO);
  // The printed line is the caption, a colon, the text and a newline.
  EXPECT_EQ(printed, "Unseen: Nobody reads this.\n");
  EXPECT_TRUE(IsWindowEnabled(window_));
}

// Edits typed into through the presenter: keys and clicks as Qt delivers
// them, dispatched by the dialog's own keyboard handling.
class EditTest : public InputTest {
 protected:
  static constexpr int ID_SCROLLING = 101;
  static constexpr int ID_FIXED = 102;
  void SetUp() override {
    InputTest::SetUp();
    // OK at the top right, an auto-scrolling edit beside it and below it a fixed edit without
    // ES_AUTOHSCROLL; tab order is OK, scrolling edit, fixed edit.
    static const DialogTemplate fields = Dialog(
        "fields", 150, 60,
        {{WC_BUTTON, "OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 90, 6, 50, 14},
         {WC_EDIT, "", ID_SCROLLING, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 10, 6, 40, 13},
         {WC_EDIT, "", ID_FIXED, WS_VISIBLE | WS_TABSTOP | WS_BORDER, 0, 10, 30, 40, 13}});
    dialog_ = CreateDialogIndirectParam(nullptr, fields, window_, PlainDialogProc, 0);
    ASSERT_NE(dialog_, nullptr);
    ShowWindow(dialog_, SW_SHOWNORMAL);
    // Dispatches what creating and showing the dialog posted, so tests start from a settled
    // dialog.
    Run();
  }
  void TearDown() override {
    DestroyWindow(dialog_);
    InputTest::TearDown();
  }
  // Dispatches what the presenter posted, the dialog's keys first.
  void Run() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // IsDialogMessage first so Tab, Shift+Tab and the default button go through the dialog's
      // navigation; unlike Drain, everything is dispatched.
      if (!IsDialogMessage(dialog_, &msg)) DispatchMessage(&msg);
    }
  }
  void Key(QEvent::Type type, Qt::Key key, const QString& text = QString()) {
    // shift_ holds Shift down for every key between {Shift} and {/Shift}.
    QKeyEvent event(type, key, shift_ ? Qt::ShiftModifier : Qt::NoModifier, text);
    QApplication::sendEvent(CanvasOf(dialog_), &event);
    // Each event is dispatched before the next is sent, so every key acts on the state the last
    // one left.
    Run();
  }
  // Types a script: characters as they stand, {Name} for a key, {Shift}
  // and {/Shift} to hold and let go of Shift.
  void Type(const std::string& script) {
    static const std::map<std::string, std::pair<Qt::Key, QString>> named = {
        {"Tab", {Qt::Key_Tab, "\t"}},      {"Home", {Qt::Key_Home, ""}},   {"End", {Qt::Key_End, ""}},
        {"Left", {Qt::Key_Left, ""}},      {"Right", {Qt::Key_Right, ""}}, {"Del", {Qt::Key_Delete, "\x7f"}},
        {"Back", {Qt::Key_Backspace, "\b"}}};
    for (std::size_t i = 0; i < script.size(); ++i) {
      if (script[i] != '{') {
        // A plain character is sent as the Qt key of its uppercase code point with its own text:
        // 'x' becomes Qt::Key_X with text "x", '3' Qt::Key_3 with "3".
        QString text(QChar(script[i]));
        Key(QEvent::KeyPress, Qt::Key(text.toUpper()[0].unicode()), text);
        Key(QEvent::KeyRelease, Qt::Key(text.toUpper()[0].unicode()), text);
        continue;
      }
      std::size_t close = script.find('}', i);
      std::string name = script.substr(i + 1, close - i - 1);
      i = close;
      if (name == "Shift" || name == "/Shift") {
        shift_ = name == "Shift";
        Key(shift_ ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Shift);
        continue;
      }
      // std::map::at throws std::out_of_range for a name not in the table.
      auto [key, text] = named.at(name);
      // Qt delivers Shift+Tab as Key_Backtab, so the script does the same.
      if (key == Qt::Key_Tab && shift_) key = Qt::Key_Backtab;
      Key(QEvent::KeyPress, key, text);
      Key(QEvent::KeyRelease, key, text);
    }
  }
  std::string Text(int id) {
    char text[128] = "";
    GetDlgItemText(dialog_, id, text, sizeof text);
    // Reads at most 127 characters plus the terminator.
    return text;
  }
  std::pair<DWORD, DWORD> Selection(int id) {
    // 99 is left standing if EM_GETSEL writes nothing, so a missing answer shows as a wrong pair.
    DWORD start = 99, end = 99;
    SendDlgItemMessage(dialog_, id, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {start, end};
  }
  // A character boundary of the edit's text, on the dialog's canvas.
  QPoint Boundary(int id, int position) {
    HWND edit = GetDlgItem(dialog_, id);
    RECT area = EditTextArea(edit);
    QFontMetrics metrics(qt::TreePainter::ControlFont());
    // x is the text area's left plus the control font width of the first position characters, y
    // the area's middle; the point is then taken from edit to dialog client coordinates through
    // the screen.
    POINT p{area.left + metrics.horizontalAdvance(QString::fromStdString(Text(id).substr(0, position))),
            (area.top + area.bottom) / 2};
    ClientToScreen(edit, &p);
    ScreenToClient(dialog_, &p);
    return QPoint(p.x, p.y);
  }
  HWND dialog_ = nullptr;
  bool shift_ = false;
};

TEST_F(EditTest, KeySequencesEditAsInWindows) {
  struct Case {
    const char* keys;  // typed with the focus on OK, the field holding "384"
    const char* text;
    std::pair<DWORD, DWORD> selection;
  };
  const Case cases[] = {
      {"{Tab}320", "320", {3, 3}},                              // Tab selected the whole text
      {"{Tab}", "384", {0, 3}},
      {"{Tab}{End}{Back}", "38", {2, 2}},
      {"{Tab}{Home}{Del}", "84", {0, 0}},
      {"{Tab}{Home}{Right}{Del}", "34", {1, 1}},
      {"{Tab}{Left}5", "5384", {1, 1}},                         // Left ends the selection at its start
      {"{Tab}{End}{Shift}{Left}{Left}{/Shift}9", "39", {2, 2}},
      {"{Tab}{Right}{Shift}{Home}{/Shift}", "384", {0, 3}},
      {"{Tab}{Home}{Shift}{End}{/Shift}{Del}", "", {0, 0}},
      {"{Tab}{End}{Del}", "384", {3, 3}},                       // Delete types no character
      {"{Tab}{Home}{Back}", "384", {0, 0}},
      {"{Tab}{Tab}{Shift}{Tab}{/Shift}7", "7", {1, 1}},         // Shift+Tab comes back, selecting
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // Each case starts from the same text with the focus on OK.
    SetDlgItemText(dialog_, ID_SCROLLING, "384");
    SetFocus(GetDlgItem(dialog_, IDOK));
    Type(c.keys);
    EXPECT_EQ(Text(ID_SCROLLING), c.text);
    EXPECT_EQ(Selection(ID_SCROLLING), c.selection);
  }
}

TEST_F(EditTest, TheMouseSetsTheCaretAndSelectsAndTheSelectionIsDrawn) {
  SetDlgItemText(dialog_, ID_SCROLLING, "123456");
  QWidget* canvas = CanvasOf(dialog_);
  QPoint from = Boundary(ID_SCROLLING, 1), to = Boundary(ID_SCROLLING, 4);
  QMouseEvent press(QEvent::MouseButtonPress, from, canvas->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(canvas, &press);
  QMouseEvent move(QEvent::MouseMove, to, canvas->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(canvas, &move);
  QMouseEvent release(QEvent::MouseButtonRelease, to, canvas->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(canvas, &release);
  Run();
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog_, ID_SCROLLING));
  // Dragging from boundary 1 to 4 focuses the edit and selects characters 1 to 3.
  EXPECT_EQ(Selection(ID_SCROLLING), std::make_pair(DWORD(1), DWORD(4)));

  // The selected characters are drawn on the highlight colour, between
  // the two boundaries.
  auto highlighted = [&](int left, int right) {
    QImage image = qt::GrabWindow(dialog_);
    int count = 0;
    for (int x = left; x < right; ++x) {
      // A band of 13 rows centred on the text's middle.
      for (int y = from.y() - 6; y <= from.y() + 6; ++y) {
        count += image.pixelColor(x, y) == QApplication::palette().color(QPalette::Highlight);
      }
    }
    return count;
  };
  EXPECT_GT(highlighted(from.x(), to.x()), 0);
  // Right of the selection's end nothing is highlighted.
  EXPECT_EQ(highlighted(to.x() + 1, to.x() + 20), 0);

  Click(canvas, Boundary(ID_SCROLLING, 6), Qt::ShiftModifier);
  Run();
  EXPECT_EQ(Selection(ID_SCROLLING), std::make_pair(DWORD(1), DWORD(6))) << "Shift+click extends";
  Type("x");
  // Typing replaces the selected 1–6, "23456", with x.
  EXPECT_EQ(Text(ID_SCROLLING), "1x");
  Click(canvas, Boundary(ID_SCROLLING, 1));
  Run();
  EXPECT_EQ(Selection(ID_SCROLLING), std::make_pair(DWORD(1), DWORD(1)));
  // A plain click collapses the selection, so no highlight is left anywhere around the text.
  EXPECT_EQ(highlighted(from.x() - 20, to.x() + 20), 0);
}

TEST_F(EditTest, ALongTextScrollsInAnAutoScrollingFieldAndIsRefusedByAFixedOne) {
  const std::string digits = "12345678901234567890";
  SetFocus(GetDlgItem(dialog_, IDOK));
  Type("{Tab}" + digits);
  EXPECT_EQ(Text(ID_SCROLLING), digits);
  HWND edit = GetDlgItem(dialog_, ID_SCROLLING);
  RECT area = EditTextArea(edit);
  // Twenty digits are wider than the scrolling edit, so its first visible character moved on from
  // 0.
  EXPECT_GT(edit->firstVisible, 0) << "the start scrolled out";
  EXPECT_LE(ControlTextWidth(digits.substr(edit->firstVisible)), area.right - area.left)
      << "the caret at the end is in view";
  Type("{Home}");
  EXPECT_EQ(edit->firstVisible, 0);
  Type("{End}");
  EXPECT_GT(edit->firstVisible, 0);

  // The second Tab moves to the fixed edit, which keeps only a leading part of the digits that
  // fits its width.
  Type("{Tab}" + digits);
  std::string fixed = Text(ID_FIXED);
  EXPECT_FALSE(fixed.empty());
  EXPECT_LT(fixed.size(), digits.size());
  EXPECT_EQ(fixed, digits.substr(0, fixed.size()));
  HWND field = GetDlgItem(dialog_, ID_FIXED);
  EXPECT_LE(ControlTextWidth(fixed), EditTextArea(field).right - EditTextArea(field).left);
}
