#include "platform/qt/TopLevelWidget.h"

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
    case Qt::Key_Tab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    default: return 0;
  }
}

class TopLevelWidget::Canvas : public QWidget {
 public:
  Canvas(QWidget* parent, HWND window) : QWidget(parent), window_(window) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    QFont font = this->font();
    font.setPixelSize(11);  // the 8-point dialog font at 96 dpi, about as narrow
    font.setStretch(QFont::SemiCondensed);
    setFont(font);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!IsWindow(window_)) return;
    QPainter painter(this);
    painter.setFont(font());
    TreePainter::Paint(painter, window_, QPoint(0, 0));
  }
  void mousePressEvent(QMouseEvent* event) override {
    QPoint at;
    pressed_ = TreePainter::HitTest(window_, event->position().toPoint(), &at);
    if (window_->sheet) PressTab(event->position().toPoint());
    PostInputMessage(pressed_, WM_LBUTTONDOWN, 1, MAKELPARAM(WORD(at.x()), WORD(at.y())));
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    // The window under the mouse chooses the cursor, once per window entered.
    QPoint at;
    HWND under = TreePainter::HitTest(window_, event->position().toPoint(), &at);
    if (under == hovered_) return;
    hovered_ = under;
    PostInputMessage(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (!pressed_ || !IsWindow(pressed_)) return;
    POINT p{event->position().toPoint().x(), event->position().toPoint().y()};
    ClientToScreen(window_, &p);
    ScreenToClient(pressed_, &p);
    PostInputMessage(pressed_, WM_LBUTTONUP, 0, MAKELPARAM(WORD(p.x), WORD(p.y)));
    pressed_ = nullptr;
  }
  void keyPressEvent(QKeyEvent* event) override {
    HWND focus = GetFocus();
    HWND target = focus && (focus == window_ || IsChild(window_, focus)) ? focus : window_;
    WPARAM key = VirtualKey(event);
    if (key) PostInputMessage(target, WM_KEYDOWN, key, 1);
    QString text = event->text();
    bool character = text.size() == 1 && (text[0].unicode() >= 0x20 || key == VK_BACK);
    if (character && text[0].unicode() < 0x100 && key != VK_RETURN && key != VK_ESCAPE && key != VK_TAB) {
      PostInputMessage(target, WM_CHAR, text[0].unicode(), 1);
    }
  }
  bool focusNextPrevChild(bool) override { return false; }  // Tab belongs to the dialogs

 private:
  void PressTab(QPoint point) {
    std::vector<QRect> tabs = TreePainter::SheetTabRects(window_, fontMetrics());
    for (std::size_t i = 0; i < tabs.size(); ++i) {
      if (tabs[i].contains(point)) PostInputMessage(window_, WM_USER + 101, i, 0);  // PSM_SETCURSEL
    }
  }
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

int TopLevelWidget::MenuHeight() const { return menuBar_ ? menuBar_->sizeHint().height() : 0; }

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
      BuildMenu(menu->addMenu(text), item.popup.get());
    } else {
      QAction* action = menu->addAction(text);
      action->setCheckable(true);
      UINT id = item.id;
      HWND window = window_;
      connect(action, &QAction::triggered, this, [window, id] { ChooseMenuCommand(window, id); });
      actions_.emplace_back(&item, action);
    }
  }
}

void TopLevelWidget::SyncMenu() {
  HMENU menu = GetMenu(window_);
  if (menu != shownMenu_) {
    delete menuBar_;
    menuBar_ = nullptr;
    actions_.clear();
    shownMenu_ = menu;
    if (menu) {
      menuBar_ = new QMenuBar(this);
      for (MenuItem& top : menu->items) {
        QString text = QString::fromLocal8Bit(top.text.c_str());
        if (top.popup) BuildMenu(menuBar_->addMenu(text), top.popup.get());
      }
      menuBar_->show();
    }
    placed_ = QRect();
  }
  for (auto& [item, action] : actions_) {
    action->setChecked(item->state & MF_CHECKED);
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
  int menu = MenuHeight();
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
