#pragma once
// The open list of a drop-down combo box (platform/ui/Controls.h): its
// items below the box, the selected one highlighted, the one under the
// mouse too. A window of its own that never takes the keyboard: keys stay
// with the combo box, which moves the selection. A click chooses an item.
//
// UI thread only; made and placed by the TopLevelWidget of the box's window.

#include <QWidget>

#include "platform/ui/WindowTree.h"

namespace platform::qt {

class ComboListPopup final : public QWidget {
 public:
  ComboListPopup(QWidget* owner, HWND comboBox);
  HWND ComboBox() const { return comboBox_; }
  // Size and first item shown from the box; call after it changed.
  void Follow();
  // The item a row shows; -1 below the last.
  int ItemAt(QPoint point) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool Open() const;
  HWND comboBox_;
  int first_ = 0;    // the first item shown
  int rows_ = 1;
  int hovered_ = -1;
};

}  // namespace platform::qt
