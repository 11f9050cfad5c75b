// SPDX-License-Identifier: MIT
#include "MemoControl.h"

#include "MemoContextMenu.h"
#include "MemoKeys.h"
#include "MemoView.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QStyleHints>

#include <algorithm>

namespace tintora::ui {

using Range = MemoDocument::Range;

MemoControl::MemoControl(MemoView &view, MemoLayout::Measure measure)
    : QObject(&view), view_(view), document_(std::move(measure)) {}

// ---- telling what changed ---------------------------------------------------------------

template <class Command> void MemoControl::MoveSelection(Command &&command) {
  const bool hadSelection = document_.HasSelection();
  command();
  CaretMoved(hadSelection);
}

template <class Command> void MemoControl::EditText(Command &&command) {
  const bool hadSelection = document_.HasSelection();
  const std::optional<MemoDocument::Edit> edit = command();
  if (!edit) return;
  // A double-clicked word and triple-clicked rows follow the text around them, as
  // cursors of Qt's box do; what the edit took away is gone.
  const auto follow = [&e = *edit](std::optional<Range> &range) {
    if (range) range = Range{e.Follow(range->from), e.Follow(range->to)};
    if (range && range->IsEmpty()) range.reset();
  };
  follow(selectingWord_);
  follow(selectingRow_);
  if (QAccessible::isActive()) {
    if (!edit->removed.isEmpty()) {
      QAccessibleTextRemoveEvent gone(&view_, static_cast<int>(edit->at), edit->removed);
      QAccessible::updateAccessibility(&gone);
    }
    if (!edit->inserted.isEmpty()) {
      QAccessibleTextInsertEvent came(&view_, static_cast<int>(edit->at), edit->inserted);
      QAccessible::updateAccessibility(&came);
    }
  }
  view_.UpdateScrollBars();
  CaretMoved(hadSelection);
  emit Change();
}

void MemoControl::CaretMoved(bool hadSelection, bool show) {
  const qsizetype caret = document_.Position();
  pageCaretTop_ = -1;
  preedit_.Relay();
  if (show) view_.EnsureVisible(caret);
  RestartBlink();
  view_.viewport()->update();
  TellInputMethod();
  if (!selecting_) PublishSelection();
  if (!QAccessible::isActive()) return;
  QAccessibleTextCursorEvent moved(&view_, static_cast<int>(caret));
  QAccessible::updateAccessibility(&moved);
  if (hadSelection || document_.HasSelection()) {
    const Range s = document_.Selection();
    QAccessibleTextSelectionEvent selected(&view_, static_cast<int>(s.from),
                                           static_cast<int>(s.to));
    QAccessible::updateAccessibility(&selected);
  }
}

void MemoControl::TellInputMethod() const {
  if (view_.hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImQueryInput | Qt::ImHints);
}

void MemoControl::PublishSelection() const {
  QClipboard *clipboard = QGuiApplication::clipboard();
  if (document_.HasSelection() && clipboard->supportsSelection())
    clipboard->setText(document_.SelectedText(), QClipboard::Selection);
}

// ---- the commands -------------------------------------------------------------------------

void MemoControl::SetText(const QString &text) {
  const QString old = QAccessible::isActive() ? document_.Text() : QString();
  if (preedit_.IsComposing()) QGuiApplication::inputMethod()->reset();
  preedit_.Clear();
  document_.SetText(text);
  selecting_ = false;
  selectingWord_.reset();
  selectingRow_.reset();
  view_.UpdateScrollBars();
  view_.verticalScrollBar()->setValue(0);
  view_.horizontalScrollBar()->setValue(0);
  view_.viewport()->update();
  if (QAccessible::isActive()) {
    QAccessibleTextUpdateEvent changed(&view_, 0, old, document_.Text());
    QAccessible::updateAccessibility(&changed);
  }
  TellInputMethod();
  emit Change();
}

void MemoControl::SetReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  view_.setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
  view_.setAcceptDrops(!readOnly);
  view_.viewport()->setAcceptDrops(!readOnly);
  preedit_.Clear();
  view_.viewport()->update();
  if (view_.hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImEnabled);
}

void MemoControl::SetFont(const QFont &font) {
  document_.SetFont(font);
  preedit_.Relay();
}

void MemoControl::SetSelection(qsizetype anchor, qsizetype position) {
  MoveSelection([&] { document_.SetSelection(anchor, position); });
}

void MemoControl::SelectAll() {
  // The view stays where it is, and the page keys still aim at where the caret was
  // drawn, as in Qt's box.
  const bool hadSelection = document_.HasSelection();
  const int pageTop = pageCaretTop_;
  document_.SelectAll();
  CaretMoved(hadSelection, false);
  pageCaretTop_ = pageTop;
}

void MemoControl::Copy() const {
  if (document_.HasSelection()) QGuiApplication::clipboard()->setText(document_.SelectedText());
}

void MemoControl::Insert(const QString &text) {
  if (!readOnly_) EditText([&] { return document_.Insert(text); });
}

void MemoControl::Cut() {
  if (readOnly_ || !document_.HasSelection()) return;
  Copy();
  Insert(QString());
}

void MemoControl::Paste() {
  const QString text = QGuiApplication::clipboard()->text();
  if (!text.isEmpty()) Insert(text);
}

void MemoControl::Undo() {
  if (!readOnly_) EditText([this] { return document_.Undo(); });
}

void MemoControl::Redo() {
  if (!readOnly_) EditText([this] { return document_.Redo(); });
}

// ---- keys ---------------------------------------------------------------------------------

bool MemoControl::TakesKey(const QKeyEvent *event) const {
  return ReadKey(event, readOnly_).command != MemoKey::Command::None;
}

bool MemoControl::KeyPress(QKeyEvent *event) {
  using Command = MemoKey::Command;
  const MemoKey key = ReadKey(event, readOnly_);
  switch (key.command) {
  case Command::None:
    return false;
  case Command::SelectAll:
    SelectAll();
    break;
  case Command::Copy:
    Copy();
    break;
  case Command::Undo:
    Undo();
    break;
  case Command::Redo:
    Redo();
    break;
  case Command::Cut:
    Cut();
    break;
  case Command::Paste:
    Paste();
    break;
  case Command::DeleteWordBack:
    EditText([this] { return document_.DeleteWordBack(); });
    break;
  case Command::DeleteWordForward:
    EditText([this] { return document_.DeleteWordForward(); });
    break;
  case Command::DeleteBack:
    EditText([this] { return document_.DeleteBack(); });
    break;
  case Command::DeleteForward:
    EditText([this] { return document_.DeleteForward(); });
    break;
  case Command::LineBreak:
    EditText([this] { return document_.Insert(QStringLiteral("\r\n")); });
    break;
  case Command::Type:
    EditText([&] { return document_.Type(event->text()); });
    break;
  case Command::Move:
    MoveByKey(key.step, key.forward, key.select);
    break;
  }
  return true;
}

void MemoControl::MoveByKey(MemoDocument::Step step, bool forward, bool select) {
  using Step = MemoDocument::Step;
  const int page = step == Step::Page ? view_.ScrollPage(forward, pageCaretTop_) : 0;
  // In a right-to-left row Left and Right, by characters or words, go the other way in
  // the text, as in Qt's box.
  const MemoLayout &layout = document_.Layout();
  if ((step == Step::Character || step == Step::Word) &&
      layout.IsRightToLeft(layout.RowOf(document_.Position())))
    forward = !forward;
  const int pageTop = pageCaretTop_;
  MoveSelection([&] { document_.Move(step, forward, select, page); });
  if (step == Step::Page) pageCaretTop_ = pageTop;
}

// ---- the mouse ----------------------------------------------------------------------------

void MemoControl::MousePress(QMouseEvent *event) {
  // A click ends what the input method composes: it commits it where the caret is.
  if (preedit_.IsComposing()) QGuiApplication::inputMethod()->commit();
  QClipboard *clipboard = QGuiApplication::clipboard();
  if (event->button() == Qt::MiddleButton && !readOnly_ && clipboard->supportsSelection()) {
    const qsizetype at = view_.PositionAt(event->position().toPoint());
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
    MoveSelection([&] { selectingRow_ = document_.SelectRowAt(document_.Position()); });
    return;
  }
  const qsizetype at = view_.PositionAt(point);
  const bool shift = event->modifiers() == Qt::ShiftModifier;
  if (shift && selectingRow_ && !selectingRow_->IsEmpty()) {
    // After a triple-click, Shift+click extends the selection by rows as in Qt's box.
    MoveSelection([&] { document_.SelectRowsTo(*selectingRow_, at); });
    return;
  }
  if (shift && selectingWord_ && !selectingWord_->IsEmpty()) {
    // After a double-click, Shift+click extends the selection by words as in Qt's box.
    const Fixed x = ToFixed(point.x() - view_.ContentLeft());
    MoveSelection([&] { document_.ExtendWordwise(*selectingWord_, at, x); });
    return;
  }
  // A plain press on the selection, where Qt's box would start dragging the selected text,
  // keeps the double-clicked word and the triple-clicked rows for a later Shift+click, as
  // Qt's box does; a drag from it selects by characters.
  const Range s = document_.Selection();
  pressedOnSelection_ = !shift && !s.IsEmpty() && at >= s.from && at <= s.to;
  if (!pressedOnSelection_) {
    selectingWord_.reset();
    selectingRow_.reset();
  }
  MoveSelection([&] { document_.Click(at, event->modifiers() & Qt::ShiftModifier); });
}

void MemoControl::MouseDoubleClick(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return;
  // The word at the caret position nearest to the pointer, as Qt's box selects it.
  const QPoint at = event->position().toPoint();
  selecting_ = true;
  pressedOnSelection_ = false;
  MoveSelection([&] { selectingWord_ = document_.SelectWordAt(view_.PositionAt(at)); });
  doubleClickAt_ = at;
  tripleClick_.start(QApplication::doubleClickInterval(), this);
}

void MemoControl::DragTo(QPoint at) {
  const qsizetype to = view_.PositionAt(at);
  MoveSelection([&] {
    if (selectingRow_ && !pressedOnSelection_) // after a triple-click, whole rows
      document_.SelectRowsTo(*selectingRow_, to);
    else if (selectingWord_ && !pressedOnSelection_) // after a double-click, whole words
      document_.SelectWordsTo(*selectingWord_, to);
    else
      document_.MoveCaret(to, true);
  });
}

bool MemoControl::MouseRelease(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton || !selecting_) return false;
  selecting_ = false;
  PublishSelection();
  return true;
}

void MemoControl::ContextMenu(QContextMenuEvent *event) {
  CreateMemoContextMenu(*this, &view_)->exec(event->globalPos());
}

// ---- the focus and the caret's blink --------------------------------------------------------

bool MemoControl::CaretShown() const { return caretOn_ && view_.hasFocus(); }

void MemoControl::RestartBlink() {
  caretOn_ = true;
  const int flash = QGuiApplication::styleHints()->cursorFlashTime();
  if (view_.hasFocus() && flash > 0)
    blink_.start(flash / 2, this);
  else
    blink_.stop();
}

void MemoControl::FocusIn() {
  RestartBlink();
  view_.viewport()->update();
}

void MemoControl::FocusOut() {
  blink_.stop();
  view_.viewport()->update();
}

void MemoControl::timerEvent(QTimerEvent *event) {
  if (event->timerId() == tripleClick_.timerId()) {
    tripleClick_.stop();
  } else if (event->timerId() == blink_.timerId()) {
    caretOn_ = !caretOn_;
    view_.viewport()->update(view_.CaretRect().adjusted(-2, 0, 2, 0));
  } else {
    QObject::timerEvent(event);
  }
}

// ---- input methods and dropped text --------------------------------------------------------

void MemoControl::InputMethod(QInputMethodEvent *event) {
  if (readOnly_) {
    event->ignore();
    return;
  }
  // As in Qt's box: what the input method commits or composes replaces the selection.
  // A commit replaces it in the same undo step.
  const bool commits = !event->commitString().isEmpty() || event->replacementLength() > 0;
  if (!commits && event->preeditString() != preedit_.Text() && document_.HasSelection())
    Insert(QString());
  if (commits) {
    EditText([&] {
      return document_.Commit(event->commitString(), event->replacementStart(),
                              event->replacementLength());
    });
  }
  preedit_.Take(*event);
  for (const QInputMethodEvent::Attribute &a : event->attributes()) {
    if (a.type == QInputMethodEvent::Selection && !preedit_.IsComposing()) {
      // The input method selects in the text: from start, length units (either way).
      const qsizetype start = a.start;
      MoveSelection([&] { document_.SetSelection(start, start + a.length); });
    }
  }
  // Up and Down aim at the caret's x offset after any input method event, as in Qt's box.
  document_.MoveCaret(document_.Position(), true);
  preedit_.Relay();
  RestartBlink();
  view_.viewport()->update();
  TellInputMethod();
  event->accept();
}

std::optional<QVariant> MemoControl::InputMethodQuery(Qt::InputMethodQuery query) const {
  // The input method sees the caret's row, or a part of a long one around the caret.
  const MemoLayout &layout = document_.Layout();
  const qsizetype caret = document_.Position();
  const int row = layout.RowOf(caret);
  const qsizetype from = std::max(layout.RowStart(row), caret - 256);
  const qsizetype to = std::min(layout.RowEnd(row), caret + 256);
  switch (query) {
  case Qt::ImEnabled:
    return !readOnly_;
  case Qt::ImReadOnly:
    return readOnly_;
  case Qt::ImSurroundingText:
    return document_.Text().mid(from, to - from);
  case Qt::ImCursorPosition:
    return static_cast<int>(caret - from);
  case Qt::ImAnchorPosition:
    return static_cast<int>(std::clamp(document_.Anchor(), from, to) - from);
  case Qt::ImAbsolutePosition:
    return static_cast<int>(caret);
  case Qt::ImTextBeforeCursor:
    return document_.Text().mid(from, caret - from);
  case Qt::ImTextAfterCursor:
    return document_.Text().mid(caret, to - caret);
  case Qt::ImCurrentSelection:
    return document_.SelectedText();
  case Qt::ImMaximumTextLength:
    return QVariant(); // no limit
  case Qt::ImHints:
    return static_cast<int>(Qt::ImhMultiLine);
  default:
    return std::nullopt;
  }
}

// Text dragged from elsewhere goes in where it is dropped.
void MemoControl::DragMove(QDragMoveEvent *event) {
  if (!readOnly_ && event->mimeData()->hasText()) event->acceptProposedAction();
}

void MemoControl::Drop(QDropEvent *event) {
  if (readOnly_ || !event->mimeData()->hasText()) return;
  const qsizetype at = view_.PositionAt(event->position().toPoint());
  SetSelection(at, at);
  Insert(event->mimeData()->text());
  event->acceptProposedAction();
}

} // namespace tintora::ui
