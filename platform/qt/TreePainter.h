#pragma once
// Paints a window and its children the way the tree describes them: class
// backgrounds, window pixels, and the controls of the layer. UI thread.

#include <QPainter>
#include <QPalette>
#include <QRect>
#include <QRegion>
#include <vector>

#include "platform/ui/WindowTree.h"

namespace platform::qt {

class TreePainter {
 public:
  // The font of controls and menus: the 8-point dialog font at 96 dpi,
  // about as narrow.
  static QFont ControlFont();
  // The palette a control is drawn with, its current group the disabled
  // one while the control is disabled. Disabled text is the classic gray
  // text: the style's own disabled grey is made for its lighter window
  // colour and vanishes on the button face the controls sit on.
  static QPalette ControlPalette(bool disabled);
  // Paints window's client area and its children; clientOrigin is where the
  // client area's (0, 0) lies on the painter.
  // Windows wholly outside dirty (when it is not empty) are left out.
  static void Paint(QPainter& painter, Window* window, QPoint clientOrigin,
                    const QRegion& dirty = QRegion());
  // Where, relative to window's client area at clientOrigin, the windows
  // with pixels of their own (video) lie: what a new picture repaints.
  static std::vector<QRect> PixelRects(Window* window, QPoint clientOrigin);
  // The deepest visible child under a client point of window, or window.
  static HWND HitTest(HWND window, QPoint clientPoint, QPoint* pointInTarget);
  // Tab rectangles of a property sheet frame, in its client coordinates.
  static std::vector<QRect> SheetTabRects(HWND sheet, const QFontMetrics& metrics);
};

}  // namespace platform::qt
