#include "platform/qt/QtPresenter.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QFontMetrics>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>

#include "platform/base/Devices.h"
#include "platform/qt/ScanoutWidget.h"
#include "platform/qt/TopLevelWidget.h"
#include "platform/qt/TreePainter.h"
#include "platform/ui/Presenter.h"

namespace platform::qt {
namespace {

class QtPresenter;
std::atomic<QtPresenter*> installed{nullptr};

// Mirrors the calling thread's tree into Qt windows. Pump and Wait run on the
// UI thread; Wake and the pixel hook on any thread.
class QtPresenter final : public Presenter {
 public:
  QtPresenter() : dispatcher_(QAbstractEventDispatcher::instance()) {}

  void Pump() override {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Applying runs window procedures, which may pump again (a modal dialog
    // opened from WM_SIZE): the nested pump shows and takes input, but the
    // changes are applied once, by the outer one.
    if (!applying_) {
      applying_ = true;
      ApplyUserChanges();
      applying_ = false;
    }
    Sync();
  }

  void Wait(DWORD timeoutMs) override {
    QTimer timer;
    if (timeoutMs != INFINITE) {
      timer.setSingleShot(true);
      timer.start(static_cast<int>(std::min<DWORD>(timeoutMs, 0x7FFFFFFF)));
    }
    dispatcher_->processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
  }

  void Wake() override { dispatcher_->wakeUp(); }

  void Forget(HWND window) override { widgets_.erase(window); }

  int TextWidth(const std::string& text) override {
    return QFontMetrics(TreePainter::ControlFont()).horizontalAdvance(QString::fromLocal8Bit(text.c_str()));
  }

  // The offscreen and minimal platforms draw for nobody: no one can click a
  // box there.
  bool Interactive() const override {
    QString platform = QGuiApplication::platformName();
    return platform != "offscreen" && platform != "minimal";
  }

  // The layer's screen is the display's, now and after every mode change.
  void FollowScreen() {
    screenBefore_ = {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    SetVirtualScreenSize(screen->geometry().width(), screen->geometry().height());
    QObject::connect(screen, &QScreen::geometryChanged, &context_,
                     [](const QRect& r) { SetVirtualScreenSize(r.width(), r.height()); });
  }
  // Headless again: the screen the layer had before.
  void ForgetScreen() { SetVirtualScreenSize(screenBefore_.first, screenBefore_.second); }

  void PixelsChanged() {
    pixelsChanged_ = true;
    dispatcher_->wakeUp();
  }

  TopLevelWidget* WidgetOf(HWND window) {
    auto it = widgets_.find(TopLevelOf(window));
    return it == widgets_.end() ? nullptr : it->second.get();
  }

  void Sync() {
    if (SyncScanout()) return;
    bool treeChanged = TreeGeneration() != tree_;
    bool menuChanged = MenuGeneration() != menu_;
    bool pixelsChanged = pixelsChanged_.exchange(false);
    if (!treeChanged && !menuChanged && !pixelsChanged) return;
    tree_ = TreeGeneration();
    menu_ = MenuGeneration();
    for (HWND top : TopLevelWindows()) {
      auto it = widgets_.find(top);
      if (it == widgets_.end()) {
        if (!IsWindowVisible(top)) continue;
        it = widgets_.emplace(top, std::make_unique<TopLevelWidget>(top)).first;
      }
      if (menuChanged || treeChanged) it->second->SyncMenu();
      if (treeChanged) it->second->SyncFromTree();
      if (menuChanged || treeChanged) {
        it->second->Repaint();
      } else {
        it->second->RepaintPixels();
      }
    }
  }

  // The full-screen scan-out while a display mode is set; null otherwise.
  ScanoutWidget* Scanout() { return scanout_.get(); }

 private:
  // While a display mode is set the screen is the board's scan-out: the
  // normal windows step aside and come back, as they were, when the mode is
  // restored. True while the scan-out owns the screen.
  bool SyncScanout() {
    DisplayDevice* display = GetDisplayDevice();
    const bool exclusive = display != nullptr && display->CurrentDisplayMode(nullptr, nullptr);
    if (exclusive) {
      if (!scanout_) {
        for (auto& [window, widget] : widgets_) widget->hide();
        scanout_ = std::make_unique<ScanoutWidget>(*display);
        // Without a window manager a full-screen request alone may keep the
        // default size, so the screen's geometry is given too.
        if (QScreen* screen = QGuiApplication::primaryScreen()) scanout_->setGeometry(screen->geometry());
        scanout_->showFullScreen();
        scanout_->activateWindow();
      }
      scanout_->SyncCursor();
      return true;
    }
    if (scanout_) {
      scanout_.reset();
      // Every window is brought back from the tree.
      tree_ = 0;
    }
    return false;
  }

  void ApplyUserChanges() {
    std::vector<std::pair<HWND, TopLevelWidget::UserChanges>> changes;
    for (auto& [window, widget] : widgets_) changes.emplace_back(window, widget->TakeUserChanges());
    for (auto& [window, change] : changes) {
      if (!IsWindow(window)) continue;
      if (change.activated && GetActiveWindow() != window && IsWindowEnabled(window)) SetActiveWindow(window);
      DWORD style = static_cast<DWORD>(GetWindowLong(window, GWL_STYLE));
      DWORD exStyle = static_cast<DWORD>(GetWindowLong(window, GWL_EXSTYLE));
      // The window around the new client area, its menu bar with as many
      // rows as the new width needs.
      RECT r{0, 0, change.clientSize.width(), change.clientSize.height()};
      AdjustWindowRectEx(&r, style, FALSE, exStyle);
      if (HMENU menu = GetMenu(window)) {
        RECT frame = NonClientInsets(style, exStyle & ~WS_EX_CLIENTEDGE, false);
        r.top -= MenuBarHeight(menu, (r.right - r.left) - frame.left - frame.right);
      }
      if (change.resized) {
        SetWindowPos(window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
      }
      if (change.moved && IsWindow(window)) {
        SetWindowPos(window, nullptr, change.clientOrigin.x() + r.left, change.clientOrigin.y() + r.top, 0,
                     0, SWP_NOSIZE | SWP_NOZORDER);
      }
    }
  }

  QAbstractEventDispatcher* dispatcher_;
  std::map<HWND, std::unique_ptr<TopLevelWidget>> widgets_;
  std::uint64_t tree_ = 0;
  std::uint64_t menu_ = 0;
  std::atomic<bool> pixelsChanged_{false};
  bool applying_ = false;
  QObject context_;  // ends the screen connection with the presenter
  std::pair<int, int> screenBefore_;

  std::unique_ptr<ScanoutWidget> scanout_;
};

void OnPixelsChanged() {
  if (QtPresenter* presenter = installed.load()) presenter->PixelsChanged();
}

QApplication* Application() {
  static int argc = 1;
  static char name[] = "zoltv";
  static char* argv[] = {name, nullptr};
  static QApplication* app = qApp ? nullptr : new QApplication(argc, argv);
  return app;
}

}  // namespace

bool InstallPresenter() {
  if (installed.load()) return true;
  if (!qApp && !std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") &&
      !std::getenv("WAYLAND_DISPLAY")) {
    return false;
  }
  Application();
  auto* presenter = new QtPresenter;
  installed = presenter;
  SetPresenter(presenter);
  WindowPixels::SetChangeHook(&OnPixelsChanged);
  presenter->FollowScreen();
  presenter->Sync();
  return true;
}

void RemovePresenter() {
  QtPresenter* presenter = installed.exchange(nullptr);
  if (!presenter) return;
  WindowPixels::SetChangeHook(nullptr);
  SetPresenter(nullptr);
  presenter->ForgetScreen();
  delete presenter;
}

bool PresenterInstalled() { return installed.load() != nullptr; }

QImage GrabWindow(HWND window) {
  QtPresenter* presenter = installed.load();
  if (!presenter) return QImage();
  presenter->Pump();
  TopLevelWidget* widget = presenter->WidgetOf(window);
  if (!widget || !widget->isVisible()) return QImage();
  return widget->grab().toImage();
}

bool SaveWindowGrab(HWND window, const char* pngPath) {
  QImage image = GrabWindow(window);
  return !image.isNull() && image.save(QString::fromLocal8Bit(pngPath), "PNG");
}

QImage GrabScanout() {
  QtPresenter* presenter = installed.load();
  if (!presenter) return QImage();
  presenter->Pump();
  ScanoutWidget* scanout = presenter->Scanout();
  return scanout != nullptr && scanout->isVisible() ? scanout->grab().toImage() : QImage();
}

bool SaveScreenGrab(const char* pngPath) {
  QtPresenter* presenter = installed.load();
  if (!presenter || !QGuiApplication::primaryScreen()) return false;
  presenter->Pump();
  QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
  return !screen.isNull() && screen.save(QString::fromLocal8Bit(pngPath), "PNG");
}

}  // namespace platform::qt
