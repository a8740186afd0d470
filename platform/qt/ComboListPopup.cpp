/*
 * Shows the combo box's items in a frameless popup and reads all of its state from the box. Follow
 * works out how many rows fit and which item comes first, then resizes the widget. paintEvent
 * draws those rows with a one-pixel border. Mouse moves keep track of the hovered row, and a
 * release hands the item under the pointer to ComboBoxChooseItem. Every path first checks Open, so
 * a closed or destroyed box is never read.
 */
#include "platform/qt/ComboListPopup.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include "platform/qt/TreePainter.h"

namespace platform::qt {

ComboListPopup::ComboListPopup(QWidget* owner, HWND comboBox)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint), comboBox_(comboBox) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  // Without mouse tracking, mouseMoveEvent would come only while a button is held, and the hover
  // highlight would not follow the pointer.
  setMouseTracking(true);
  setFont(TreePainter::ControlFont());
  Follow();
}

// A box destroyed before the presenter's next sync is neither drawn nor
// touched: the pointer is only compared until then.
bool ComboListPopup::Open() const { return IsWindow(comboBox_) && comboBox_->dropped; }

void ComboListPopup::Follow() {
  if (!Open()) return;
  const Window* box = comboBox_;
  const int count = static_cast<int>(box->items.size());
  // The row count is the number of whole rows that listHeight holds, capped at the item count,
  // with at least one row. With room for 5 rows and 3 items this gives 3, and an empty box still
  // gets 1.
  rows_ = std::max(1, std::min(count, box->listHeight / LIST_ITEM_HEIGHT));
  // The selection stays in view, as the box's keys move it.
  first_ = std::clamp(first_, 0, std::max(0, count - rows_));
  if (box->selectedItem >= 0 && box->selectedItem < first_) first_ = box->selectedItem;
  if (box->selectedItem >= first_ + rows_) first_ = box->selectedItem - rows_ + 1;
  // The extra 2 pixels are the border line at the top and at the bottom, which paintEvent draws.
  resize(box->rect.right - box->rect.left, rows_ * LIST_ITEM_HEIGHT + 2);
  update();
}

int ComboListPopup::ItemAt(QPoint point) const {
  if (!Open()) return -1;
  // The y offset is shifted by 1 for the top border. Because integer division truncates toward
  // zero, y = 0 would still give row 0, so the y >= 1 test below rejects it.
  const int item = first_ + (point.y() - 1) / LIST_ITEM_HEIGHT;
  return point.y() >= 1 && item < static_cast<int>(comboBox_->items.size()) ? item : -1;
}

void ComboListPopup::paintEvent(QPaintEvent*) {
  if (!Open()) return;
  QPainter painter(this);
  const QPalette palette = QApplication::palette();
  painter.fillRect(rect(), palette.color(QPalette::Base));
  painter.setPen(palette.color(QPalette::WindowText));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  const Window* box = comboBox_;
  for (int row = 0; row < rows_ && first_ + row < static_cast<int>(box->items.size()); ++row) {
    const int item = first_ + row;
    const QRect line(1, 1 + row * LIST_ITEM_HEIGHT, width() - 2, LIST_ITEM_HEIGHT);
    // The hovered row wins over the selection; once the pointer leaves every row, hovered_ is -1
    // and the selection shows again.
    const bool highlighted = hovered_ >= 0 ? item == hovered_ : item == box->selectedItem;
    if (highlighted) painter.fillRect(line, palette.color(QPalette::Highlight));
    painter.setPen(palette.color(highlighted ? QPalette::HighlightedText : QPalette::Text));
    painter.drawText(line.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromLocal8Bit(box->items[item].c_str()));
  }
}

void ComboListPopup::mouseMoveEvent(QMouseEvent* event) {
  const int item = ItemAt(event->position().toPoint());
  if (item == hovered_) return;
  hovered_ = item;
  update();
}

void ComboListPopup::mouseReleaseEvent(QMouseEvent* event) {
  const int item = ItemAt(event->position().toPoint());
  if (item >= 0) ComboBoxChooseItem(comboBox_, item);
}

}  // namespace platform::qt
