// SPDX-License-Identifier: MIT
#include "MemoView.h"

#include "MemoAccessible.h"
#include "MemoContextMenu.h"
#include "MemoRowPainter.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace tintora::ui {

namespace {

// The margin around the text, as in Qt's plain text box.
constexpr int kMargin = 4;

MemoLayout::Measure MeasureIn(const QFont &font) {
  return [metrics = QFontMetricsF(font)](QStringView s) {
    return metrics.horizontalAdvance(s.toString());
  };
}

} // namespace

MemoView::MemoView(QWidget *parent)
    : QAbstractScrollArea(parent), control_(new MemoControl(*this, MeasureIn(font()))) {
  connect(control_, &MemoControl::Change, this, &MemoView::Change);
  AdoptMemoAccessible(this);
  setFocusPolicy(Qt::StrongFocus);
  SetReadOnly(false);
  viewport()->setCursor(Qt::IBeamCursor);
  ResetFont();
}

// ---- geometry and scrolling ---------------------------------------------------------------

int MemoView::FirstVisibleRow() const { return verticalScrollBar()->value(); }

int MemoView::Seen() const { return std::max(1, viewport()->height() - kMargin - 1); }

int MemoView::FirstRowShowing(int last) const {
  // As the plain text box: the rows that fit below the top margin, whole.
  const MemoLayout &layout = Layout();
  const std::int64_t from = layout.RowY(last + 1) - Seen();
  const int first = layout.RowAtY(from);
  return std::min(last, layout.RowY(first) < from ? first + 1 : first);
}

int MemoView::RowsShown(int first) const {
  const MemoLayout &layout = Layout();
  const int below = layout.RowAtY(layout.RowY(first) + Seen());
  const int last = layout.RowY(below + 1) - layout.RowY(first) <= Seen() ? below : below - 1;
  return std::max(1, last - first + 1);
}

int MemoView::RowTop(int row) const {
  // As Qt's plain text box: the top margin above the first row, none above a row
  // scrolled to the top.
  const int first = FirstVisibleRow();
  return (first == 0 ? kMargin : 0) + static_cast<int>(Layout().RowY(row) - Layout().RowY(first));
}

int MemoView::RowAt(int y) const {
  const int first = FirstVisibleRow();
  return Layout().RowAtY(Layout().RowY(first) + y - RowTop(first));
}

int MemoView::ContentLeft() const { return kMargin - horizontalScrollBar()->value(); }

QRect MemoView::CharacterRect(qsizetype position) const {
  const MemoLayout &layout = Layout();
  const int row = layout.RowOf(position);
  position = std::min(position, layout.RowEnd(row));
  const Fixed x = layout.X(position);
  Fixed next = x;
  if (position < layout.RowEnd(row)) {
    // The character's other edge: where the caret after it stands, or in a
    // right-to-left run (where that lies left of it) where the character ends.
    next = layout.X(layout.NextPosition(position));
    if (layout.IsShaped(row) && next <= x) {
      const QTextLine line = layout.Shaped(row).lineAt(0);
      const auto at = static_cast<int>(position - layout.RowStart(row));
      next = ToFixed(line.cursorToX(at, QTextLine::Trailing));
    }
  }
  const Fixed from = std::min(x, next);
  const int left = ContentLeft() + static_cast<int>(from / kUnit);
  return QRect(left, RowTop(row), static_cast<int>(std::abs(next - x) / kUnit),
               layout.RowHeight(row));
}

QRect MemoView::CaretRect() const {
  const qsizetype caret = Document().Position();
  const MemoPreedit &preedit = control_->Preedit();
  if (const QTextLayout *composing = preedit.Composing(Layout(), caret)) {
    const int row = Layout().RowOf(caret);
    const auto at = static_cast<int>(caret - Layout().RowStart(row)) + preedit.Cursor();
    const qreal x = composing->lineAt(0).cursorToX(at);
    return QRect(ContentLeft() + static_cast<int>(x), RowTop(row), 1, Layout().RowHeight(row));
  }
  const QRect at = CharacterRect(caret);
  return QRect(ContentLeft() + static_cast<int>(Layout().X(caret) / kUnit), at.top(), 1,
               at.height());
}

qsizetype MemoView::PositionAt(QPoint at) const {
  return Layout().PositionAt(RowAt(at.y()), ToFixed(at.x() - ContentLeft()));
}

void MemoView::EnsureVisible(qsizetype position) {
  const int row = Layout().RowOf(position);
  QScrollBar *v = verticalScrollBar();
  const MemoLayout &layout = Layout();
  if (row < v->value()) {
    v->setValue(row);
  } else if (RowTop(row) + ToPixels(layout.RowExactHeight(row)) >= viewport()->height()) {
    // As Qt's box: the row's line, unrounded, ends in sight at the bottom, the rows
    // above it whole (the first row under the top margin).
    const double bottom =
        static_cast<double>(layout.RowY(row)) + ToPixels(layout.RowExactHeight(row));
    const double from = bottom - viewport()->height();
    int first = layout.RowAtY(static_cast<std::int64_t>(std::ceil(from)));
    if (static_cast<double>(layout.RowY(first)) < from) ++first;
    if (first == 0 && kMargin + bottom >= viewport()->height()) first = 1;
    v->setValue(std::min(row, first));
  }
  // Sideways, a position out of sight is brought to the middle, as Qt's box does.
  QScrollBar *h = horizontalScrollBar();
  const int x = static_cast<int>(Layout().X(position) / kUnit);
  const int shown = viewport()->width() - 2 * kMargin;
  if (x < h->value() || x > h->value() + shown) h->setValue(x - shown / 2);
}

int MemoView::ScrollPage(bool forward, int &caretTop) {
  QScrollBar *v = verticalScrollBar();
  const int row = Layout().RowOf(Document().Position());
  const int last = Layout().RowCount() - 1;
  EnsureVisible(Document().Position());
  const int page = RowsShown(v->value());
  if (caretTop < 0) caretTop = RowTop(row);
  if (!forward && v->value() == 0) return row;                // the view at the top
  if (forward && v->value() + page > last) return last - row; // the rest in sight
  v->setValue(forward ? v->value() + page : FirstRowShowing(v->value() - 1));
  int to = row + (forward ? 1 : -1);
  if (forward)
    while (to < last && RowTop(to) < caretTop)
      ++to;
  else
    while (to > 0 && RowTop(to) > caretTop)
      --to;
  return std::abs(to - row);
}

void MemoView::ResetFont() {
  control_->SetFont(font());
  UpdateScrollBars();
}

void MemoView::UpdateScrollBars() {
  // As the plain text box: up to the first row of the view that shows the last row.
  const int rows = Layout().RowCount();
  const int fit = rows - FirstRowShowing(rows - 1);
  QScrollBar *v = verticalScrollBar();
  v->setRange(0, rows - fit);
  v->setPageStep(fit);
  v->setSingleStep(1);
  // The widest row and the margins, as Qt's unwrapped box.
  QScrollBar *h = horizontalScrollBar();
  const Fixed wide = (Layout().WidestRow() + kUnit - 1) / kUnit + Fixed{2} * kMargin;
  h->setRange(0, static_cast<int>(std::max<Fixed>(0, wide - viewport()->width())));
  h->setPageStep(viewport()->width());
  h->setSingleStep(20);
}

void MemoView::resizeEvent(QResizeEvent *event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
  control_->TellInputMethod();
}

void MemoView::changeEvent(QEvent *event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    ResetFont();
    viewport()->update();
    control_->TellInputMethod();
  }
}

void MemoView::scrollContentsBy(int, int) {
  viewport()->update();
  control_->TellInputMethod();
}

void MemoView::wheelEvent(QWheelEvent *event) {
  // A vertical wheel turned with Shift held scrolls sideways, as an edit box does; one
  // notch (120) scrolls as many steps as the desktop's wheel lines.
  const QPoint delta = event->angleDelta();
  if (!(event->modifiers() & Qt::ShiftModifier) || delta.x() != 0 || delta.y() == 0) {
    QAbstractScrollArea::wheelEvent(event);
    return;
  }
  QScrollBar *bar = horizontalScrollBar();
  const int units = wheelRest_ - delta.y() * QApplication::wheelScrollLines();
  const int steps = units / 120;
  wheelRest_ = units - steps * 120;
  bar->setValue(bar->value() + steps * bar->singleStep());
  event->accept();
}

// ---- painting -------------------------------------------------------------------------------

void MemoView::paintEvent(QPaintEvent *event) {
  QPainter p(viewport());
  p.setPen(palette().color(QPalette::Text));
  const QRect dirty = event->rect();
  // The part of every row in sight, in the layout's x offsets.
  const Fixed left = ToFixed(dirty.left() - ContentLeft());
  const Fixed right = ToFixed(dirty.right() + 1 - ContentLeft());
  // The selection's colours fade without the focus.
  const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
  QTextCharFormat selected;
  selected.setBackground(palette().brush(group, QPalette::Highlight));
  selected.setForeground(palette().brush(group, QPalette::HighlightedText));
  MemoRowPainter painter(p, {Document(), control_->Preedit(), viewport(), font(), selected,
                             ContentLeft(), control_->CaretShown()});
  for (int row = RowAt(dirty.top()), y = RowTop(row);
       row < Layout().RowCount() && y <= dirty.bottom(); y += Layout().RowHeight(row++))
    painter.Paint(row, y, left, right);
}

// ---- the events passed on -------------------------------------------------------------------

bool MemoView::event(QEvent *event) {
  // A key the box takes is its own before a shortcut of the window would take it.
  if (event->type() == QEvent::ShortcutOverride &&
      control_->TakesKey(static_cast<QKeyEvent *>(event))) {
    event->accept();
    return true;
  }
  return QAbstractScrollArea::event(event);
}

void MemoView::keyPressEvent(QKeyEvent *event) {
  if (control_->KeyPress(event))
    event->accept();
  else
    QAbstractScrollArea::keyPressEvent(event);
}

void MemoView::mousePressEvent(QMouseEvent *event) { control_->MousePress(event); }

void MemoView::mouseDoubleClickEvent(QMouseEvent *event) { control_->MouseDoubleClick(event); }

void MemoView::mouseMoveEvent(QMouseEvent *event) {
  if (!control_->Selecting() || !(event->buttons() & Qt::LeftButton)) return;
  dragAt_ = event->position().toPoint();
  // Beyond an edge the view scrolls on while the button is held (AutoScroll).
  if (viewport()->rect().contains(dragAt_))
    autoScroll_.stop();
  else if (!autoScroll_.isActive())
    autoScroll_.start(AutoScrollInterval(), this);
  control_->DragTo(dragAt_);
}

void MemoView::mouseReleaseEvent(QMouseEvent *event) {
  if (control_->MouseRelease(event)) autoScroll_.stop();
}

int MemoView::AutoScrollInterval() const {
  // The farther beyond the edge, the faster: a step every 100 ms at 7 pixels or less,
  // falling with the square of the distance, as Qt's own text boxes do.
  const QRect seen = viewport()->rect();
  const int beyond = std::max({seen.left() - dragAt_.x(), dragAt_.x() - seen.right(),
                               seen.top() - dragAt_.y(), dragAt_.y() - seen.bottom(), 7});
  return std::max(1, 4900 / (beyond * beyond));
}

void MemoView::AutoScroll() {
  autoScroll_.start(AutoScrollInterval(), this);
  if (dragAt_.y() < 0) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  if (dragAt_.y() >= viewport()->height())
    verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  if (dragAt_.x() < 0) horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  if (dragAt_.x() >= viewport()->width())
    horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  control_->DragTo(dragAt_);
}

void MemoView::timerEvent(QTimerEvent *event) {
  if (event->timerId() == autoScroll_.timerId())
    AutoScroll();
  else
    QAbstractScrollArea::timerEvent(event);
}

std::unique_ptr<QMenu> MemoView::CreateContextMenu() {
  return CreateMemoContextMenu(*control_, this);
}

void MemoView::contextMenuEvent(QContextMenuEvent *event) { control_->ContextMenu(event); }

void MemoView::focusInEvent(QFocusEvent *event) {
  QAbstractScrollArea::focusInEvent(event);
  control_->FocusIn();
}

void MemoView::focusOutEvent(QFocusEvent *event) {
  QAbstractScrollArea::focusOutEvent(event);
  control_->FocusOut();
}

void MemoView::inputMethodEvent(QInputMethodEvent *event) { control_->InputMethod(event); }

QVariant MemoView::inputMethodQuery(Qt::InputMethodQuery query) const {
  const auto global = [this](QRect r) { return r.translated(viewport()->pos()); };
  switch (query) {
  case Qt::ImCursorRectangle:
    return global(CaretRect());
  case Qt::ImAnchorRectangle: {
    const MemoDocument &document = Document();
    if (control_->Preedit().IsComposing() || !document.HasSelection()) return global(CaretRect());
    const qsizetype anchor = document.Anchor();
    const QRect at = CharacterRect(anchor);
    return global(QRect(ContentLeft() + static_cast<int>(Layout().X(anchor) / kUnit), at.top(), 1,
                        at.height()));
  }
  case Qt::ImInputItemClipRectangle:
    return global(viewport()->rect());
  case Qt::ImFont:
    return font();
  default:
    if (std::optional<QVariant> answer = control_->InputMethodQuery(query)) return *answer;
    return QAbstractScrollArea::inputMethodQuery(query);
  }
}

void MemoView::dragEnterEvent(QDragEnterEvent *event) { control_->DragMove(event); }

void MemoView::dragMoveEvent(QDragMoveEvent *event) { control_->DragMove(event); }

void MemoView::dropEvent(QDropEvent *event) { control_->Drop(event); }

} // namespace tintora::ui
