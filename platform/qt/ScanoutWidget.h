#pragma once
// The screen while a display mode is set: one full-screen Qt window showing
// what the board scans out (the page at the display base in use), scaled to
// the screen with its aspect kept, refreshed per field. Keys go to the
// window that has the focus in the tree as the keyboard gives them (Alt+F4
// as WM_SYSKEYDOWN with Alt held), a close by the window system to its
// top-level window as WM_CLOSE.
//
// UI thread only.

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <cstdint>

#include "platform/base/Devices.h"

namespace platform::qt {

class ScanoutWidget final : public QWidget {
 public:
  explicit ScanoutWidget(DisplayDevice& display);

  // The cursor follows the platform's display count (hidden below 0).
  void SyncCursor();
  // The picture shown last, in the mode's size; null before the first field.
  QImage Picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Refresh();

  DisplayDevice& display_;
  QTimer timer_;
  std::uint64_t shownField_ = 0;
  QImage picture_;
};

}  // namespace platform::qt
