/*
 * Mirrors one top-level window of the tree as a Qt window and turns Qt input into the tree's
 * window messages. Free functions translate a Qt key event into a virtual key, a typed character
 * and a posted keystroke. The nested MenuBar draws and hit-tests menu items at rectangles the
 * layer computes. The nested Canvas paints the client area through TreePainter and posts mouse
 * messages to the child under the cursor. The tree drives TopLevelWidget through SyncFromTree and
 * SyncMenu, which place the window, its menu-mode popups and a combo box's dropped list. Its Qt
 * handlers only post messages or record geometry and activation changes, which TakeUserChanges
 * hands back.
 */
#include "platform/qt/TopLevelWidget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "platform/qt/ComboListPopup.h"
#include "platform/qt/MenuPopup.h"
#include "platform/qt/TreePainter.h"
#include "platform/ui/MenuMode.h"

namespace platform::qt {

// F1 to F24 map by their offset from VK_F1, so Qt::Key_F5 gives VK_F1 + 4. Qt's codes for A to Z
// and 0 to 9 are their ASCII values, which are also the Windows virtual keys, so those pass
// through unchanged.
WPARAM VirtualKey(const QKeyEvent* event) {
  int key = event->key();
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + (key - Qt::Key_F1);
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) return key;
  switch (key) {
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;  // Shift is down already
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    default: return 0;
  }
}

// The checks run in this order: Backspace always types 0x08, even with modifiers held. With Ctrl,
// only Ctrl+letter without Alt types anything, its control code: Ctrl+C gives 'C' - 'A' + 1 = 3,
// and Ctrl+Alt+C gives 0.
WPARAM KeyCharacter(const QKeyEvent* event) {
  const WPARAM key = VirtualKey(event);
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  const bool control = modifiers & Qt::ControlModifier;
  const bool alt = modifiers & Qt::AltModifier;
  if (key == VK_BACK) return 0x08;
  if (key == VK_RETURN || key == VK_ESCAPE || key == VK_TAB || key == VK_DELETE) return 0;
  if (control) return !alt && key >= 'A' && key <= 'Z' ? key - 'A' + 1 : 0;
  const QString text = event->text();
  // Only a single character in the Latin-1 printable range is taken, excluding 0x7F. Longer text
  // or a character at 0x100 or above types nothing unless the Alt fallback below applies.
  if (text.size() == 1 && text[0].unicode() >= 0x20 && text[0].unicode() < 0x100 && text[0].unicode() != 0x7F) {
    return text[0].unicode();
  }
  // Some platforms give Alt+key no text; the key names its character.
  if (alt && key >= 'A' && key <= 'Z') return (modifiers & Qt::ShiftModifier) ? key : key - 'A' + 'a';
  if (alt && key >= '0' && key <= '9') return key;
  return 0;
}

// Keys VirtualKey does not know, and a null window, are dropped. The repeat flag is set only on
// presses, and a character is computed only for a press; releases carry 0.
void PostKey(HWND window, const QKeyEvent* event, bool down) {
  const WPARAM key = VirtualKey(event);
  if (key == 0 || window == nullptr) return;
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  UINT flags = down ? 0 : KEYSTROKE_UP;
  if (event->isAutoRepeat()) flags |= down ? KEYSTROKE_REPEAT : 0;
  if (modifiers & Qt::ShiftModifier) flags |= KEYSTROKE_SHIFT;
  if (modifiers & Qt::ControlModifier) flags |= KEYSTROKE_CONTROL;
  if (modifiers & Qt::AltModifier) flags |= KEYSTROKE_ALT;
  PostKeystroke(window, key, flags, down ? KeyCharacter(event) : 0);
}

// Only the left button and Shift are reported; Ctrl and the other buttons never set a bit.
static WPARAM MouseKeys(const QMouseEvent* event) {
  WPARAM keys = (event->buttons() & Qt::LeftButton) ? MK_LBUTTON : 0;
  return keys | ((event->modifiers() & Qt::ShiftModifier) ? MK_SHIFT : 0);
}

// The menu bar as Windows draws it: the items where the layer lays them out,
// wrapping onto further rows; the item menu mode highlights drawn so.
class TopLevelWidget::MenuBar : public QWidget {
 public:
  // NoFocus keeps a click on the bar from taking the keyboard away from the canvas. Mouse tracking
  // delivers moves with no button held, which hover highlighting needs.
  explicit MenuBar(TopLevelWidget* owner) : QWidget(owner), owner_(owner) {
    setFont(TreePainter::ControlFont());
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
  }
  // Converts the layer's edge rectangles to Qt's size form: {left 10, top 0, right 40, bottom 18}
  // becomes QRect(10, 0, 30, 18).
  std::vector<QRect> ItemRects() const {
    std::vector<QRect> out;
    for (const RECT& r : Rects()) out.emplace_back(r.left, r.top, r.right - r.left, r.bottom - r.top);
    return out;
  }

 protected:
  // Rects returns nothing without a menu, so the loop never reaches menu->items then. Item i is
  // drawn in the i-th rectangle.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QPalette palette = QApplication::palette();
    painter.fillRect(rect(), palette.color(QPalette::Button));
    HMENU menu = GetMenu(owner_->window());
    const MenuModeState mode = GetMenuModeState();
    // The highlight shows only while menu mode belongs to this window; for any other window no
    // index matches -1.
    const int highlighted = mode.window == owner_->window() ? mode.barItem : -1;
    std::vector<QRect> rects = ItemRects();
    for (std::size_t i = 0; i < rects.size(); ++i) {
      const MenuItem& item = menu->items[i];
      const QRect& r = rects[i];
      if (static_cast<int>(i) == highlighted) {
        painter.fillRect(r, palette.color(QPalette::Highlight));
        painter.setPen(palette.color(QPalette::HighlightedText));
      } else {
        bool gray = item.state & (MF_GRAYED | MF_DISABLED);
        painter.setPen(palette.color(gray ? QPalette::Disabled : QPalette::Active, QPalette::ButtonText));
      }
      painter.drawText(r, Qt::AlignCenter | Qt::TextShowMnemonic, QString::fromLocal8Bit(item.text.c_str()));
    }
  }
  // A disabled window (one under a modal dialog) beeps and raises its owned window instead of
  // acting. A click on an item goes to menu mode; a click on empty bar space ends menu mode.
  void mousePressEvent(QMouseEvent* event) override {
    HWND window = owner_->window();
    if (!IsWindowEnabled(window)) {
      owner_->BringOwnedPopupForward();
      return;
    }
    const int item = ItemAt(event->position().toPoint());
    if (item >= 0) MenuModeClickBar(window, item);
    else EndMenuMode();
  }
  // Moving over empty bar space leaves the current highlight as it is.
  void mouseMoveEvent(QMouseEvent* event) override {
    const int item = ItemAt(event->position().toPoint());
    if (item >= 0) MenuModeHoverBar(owner_->window(), item);
  }

 private:
  int ItemAt(QPoint point) const {
    std::vector<QRect> rects = ItemRects();
    for (std::size_t i = 0; i < rects.size(); ++i) {
      if (rects[i].contains(point)) return static_cast<int>(i);
    }
    return -1;
  }
  // The bar spans the outer width less the frame's side insets, with the client edge left out
  // because the bar lies outside it. For example, an outer width of 400 with 4 px insets each side
  // lays the items out over 392.
  std::vector<RECT> Rects() const {
    HMENU menu = GetMenu(owner_->window());
    if (!menu) return {};
    RECT outer;
    GetWindowRect(owner_->window(), &outer);
    DWORD style = static_cast<DWORD>(GetWindowLong(owner_->window(), GWL_STYLE));
    DWORD exStyle = static_cast<DWORD>(GetWindowLong(owner_->window(), GWL_EXSTYLE));
    RECT frame = NonClientInsets(style, exStyle & ~WS_EX_CLIENTEDGE, false);
    return platform::MenuBarItemRects(menu, (outer.right - outer.left) - frame.left - frame.right);
  }
  TopLevelWidget* owner_;
};

class TopLevelWidget::Canvas : public QWidget {
 public:
  Canvas(TopLevelWidget* parent, HWND window) : QWidget(parent), owner_(parent), window_(window) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFont(TreePainter::ControlFont());
  }

 protected:
  // A destroyed window paints nothing. The dirty region is passed on so TreePainter can skip
  // windows outside it.
  void paintEvent(QPaintEvent* event) override {
    if (!IsWindow(window_)) return;
    QPainter painter(this);
    painter.setFont(font());
    TreePainter::Paint(painter, window_, QPoint(0, 0), event->region());
  }
  // The order is: disabled window, open menus, open list, then the press itself; each of the first
  // three ends the click.
  void mousePressEvent(QMouseEvent* event) override {
    if (!IsWindowEnabled(window_)) {
      owner_->BringOwnedPopupForward();
      return;
    }
    // A click outside the open menus closes them and goes no further; so
    // does one beside an open list.
    if (InMenuMode()) {
      EndMenuMode();
      return;
    }
    QPoint at;
    // Gives the deepest window under the point and, through at, the point in that window's client
    // coordinates.
    HWND under = TreePainter::HitTest(window_, event->position().toPoint(), &at);
    // A click on the combo box that owns the open list passes through, so the box itself handles
    // it; a click anywhere else only closes the list.
    if (ComboListPopup* list = owner_->DroppedList(); list && list->ComboBox() != under) {
      PostInputMessage(list->ComboBox(), CB_SHOWDROPDOWN, FALSE, 0);
      return;
    }
    // The pressed window keeps receiving moves and the release even after the mouse leaves it,
    // until the button comes up.
    pressed_ = under;
    if (window_->sheet) PressTab(event->position().toPoint());
    // The WORD casts pack each coordinate into 16 bits of the lParam, so a negative coordinate
    // wraps as it does in Windows message packing.
    PostInputMessage(pressed_, WM_LBUTTONDOWN, MouseKeys(event), MAKELPARAM(WORD(at.x()), WORD(at.y())));
  }
  // Moves reach the pressed window only while the left button is held. They are converted through
  // ClientPoint because the mouse may be outside that window.
  void mouseMoveEvent(QMouseEvent* event) override {
    if (pressed_ && IsWindow(pressed_) && (event->buttons() & Qt::LeftButton)) {
      // The window the button went down in follows the drag (a selection).
      POINT p = ClientPoint(event);
      PostInputMessage(pressed_, WM_MOUSEMOVE, MouseKeys(event), MAKELPARAM(WORD(p.x), WORD(p.y)));
    }
    // The window under the mouse chooses the cursor, once per window entered.
    QPoint at;
    HWND under = TreePainter::HitTest(window_, event->position().toPoint(), &at);
    // Without this check, every mouse move would post a WM_SETCURSOR.
    if (under == hovered_) return;
    hovered_ = under;
    PostInputMessage(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  }
  // Ignored when no press was recorded or the pressed window is gone. Clearing pressed_ stops
  // later drags from reaching it.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (!pressed_ || !IsWindow(pressed_)) return;
    POINT p = ClientPoint(event);
    PostInputMessage(pressed_, WM_LBUTTONUP, MouseKeys(event), MAKELPARAM(WORD(p.x), WORD(p.y)));
    pressed_ = nullptr;
  }
  // Keys are the whole window's (TopLevelWidget::keyPressEvent).
  bool focusNextPrevChild(bool) override { return false; }

 private:
  // The mouse position in the client coordinates of the pressed window.
  POINT ClientPoint(const QMouseEvent* event) const {
    // Canvas coordinates are window_'s client coordinates because the canvas starts at the client
    // origin. Going through the screen converts them into pressed_'s: a canvas point (50, 30) over
    // a child whose client area starts at (40, 20) becomes (10, 10).
    POINT p{event->position().toPoint().x(), event->position().toPoint().y()};
    ClientToScreen(window_, &p);
    ScreenToClient(pressed_, &p);
    return p;
  }
  // SheetTabRects lays the tabs edge to edge without overlap, so at most one selection message is
  // posted, and that happens on top of the button-down message the caller posts.
  void PressTab(QPoint point) {
    std::vector<QRect> tabs = TreePainter::SheetTabRects(window_, fontMetrics());
    for (std::size_t i = 0; i < tabs.size(); ++i) {
      if (tabs[i].contains(point)) PostInputMessage(window_, WM_USER + 101, i, 0);  // PSM_SETCURSEL
    }
  }
  TopLevelWidget* owner_;
  HWND window_;
  // The window that took the left button down; null between presses.
  HWND pressed_ = nullptr;
  // The window last sent WM_SETCURSOR.
  HWND hovered_ = nullptr;
};

// A window with WS_EX_TOPMOST stays on top, and one without a full caption is frameless. SyncMenu
// runs before SyncFromTree so the bar exists when MenuHeight enters the first geometry. The canvas
// is owned through its Qt parent.
TopLevelWidget::TopLevelWidget(HWND window) : window_(window), canvas_(new Canvas(this, window)) {
  Qt::WindowFlags flags = Qt::Window;
  if (window->exStyle & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
  if ((window->style & WS_CAPTION) != WS_CAPTION) flags |= Qt::FramelessWindowHint;
  setWindowFlags(flags);
  setAttribute(Qt::WA_DeleteOnClose, false);
  setFocusProxy(canvas_);
  SyncMenu();
  SyncFromTree();
}

TopLevelWidget::~TopLevelWidget() = default;

int TopLevelWidget::MenuHeight() const { return menuBar_ ? WindowMenuBarHeight(window_) : 0; }

// The width the widget has is the client width, but the bar also spans the client edges. edges is
// the gap the insets show with and without WS_EX_CLIENTEDGE, added once per side: insets of 6 and
// 4 give edges 2, so the bar is measured at the client width plus 4.
int TopLevelWidget::MenuHeightAt(int clientWidth) const {
  HMENU menu = GetMenu(window_);
  if (!menuBar_ || !menu) return 0;
  DWORD style = static_cast<DWORD>(GetWindowLong(window_, GWL_STYLE));
  DWORD exStyle = static_cast<DWORD>(GetWindowLong(window_, GWL_EXSTYLE));
  int edges = NonClientInsets(style, exStyle, false).left - NonClientInsets(style, exStyle & ~WS_EX_CLIENTEDGE, false).left;
  return MenuBarHeight(menu, clientWidth + 2 * edges);
}

QWidget* TopLevelWidget::MenuBarWidget() const { return menuBar_; }

QWidget* TopLevelWidget::CanvasWidget() const { return canvas_; }

std::vector<QRect> TopLevelWidget::MenuBarItemRects() const {
  return menuBar_ ? menuBar_->ItemRects() : std::vector<QRect>{};
}

// Null outside the open levels, so a caller can walk the levels until it gets null.
MenuPopup* TopLevelWidget::OpenPopup(int level) const {
  return level >= 0 && level < static_cast<int>(popups_.size()) ? popups_[level].get() : nullptr;
}

// Raises every visible Qt window whose tree owner is this window, then beeps even when there was
// none.
void TopLevelWidget::BringOwnedPopupForward() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* top = dynamic_cast<TopLevelWidget*>(widget);
    if (top && top != this && GetWindow(top->window(), GW_OWNER) == window_ && top->isVisible()) {
      top->raise();
      top->activateWindow();
    }
  }
  QApplication::beep();
}

// The client size and origin are read under the tree mutex, which is released before MenuHeight is
// asked. The Qt window holds the bar above the client area: origin (100, 120), a 300x200 client
// area and a 20 px bar give QRect(100, 100, 300, 220). placed_ records it, and resize and move
// handlers compare against it so the window's own placement is not reported as a user change.
void TopLevelWidget::SyncFromTree() {
  int width = 0, height = 0;
  POINT origin;
  {
    std::lock_guard<std::mutex> lock(TreeMutex());
    ClientGeometryLocked(window_, &width, &height, &origin);
  }
  int menu = MenuHeight();
  QRect wanted(origin.x, origin.y - menu, width, height + menu);
  if (wanted != placed_) {
    placed_ = wanted;
    setGeometry(wanted);
  }
  setWindowTitle(QString::fromLocal8Bit(window_->text.c_str()));
  bool visible = IsWindowVisible(window_);
  bool shown = false;
  // An iconic window is minimised and a visible one restored or shown. shown marks a fresh show,
  // so the activation below happens even when the window was already the active one.
  if (visible && IsIconic(window_) && !isMinimized()) showMinimized();
  else if (visible && !IsIconic(window_) && (isMinimized() || !isVisible())) showNormal(), shown = true;
  else if (!visible && isVisible()) hide();
  // The window the tree makes active takes the keyboard of the display too,
  // so what is typed next (ahead into a new dialog, or after one closed)
  // arrives here. Only on a change: another program may have it meanwhile.
  const bool active = visible && GetActiveWindow() == window_;
  if (active && (!active_ || shown) && !IsIconic(window_)) activateWindow();
  active_ = active;
  // The canvas is the focus proxy, and keys the canvas gets pass up to keyPressEvent, so focusing
  // it routes what is typed into the tree.
  if (active && !canvas_->hasFocus()) canvas_->setFocus();
  canvas_->setCursor(CursorDisplayCount() >= 0 ? Qt::ArrowCursor : Qt::BlankCursor);
  SyncDroppedList();
  Repaint();
}

namespace {

// Searches depth first through visible windows only, skipping hidden subtrees, and returns the
// first dropped combo box it finds.
HWND OpenComboBox(HWND window) {
  for (HWND child : window->children) {
    if (!(child->style & WS_VISIBLE)) continue;
    if (child->dropped && child->windowClass->name == WC_COMBOBOX) return child;
    if (HWND inner = OpenComboBox(child)) return inner;
  }
  return nullptr;
}

}  // namespace

// The list is dropped when the window is hidden or the open box changed; a different open box gets
// a new list. Only a newly made list is placed; later syncs just call Follow. The box's bottom
// left in tree screen coordinates, less the client origin, is a canvas point: a box bottom left at
// (150, 240) with the client at (100, 120) gives (50, 120), which mapToGlobal puts on the Qt
// screen.
void TopLevelWidget::SyncDroppedList() {
  HWND box = isVisible() && IsWindowVisible(window_) ? OpenComboBox(window_) : nullptr;
  if (droppedList_ && droppedList_->ComboBox() != box) droppedList_.reset();
  if (!box) return;
  const bool made = !droppedList_;
  if (made) droppedList_ = std::make_unique<ComboListPopup>(this, box);
  droppedList_->Follow();
  if (!made) return;
  // Below the box, from its place in the client area Qt shows.
  RECT boxRect;
  GetWindowRect(box, &boxRect);
  POINT client{0, 0};
  ClientToScreen(window_, &client);
  droppedList_->move(canvas_->mapToGlobal(QPoint(boxRect.left - client.x, boxRect.bottom - client.y)));
  droppedList_->show();
}

// A new menu handle closes all popups and rebuilds the bar. placed_ is cleared so the next
// SyncFromTree sets geometry again with the new bar height, and resize events before then go
// unreported.
void TopLevelWidget::SyncMenu() {
  HMENU menu = GetMenu(window_);
  if (menu != shownMenu_) {
    popups_.clear();
    delete menuBar_;
    menuBar_ = nullptr;
    shownMenu_ = menu;
    if (menu) {
      menuBar_ = new MenuBar(this);
      menuBar_->show();
    }
    placed_ = QRect();
  }
  SyncMenuMode();
  if (menuBar_) menuBar_->update();
}

// Zero levels unless menu mode is this window's, a bar exists and the window is shown, so any
// popups close. A level showing a different menu is dropped together with every deeper level and
// made again. Popups that already exist only take the new selection; only new ones are placed.
void TopLevelWidget::SyncMenuMode() {
  const MenuModeState mode = GetMenuModeState();
  const std::size_t levels = mode.window == window_ && menuBar_ && isVisible() ? mode.popups.size() : 0;
  if (popups_.size() > levels) popups_.resize(levels);
  for (std::size_t level = 0; level < levels; ++level) {
    const MenuModeState::Popup& open = mode.popups[level];
    if (level < popups_.size() && popups_[level]->Menu() != open.menu) popups_.resize(level);
    const bool made = level == popups_.size();
    if (made) popups_.push_back(std::make_unique<MenuPopup>(this, static_cast<int>(level), open.menu));
    MenuPopup* popup = popups_[level].get();
    popup->SetSelected(open.selected);
    if (!made) continue;
    // Below its bar item, or beside the item of the popup it comes from;
    // on the other side when the screen ends first.
    QPoint at;
    if (level == 0) {
      const std::vector<QRect> items = menuBar_->ItemRects();
      const QRect item = mode.barItem >= 0 && mode.barItem < static_cast<int>(items.size()) ? items[mode.barItem] : QRect();
      // One pixel below the bar item. An out-of-range bar item yields QRect(), whose bottom left
      // plus one is (0, 0): the bar's top-left corner.
      at = menuBar_->mapToGlobal(item.bottomLeft() + QPoint(0, 1));
    } else {
      MenuPopup* parent = popups_[level - 1].get();
      const QRect item = parent->ItemRect(parent->Selected());
      // A submenu overlaps its parent by 3 px to the right and upward. When it would pass the
      // screen's right edge, it opens to the left: a parent at x 500 and 150 wide places a 120
      // wide popup at 647, which passes a right edge of 639, so it goes to 500 - 120 + 3 = 383.
      at = parent->mapToGlobal(QPoint(parent->width() - 3, item.top() - 3));
      const QScreen* screen = parent->screen();
      if (screen && at.x() + popup->width() > screen->geometry().right()) {
        at.setX(parent->mapToGlobal(QPoint(0, 0)).x() - popup->width() + 3);
      }
    }
    popup->move(at);
    popup->show();
  }
}
void TopLevelWidget::Repaint() { canvas_->update(); }

// Invalidates only the client areas of windows with pixel buffers, so TreePainter::Paint skips
// every other window for a new picture.
void TopLevelWidget::RepaintPixels() {
  for (const QRect& r : TreePainter::PixelRects(window_, QPoint(0, 0))) canvas_->update(r);
}

// Returns the changes gathered since the last call and starts over empty.
TopLevelWidget::UserChanges TopLevelWidget::TakeUserChanges() {
  UserChanges taken = changes_;
  changes_ = UserChanges{};
  return taken;
}

// The Qt window stays open. The tree's window gets WM_CLOSE, and a later SyncFromTree hides the Qt
// window if the tree's window closed.
void TopLevelWidget::closeEvent(QCloseEvent* event) {
  event->ignore();  // the window's procedure decides
  PostInputMessage(window_, WM_CLOSE, 0, 0);
}

// Posts only when Qt's state and the tree's disagree, so a minimise that SyncFromTree itself made
// (showMinimized for an iconic window) posts nothing.
void TopLevelWidget::changeEvent(QEvent* event) {
  if (event->type() == QEvent::WindowStateChange) {
    if (isMinimized() && !IsIconic(window_)) PostInputMessage(window_, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    if (!isMinimized() && IsIconic(window_)) PostInputMessage(window_, WM_SYSCOMMAND, SC_RESTORE, 0);
  }
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) changes_.activated = true;
  // Another program taking the keyboard closes the menus, as under Windows.
  if (event->type() == QEvent::ActivationChange && QApplication::activeWindow() == nullptr) EndMenuModeOf(window_);
  QWidget::changeEvent(event);
}

// Every key of the window (the canvas passes them up) is the layer's, for
// its keyboard focus: a dialog's field, the menus in menu mode.
void TopLevelWidget::keyPressEvent(QKeyEvent* event) { PostKey(window_, event, true); }

// Auto-repeat releases are dropped; only the real release reaches the layer, while repeated
// presses arrive flagged as repeats.
void TopLevelWidget::keyReleaseEvent(QKeyEvent* event) {
  if (!event->isAutoRepeat()) PostKey(window_, event, false);
}

// Reported only after the tree placed the window, and only when the size differs from that
// placement. A 300x220 window with a one-row 20 px bar, dragged to 320x220, reports a 320x200
// client area.
void TopLevelWidget::resizeEvent(QResizeEvent* event) {
  // The bar takes the rows the new width needs; the client area the rest.
  int menu = MenuHeightAt(width());
  if (menuBar_) menuBar_->setGeometry(0, 0, width(), menu);
  canvas_->setGeometry(0, menu, width(), std::max(0, height() - menu));
  if (placed_.isValid() && size() != placed_.size()) {
    changes_.resized = true;
    changes_.clientSize = QSize(width(), std::max(0, height() - menu));
  }
  QWidget::resizeEvent(event);
}

// The client origin lies below the bar, so the bar's height is added to the Qt top-left.
void TopLevelWidget::moveEvent(QMoveEvent* event) {
  if (placed_.isValid() && geometry().topLeft() != placed_.topLeft()) {
    changes_.moved = true;
    changes_.clientOrigin = geometry().topLeft() + QPoint(0, MenuHeight());
  }
  QWidget::moveEvent(event);
}

}  // namespace platform::qt
