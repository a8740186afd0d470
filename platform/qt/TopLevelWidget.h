#pragma once
// The Qt window of one top-level window of the tree: a menu bar mirroring the
// window's menu (its items laid out by the layer, wrapping onto more rows
// when the window is narrow) and a canvas that paints the client area. Qt's handlers only
// record what the user did; the presenter turns that into window messages
// after Qt's event processing, so no window procedure runs inside Qt.

#include <QMenu>
#include <QWidget>
#include <vector>

#include "platform/ui/WindowTree.h"

class QKeyEvent;

namespace platform::qt {

// Windows virtual-key codes of the keys the system and the dialogs use; 0
// for any other key.
WPARAM VirtualKey(const QKeyEvent* event);

class TopLevelWidget : public QWidget {
 public:
  explicit TopLevelWidget(HWND window);
  HWND window() const { return window_; }

  // Geometry, title, visibility and minimised state from the tree.
  void SyncFromTree();
  // Check and gray states; rebuilds the bar when the window's menu changed.
  void SyncMenu();
  void Repaint();
  // The menu bar as shown (null without a menu), where its items lie on
  // it, and the popup each opens (null for a command on the bar itself).
  QWidget* MenuBarWidget() const;
  // The client area, where keys and clicks are taken.
  QWidget* CanvasWidget() const;
  std::vector<QRect> MenuBarItemRects() const;
  QMenu* Popup(int index) const;
  // Clicks on a disabled window bring forward the window that disabled it
  // (its modal dialog or message box), as Windows does.
  void BringOwnedPopupForward();

  // What the user did to the Qt window since the last call.
  struct UserChanges {
    bool resized = false;
    QSize clientSize;
    bool moved = false;
    QPoint clientOrigin;
    bool activated = false;
  };
  UserChanges TakeUserChanges();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  class Canvas;
  class MenuBar;
  void BuildMenu(QMenu* menu, HMENU source);
  void SyncMenuStates();
  int MenuHeight() const;
  // The bar's height over a client area of that width.
  int MenuHeightAt(int clientWidth) const;

  HWND window_;
  Canvas* canvas_;
  MenuBar* menuBar_ = nullptr;
  HMENU shownMenu_ = nullptr;
  std::vector<QMenu*> popups_;  // one per item of the bar (null: a command)
  std::vector<std::pair<MenuItem*, QAction*>> actions_;
  QRect placed_;  // the geometry last set from the tree
  UserChanges changes_;
};

}  // namespace platform::qt
