// SPDX-License-Identifier: MIT
#include "MemoView.h"

#include "MemoAccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace tintora::ui {

namespace {

// The margin around the text, as in Qt's plain text memo.
constexpr int kMargin = 4;
// The characters shaped beyond each edge of the part in sight, for glyphs that
// reach over their advance.
constexpr int kOverhang = 2;

using Fixed = TMemoLayout::Fixed;

TMemoLayout::Measure MeasureIn(const QFont &font) {
  return [metrics = QFontMetricsF(font)](QStringView s) {
    return metrics.horizontalAdvance(s.toString());
  };
}

// Scrolls a scroll area sideways for a vertical wheel turned with Shift held, as an
// edit box does; false (nothing done) for any other wheel event. rest keeps the part of
// a fine-grained turn too small for a step.
bool ShiftWheelScrollsSideways(QAbstractScrollArea *area, QWheelEvent *event, int &rest) {
  const QPoint delta = event->angleDelta();
  if (!(event->modifiers() & Qt::ShiftModifier) || delta.x() != 0 || delta.y() == 0) return false;
  // One notch (120) scrolls as many steps as the desktop's wheel lines.
  QScrollBar *bar = area->horizontalScrollBar();
  const int units = rest - delta.y() * QApplication::wheelScrollLines();
  const int steps = units / 120;
  rest = units - steps * 120;
  bar->setValue(bar->value() + steps * bar->singleStep());
  event->accept();
  return true;
}

} // namespace

TMemoView::TMemoView(QWidget *parent) : QAbstractScrollArea(parent), layout_(MeasureIn(font())) {
  AdoptMemoAccessible(this);
  setFocusPolicy(Qt::StrongFocus);
  setReadOnly(false);
  viewport()->setCursor(Qt::IBeamCursor);
  ResetFont();
}

void TMemoView::SetText(const QString &text) {
  const QString old = QAccessible::isActive() ? layout_.Text() : QString();
  layout_.SetText(text);
  undo_.clear();
  redo_.clear();
  typing_ = false;
  anchor_ = position_ = 0;
  goalX_ = -1;
  selecting_ = false;
  selectingWord_ = {-1, -1};
  UpdateScrollBars();
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  viewport()->update();
  if (QAccessible::isActive()) {
    QAccessibleTextUpdateEvent changed(this, 0, old, layout_.Text());
    QAccessible::updateAccessibility(&changed);
  }
  emit textChanged();
}

void TMemoView::SetSelection(qsizetype anchor, qsizetype position) {
  const auto valid = [this](qsizetype p) {
    p = std::clamp<qsizetype>(p, 0, layout_.Text().size());
    const int row = layout_.RowOf(p);
    return std::min(p, layout_.RowEnd(row)); // inside a CR LF: before it
  };
  anchor_ = valid(anchor);
  typing_ = false;
  MoveCaret(valid(position), true);
}

QString TMemoView::SelectedText() const {
  const qsizetype from = std::min(anchor_, position_);
  return layout_.Text().mid(from, std::max(anchor_, position_) - from);
}

void TMemoView::SelectAll() {
  anchor_ = 0;
  MoveCaret(layout_.Text().size(), true);
}

void TMemoView::Copy() const {
  if (anchor_ != position_) QGuiApplication::clipboard()->setText(SelectedText());
}

void TMemoView::MoveCaret(qsizetype position, bool keepAnchor) {
  const bool hadSelection = anchor_ != position_;
  position_ = position;
  if (!keepAnchor) anchor_ = position;
  EnsureVisible(position_);
  RestartBlink();
  viewport()->update();
  if (QAccessible::isActive()) {
    QAccessibleTextCursorEvent moved(this, static_cast<int>(position_));
    QAccessible::updateAccessibility(&moved);
    if (hadSelection || anchor_ != position_) {
      QAccessibleTextSelectionEvent selected(this, static_cast<int>(std::min(anchor_, position_)),
                                             static_cast<int>(std::max(anchor_, position_)));
      QAccessible::updateAccessibility(&selected);
    }
  }
}

int TMemoView::FirstVisibleRow() const { return verticalScrollBar()->value(); }

int TMemoView::VisibleRows() const {
  // As the plain text memo: the rows that fit below the top margin (the page of the
  // vertical scroll bar, or all rows when fewer).
  return std::max(1, (viewport()->height() - kMargin - 1) / lineHeight_);
}

int TMemoView::RowTop(int row) const {
  // As Qt's plain text memo: the top margin above the first row, and a row scrolled to
  // the top one pixel down.
  const int first = FirstVisibleRow();
  return (first == 0 ? kMargin : 1) + (row - first) * lineHeight_;
}

int TMemoView::RowAt(int y) const {
  const int top = RowTop(FirstVisibleRow());
  const int offset =
      y >= top ? (y - top) / lineHeight_ : -((top - y + lineHeight_ - 1) / lineHeight_);
  return std::clamp(FirstVisibleRow() + offset, 0, layout_.RowCount() - 1);
}

int TMemoView::ContentLeft() const { return kMargin - horizontalScrollBar()->value(); }

QRect TMemoView::CharacterRect(qsizetype position) const {
  const int row = layout_.RowOf(position);
  position = std::min(position, layout_.RowEnd(row));
  const Fixed x = layout_.X(position);
  const Fixed next = position < layout_.RowEnd(row) ? layout_.X(layout_.NextPosition(position)) : x;
  const int left = ContentLeft() + static_cast<int>(x / TMemoLayout::kUnit);
  return QRect(left, RowTop(row), static_cast<int>((next - x) / TMemoLayout::kUnit), lineHeight_);
}

qsizetype TMemoView::PositionAt(QPoint at) const {
  const int row = RowAt(at.y());
  return layout_.PositionAt(row, TMemoLayout::ToFixed(at.x() - ContentLeft()));
}

void TMemoView::EnsureVisible(qsizetype position) {
  const int row = layout_.RowOf(position);
  QScrollBar *v = verticalScrollBar();
  if (row < v->value())
    v->setValue(row);
  else if (row >= v->value() + VisibleRows())
    v->setValue(row - VisibleRows() + 1);
  // Sideways, a position out of sight is brought to the middle, as Qt's memo does.
  QScrollBar *h = horizontalScrollBar();
  const int x = static_cast<int>(layout_.X(position) / TMemoLayout::kUnit);
  const int shown = viewport()->width() - 2 * kMargin;
  if (x < h->value() || x > h->value() + shown) h->setValue(x - shown / 2);
}

void TMemoView::ResetFont() {
  const QFontMetricsF fm(font());
  lineHeight_ = std::max(1, static_cast<int>(std::ceil(fm.ascent() + fm.descent() +
                                                       std::max<qreal>(0, fm.leading()))));
  layout_.SetMeasure(MeasureIn(font()));
  UpdateScrollBars();
}

void TMemoView::UpdateScrollBars() {
  const int fit = VisibleRows();
  QScrollBar *v = verticalScrollBar();
  v->setRange(0, std::max(0, layout_.RowCount() - fit));
  v->setPageStep(std::min(fit, layout_.RowCount()));
  v->setSingleStep(1);
  // The widest row and the margins, as Qt's unwrapped memo.
  QScrollBar *h = horizontalScrollBar();
  const Fixed wide =
      (layout_.WidestRow() + TMemoLayout::kUnit - 1) / TMemoLayout::kUnit + Fixed{2} * kMargin;
  h->setRange(0, static_cast<int>(std::max<Fixed>(0, wide - viewport()->width())));
  h->setPageStep(viewport()->width());
  h->setSingleStep(20);
}

void TMemoView::RestartBlink() {
  caretOn_ = true;
  const int flash = QGuiApplication::styleHints()->cursorFlashTime();
  if (hasFocus() && flash > 0)
    blink_.start(flash / 2, this);
  else
    blink_.stop();
}

void TMemoView::paintEvent(QPaintEvent *event) {
  QPainter p(viewport());
  p.setPen(palette().color(QPalette::Text));
  const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
  QTextCharFormat selected;
  selected.setBackground(palette().brush(group, QPalette::Highlight));
  selected.setForeground(palette().brush(group, QPalette::HighlightedText));
  const qsizetype from = std::min(anchor_, position_);
  const qsizetype to = std::max(anchor_, position_);
  const QString &text = layout_.Text();
  const QRect dirty = event->rect();
  // The part of every row in sight, in the layout's x offsets.
  const Fixed left = TMemoLayout::ToFixed(dirty.left() - ContentLeft());
  const Fixed right = TMemoLayout::ToFixed(dirty.right() + 1 - ContentLeft());
  const int caretRow = layout_.RowOf(position_);
  for (int row = RowAt(dirty.top()), y = RowTop(row);
       row < layout_.RowCount() && y <= dirty.bottom(); ++row, y += lineHeight_) {
    const qsizetype rowStart = layout_.RowStart(row);
    const qsizetype rowEnd = layout_.RowEnd(row);
    qsizetype begin = layout_.PositionBefore(row, std::max<Fixed>(0, left));
    qsizetype end = layout_.PositionBefore(row, std::max<Fixed>(0, right));
    for (int i = 0; i < kOverhang && begin > rowStart; ++i)
      begin = layout_.PreviousPosition(begin);
    for (int i = 0; i < kOverhang && end < rowEnd; ++i)
      end = layout_.NextPosition(end);
    const Fixed x = layout_.X(begin);
    const QString part = text.mid(begin, end - begin);

    QTextLayout shaped(part, font(), viewport());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    if (part.contains(QLatin1Char('\t'))) {
      // Tab stops where the whole row has them, counted from the part's start.
      const qreal offset = TMemoLayout::ToPixels(x % TMemoLayout::kTabStop);
      const qreal stop = TMemoLayout::ToPixels(TMemoLayout::kTabStop);
      QList<QTextOption::Tab> tabs;
      for (qreal at = stop - offset; at < TMemoLayout::ToPixels(right - x) + 2 * stop; at += stop)
        tabs.append(QTextOption::Tab(at, QTextOption::LeftTab));
      option.setTabs(tabs);
    }
    shaped.setTextOption(option);
    shaped.beginLayout();
    QTextLine line = shaped.createLine();
    if (!line.isValid()) {
      shaped.endLayout();
      continue;
    }
    line.setLeadingIncluded(true);
    line.setLineWidth(1e9);
    line.setPosition(QPointF(0, 0));
    shaped.endLayout();

    QList<QTextLayout::FormatRange> ranges;
    const qsizetype a = std::max(from, begin);
    const qsizetype b = std::min(to, end);
    if (b > a) ranges.push_back({static_cast<int>(a - begin), static_cast<int>(b - a), selected});
    const QPointF origin(ContentLeft() + TMemoLayout::ToPixels(x), y);
    shaped.draw(&p, origin, ranges);
    if (row == caretRow && caretOn_ && hasFocus() && preedit_.isEmpty() && position_ >= begin &&
        position_ <= end)
      shaped.drawCursor(&p, origin, static_cast<int>(position_ - begin));
  }
  if (!preedit_.isEmpty() && hasFocus()) {
    // What the input method composes, underlined over the text at the caret.
    const QRect at = CharacterRect(position_);
    QTextLayout composing(preedit_, font(), viewport());
    composing.beginLayout();
    QTextLine line = composing.createLine();
    line.setLeadingIncluded(true);
    line.setPosition(QPointF(0, 0));
    composing.endLayout();
    const qreal width = line.naturalTextWidth();
    p.fillRect(QRectF(at.left(), at.top(), width + 1, lineHeight_),
               palette().brush(QPalette::Base));
    composing.draw(&p, at.topLeft());
    p.drawLine(QPointF(at.left(), at.top() + lineHeight_ - 1),
               QPointF(at.left() + width, at.top() + lineHeight_ - 1));
    composing.drawCursor(&p, at.topLeft(), static_cast<int>(preedit_.size()));
  }
}

void TMemoView::resizeEvent(QResizeEvent *event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void TMemoView::changeEvent(QEvent *event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    ResetFont();
    viewport()->update();
  }
}

void TMemoView::scrollContentsBy(int, int) { viewport()->update(); }

bool TMemoView::MoveByKey(QKeyEvent *event) {
  enum Step { Char, Word, Line, Page, LineEdge, DocumentEdge };
  struct Binding {
    QKeySequence::StandardKey move, select;
    Step step;
    bool forward;
  };
  static constexpr Binding kBindings[] = {
      {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, Char, true},
      {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, Char, false},
      {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, Word, true},
      {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, Word, false},
      {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, Line, true},
      {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, Line, false},
      {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, Page, true},
      {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, Page, false},
      {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, LineEdge, true},
      {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, LineEdge, false},
      {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, DocumentEdge, true},
      {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, DocumentEdge,
       false},
  };
  const Binding *found = nullptr;
  bool select = false;
  for (const Binding &b : kBindings) {
    if (event->matches(b.move) || event->matches(b.select)) {
      found = &b;
      select = event->matches(b.select);
      break;
    }
  }
  if (found == nullptr) return false;

  const int row = layout_.RowOf(position_);
  const bool vertical = found->step == Line || found->step == Page;
  if (!vertical) goalX_ = -1;
  qsizetype to = position_;
  switch (found->step) {
  case Char:
    if (!select && anchor_ != position_) // an arrow ends a selection at its edge
      to = found->forward ? std::max(anchor_, position_) : std::min(anchor_, position_);
    else
      to = found->forward ? layout_.NextPosition(position_) : layout_.PreviousPosition(position_);
    break;
  case Word:
    to = found->forward ? layout_.NextWordStart(position_) : layout_.PreviousWordStart(position_);
    break;
  case Line:
  case Page: {
    const int rows = found->step == Line ? 1 : VisibleRows();
    const int target = std::clamp(row + (found->forward ? rows : -rows), 0, layout_.RowCount() - 1);
    if (found->step == Page) {
      QScrollBar *v = verticalScrollBar();
      v->setValue(v->value() + (found->forward ? rows : -rows));
    }
    if (goalX_ < 0) goalX_ = layout_.X(position_);
    if (target != row) to = layout_.PositionAt(target, goalX_);
    break;
  }
  case LineEdge:
    to = found->forward ? layout_.RowEnd(row) : layout_.RowStart(row);
    break;
  case DocumentEdge:
    to = found->forward ? layout_.Text().size() : 0;
    break;
  }
  MoveCaret(to, select);
  return true;
}

void TMemoView::keyPressEvent(QKeyEvent *event) {
  if (event == QKeySequence::SelectAll) {
    SelectAll();
  } else if (event == QKeySequence::Copy) {
    Copy();
  } else if (!readOnly_ && EditByKey(event)) {
  } else if (MoveByKey(event)) {
    typing_ = false;
  } else {
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  event->accept();
}

void TMemoView::mousePressEvent(QMouseEvent *event) {
  QClipboard *clipboard = QGuiApplication::clipboard();
  if (event->button() == Qt::MiddleButton && !readOnly_ && clipboard->supportsSelection()) {
    const qsizetype at = PositionAt(event->position().toPoint());
    SetSelection(at, at);
    Insert(clipboard->text(QClipboard::Selection));
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  goalX_ = -1;
  typing_ = false;
  selecting_ = true;
  selectingWord_ = {-1, -1};
  MoveCaret(PositionAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
}

void TMemoView::mouseDoubleClickEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return;
  // The word under the pointer: the character it is over, not the nearest gap.
  const QPoint at = event->position().toPoint();
  const int row = RowAt(at.y());
  const qsizetype over = layout_.PositionBefore(row, TMemoLayout::ToFixed(at.x() - ContentLeft()));
  selectingWord_ = layout_.WordAt(over);
  selecting_ = true;
  anchor_ = selectingWord_.first;
  MoveCaret(selectingWord_.second, true);
}

void TMemoView::mouseMoveEvent(QMouseEvent *event) {
  if (!selecting_ || !(event->buttons() & Qt::LeftButton)) return;
  const QPoint at = event->position().toPoint();
  // Past an edge, the view scrolls a line (or a step sideways) at a time.
  if (at.y() < 0) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  if (at.y() >= viewport()->height())
    verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  if (at.x() < 0) horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  if (at.x() >= viewport()->width())
    horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  qsizetype to = PositionAt(at);
  if (selectingWord_.first >= 0) { // after a double-click, whole words
    const auto word = layout_.WordAt(to);
    if (to < selectingWord_.first) {
      anchor_ = selectingWord_.second;
      to = word.first;
    } else {
      anchor_ = selectingWord_.first;
      to = std::max(word.second, selectingWord_.second);
    }
  }
  MoveCaret(to, true);
}

void TMemoView::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton || !selecting_) return;
  selecting_ = false;
  QClipboard *clipboard = QGuiApplication::clipboard();
  if (anchor_ != position_ && clipboard->supportsSelection())
    clipboard->setText(SelectedText(), QClipboard::Selection);
}

void TMemoView::contextMenuEvent(QContextMenuEvent *event) {
  const bool selected = anchor_ != position_;
  QMenu menu(this);
  QAction *undo = nullptr, *redo = nullptr, *cut = nullptr, *paste = nullptr, *erase = nullptr;
  if (!readOnly_) {
    undo = menu.addAction(tr("&Undo"), QKeySequence::Undo, this, &TMemoView::Undo);
    undo->setEnabled(!undo_.empty());
    redo = menu.addAction(tr("&Redo"), QKeySequence::Redo, this, &TMemoView::Redo);
    redo->setEnabled(!redo_.empty());
    menu.addSeparator();
    cut = menu.addAction(tr("Cu&t"), QKeySequence::Cut, this, &TMemoView::Cut);
    cut->setEnabled(selected);
  }
  QAction *copy = menu.addAction(tr("&Copy"), QKeySequence::Copy, this, &TMemoView::Copy);
  copy->setEnabled(selected);
  if (!readOnly_) {
    paste = menu.addAction(tr("&Paste"), QKeySequence::Paste, this, &TMemoView::Paste);
    paste->setEnabled(!QGuiApplication::clipboard()->text().isEmpty());
    erase = menu.addAction(tr("Delete"), this, [this] { Insert(QString()); });
    erase->setEnabled(selected);
  }
  menu.addSeparator();
  QAction *all =
      menu.addAction(tr("Select All"), QKeySequence::SelectAll, this, &TMemoView::SelectAll);
  all->setEnabled(!layout_.Text().isEmpty());
  menu.exec(event->globalPos());
}

void TMemoView::wheelEvent(QWheelEvent *event) {
  if (!ShiftWheelScrollsSideways(this, event, wheelRest_)) QAbstractScrollArea::wheelEvent(event);
}

void TMemoView::focusInEvent(QFocusEvent *event) {
  QAbstractScrollArea::focusInEvent(event);
  RestartBlink();
  viewport()->update();
}

void TMemoView::focusOutEvent(QFocusEvent *event) {
  QAbstractScrollArea::focusOutEvent(event);
  blink_.stop();
  viewport()->update();
}

void TMemoView::timerEvent(QTimerEvent *event) {
  if (event->timerId() != blink_.timerId()) {
    QAbstractScrollArea::timerEvent(event);
    return;
  }
  caretOn_ = !caretOn_;
  viewport()->update(CharacterRect(position_).adjusted(-2, 0, 2, 0));
}

} // namespace tintora::ui
