/*
 * Paints the tree's windows with Qt's style and answers the layout questions the Qt windows ask.
 * Paint walks from a window down through its visible children. It picks a painter by window class
 * name, or fills the class's background brush, then draws any pixel buffer and property-sheet tabs
 * over that. Each child is clipped to its parent's client area, and a window outside the dirty
 * region is skipped. HitTest and SheetTabRects use the same positions as painting, so clicks land
 * where things are drawn. PixelRects lists the client areas a new picture must repaint.
 */
#include "platform/qt/TreePainter.h"

#include <QApplication>
#include <QImage>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionTab>
#include <QStyleOptionTabWidgetFrame>

#include "platform/ui/PropertySheet.h"

namespace platform::qt {
namespace {

// Sheet tabs are 20 px high and start 6 px from the sheet's left and top.
constexpr int TAB_HEIGHT = 20;
constexpr int TAB_MARGIN = 6;

// A COLORREF keeps red in the low byte and blue in bits 16 to 23: 0x00FF8040 becomes QColor(0x40,
// 0x80, 0xFF).
QColor ToColor(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// A system colour index plus one, passed as a brush, is the Windows convention for a system colour
// brush.
QColor ButtonFace() { return ToColor(BrushColor(reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1))); }

QStyle* Style() { return QApplication::style(); }

bool Disabled(const Window* w) { return (w->style & WS_DISABLED) != 0; }

// Enabled unless WS_DISABLED is set; focused only when the tree's keyboard focus is this very
// window.
QStyle::State BaseState(const Window* w) {
  QStyle::State state = QStyle::State_None;
  if (!Disabled(w)) state |= QStyle::State_Enabled;
  if (GetFocus() == w) state |= QStyle::State_HasFocus;
  return state;
}

// The style picks text and frames from the palette's current group, so
// clearing State_Enabled alone would still draw a disabled control in the
// active colours.
QPalette PaletteOf(const Window* w) { return TreePainter::ControlPalette(Disabled(w)); }

QString Text(const Window* w) { return QString::fromLocal8Bit(w->text.c_str()); }

// Group boxes draw their own frame, starting half a line down so the title sits on the top edge.
// The title area is filled with the button face to break the line, with 6 px of padding. The title
// is centered with BS_CENTER, otherwise 8 px in.
void PaintButton(QPainter& p, const Window* w, QRect r) {
  DWORD type = w->style & BS_TYPEMASK;
  QStyleOptionButton opt;
  opt.rect = r;
  opt.state = BaseState(w);
  opt.text = Text(w);
  opt.palette = PaletteOf(w);
  if (type == BS_GROUPBOX) {
    QFontMetrics fm = p.fontMetrics();
    QString title = QString::fromLocal8Bit(WithoutAccessMarks(w->text).c_str());
    QRect frame = r.adjusted(0, fm.height() / 2, -1, -1);
    p.setPen(opt.palette.color(QPalette::Mid));
    p.drawRect(frame);
    int width = fm.horizontalAdvance(title) + 6;
    // BS_CENTER holds both the left and right bits, so the whole mask must match; BS_LEFT or
    // BS_RIGHT alone does not center.
    int x = (w->style & BS_CENTER) == BS_CENTER ? r.left() + (r.width() - width) / 2 : r.left() + 8;
    QRect label(x, r.top(), width, fm.height());
    p.fillRect(label, ButtonFace());
    Style()->drawItemText(&p, label, Qt::AlignCenter, opt.palette, !Disabled(w), title, QPalette::WindowText);
    return;
  }
  if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) {
    opt.state |= QStyle::State_Raised;
    if (type == BS_DEFPUSHBUTTON) opt.features |= QStyleOptionButton::DefaultButton;
    Style()->drawControl(QStyle::CE_PushButton, &opt, &p);
    return;
  }
  // Every remaining type draws as a check box unless it is a radio type; the check state comes
  // from w->check.
  bool radio = type == BS_AUTORADIOBUTTON || type == BS_RADIOBUTTON;
  opt.state |= w->check == BST_CHECKED ? QStyle::State_On : QStyle::State_Off;
  if (!(w->style & BS_LEFTTEXT)) {
    Style()->drawControl(radio ? QStyle::CE_RadioButton : QStyle::CE_CheckBox, &opt, &p);
    return;
  }
  // Text on the left, the box at the right edge.
  int box = Style()->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth);
  QStyleOptionButton indicator = opt;
  indicator.rect = QRect(r.right() - box + 1, r.top() + (r.height() - box) / 2, box, box);
  Style()->drawPrimitive(radio ? QStyle::PE_IndicatorRadioButton : QStyle::PE_IndicatorCheckBox,
                         &indicator, &p);
  Style()->drawItemText(&p, r.adjusted(0, 0, -box - 4, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic,
                        opt.palette, !Disabled(w), opt.text, QPalette::WindowText);
}

// The text is drawn from firstVisible, at positions measured with the painter's font. xOf turns a
// character index into an x position, and indexes before firstVisible clamp to the field's left
// edge. The selection and caret are drawn only while the field has focus. For example,
// firstVisible 3, anchor 1 and caret 6 give start 3 and end 6. The highlight then runs from the
// left edge to xOf(6) and redraws shown.mid(0, 3).
void PaintEdit(QPainter& p, const Window* w, QRect r, QPoint clientOrigin) {
  QStyleOptionFrame opt;
  opt.rect = r;
  opt.state = BaseState(w) | QStyle::State_Sunken;
  opt.lineWidth = 1;
  opt.palette = PaletteOf(w);
  p.fillRect(r, opt.palette.color(QPalette::Base));
  Style()->drawPrimitive(QStyle::PE_FrameLineEdit, &opt, &p);
  RECT area = EditTextArea(w);
  QRect inner = QRect(clientOrigin + QPoint(area.left, area.top), QSize(area.right - area.left, area.bottom - area.top));
  // The text from the first visible character on, at the positions the
  // layer measured with the same font, clipped to the field.
  QString shown = QString::fromLocal8Bit(w->text.c_str() + std::min<std::size_t>(w->firstVisible, w->text.size()));
  auto xOf = [&](int position) {
    int count = std::max(0, position - w->firstVisible);
    return inner.left() + p.fontMetrics().horizontalAdvance(shown.left(count));
  };
  p.save();
  p.setClipRect(inner, Qt::IntersectClip);
  p.setPen(opt.palette.color(QPalette::Text));
  // The 10000 px width keeps the text from being wrapped or cut by its rectangle; the clip to the
  // field does the cutting.
  p.drawText(QRect(inner.left(), inner.top(), 10000, inner.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
  bool focused = GetFocus() == w;
  int start = std::max(std::min(w->anchor, w->caret), w->firstVisible);
  int end = std::max(w->anchor, w->caret);
  if (focused && end > start) {
    QRect selected(xOf(start), inner.top() + 1, xOf(end) - xOf(start), inner.height() - 2);
    p.fillRect(selected, opt.palette.color(QPalette::Highlight));
    p.setPen(opt.palette.color(QPalette::HighlightedText));
    p.drawText(QRect(selected.left(), inner.top(), 10000, inner.height()), Qt::AlignLeft | Qt::AlignVCenter,
               shown.mid(start - w->firstVisible, end - start));
  }
  if (focused) {
    int x = xOf(w->caret);
    p.setPen(opt.palette.color(QPalette::Text));
    p.drawLine(x, inner.top() + 2, x, inner.bottom() - 2);
  }
  p.restore();
}

// An icon with pixels is drawn at its own size from 32-bit ARGB rows, 4 bytes a pixel. Otherwise
// the name chooses a 32x32 stock icon from the style.
void PaintIcon(QPainter& p, const Window* w, QRect r) {
  if (!w->icon) return;
  const IconResource& image = w->icon->image;
  if (image.pixels) {
    QImage icon(reinterpret_cast<const uchar*>(image.pixels), image.width, image.height,
                image.width * 4, QImage::Format_ARGB32);
    p.drawImage(QRect(r.topLeft(), QSize(image.width, image.height)), icon);
    return;
  }
  // Four stock names pick the style's message-box icons; any other name gets the computer icon.
  QStyle::StandardPixmap which = QStyle::SP_ComputerIcon;
  const std::string& name = w->icon->name;
  if (name == "#32513") which = QStyle::SP_MessageBoxCritical;
  if (name == "#32514") which = QStyle::SP_MessageBoxQuestion;
  if (name == "#32515") which = QStyle::SP_MessageBoxWarning;
  if (name == "#32516") which = QStyle::SP_MessageBoxInformation;
  Style()->standardIcon(which).paint(&p, QRect(r.topLeft(), QSize(32, 32)));
}

// The alignment comes from the masked type, and the text wraps at words. & marks a mnemonic unless
// SS_NOPREFIX is set.
void PaintStatic(QPainter& p, const Window* w, QRect r) {
  DWORD type = w->style & SS_TYPEMASK;
  if (type == SS_ICON) return PaintIcon(p, w, r);
  int align = type == SS_RIGHT ? Qt::AlignRight : type == SS_CENTER ? Qt::AlignHCenter : Qt::AlignLeft;
  int flags = align | Qt::AlignTop | Qt::TextWordWrap;
  flags |= (w->style & SS_NOPREFIX) ? 0 : Qt::TextShowMnemonic;
  Style()->drawItemText(&p, r, flags, PaletteOf(w), !Disabled(w), Text(w), QPalette::WindowText);
}

// A list box: sunken and white, its items a line each from the first shown,
// the selected one on the highlight colour.
void PaintListBox(QPainter& p, const Window* w, QRect r) {
  // Rows are LIST_ITEM_HEIGHT tall from topItem down. The loop stops at the first row that starts
  // below the inner area, so a partly visible last row is drawn and cut off by the clip.
  const QPalette palette = PaletteOf(w);
  p.fillRect(r, palette.color(QPalette::Base));
  QStyleOptionFrame frame;
  frame.rect = r;
  frame.state = BaseState(w) | QStyle::State_Sunken;
  frame.lineWidth = 1;
  frame.palette = palette;
  Style()->drawPrimitive(QStyle::PE_FrameLineEdit, &frame, &p);
  RECT in = NonClientInsets(w->style, w->exStyle, false);
  const QRect inner = r.adjusted(in.left, in.top, -in.right, -in.bottom);
  p.save();
  p.setClipRect(inner, Qt::IntersectClip);
  for (int i = w->topItem; i < static_cast<int>(w->items.size()); ++i) {
    const QRect row(inner.left(), inner.top() + (i - w->topItem) * LIST_ITEM_HEIGHT, inner.width(), LIST_ITEM_HEIGHT);
    if (row.top() > inner.bottom()) break;
    const bool selected = i == w->selectedItem;
    if (selected) p.fillRect(row, palette.color(QPalette::Highlight));
    p.setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    p.drawText(row.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromLocal8Bit(w->items[i].c_str()));
  }
  p.restore();
}

// A drop-down list: the style's combo box with the selected item's text.
void PaintComboBox(QPainter& p, const Window* w, QRect r) {
  // Drawn pressed while dropped. With no valid selection (for example -1) the label is empty.
  QStyleOptionComboBox opt;
  opt.rect = r;
  opt.state = BaseState(w) | (w->dropped ? QStyle::State_On : QStyle::State_None);
  opt.palette = PaletteOf(w);
  opt.editable = false;
  opt.frame = true;
  opt.subControls = QStyle::SC_All;
  if (w->selectedItem >= 0 && w->selectedItem < static_cast<int>(w->items.size())) {
    opt.currentText = QString::fromLocal8Bit(w->items[w->selectedItem].c_str());
  }
  Style()->drawComplexControl(QStyle::CC_ComboBox, &opt, &p);
  Style()->drawControl(QStyle::CE_ComboBoxLabel, &opt, &p);
}

// An odd height gives the extra pixel to the lower half: a height of 21 splits into 10 and 11.
void PaintUpDown(QPainter& p, const Window* w, QRect r) {
  QRect halves[2] = {QRect(r.left(), r.top(), r.width(), r.height() / 2),
                     QRect(r.left(), r.top() + r.height() / 2, r.width(), r.height() - r.height() / 2)};
  for (int i = 0; i < 2; ++i) {
    QStyleOption opt;
    opt.rect = halves[i];
    opt.state = BaseState(w) | QStyle::State_Raised;
    opt.palette = PaletteOf(w);
    Style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &opt, &p);
    opt.rect = halves[i].adjusted(2, 1, -2, -1);
    Style()->drawPrimitive(i == 0 ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown, &opt, &p);
  }
}

// A sunken frame: shadow above and left, light below and right.
void PaintSunken(QPainter& p, QRect r, const QPalette& palette) {
  p.setPen(palette.color(QPalette::Dark));
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.setPen(palette.color(QPalette::Light));
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
}

// The size grip: three pairs of diagonal ridges in the corner.
void PaintSizeGrip(QPainter& p, QRect r, const QPalette& palette) {
  // Ridges sit 4, 8 and 12 px from the corner. Each has a light line one pixel up and left of two
  // dark lines.
  for (int i = 0; i < 3; ++i) {
    int offset = 4 + 4 * i;
    QPoint from(r.right() - offset, r.bottom()), to(r.right(), r.bottom() - offset);
    p.setPen(palette.color(QPalette::Light));
    p.drawLine(from - QPoint(1, 0), to - QPoint(0, 1));
    p.setPen(palette.color(QPalette::Dark));
    p.drawLine(from, to);
    p.drawLine(from + QPoint(1, 0), to + QPoint(0, 1));
  }
}

// Each part edge is a right edge measured from the bar's left; a negative edge runs to the grip,
// and every part stops short of the grip. The grip is height - 2 wide and is hidden while the
// parent is minimised. For example, a 400 px bar (right() 399) that is 20 high with edges {100,
// -1} has an 18 px grip. Part 0 spans 0 to 100, 100 wide, and part 1 spans 101 to 381, 280 wide.
void PaintStatusBar(QPainter& p, const Window* w, QRect r) {
  p.fillRect(r, ButtonFace());
  QPalette palette = QApplication::palette();
  bool grip = (w->style & SBARS_SIZEGRIP) && !(w->parent && (w->parent->style & WS_MINIMIZE));
  int gripWidth = grip ? r.height() - 2 : 0;
  int left = r.left();
  for (std::size_t i = 0; i < w->partEdges.size(); ++i) {
    int edge = w->partEdges[i];
    int right = edge < 0 ? r.right() - gripWidth : std::min(r.left() + edge, r.right() - gripWidth);
    // The part's frame ends on the pixel before its right edge.
    QRect part(left, r.top() + 2, std::max(0, right - left), r.height() - 3);
    PaintSunken(p, part, palette);
    p.setPen(palette.color(QPalette::WindowText));
    if (i < w->partTexts.size()) {
      QString text = QString::fromLocal8Bit(w->partTexts[i].c_str());
      p.drawText(part.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                 p.fontMetrics().elidedText(text, Qt::ElideRight, part.width() - 4));
    }
    // The next part starts one pixel past this one's edge.
    left = right + 1;
  }
  if (grip) PaintSizeGrip(p, r.adjusted(0, 2, -1, -1), palette);
}

// The pane starts at the first tab's bottom, is as wide as the client less a margin on each side,
// and stops 40 px above the client's bottom. A 400x300 client with the first tab at x 6, bottom
// 25, gives QRect(6, 25, 388, 235). Every tab but a lone one is styled as a middle tab; only the
// current one is selected.
void PaintSheetTabs(QPainter& p, Window* w) {
  std::vector<std::string> titles;
  int current = SheetTabs(w, &titles);
  std::vector<QRect> tabs = TreePainter::SheetTabRects(w, p.fontMetrics());
  if (!tabs.empty()) {
    // The pane under the tabs reaches down to the row of buttons.
    RECT client;
    GetClientRect(w, &client);
    QStyleOptionTabWidgetFrame pane;
    pane.rect = QRect(tabs.front().left(), tabs.front().bottom(), client.right - 2 * tabs.front().left(),
                      client.bottom - tabs.front().bottom() - 40);
    pane.palette = QApplication::palette();
    pane.shape = QTabBar::RoundedNorth;
    Style()->drawPrimitive(QStyle::PE_FrameTabWidget, &pane, &p);
  }
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    QStyleOptionTab opt;
    opt.rect = tabs[i];
    opt.text = QString::fromLocal8Bit(titles[i].c_str());
    opt.state = QStyle::State_Enabled | (static_cast<int>(i) == current ? QStyle::State_Selected : QStyle::State_None);
    opt.shape = QTabBar::RoundedNorth;
    opt.position = tabs.size() == 1 ? QStyleOptionTab::OnlyOneTab : QStyleOptionTab::Middle;
    opt.palette = QApplication::palette();
    Style()->drawControl(QStyle::CE_TabBarTab, &opt, &p);
  }
}

// The image wraps the locked buffer without copying, and the view stays locked until drawing ends.
// The pitch counts pixels, hence times 4 for bytes per line. It is drawn unscaled at the client's
// top left.
void PaintPixels(QPainter& p, HWND window, QRect client) {
  std::shared_ptr<WindowPixels> pixels = FindWindowPixels(window);
  if (!pixels) return;
  // Drawn straight from the locked buffer (read, so no change is marked):
  // a copy would cost an allocation and a second pass for every picture.
  WindowPixels::View view = pixels->Lock();
  if (view.width() <= 0 || view.height() <= 0) return;
  QImage image(reinterpret_cast<const uchar*>(view.pixels()), view.width(), view.height(),
               view.pitch() * 4, QImage::Format_RGB32);
  p.drawImage(client.topLeft(), image);
}

}  // namespace

// Disabled text roles become mid gray and Light becomes white. The current group is set so that
// the style, which reads the current group, uses these colours.
QPalette TreePainter::ControlPalette(bool disabled) {
  QPalette palette = QApplication::palette();
  const QColor grayText(128, 128, 128);
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    palette.setColor(QPalette::Disabled, role, grayText);
  palette.setColor(QPalette::Disabled, QPalette::Light, Qt::white);  // the etched highlight
  palette.setCurrentColorGroup(disabled ? QPalette::Disabled : QPalette::Active);
  return palette;
}

// An 11 px, semi-condensed version of the application font, used for the bar, the canvas and the
// layer's text positions alike.
QFont TreePainter::ControlFont() {
  QFont font = QApplication::font();
  font.setPixelSize(11);
  font.setStretch(QFont::SemiCondensed);
  return font;
}

namespace {

// A window's client area at clientOrigin, and where a visible child's
// client area starts: what painting and repainting both lay out.
QRect ClientArea(Window* w, QPoint clientOrigin) {
  // Takes the tree mutex itself, so a caller must not already hold it: std::mutex does not allow
  // locking twice from one thread.
  int width = 0, height = 0;
  std::lock_guard<std::mutex> lock(TreeMutex());
  ClientGeometryLocked(w, &width, &height, nullptr);
  return QRect(clientOrigin, QSize(width, height));
}

// A child's rect is in its parent's client coordinates. Its client area starts there plus its own
// insets: a child at (10, 20) with 2 px insets, in a parent whose client area starts at (0, 0),
// starts at (12, 22).
QPoint ChildClientOrigin(const Window* child, QPoint clientOrigin) {
  RECT in = NonClientInsets(child->style, child->exStyle, false);
  return clientOrigin + QPoint(child->rect.left + in.left, child->rect.top + in.top);
}

}  // namespace

// Walks visible children only, so a hidden window's whole subtree adds nothing.
std::vector<QRect> TreePainter::PixelRects(Window* w, QPoint clientOrigin) {
  std::vector<QRect> rects;
  if (FindWindowPixels(w)) rects.push_back(ClientArea(w, clientOrigin));
  for (HWND child : w->children) {
    if (!(child->style & WS_VISIBLE)) continue;
    for (const QRect& r : PixelRects(child, ChildClientOrigin(child, clientOrigin))) rects.push_back(r);
  }
  return rects;
}

// whole is the client area widened back by the insets, the window's full rectangle. An empty dirty
// region means everything is painted.
void TreePainter::Paint(QPainter& p, Window* w, QPoint clientOrigin, const QRegion& dirty) {
  const QRect client = ClientArea(w, clientOrigin);
  RECT in = NonClientInsets(w->style, w->exStyle, false);
  QRect whole = client.adjusted(-in.left, -in.top, in.right, in.bottom);
  // Outside what is being repainted (a new picture repaints only its own
  // window) nothing is drawn, so it need not be laid out either: the
  // status bar's text would be shaped again for every picture.
  if (!dirty.isEmpty() && !dirty.intersects(whole)) return;
  const std::string& cls = w->windowClass->name;
  if (cls == WC_BUTTON) PaintButton(p, w, whole);
  else if (cls == WC_EDIT) PaintEdit(p, w, whole, clientOrigin);
  else if (cls == WC_STATIC) PaintStatic(p, w, whole);
  else if (cls == WC_LISTBOX) PaintListBox(p, w, whole);
  else if (cls == WC_COMBOBOX) PaintComboBox(p, w, whole);
  else if (cls == UPDOWN_CLASS) PaintUpDown(p, w, whole);
  else if (cls == STATUSCLASSNAME) PaintStatusBar(p, w, whole);
  else if (w->windowClass->info.hbrBackground) p.fillRect(client, ToColor(BrushColor(w->windowClass->info.hbrBackground)));
  // A pixel buffer is drawn over whatever the class painted, for any class.
  PaintPixels(p, w, client);
  if (w->sheet) PaintSheetTabs(p, w);
  for (HWND child : w->children) {
    if (!(child->style & WS_VISIBLE)) continue;
    // Saving and restoring per child keeps one child's clip from narrowing its siblings'. The
    // parent's client clip intersects the clip already in force.
    p.save();
    p.setClipRect(client, Qt::IntersectClip);
    Paint(p, child, ChildClientOrigin(child, clientOrigin), dirty);
    p.restore();
  }
}

// Children are tried last first, the reverse of painting order, so the one drawn on top wins. The
// test uses the child's whole rectangle, so a point in its frame arrives with a negative client
// coordinate. When no child takes the point, the window itself is the target, with the point in
// its own client coordinates.
HWND TreePainter::HitTest(HWND window, QPoint point, QPoint* pointInTarget) {
  for (auto it = window->children.rbegin(); it != window->children.rend(); ++it) {
    HWND child = *it;
    if (!(child->style & WS_VISIBLE)) continue;
    QRect r(child->rect.left, child->rect.top, child->rect.right - child->rect.left,
            child->rect.bottom - child->rect.top);
    if (!r.contains(point)) continue;
    // Group boxes and plain statics let clicks through to what lies beneath.
    bool transparent = (child->windowClass->name == WC_BUTTON && (child->style & BS_TYPEMASK) == BS_GROUPBOX);
    if (transparent) continue;
    return HitTest(child, point - ChildClientOrigin(child, QPoint()), pointInTarget);
  }
  *pointInTarget = point;
  return window;
}

// Each tab is its title's advance plus 24 px, placed edge to edge from the margin. Titles 40 and
// 50 px wide give (6, 6, 64, 20) and (70, 6, 74, 20).
std::vector<QRect> TreePainter::SheetTabRects(HWND sheet, const QFontMetrics& metrics) {
  std::vector<std::string> titles;
  SheetTabs(sheet, &titles);
  std::vector<QRect> rects;
  int x = TAB_MARGIN;
  for (const std::string& title : titles) {
    int width = metrics.horizontalAdvance(QString::fromLocal8Bit(title.c_str())) + 24;
    rects.emplace_back(x, TAB_MARGIN, width, TAB_HEIGHT);
    x += width;
  }
  return rects;
}

}  // namespace platform::qt
