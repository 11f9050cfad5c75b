// SPDX-License-Identifier: MIT
#include "MemoView.h"

#include "MemoAccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QIcon>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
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
// How often a drag held beyond an edge scrolls on, in milliseconds.

using Fixed = TMemoLayout::Fixed;
using Range = TMemoModel::Range;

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

// Whether a key brings text to type: any text without a control character (Tab,
// Escape, Backspace come as those), unless Ctrl is held without Alt (Ctrl+Alt is AltGr
// on some keyboards). A character beyond the BMP, a joiner, a soft hyphen, a
// direction mark, a private-use character or a separator is typed as it is.
bool BringsText(const QKeyEvent *event) {
  const QString text = event->text();
  if (text.isEmpty()) return false;
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier)) return false;
  return std::none_of(text.begin(), text.end(),
                      [](QChar c) { return c.category() == QChar::Other_Control; });
}

// Lays out a part of a row that starts at the row's x offset x as one unwrapped line,
// with the tab stops where the whole row has them; right is where sight ends. False
// when there is nothing to draw.
bool LayOutPart(QTextLayout &shaped, Fixed x, Fixed right) {
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  if (shaped.text().contains(QLatin1Char('\t'))) {
    // Counted from the part's start, up to two stops past the edge of sight.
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
    return false;
  }
  line.setLeadingIncluded(true);
  line.setLineWidth(1e9);
  line.setPosition(QPointF(0, 0));
  shaped.endLayout();
  return true;
}

// The caret keys: the key that moves, the one that selects, how far and which way.
struct Binding {
  QKeySequence::StandardKey move, select;
  TMemoModel::Step step;
  bool forward;
};
constexpr Binding kBindings[] = {
    {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, TMemoModel::Step::Character, true},
    {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar,
     TMemoModel::Step::Character, false},
    {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, TMemoModel::Step::Word, true},
    {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, TMemoModel::Step::Word,
     false},
    {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, TMemoModel::Step::Row, true},
    {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, TMemoModel::Step::Row,
     false},
    {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, TMemoModel::Step::Page, true},
    {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, TMemoModel::Step::Page,
     false},
    {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, TMemoModel::Step::RowEdge, true},
    {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, TMemoModel::Step::RowEdge,
     false},
    {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument,
     TMemoModel::Step::TextEdge, true},
    {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument,
     TMemoModel::Step::TextEdge, false},
};

// The standard keys that edit, beside Backspace, Enter and the keys that type.
constexpr QKeySequence::StandardKey kEditingKeys[] = {
    QKeySequence::Undo,           QKeySequence::Redo,   QKeySequence::Cut,
    QKeySequence::Paste,          QKeySequence::Delete, QKeySequence::DeleteStartOfWord,
    QKeySequence::DeleteEndOfWord};

} // namespace

TMemoView::TMemoView(QWidget *parent) : QAbstractScrollArea(parent), model_(MeasureIn(font())) {
  AdoptMemoAccessible(this);
  setFocusPolicy(Qt::StrongFocus);
  setReadOnly(false);
  viewport()->setCursor(Qt::IBeamCursor);
  ResetFont();
}

// ---- telling what changed ---------------------------------------------------------------

template <class Change> void TMemoView::MoveSelection(Change &&change) {
  const bool hadSelection = model_.HasSelection();
  change();
  CaretMoved(hadSelection);
}

template <class Change> void TMemoView::EditText(Change &&change) {
  const bool hadSelection = model_.HasSelection();
  const std::optional<TMemoModel::Edit> edit = change();
  if (!edit) return;
  // A double-clicked word and triple-clicked rows follow the text around them, as
  // cursors of Qt's box do; what the edit took away is gone.
  const auto follow = [&e = *edit](std::optional<Range> &range) {
    if (!range) return;
    const auto at = [&e](qsizetype p) {
      if (p < e.at) return p;
      if (p >= e.at + e.removed.size()) return p - e.removed.size() + e.inserted.size();
      return e.at + e.inserted.size();
    };
    range = Range{at(range->from), at(range->to)};
    if (range->IsEmpty()) range.reset();
  };
  follow(selectingWord_);
  follow(selectingRow_);
  if (QAccessible::isActive()) {
    if (!edit->removed.isEmpty()) {
      QAccessibleTextRemoveEvent gone(this, static_cast<int>(edit->at), edit->removed);
      QAccessible::updateAccessibility(&gone);
    }
    if (!edit->inserted.isEmpty()) {
      QAccessibleTextInsertEvent came(this, static_cast<int>(edit->at), edit->inserted);
      QAccessible::updateAccessibility(&came);
    }
  }
  UpdateScrollBars();
  CaretMoved(hadSelection);
  emit textChanged();
}

void TMemoView::CaretMoved(bool hadSelection, bool show) {
  const qsizetype caret = model_.Position();
  pageCaretTop_ = -1;
  composing_.reset();
  if (show) EnsureVisible(caret);
  RestartBlink();
  viewport()->update();
  TellInputMethod();
  if (!selecting_) PublishSelection();
  if (!QAccessible::isActive()) return;
  QAccessibleTextCursorEvent moved(this, static_cast<int>(caret));
  QAccessible::updateAccessibility(&moved);
  if (hadSelection || model_.HasSelection()) {
    const Range s = model_.Selection();
    QAccessibleTextSelectionEvent selected(this, static_cast<int>(s.from), static_cast<int>(s.to));
    QAccessible::updateAccessibility(&selected);
  }
}

void TMemoView::TellInputMethod() const {
  if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImQueryInput | Qt::ImHints);
}

// ---- the text, the selection and the editing commands -----------------------------------

void TMemoView::PublishSelection() const {
  QClipboard *clipboard = QGuiApplication::clipboard();
  if (model_.HasSelection() && clipboard->supportsSelection())
    clipboard->setText(SelectedText(), QClipboard::Selection);
}

void TMemoView::SetText(const QString &text) {
  const QString old = QAccessible::isActive() ? model_.Text() : QString();
  if (!preedit_.isEmpty()) QGuiApplication::inputMethod()->reset();
  preedit_.clear();
  preeditFormats_.clear();
  composing_.reset();
  model_.SetText(text);
  selecting_ = false;
  selectingWord_.reset();
  selectingRow_.reset();
  UpdateScrollBars();
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  viewport()->update();
  if (QAccessible::isActive()) {
    QAccessibleTextUpdateEvent changed(this, 0, old, model_.Text());
    QAccessible::updateAccessibility(&changed);
  }
  TellInputMethod();
  emit textChanged();
}

void TMemoView::setReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
  setAcceptDrops(!readOnly);
  viewport()->setAcceptDrops(!readOnly);
  preedit_.clear();
  composing_.reset();
  viewport()->update();
  if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImEnabled);
}

void TMemoView::SetSelection(qsizetype anchor, qsizetype position) {
  MoveSelection([&] { model_.SetSelection(anchor, position); });
}

void TMemoView::SelectAll() {
  // The view stays where it is, and the page keys still aim at where the caret was
  // drawn, as in Qt's box.
  const bool hadSelection = model_.HasSelection();
  const int pageTop = pageCaretTop_;
  model_.SelectAll();
  CaretMoved(hadSelection, false);
  pageCaretTop_ = pageTop;
}

void TMemoView::Copy() const {
  if (model_.HasSelection()) QGuiApplication::clipboard()->setText(SelectedText());
}

void TMemoView::Insert(const QString &text) {
  if (!readOnly_) EditText([&] { return model_.Insert(text); });
}

void TMemoView::Cut() {
  if (readOnly_ || !model_.HasSelection()) return;
  Copy();
  Insert(QString());
}

void TMemoView::Paste() {
  const QString text = QGuiApplication::clipboard()->text();
  if (!text.isEmpty()) Insert(text);
}

void TMemoView::Undo() {
  if (!readOnly_) EditText([this] { return model_.Undo(); });
}

void TMemoView::Redo() {
  if (!readOnly_) EditText([this] { return model_.Redo(); });
}

// ---- geometry and scrolling ---------------------------------------------------------------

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
  return std::clamp(FirstVisibleRow() + offset, 0, Layout().RowCount() - 1);
}

int TMemoView::ContentLeft() const { return kMargin - horizontalScrollBar()->value(); }

QRect TMemoView::CharacterRect(qsizetype position) const {
  const TMemoLayout &layout = Layout();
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
      next = TMemoLayout::ToFixed(line.cursorToX(at, QTextLine::Trailing));
    }
  }
  const Fixed from = std::min(x, next);
  const int left = ContentLeft() + static_cast<int>(from / TMemoLayout::kUnit);
  return QRect(left, RowTop(row), static_cast<int>(std::abs(next - x) / TMemoLayout::kUnit),
               lineHeight_);
}

QRect TMemoView::CaretRect() const {
  const qsizetype caret = model_.Position();
  if (const QTextLayout *composing = Composing()) {
    const int row = Layout().RowOf(caret);
    const auto at = static_cast<int>(caret - Layout().RowStart(row)) + preeditCursor_;
    const qreal x = composing->lineAt(0).cursorToX(at);
    return QRect(ContentLeft() + static_cast<int>(x), RowTop(row), 1, lineHeight_);
  }
  const QRect at = CharacterRect(caret);
  return QRect(ContentLeft() + static_cast<int>(Layout().X(caret) / TMemoLayout::kUnit), at.top(),
               1, at.height());
}

const QTextLayout *TMemoView::Composing() const {
  if (preedit_.isEmpty()) return nullptr;
  if (!composing_) {
    const qsizetype caret = model_.Position();
    const int row = Layout().RowOf(caret);
    const qsizetype at = caret - Layout().RowStart(row);
    QList<QTextLayout::FormatRange> formats = preeditFormats_;
    for (QTextLayout::FormatRange &f : formats)
      f.start += static_cast<int>(at);
    composing_ = Layout().Compose(row, caret, preedit_, formats);
  }
  return composing_.get();
}

qsizetype TMemoView::PositionAt(QPoint at) const {
  return Layout().PositionAt(RowAt(at.y()), TMemoLayout::ToFixed(at.x() - ContentLeft()));
}

void TMemoView::EnsureVisible(qsizetype position) {
  const int row = Layout().RowOf(position);
  QScrollBar *v = verticalScrollBar();
  if (row < v->value())
    v->setValue(row);
  else if (row >= v->value() + VisibleRows())
    v->setValue(row - VisibleRows() + 1);
  // Sideways, a position out of sight is brought to the middle, as Qt's memo does.
  QScrollBar *h = horizontalScrollBar();
  const int x = static_cast<int>(Layout().X(position) / TMemoLayout::kUnit);
  const int shown = viewport()->width() - 2 * kMargin;
  if (x < h->value() || x > h->value() + shown) h->setValue(x - shown / 2);
}

void TMemoView::ResetFont() {
  const QFontMetricsF fm(font());
  lineHeight_ = std::max(1, static_cast<int>(std::ceil(fm.ascent() + fm.descent() +
                                                       std::max<qreal>(0, fm.leading()))));
  model_.SetFont(font());
  composing_.reset();
  UpdateScrollBars();
}

void TMemoView::UpdateScrollBars() {
  const int rows = Layout().RowCount();
  const int fit = VisibleRows();
  QScrollBar *v = verticalScrollBar();
  v->setRange(0, std::max(0, rows - fit));
  v->setPageStep(std::min(fit, rows));
  v->setSingleStep(1);
  // The widest row and the margins, as Qt's unwrapped memo.
  QScrollBar *h = horizontalScrollBar();
  const Fixed wide =
      (Layout().WidestRow() + TMemoLayout::kUnit - 1) / TMemoLayout::kUnit + Fixed{2} * kMargin;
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

void TMemoView::resizeEvent(QResizeEvent *event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
  TellInputMethod();
}

void TMemoView::changeEvent(QEvent *event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    ResetFont();
    viewport()->update();
    TellInputMethod();
  }
}

void TMemoView::scrollContentsBy(int, int) {
  viewport()->update();
  TellInputMethod();
}

// ---- painting -------------------------------------------------------------------------------

void TMemoView::paintEvent(QPaintEvent *event) {
  QPainter p(viewport());
  p.setPen(palette().color(QPalette::Text));
  const QRect dirty = event->rect();
  // The part of every row in sight, in the layout's x offsets.
  const Fixed left = TMemoLayout::ToFixed(dirty.left() - ContentLeft());
  const Fixed right = TMemoLayout::ToFixed(dirty.right() + 1 - ContentLeft());
  const QTextCharFormat selected = SelectionFormat();
  for (int row = RowAt(dirty.top()), y = RowTop(row);
       row < Layout().RowCount() && y <= dirty.bottom(); ++row, y += lineHeight_)
    PaintRow(p, row, y, left, right, selected);
}

QTextCharFormat TMemoView::SelectionFormat() const {
  const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
  QTextCharFormat selected;
  selected.setBackground(palette().brush(group, QPalette::Highlight));
  selected.setForeground(palette().brush(group, QPalette::HighlightedText));
  return selected;
}

Range TMemoView::PartInSight(int row, Fixed left, Fixed right) const {
  const TMemoLayout &layout = Layout();
  const qsizetype rowStart = layout.RowStart(row);
  const qsizetype rowEnd = layout.RowEnd(row);
  qsizetype begin = layout.PositionBefore(row, std::max<Fixed>(0, left));
  qsizetype end = layout.PositionBefore(row, std::max<Fixed>(0, right));
  for (int i = 0; i < kOverhang && begin > rowStart; ++i)
    begin = layout.PreviousPosition(begin);
  for (int i = 0; i < kOverhang && end < rowEnd; ++i)
    end = layout.NextPosition(end);
  return {begin, end};
}

void TMemoView::PaintRow(QPainter &p, int row, int y, Fixed left, Fixed right,
                         const QTextCharFormat &selected) {
  const QRectF clip(ContentLeft() + TMemoLayout::ToPixels(left), y,
                    TMemoLayout::ToPixels(right - left), lineHeight_);
  const qsizetype caret = model_.Position();
  const bool caretRow = Layout().RowOf(caret) == row;
  const QTextLayout *composing = caretRow ? Composing() : nullptr;
  if (composing != nullptr) {
    const auto at = static_cast<int>(caret - Layout().RowStart(row)) + preeditCursor_;
    PaintLaidOutRow(p, *composing, row, y, preeditCursorShown_ ? at : -1, clip, selected);
    return;
  }
  if (Layout().IsShaped(row)) {
    const auto at = caretRow ? static_cast<int>(caret - Layout().RowStart(row)) : -1;
    PaintLaidOutRow(p, Layout().Shaped(row), row, y, at, clip, selected);
    return;
  }
  const Range part = PartInSight(row, left, right);
  const Fixed x = Layout().X(part.from);
  // A line or paragraph separator is a character of the row: shaped as a zero-width
  // space (the width the layout measured), it does not end the shaped line.
  QString piece = model_.Text().mid(part.from, part.to - part.from);
  piece.replace(QChar::LineSeparator, QChar(0x200B))
      .replace(QChar::ParagraphSeparator, QChar(0x200B));
  QTextLayout shaped(piece, font(), viewport());
  if (!LayOutPart(shaped, x, right)) return;

  QList<QTextLayout::FormatRange> ranges;
  const Range s = model_.Selection();
  const qsizetype a = std::max(s.from, part.from);
  const qsizetype b = std::min(s.to, part.to);
  if (b > a) ranges.push_back({static_cast<int>(a - part.from), static_cast<int>(b - a), selected});
  const QPointF origin(ContentLeft() + TMemoLayout::ToPixels(x), y);
  shaped.draw(&p, origin, ranges);

  if (caretOn_ && hasFocus() && caret >= part.from && caret <= part.to && caretRow)
    shaped.drawCursor(&p, origin, static_cast<int>(caret - part.from));
}

void TMemoView::PaintLaidOutRow(QPainter &p, const QTextLayout &laid, int row, int y, int caret,
                                const QRectF &clip, const QTextCharFormat &selected) {
  QList<QTextLayout::FormatRange> ranges;
  const qsizetype start = Layout().RowStart(row);
  const Range s = model_.Selection();
  const qsizetype a = std::max(s.from, start);
  const qsizetype b = std::min(s.to, Layout().RowEnd(row));
  if (b > a && preedit_.isEmpty())
    ranges.push_back({static_cast<int>(a - start), static_cast<int>(b - a), selected});
  const QPointF origin(ContentLeft(), y);
  laid.draw(&p, origin, ranges, clip);
  if (caretOn_ && hasFocus() && caret >= 0) laid.drawCursor(&p, origin, caret);
}

// ---- keys ---------------------------------------------------------------------------------

int TMemoView::ScrollPage(bool forward) {
  QScrollBar *v = verticalScrollBar();
  const int row = Layout().RowOf(model_.Position());
  const int last = Layout().RowCount() - 1;
  const int page = VisibleRows();
  EnsureVisible(model_.Position());
  if (pageCaretTop_ < 0) pageCaretTop_ = RowTop(row);
  if (!forward && v->value() == 0) return row;                // the view at the top
  if (forward && v->value() + page > last) return last - row; // the rest in sight
  v->setValue(v->value() + (forward ? page : -page));
  int to = row + (forward ? 1 : -1);
  if (forward)
    while (to < last && RowTop(to) < pageCaretTop_)
      ++to;
  else
    while (to > 0 && RowTop(to) > pageCaretTop_)
      --to;
  return std::abs(to - row);
}

bool TMemoView::MoveByKey(QKeyEvent *event) {
  using Step = TMemoModel::Step;
  for (const Binding &b : kBindings) {
    const bool select = event->matches(b.select);
    if (!select && !event->matches(b.move)) continue;
    const int page = b.step == Step::Page ? ScrollPage(b.forward) : 0;
    // In a right-to-left row (its first strong character is right-to-left) Left and
    // Right, by characters or words, go the other way in the text, as in Qt's memo.
    bool forward = b.forward;
    if (b.step == Step::Character || b.step == Step::Word) {
      const TMemoLayout &layout = Layout();
      const int row = layout.RowOf(model_.Position());
      if (layout.IsShaped(row) &&
          layout.Text()
              .mid(layout.RowStart(row), layout.RowEnd(row) - layout.RowStart(row))
              .isRightToLeft())
        forward = !forward;
    }
    const int pageTop = pageCaretTop_;
    MoveSelection([&] { model_.Move(b.step, forward, select, page); });
    if (b.step == Step::Page) pageCaretTop_ = pageTop;
    return true;
  }
  return false;
}

bool TMemoView::EditByKey(QKeyEvent *event) {
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  const int key = event->key();
  if (event == QKeySequence::Undo) {
    Undo();
  } else if (event == QKeySequence::Redo || (key == Qt::Key_Y && mods == Qt::ControlModifier)) {
    Redo();
  } else if (event == QKeySequence::Cut) {
    Cut();
  } else if (event == QKeySequence::Paste) {
    Paste();
  } else if (event == QKeySequence::DeleteStartOfWord) {
    EditText([this] { return model_.DeleteWordBack(); });
  } else if (event == QKeySequence::DeleteEndOfWord) {
    EditText([this] { return model_.DeleteWordForward(); });
  } else if (key == Qt::Key_Backspace && (mods & ~Qt::ShiftModifier) == Qt::NoModifier) {
    EditText([this] { return model_.DeleteBack(); });
  } else if (event == QKeySequence::Delete) {
    EditText([this] { return model_.DeleteForward(); });
  } else if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
             (mods & ~Qt::ShiftModifier) == Qt::NoModifier) {
    EditText([this] { return model_.Insert(QStringLiteral("\r\n")); });
  } else {
    if (!BringsText(event)) return false;
    EditText([&] { return model_.Type(event->text()); });
  }
  return true;
}

bool TMemoView::TakesKey(const QKeyEvent *event) const {
  if (event->matches(QKeySequence::SelectAll) || event->matches(QKeySequence::Copy)) return true;
  for (const Binding &b : kBindings)
    if (event->matches(b.move) || event->matches(b.select)) return true;
  if (readOnly_) return false;
  for (const QKeySequence::StandardKey key : kEditingKeys)
    if (event->matches(key)) return true;
  const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
  const int key = event->key();
  if ((key == Qt::Key_Y && mods == Qt::ControlModifier) ||
      ((key == Qt::Key_Backspace || key == Qt::Key_Return || key == Qt::Key_Enter) &&
       mods == Qt::NoModifier))
    return true;
  return BringsText(event);
}

bool TMemoView::event(QEvent *event) {
  // A key the box takes is its own before a shortcut of the window would take it.
  if (event->type() == QEvent::ShortcutOverride && TakesKey(static_cast<QKeyEvent *>(event))) {
    event->accept();
    return true;
  }
  return QAbstractScrollArea::event(event);
}

void TMemoView::keyPressEvent(QKeyEvent *event) {
  if (event == QKeySequence::SelectAll) {
    SelectAll();
  } else if (event == QKeySequence::Copy) {
    Copy();
  } else if (!readOnly_ && EditByKey(event)) {
  } else if (!MoveByKey(event)) {
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  event->accept();
}

// ---- the mouse ----------------------------------------------------------------------------

void TMemoView::mousePressEvent(QMouseEvent *event) {
  // A click ends what the input method composes: it commits it where the caret is.
  if (!preedit_.isEmpty()) QGuiApplication::inputMethod()->commit();
  QClipboard *clipboard = QGuiApplication::clipboard();
  if (event->button() == Qt::MiddleButton && !readOnly_ && clipboard->supportsSelection()) {
    const qsizetype at = PositionAt(event->position().toPoint());
    SetSelection(at, at);
    Insert(clipboard->text(QClipboard::Selection));
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  selecting_ = true;
  const QPoint point = event->position().toPoint();
  // A click near the double-click while its time runs is a triple-click, also after
  // clicks elsewhere.
  const bool third = tripleClick_.isActive() &&
                     (point - doubleClickAt_).manhattanLength() < QApplication::startDragDistance();
  pressedOnSelection_ = false;
  if (third) { // the caret's row with its line break, as in Qt's box
    tripleClick_.stop();
    selectingWord_.reset();
    MoveSelection([&] { selectingRow_ = model_.SelectRowAt(model_.Position()); });
    return;
  }
  const qsizetype at = PositionAt(point);
  if (event->modifiers() == Qt::ShiftModifier && selectingRow_ && !selectingRow_->IsEmpty()) {
    // After a triple-click, Shift+click extends the selection by rows as in Qt's box.
    MoveSelection([&] { model_.SelectRowsTo(*selectingRow_, at); });
    return;
  }
  if (event->modifiers() == Qt::ShiftModifier && selectingWord_ && !selectingWord_->IsEmpty()) {
    // After a double-click, Shift+click extends the selection by words as in Qt's box.
    const Fixed x = TMemoLayout::ToFixed(point.x() - ContentLeft());
    MoveSelection([&] { model_.ExtendWordwise(*selectingWord_, at, x); });
    return;
  }
  // A plain press on the selection, where Qt's box would start dragging the selected text,
  // keeps the double-clicked word and the triple-clicked rows for a later Shift+click, as
  // Qt's box does; a drag from it selects by characters.
  const TMemoModel::Range s = model_.Selection();
  pressedOnSelection_ =
      event->modifiers() != Qt::ShiftModifier && !s.IsEmpty() && at >= s.from && at <= s.to;
  if (!pressedOnSelection_) {
    selectingWord_.reset();
    selectingRow_.reset();
  }
  MoveSelection([&] { model_.Click(at, event->modifiers() & Qt::ShiftModifier); });
}

void TMemoView::mouseDoubleClickEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return;
  // The word at the caret position nearest to the pointer, as Qt's box selects it.
  const QPoint at = event->position().toPoint();
  selecting_ = true;
  pressedOnSelection_ = false;
  MoveSelection([&] { selectingWord_ = model_.SelectWordAt(PositionAt(at)); });
  doubleClickAt_ = at;
  tripleClick_.start(QApplication::doubleClickInterval(), this);
}

void TMemoView::mouseMoveEvent(QMouseEvent *event) {
  if (!selecting_ || !(event->buttons() & Qt::LeftButton)) return;
  dragAt_ = event->position().toPoint();
  // Beyond an edge the view scrolls on while the button is held (timerEvent).
  if (viewport()->rect().contains(dragAt_))
    autoScroll_.stop();
  else if (!autoScroll_.isActive())
    autoScroll_.start(AutoScrollInterval(), this);
  DragTo(dragAt_);
}

int TMemoView::AutoScrollInterval() const {
  // The farther beyond the edge, the faster: a step every 100 ms at 7 pixels or less,
  // falling with the square of the distance, as Qt's own text boxes do.
  const QRect seen = viewport()->rect();
  const int beyond = std::max({seen.left() - dragAt_.x(), dragAt_.x() - seen.right(),
                               seen.top() - dragAt_.y(), dragAt_.y() - seen.bottom(), 7});
  return std::max(1, 4900 / (beyond * beyond));
}

void TMemoView::AutoScroll() {
  autoScroll_.start(AutoScrollInterval(), this);
  if (dragAt_.y() < 0) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  if (dragAt_.y() >= viewport()->height())
    verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  if (dragAt_.x() < 0) horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  if (dragAt_.x() >= viewport()->width())
    horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  DragTo(dragAt_);
}

void TMemoView::DragTo(QPoint at) {
  const qsizetype to = PositionAt(at);
  MoveSelection([&] {
    if (selectingRow_ && !pressedOnSelection_) // after a triple-click, whole rows
      model_.SelectRowsTo(*selectingRow_, to);
    else if (selectingWord_ && !pressedOnSelection_) // after a double-click, whole words
      model_.SelectWordsTo(*selectingWord_, to);
    else
      model_.MoveCaret(to, true);
  });
}

void TMemoView::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton || !selecting_) return;
  selecting_ = false;
  autoScroll_.stop();
  PublishSelection();
}

namespace {

// An entry of an edit box's context menu: Qt's own text in the user's language (from Qt's
// translations, in the context of Qt's edit box), followed after a tab by its shortcut as
// Qt's menus show it, unless the application hides shortcuts in context menus; the
// entry's name and its icon from the desktop's theme, as in Qt's box.
QAction *AddEntry(QMenu &menu, const char *text, QKeySequence::StandardKey key, const char *name,
                  const char *icon, bool enabled) {
  QString label = QCoreApplication::translate("QWidgetTextControl", text);
  if (key != QKeySequence::UnknownKey &&
      !QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus))
    label += QLatin1Char('\t') + QKeySequence(key).toString(QKeySequence::NativeText);
  QAction *action = menu.addAction(label);
  action->setObjectName(QString::fromLatin1(name));
  const QIcon themed = QIcon::fromTheme(QString::fromLatin1(icon));
  if (!themed.isNull()) action->setIcon(themed);
  action->setEnabled(enabled);
  return action;
}

} // namespace

std::unique_ptr<QMenu> TMemoView::CreateContextMenu() {
  const bool selected = model_.HasSelection();
  auto menu = std::make_unique<QMenu>(this);
  QMenu &m = *menu;
  if (!readOnly_) {
    connect(AddEntry(m, "&Undo", QKeySequence::Undo, "edit-undo", "edit-undo", model_.CanUndo()),
            &QAction::triggered, this, &TMemoView::Undo);
    connect(AddEntry(m, "&Redo", QKeySequence::Redo, "edit-redo", "edit-redo", model_.CanRedo()),
            &QAction::triggered, this, &TMemoView::Redo);
    m.addSeparator();
    connect(AddEntry(m, "Cu&t", QKeySequence::Cut, "edit-cut", "edit-cut", selected),
            &QAction::triggered, this, &TMemoView::Cut);
  }
  connect(AddEntry(m, "&Copy", QKeySequence::Copy, "edit-copy", "edit-copy", selected),
          &QAction::triggered, this, &TMemoView::Copy);
  if (!readOnly_) {
    const QMimeData *clip = QGuiApplication::clipboard()->mimeData();
    connect(AddEntry(m, "&Paste", QKeySequence::Paste, "edit-paste", "edit-paste",
                     clip != nullptr && !clip->text().isEmpty()),
            &QAction::triggered, this, &TMemoView::Paste);
    connect(AddEntry(m, "Delete", QKeySequence::UnknownKey, "edit-delete", "edit-delete", selected),
            &QAction::triggered, this, [this] { Insert(QString()); });
  }
  m.addSeparator();
  connect(AddEntry(m, "Select All", QKeySequence::SelectAll, "select-all", "edit-select-all",
                   !model_.Text().isEmpty()),
          &QAction::triggered, this, &TMemoView::SelectAll);
  return menu;
}

void TMemoView::contextMenuEvent(QContextMenuEvent *event) {
  CreateContextMenu()->exec(event->globalPos());
}

void TMemoView::wheelEvent(QWheelEvent *event) {
  if (!ShiftWheelScrollsSideways(this, event, wheelRest_)) QAbstractScrollArea::wheelEvent(event);
}

// ---- the focus and the caret's blink --------------------------------------------------------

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
  if (event->timerId() == autoScroll_.timerId()) {
    AutoScroll();
    return;
  }
  if (event->timerId() == tripleClick_.timerId()) {
    tripleClick_.stop();
    return;
  }
  if (event->timerId() != blink_.timerId()) {
    QAbstractScrollArea::timerEvent(event);
    return;
  }
  caretOn_ = !caretOn_;
  viewport()->update(CaretRect().adjusted(-2, 0, 2, 0));
}

// ---- input methods and dropped text --------------------------------------------------------

void TMemoView::inputMethodEvent(QInputMethodEvent *event) {
  if (readOnly_) {
    event->ignore();
    return;
  }
  // As in Qt's box: what the input method commits or composes replaces the selection.
  // A commit replaces it in the same undo step.
  const bool commits = !event->commitString().isEmpty() || event->replacementLength() > 0;
  if (!commits && event->preeditString() != preedit_ && model_.HasSelection()) Insert(QString());
  if (commits) {
    EditText([&] {
      return model_.Commit(event->commitString(), event->replacementStart(),
                           event->replacementLength());
    });
  }
  preedit_ = event->preeditString();
  preeditFormats_.clear();
  preeditCursor_ = static_cast<int>(preedit_.size());
  preeditCursorShown_ = true;
  for (const QInputMethodEvent::Attribute &a : event->attributes()) {
    if (a.type == QInputMethodEvent::Cursor) {
      preeditCursor_ = std::clamp(a.start, 0, static_cast<int>(preedit_.size()));
      preeditCursorShown_ = a.length != 0;
    } else if (a.type == QInputMethodEvent::TextFormat) {
      const QTextCharFormat format = qvariant_cast<QTextFormat>(a.value).toCharFormat();
      if (format.isValid() && a.length > 0) preeditFormats_.push_back({a.start, a.length, format});
    } else if (a.type == QInputMethodEvent::Selection && preedit_.isEmpty()) {
      // The input method selects in the text: from start, length units (either way).
      const qsizetype start = a.start;
      MoveSelection([&] { model_.SetSelection(start, start + a.length); });
    }
  }
  composing_.reset();
  RestartBlink();
  viewport()->update();
  TellInputMethod();
  event->accept();
}

QVariant TMemoView::inputMethodQuery(Qt::InputMethodQuery query) const {
  // The input method sees the caret's row, or a part of a long one around the caret.
  const TMemoLayout &layout = Layout();
  const qsizetype caret = model_.Position();
  const int row = layout.RowOf(caret);
  const qsizetype from = std::max(layout.RowStart(row), caret - 256);
  const qsizetype to = std::min(layout.RowEnd(row), caret + 256);
  const auto global = [this](QRect r) { return r.translated(viewport()->pos()); };
  switch (query) {
  case Qt::ImEnabled:
    return !readOnly_;
  case Qt::ImReadOnly:
    return readOnly_;
  case Qt::ImCursorRectangle:
    return global(CaretRect());
  case Qt::ImAnchorRectangle: {
    if (preedit_.isEmpty() && model_.HasSelection()) {
      const qsizetype anchor = model_.Anchor();
      const QRect at = CharacterRect(anchor);
      return global(QRect(ContentLeft() + static_cast<int>(layout.X(anchor) / TMemoLayout::kUnit),
                          at.top(), 1, at.height()));
    }
    return global(CaretRect());
  }
  case Qt::ImInputItemClipRectangle:
    return global(viewport()->rect());
  case Qt::ImFont:
    return font();
  case Qt::ImSurroundingText:
    return model_.Text().mid(from, to - from);
  case Qt::ImCursorPosition:
    return static_cast<int>(caret - from);
  case Qt::ImAnchorPosition:
    return static_cast<int>(std::clamp(model_.Anchor(), from, to) - from);
  case Qt::ImAbsolutePosition:
    return static_cast<int>(caret);
  case Qt::ImTextBeforeCursor:
    return model_.Text().mid(from, caret - from);
  case Qt::ImTextAfterCursor:
    return model_.Text().mid(caret, to - caret);
  case Qt::ImCurrentSelection:
    return SelectedText();
  case Qt::ImMaximumTextLength:
    return QVariant(); // no limit
  case Qt::ImHints:
    return static_cast<int>(Qt::ImhMultiLine);
  default:
    return QAbstractScrollArea::inputMethodQuery(query);
  }
}

// Text dragged from elsewhere goes in where it is dropped.
void TMemoView::dragEnterEvent(QDragEnterEvent *event) {
  if (!readOnly_ && event->mimeData()->hasText()) event->acceptProposedAction();
}

void TMemoView::dragMoveEvent(QDragMoveEvent *event) {
  if (!readOnly_ && event->mimeData()->hasText()) event->acceptProposedAction();
}

void TMemoView::dropEvent(QDropEvent *event) {
  if (readOnly_ || !event->mimeData()->hasText()) return;
  const qsizetype at = PositionAt(event->position().toPoint());
  SetSelection(at, at);
  Insert(event->mimeData()->text());
  event->acceptProposedAction();
}

} // namespace tintora::ui
