#include "platform/qt/TopLevelWidget.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "platform/qt/TreePainter.h"

namespace platform::qt {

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

static WPARAM MouseKeys(const QMouseEvent* event) {
  WPARAM keys = (event->buttons() & Qt::LeftButton) ? MK_LBUTTON : 0;
  return keys | ((event->modifiers() & Qt::ShiftModifier) ? MK_SHIFT : 0);
}

// The menu bar as Windows draws it: the items where the layer lays them out,
// wrapping onto further rows, each opening its popup below it.
class TopLevelWidget::MenuBar : public QWidget {
 public:
  explicit MenuBar(TopLevelWidget* owner) : QWidget(owner), owner_(owner) {
    setFont(TreePainter::ControlFont());
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  std::vector<QRect> ItemRects() const {
    std::vector<QRect> out;
    for (const RECT& r : Rects()) out.emplace_back(r.left, r.top, r.right - r.left, r.bottom - r.top);
    return out;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QPalette palette = QApplication::palette();
    painter.fillRect(rect(), palette.color(QPalette::Button));
    HMENU menu = GetMenu(owner_->window());
    std::vector<QRect> rects = ItemRects();
    for (std::size_t i = 0; i < rects.size(); ++i) {
      const MenuItem& item = menu->items[i];
      const QRect& r = rects[i];
      if (static_cast<int>(i) == open_) {
        painter.fillRect(r, palette.color(QPalette::Highlight));
        painter.setPen(palette.color(QPalette::HighlightedText));
      } else {
        bool gray = item.state & (MF_GRAYED | MF_DISABLED);
        painter.setPen(palette.color(gray ? QPalette::Disabled : QPalette::Active, QPalette::ButtonText));
      }
      painter.drawText(r, Qt::AlignCenter | Qt::TextShowMnemonic, QString::fromLocal8Bit(item.text.c_str()));
    }
  }
  void mousePressEvent(QMouseEvent* event) override {
    HWND window = owner_->window();
    if (!IsWindowEnabled(window)) {
      owner_->BringOwnedPopupForward();
      return;
    }
    std::vector<QRect> rects = ItemRects();
    for (std::size_t i = 0; i < rects.size(); ++i) {
      if (rects[i].contains(event->position().toPoint())) Open(static_cast<int>(i), rects[i]);
    }
  }

 private:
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
  void Open(int index, QRect r) {
    HMENU menu = GetMenu(owner_->window());
    const MenuItem& item = menu->items[index];
    if (item.state & (MF_GRAYED | MF_DISABLED)) return;
    if (!item.popup) {
      ChooseMenuCommand(owner_->window(), item.id);
      return;
    }
    QMenu* popup = owner_->popups_[index];
    owner_->SyncMenuStates();
    open_ = index;
    update();
    connect(popup, &QMenu::aboutToHide, this, [this] { open_ = -1; update(); }, Qt::SingleShotConnection);
    popup->popup(mapToGlobal(r.bottomLeft() + QPoint(0, 1)));
  }
  TopLevelWidget* owner_;
  int open_ = -1;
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
  void paintEvent(QPaintEvent*) override {
    if (!IsWindow(window_)) return;
    QPainter painter(this);
    painter.setFont(font());
    TreePainter::Paint(painter, window_, QPoint(0, 0));
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (!IsWindowEnabled(window_)) {
      owner_->BringOwnedPopupForward();
      return;
    }
    QPoint at;
    pressed_ = TreePainter::HitTest(window_, event->position().toPoint(), &at);
    if (window_->sheet) PressTab(event->position().toPoint());
    PostInputMessage(pressed_, WM_LBUTTONDOWN, MouseKeys(event), MAKELPARAM(WORD(at.x()), WORD(at.y())));
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (pressed_ && IsWindow(pressed_) && (event->buttons() & Qt::LeftButton)) {
      // The window the button went down in follows the drag (a selection).
      POINT p = ClientPoint(event);
      PostInputMessage(pressed_, WM_MOUSEMOVE, MouseKeys(event), MAKELPARAM(WORD(p.x), WORD(p.y)));
    }
    // The window under the mouse chooses the cursor, once per window entered.
    QPoint at;
    HWND under = TreePainter::HitTest(window_, event->position().toPoint(), &at);
    if (under == hovered_) return;
    hovered_ = under;
    PostInputMessage(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (!pressed_ || !IsWindow(pressed_)) return;
    POINT p = ClientPoint(event);
    PostInputMessage(pressed_, WM_LBUTTONUP, MouseKeys(event), MAKELPARAM(WORD(p.x), WORD(p.y)));
    pressed_ = nullptr;
  }
  void keyPressEvent(QKeyEvent* event) override {
    HWND focus = GetFocus();
    HWND target = focus && (focus == window_ || IsChild(window_, focus)) ? focus : window_;
    WPARAM key = VirtualKey(event);
    if (key) PostKeyboardInput(target, WM_KEYDOWN, key, 1);
    // Delete makes no character, as under Windows; control characters other
    // than Backspace are not typed.
    QString text = event->text();
    bool character = text.size() == 1 && ((text[0].unicode() >= 0x20 && text[0].unicode() != 0x7F) || key == VK_BACK);
    if (character && text[0].unicode() < 0x100 && key != VK_RETURN && key != VK_ESCAPE && key != VK_TAB) {
      PostKeyboardInput(target, WM_CHAR, text[0].unicode(), 1);
    }
  }
  void keyReleaseEvent(QKeyEvent* event) override {
    if (event->isAutoRepeat()) return;
    HWND focus = GetFocus();
    HWND target = focus && (focus == window_ || IsChild(window_, focus)) ? focus : window_;
    if (WPARAM key = VirtualKey(event)) PostKeyboardInput(target, WM_KEYUP, key, 1);
  }
  bool focusNextPrevChild(bool) override { return false; }  // Tab belongs to the dialogs

 private:
  // The mouse position in the client coordinates of the pressed window.
  POINT ClientPoint(const QMouseEvent* event) const {
    POINT p{event->position().toPoint().x(), event->position().toPoint().y()};
    ClientToScreen(window_, &p);
    ScreenToClient(pressed_, &p);
    return p;
  }
  void PressTab(QPoint point) {
    std::vector<QRect> tabs = TreePainter::SheetTabRects(window_, fontMetrics());
    for (std::size_t i = 0; i < tabs.size(); ++i) {
      if (tabs[i].contains(point)) PostInputMessage(window_, WM_USER + 101, i, 0);  // PSM_SETCURSEL
    }
  }
  TopLevelWidget* owner_;
  HWND window_;
  HWND pressed_ = nullptr;
  HWND hovered_ = nullptr;
};

TopLevelWidget::TopLevelWidget(HWND window) : window_(window), canvas_(new Canvas(this, window)) {
  Qt::WindowFlags flags = Qt::Window;
  if (window->exStyle & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
  if ((window->style & WS_CAPTION) != WS_CAPTION) flags |= Qt::FramelessWindowHint;
  setWindowFlags(flags);
  setAttribute(Qt::WA_DeleteOnClose, false);
  SyncMenu();
  SyncFromTree();
}

int TopLevelWidget::MenuHeight() const { return menuBar_ ? WindowMenuBarHeight(window_) : 0; }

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

QMenu* TopLevelWidget::Popup(int index) const {
  return index >= 0 && index < static_cast<int>(popups_.size()) ? popups_[index] : nullptr;
}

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
  if (visible && IsIconic(window_) && !isMinimized()) showMinimized();
  else if (visible && !IsIconic(window_) && (isMinimized() || !isVisible())) showNormal();
  else if (!visible && isVisible()) hide();
  if (visible && GetActiveWindow() == window_ && !canvas_->hasFocus()) canvas_->setFocus();
  canvas_->setCursor(CursorDisplayCount() >= 0 ? Qt::ArrowCursor : Qt::BlankCursor);
  Repaint();
}

void TopLevelWidget::BuildMenu(QMenu* menu, HMENU source) {
  for (MenuItem& item : source->items) {
    QString text = QString::fromLocal8Bit(item.text.c_str());
    if (item.state & MF_SEPARATOR) {
      menu->addSeparator();
    } else if (item.popup) {
      QMenu* popup = menu->addMenu(text);
      popup->setFont(menu->font());
      BuildMenu(popup, item.popup.get());
    } else {
      QAction* action = menu->addAction(text);
      // A group of one makes the style draw the mark as a bullet.
      if (item.state & MFT_RADIOCHECK) (new QActionGroup(action))->addAction(action);
      UINT id = item.id;
      HWND window = window_;
      connect(action, &QAction::triggered, this, [this, window, id] {
        ChooseMenuCommand(window, id);
        SyncMenuStates();  // Qt toggled the mark itself; the window's menu decides
      });
      actions_.emplace_back(&item, action);
    }
  }
}

void TopLevelWidget::SyncMenu() {
  HMENU menu = GetMenu(window_);
  if (menu != shownMenu_) {
    delete menuBar_;
    menuBar_ = nullptr;
    for (QMenu* popup : popups_) delete popup;
    popups_.clear();
    actions_.clear();
    shownMenu_ = menu;
    if (menu) {
      menuBar_ = new MenuBar(this);
      for (MenuItem& top : menu->items) {
        QMenu* popup = nullptr;
        if (top.popup) {
          popup = new QMenu(QString::fromLocal8Bit(top.text.c_str()), this);
          popup->setFont(TreePainter::ControlFont());
          BuildMenu(popup, top.popup.get());
        }
        popups_.push_back(popup);
      }
      menuBar_->show();
    }
    placed_ = QRect();
  }
  SyncMenuStates();
  if (menuBar_) menuBar_->update();
}

// Windows draws a mark only beside a checked item, so only checked items
// are checkable here: Qt would draw an empty box beside the others.
void TopLevelWidget::SyncMenuStates() {
  for (auto& [item, action] : actions_) {
    bool checked = item->state & MF_CHECKED;
    action->setCheckable(checked);
    action->setChecked(checked);
    action->setEnabled(!(item->state & (MF_GRAYED | MF_DISABLED)));
  }
}

void TopLevelWidget::Repaint() { canvas_->update(); }

TopLevelWidget::UserChanges TopLevelWidget::TakeUserChanges() {
  UserChanges taken = changes_;
  changes_ = UserChanges{};
  return taken;
}

void TopLevelWidget::closeEvent(QCloseEvent* event) {
  event->ignore();  // the window's procedure decides
  PostInputMessage(window_, WM_CLOSE, 0, 0);
}

void TopLevelWidget::changeEvent(QEvent* event) {
  if (event->type() == QEvent::WindowStateChange) {
    if (isMinimized() && !IsIconic(window_)) PostInputMessage(window_, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    if (!isMinimized() && IsIconic(window_)) PostInputMessage(window_, WM_SYSCOMMAND, SC_RESTORE, 0);
  }
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) changes_.activated = true;
  QWidget::changeEvent(event);
}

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

void TopLevelWidget::moveEvent(QMoveEvent* event) {
  if (placed_.isValid() && geometry().topLeft() != placed_.topLeft()) {
    changes_.moved = true;
    changes_.clientOrigin = geometry().topLeft() + QPoint(0, MenuHeight());
  }
  QWidget::moveEvent(event);
}

}  // namespace platform::qt
