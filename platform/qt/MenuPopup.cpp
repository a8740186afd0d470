/*
 * Draws one menu-mode popup through the current QStyle and forwards mouse input back to menu mode.
 * LayOut runs once, at construction: it measures every item and stores a rectangle for each in
 * rects_, plus the widest shortcut in tabWidth_. ItemOption builds the style option for one item,
 * and the same options serve both for sizing in LayOut and for drawing in paintEvent. selected_ is
 * set from outside through SetSelected. Current is checked before any painting or mouse
 * forwarding, so a popup whose menu has been replaced at its level does nothing.
 */
#include "platform/qt/MenuPopup.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include "platform/qt/TreePainter.h"
#include "platform/ui/MenuMode.h"

namespace platform::qt {
namespace {

// Separators, grayed items and disabled items are never enabled or highlighted.
bool Selectable(const MenuItem& item) { return !(item.state & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED)); }

QString Text(const MenuItem& item) { return QString::fromLocal8Bit(item.text.c_str()); }

}  // namespace

MenuPopup::MenuPopup(QWidget* owner, int level, HMENU menu)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint), level_(level), menu_(menu) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(true);
  setFont(TreePainter::ControlFont());
  LayOut();
}

bool MenuPopup::Current() const {
  const MenuModeState mode = GetMenuModeState();
  // This popup is still current only if menu mode has a popup at level_ and that popup shows this
  // very menu.
  return level_ < static_cast<int>(mode.popups.size()) && mode.popups[level_].menu == menu_;
}

void MenuPopup::SetSelected(int item) {
  // Setting the same item again skips the repaint.
  if (item == selected_) return;
  selected_ = item;
  update();
}

QRect MenuPopup::ItemRect(int item) const {
  return item >= 0 && item < static_cast<int>(rects_.size()) ? rects_[item] : QRect();
}

int MenuPopup::ItemAt(QPoint point) const {
  for (std::size_t i = 0; i < rects_.size(); ++i) {
    if (rects_[i].contains(point)) return static_cast<int>(i);
  }
  return -1;
}

// What the style needs to draw one item. A grayed item is drawn from the
// palette's disabled group, as the style's own menus draw a disabled action.
QStyleOptionMenuItem MenuPopup::ItemOption(int index) const {
  const MenuItem& item = menu_->items[index];
  QStyleOptionMenuItem option;
  option.initFrom(this);
  option.font = font();
  option.state = QStyle::State_None;
  if (Selectable(item)) option.state |= QStyle::State_Enabled;
  else option.palette.setCurrentColorGroup(QPalette::Disabled);
  // Menu mode may select a separator or a grayed item, but it is then drawn without the highlight.
  if (index == selected_ && Selectable(item)) option.state |= QStyle::State_Selected;
  // Set for every item, so the style keeps the check column and labels line up whether or not an
  // item is checked.
  option.menuHasCheckableItems = true;
  option.maxIconWidth = 0;
  // Each item leaves room for the widest shortcut text, so shortcuts line up in one column.
  option.reservedShortcutWidth = tabWidth_;
  const bool checked = (item.state & MF_CHECKED) != 0;
  // Only a checked item gets a mark; the style would draw an empty box
  // beside the others. A radio item's mark is a bullet.
  option.checkType = !checked                       ? QStyleOptionMenuItem::NotCheckable
                     : (item.state & MFT_RADIOCHECK) ? QStyleOptionMenuItem::Exclusive
                                                     : QStyleOptionMenuItem::NonExclusive;
  option.checked = checked;
  option.menuItemType = (item.state & MF_SEPARATOR) ? QStyleOptionMenuItem::Separator
                        : item.popup                 ? QStyleOptionMenuItem::SubMenu
                                                     : QStyleOptionMenuItem::Normal;
  option.text = Text(item);
  // While LayOut runs, rects_ does not yet hold this item, so the rectangle stays as initFrom set
  // it.
  if (index < static_cast<int>(rects_.size())) option.rect = rects_[index];
  return option;
}

void MenuPopup::LayOut() {
  QStyle* style = this->style();
  const QFontMetrics metrics(font());
  const int frame = style->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, this);
  const int hMargin = style->pixelMetric(QStyle::PM_MenuHMargin, nullptr, this);
  const int vMargin = style->pixelMetric(QStyle::PM_MenuVMargin, nullptr, this);
  tabWidth_ = 0;
  for (const MenuItem& item : menu_->items) {
    const QString text = Text(item);
    // Only text after the first tab counts as a shortcut: for "Open\tCtrl+O" the width of "Ctrl+O"
    // is measured.
    if (const int tab = text.indexOf('\t'); tab >= 0) {
      tabWidth_ = std::max(tabWidth_, metrics.horizontalAdvance(text.mid(tab + 1)));
    }
  }
  std::vector<QSize> sizes;
  int width = 0;
  for (int i = 0; i < static_cast<int>(menu_->items.size()); ++i) {
    const MenuItem& item = menu_->items[i];
    // A separator starts as a 2 by 2 content size, and the style then adds its own spacing.
    QSize size(2, 2);
    if (!(item.state & MF_SEPARATOR)) {
      // Only the label before the tab is measured; TextShowMnemonic keeps a '&' access-key marker
      // from adding width.
      const QString label = Text(item).section('\t', 0, 0);
      size = QSize(metrics.boundingRect(QRect(), Qt::TextSingleLine | Qt::TextShowMnemonic, label).width(),
                   metrics.height());
    }
    const QStyleOptionMenuItem option = ItemOption(i);
    size = style->sizeFromContents(QStyle::CT_MenuItem, &option, size, this);
    sizes.push_back(size);
    // Every item shares one width: the widest styled item plus the shortcut column.
    width = std::max(width, size.width() + tabWidth_);
  }
  rects_.clear();
  // Items are stacked from the top, inside the frame and the vertical margin, each as tall as the
  // style made it.
  int y = frame + vMargin;
  for (const QSize& size : sizes) {
    rects_.emplace_back(frame + hMargin, y, width, size.height());
    y += size.height();
  }
  // The frame and margin are added on both sides, around the items' combined width and height.
  resize(width + 2 * (frame + hMargin), y + frame + vMargin);
}

void MenuPopup::paintEvent(QPaintEvent*) {
  if (!Current()) return;
  QPainter painter(this);
  QStyleOptionMenuItem panel;
  panel.initFrom(this);
  panel.state = QStyle::State_None;
  panel.checkType = QStyleOptionMenuItem::NotCheckable;
  panel.maxIconWidth = 0;
  panel.reservedShortcutWidth = 0;
  panel.rect = rect();
  // The panel is drawn first, then the items, then the frame on top, so no item covers the border.
  style()->drawPrimitive(QStyle::PE_PanelMenu, &panel, &painter, this);
  for (int i = 0; i < static_cast<int>(rects_.size()); ++i) {
    const QStyleOptionMenuItem option = ItemOption(i);
    // The painter is saved and restored around each item, so changes a style makes while drawing
    // one item do not carry into the next.
    painter.save();
    style()->drawControl(QStyle::CE_MenuItem, &option, &painter, this);
    painter.restore();
  }
  QStyleOptionFrame frame;
  frame.initFrom(this);
  frame.rect = rect();
  frame.state = QStyle::State_None;
  frame.lineWidth = style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, this);
  frame.midLineWidth = 0;
  style()->drawPrimitive(QStyle::PE_FrameMenu, &frame, &painter, this);
}

void MenuPopup::mouseMoveEvent(QMouseEvent* event) {
  const int item = ItemAt(event->position().toPoint());
  // Points on the frame or margins give -1 and are ignored; a move only changes menu mode's
  // highlight.
  if (item >= 0 && Current()) MenuModeHoverItem(level_, item);
}

void MenuPopup::mousePressEvent(QMouseEvent* event) {
  const int item = ItemAt(event->position().toPoint());
  if (item >= 0 && Current()) MenuModeHoverItem(level_, item);
}

// A command is chosen when the button comes up over it, as in Windows.
void MenuPopup::mouseReleaseEvent(QMouseEvent* event) {
  const int item = ItemAt(event->position().toPoint());
  if (item >= 0 && Current()) MenuModeClickItem(level_, item);
}

}  // namespace platform::qt
