#pragma once
// The Qt window of one top-level window of the tree: a menu bar mirroring the
// window's menu and a canvas that paints the client area. Qt's handlers only
// record what the user did; the presenter turns that into window messages
// after Qt's event processing, so no window procedure runs inside Qt.

#include <QMenuBar>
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
  void BuildMenu(QMenu* menu, HMENU source);
  int MenuHeight() const;

  HWND window_;
  Canvas* canvas_;
  QMenuBar* menuBar_ = nullptr;
  HMENU shownMenu_ = nullptr;
  std::vector<std::pair<MenuItem*, QAction*>> actions_;
  QRect placed_;  // the geometry last set from the tree
  UserChanges changes_;
};

}  // namespace platform::qt
