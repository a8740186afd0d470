#pragma once
// One open popup of a menu bar in menu mode (platform/ui/MenuMode.h), drawn
// the way the style draws menus: check marks only beside checked items,
// access keys underlined, grayed items in the palette's disabled colours,
// the highlighted item of menu mode. A window of its own that never takes
// the keyboard, so keys stay with the window in menu mode and reach the
// menu through the layer's queue. The mouse is handed to menu mode directly.
//
// UI thread only; made and placed by the TopLevelWidget of the menu's window.

#include <QStyleOptionMenuItem>
#include <QWidget>
#include <vector>

#include "platform/ui/Menu.h"

namespace platform::qt {

class MenuPopup final : public QWidget {
 public:
  // level: 0 for the bar item's popup, 1 for its submenu, and so on.
  MenuPopup(QWidget* owner, int level, HMENU menu);

  HMENU Menu() const { return menu_; }
  void SetSelected(int item);
  int Selected() const { return selected_; }
  // Where an item lies, in the popup's own coordinates; the item under a
  // point, -1 for none.
  QRect ItemRect(int item) const;
  int ItemAt(QPoint point) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // Whether menu mode still shows this menu at this level: a menu replaced
  // or destroyed meanwhile is neither drawn nor touched until the
  // presenter's next sync closes the popup.
  bool Current() const;
  void LayOut();
  QStyleOptionMenuItem ItemOption(int item) const;

  int level_;
  HMENU menu_;
  int selected_ = -1;
  int tabWidth_ = 0;
  std::vector<QRect> rects_;
};

}  // namespace platform::qt
