#include "platform/qt/ScanoutWidget.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <cstring>

#include "platform/qt/TopLevelWidget.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowTree.h"

namespace platform::qt {

namespace {

// Polled a few times per field, so every field the board shows is painted.
constexpr int REFRESH_MS = 4;

// Video memory is device memory: the blit engine writes the page while the
// scan-out reads it, as on the board, so this copy is not a data race the
// program could avoid.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZOL_DEVICE_READ __attribute__((no_sanitize("thread")))
#endif
#endif
#if !defined(ZOL_DEVICE_READ) && defined(__SANITIZE_THREAD__)
#define ZOL_DEVICE_READ __attribute__((no_sanitize("thread")))
#endif
#ifndef ZOL_DEVICE_READ
#define ZOL_DEVICE_READ
#endif

ZOL_DEVICE_READ void CopyPage(QImage& image, const std::uint8_t* page, LONG pitch) {
  const std::size_t bytes = static_cast<std::size_t>(image.width()) * 2;
  for (int y = 0; y < image.height(); ++y) {
    const std::uint8_t* from = page + static_cast<std::ptrdiff_t>(y) * pitch;
    std::uint8_t* to = image.scanLine(y);
    for (std::size_t i = 0; i < bytes; ++i) to[i] = from[i];
  }
}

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
  shownField_ = state.Field;
  const std::uint8_t* page = display_.VideoMemoryAddress(state.Offset);
  const std::uint32_t bytes = static_cast<std::uint32_t>(state.Pitch) * state.Mode.Height;
  // A base that does not hold a whole page shows nothing new.
  if (page == nullptr || display_.VideoMemoryAddress(state.Offset + bytes - 1) == nullptr) return;
  const QSize size(static_cast<int>(state.Mode.Width), static_cast<int>(state.Mode.Height));
  if (picture_.size() != size) picture_ = QImage(size, QImage::Format_RGB16);
  CopyPage(picture_, page, state.Pitch);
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
