#pragma once
// The Qt window of one top-level window of the tree: a menu bar mirroring the
// window's menu (its items laid out by the layer, wrapping onto more rows
// when the window is narrow), the popups of its menu mode, and a canvas that
// paints the client area. Qt's handlers only record what the user did or
// post it as window messages; no window procedure runs inside Qt.

#include <QWidget>
#include <memory>
#include <vector>

#include "platform/ui/WindowTree.h"

class QKeyEvent;

namespace platform::qt {

class ComboListPopup;
class MenuPopup;

// Windows virtual-key codes of the keys the system and the dialogs use; 0
// for any other key.
WPARAM VirtualKey(const QKeyEvent* event);
// The character a key types as Windows would hand it on: printable
// characters, Backspace, Ctrl+letter as its control code, the letter or
// digit of Alt+key; 0 for none (Return, Esc and Tab act as keys).
WPARAM KeyCharacter(const QKeyEvent* event);
// A key pressed (or let go) in a Qt window, into the layer as the keyboard
// gives it (PostKeystroke), with the Shift, Ctrl and Alt Qt reports. The
// messages go to the thread's keyboard focus; window names the thread.
void PostKey(HWND window, const QKeyEvent* event, bool down);

class TopLevelWidget : public QWidget {
 public:
  explicit TopLevelWidget(HWND window);
  ~TopLevelWidget() override;
  HWND window() const { return window_; }

  // Geometry, title, visibility and minimised state from the tree.
  void SyncFromTree();
  // The bar and its menu mode; rebuilds the bar when the window's menu changed.
  void SyncMenu();
  void Repaint();
  // Only the windows with pixels of their own: a new picture.
  void RepaintPixels();
  // The menu bar as shown (null without a menu) and where its items lie on
  // it; the open popups of its menu mode, the bar item's first (null past
  // the last).
  QWidget* MenuBarWidget() const;
  // The client area, where clicks are taken (keys anywhere in the window).
  QWidget* CanvasWidget() const;
  std::vector<QRect> MenuBarItemRects() const;
  MenuPopup* OpenPopup(int level) const;
  // The open list of a combo box, null while none is open.
  ComboListPopup* DroppedList() const { return droppedList_.get(); }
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
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool) override { return false; }  // Tab belongs to the dialogs

 private:
  class Canvas;
  class MenuBar;
  // The popups of menu mode as the layer has them: opened, closed, placed.
  void SyncMenuMode();
  // The open list of a combo box of the window, if one is open.
  void SyncDroppedList();
  int MenuHeight() const;
  // The bar's height over a client area of that width.
  int MenuHeightAt(int clientWidth) const;

  HWND window_;
  Canvas* canvas_;
  MenuBar* menuBar_ = nullptr;
  HMENU shownMenu_ = nullptr;
  std::vector<std::unique_ptr<MenuPopup>> popups_;
  std::unique_ptr<ComboListPopup> droppedList_;
  QRect placed_;  // the geometry last set from the tree
  bool active_ = false;  // the tree's active window at the last sync
  UserChanges changes_;
};

}  // namespace platform::qt
