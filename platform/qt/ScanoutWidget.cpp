#include "platform/qt/ScanoutWidget.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>

#include "platform/qt/TopLevelWidget.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowTree.h"

namespace platform::qt {

namespace {

// Polled a few times per field, so every field the board shows is painted.
constexpr int REFRESH_MS = 4;

}  // namespace

ScanoutWidget::ScanoutWidget(DisplayDevice& display) : display_(display) {
  setWindowTitle("zoltv full screen");
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  connect(&timer_, &QTimer::timeout, this, [this] { Refresh(); });
  timer_.start(REFRESH_MS);
  SyncCursor();
}

void ScanoutWidget::SyncCursor() {
  setCursor(CursorDisplayCount() >= 0 ? Qt::ArrowCursor : Qt::BlankCursor);
}

void ScanoutWidget::Refresh() {
  ScanoutState state;
  if (!display_.LastScanout(&state) || state.Field == shownField_) return;
  const QSize size(static_cast<int>(state.Mode.Width), static_cast<int>(state.Mode.Height));
  if (picture_.size() != size) picture_ = QImage(size, QImage::Format_RGB16);
  // The display composes what it shows (a page, black, its fault pattern).
  if (!display_.CopyScanout(&state, picture_.bits(), static_cast<LONG>(picture_.bytesPerLine()),
                            state.Mode.Width, state.Mode.Height))
    return;
  shownField_ = state.Field;
  update();
}

void ScanoutWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (picture_.isNull()) return;
  QSize scaled = picture_.size().scaled(size(), Qt::KeepAspectRatio);
  const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, picture_);
}

// Keys go to the tree's keyboard focus with the modifiers held, so Alt+F4
// arrives as the system key it is, not as a plain F4.
void ScanoutWidget::keyPressEvent(QKeyEvent* event) {
  HWND focus = GetFocus();
  PostKey(focus != nullptr ? focus : GetActiveWindow(), event, true);
}

void ScanoutWidget::keyReleaseEvent(QKeyEvent* event) {
  HWND focus = GetFocus();
  if (!event->isAutoRepeat()) PostKey(focus != nullptr ? focus : GetActiveWindow(), event, false);
}

void ScanoutWidget::closeEvent(QCloseEvent* event) {
  // The full screen belongs to its window in the tree; that window decides.
  event->ignore();
  HWND focus = GetFocus();
  if (focus != nullptr) PostInputMessage(TopLevelOf(focus), WM_CLOSE, 0, 0);
}

}  // namespace platform::qt
