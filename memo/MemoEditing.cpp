// SPDX-License-Identifier: MIT
// The editing half of TMemoView: changes of the text with their undo steps, the keys
// that edit, and input methods.
#include "MemoView.h"

#include <QAccessible>
#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>

#include <algorithm>

namespace tintora::ui {

// Only the ways text comes in from outside are switched off here. The undo and redo steps stay,
// and Undo and Redo themselves refuse to run while the control is read-only. A composition in
// progress is dropped, as inputMethodEvent ignores what follows it.
void TMemoView::setReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
  setAcceptDrops(!readOnly);
  viewport()->setAcceptDrops(!readOnly);
  preedit_.clear();
  viewport()->update();
}

// Every edit but undo and redo goes through here. The removed text and the old anchor and caret
// are taken before the layout changes, since undoing needs both. The offsets after the edit are
// worked out from the text the layout returns, not from the argument.
void TMemoView::Replace(qsizetype from, qsizetype to, const QString &text, bool typed) {
  const QString removed = layout_.Text().mid(from, to - from);
  const Change before{from, removed, QString(), anchor_, position_};
  const QString inserted = layout_.Replace(from, to, text);
  // A character joins the last step only when it goes in where that step's text ends. After "c"
  // typed at 5, "a" at 6 joins (5 + 1 == 6), and one undo takes out "ca". A character typed over a
  // selection begins a step, which the next one may join.
  if (typed && typing_ && from == to && !undo_.empty() &&
      undo_.back().at + undo_.back().inserted.size() == from) {
    undo_.back().inserted += inserted; // one undo step for a typed word
  } else {
    undo_.push_back(before);
    undo_.back().inserted = inserted;
  }
  // The redo steps hold offsets into the text as it was before this edit, so they cannot be
  // applied to it any more.
  redo_.clear();
  typing_ = typed;
  Changed(from, removed, inserted);
  MoveCaret(from + inserted.size(), false);
  emit textChanged();
}

// The change must outlive the call, as out and in are references into it. Undo and Redo therefore
// pass a copy of their own, not an entry of the lists.
void TMemoView::Apply(const Change &change, bool undo) {
  const QString &out = undo ? change.inserted : change.removed;
  const QString &in = undo ? change.removed : change.inserted;
  layout_.Replace(change.at, change.at + out.size(), in);
  typing_ = false;
  Changed(change.at, out, in);
  if (undo) {
    // The anchor goes back first and the caret then moves without it, so the selection the edit
    // replaced is selected again.
    anchor_ = change.anchor;
    MoveCaret(change.position, true);
  } else {
    MoveCaret(change.at + in.size(), false);
  }
  emit textChanged();
}

// Call this after the text has changed. The removal is told before the insertion, both at the same
// offset, so a replacement reads as two steps in order.
void TMemoView::Changed(qsizetype at, const QString &removed, const QString &inserted) {
  if (QAccessible::isActive()) {
    if (!removed.isEmpty()) {
      QAccessibleTextRemoveEvent gone(this, static_cast<int>(at), removed);
      QAccessible::updateAccessibility(&gone);
    }
    if (!inserted.isEmpty()) {
      QAccessibleTextInsertEvent came(this, static_cast<int>(at), inserted);
      QAccessible::updateAccessibility(&came);
    }
  }
  goalX_ = -1;
  UpdateScrollBars();
}

// Passing false for typed gives the insertion its own undo step and keeps the next typed character
// from joining it.
void TMemoView::Insert(const QString &text) {
  if (readOnly_) return;
  Replace(std::min(anchor_, position_), std::max(anchor_, position_), text, false);
}

void TMemoView::Cut() {
  if (readOnly_ || anchor_ == position_) return;
  // The copy has to come first, as Insert takes the selected text out.
  Copy();
  Insert(QString());
}

void TMemoView::Paste() {
  const QString text = QGuiApplication::clipboard()->text();
  // Inserting an empty text would delete the selection, so a clipboard without text is passed
  // over.
  if (!text.isEmpty()) Insert(text);
}

void TMemoView::Undo() {
  if (readOnly_ || undo_.empty()) return;
  const Change change = undo_.back();
  undo_.pop_back();
  redo_.push_back(change);
  Apply(change, true);
}

void TMemoView::Redo() {
  if (readOnly_ || redo_.empty()) return;
  const Change change = redo_.back();
  redo_.pop_back();
  undo_.push_back(change);
  Apply(change, false);
}

// Returns whether the key was used. Neither this method nor Replace tests readOnly_, so the caller
// has to keep the keys of a read-only control away. The standard keys are tried first and plain
// text last.
bool TMemoView::EditByKey(QKeyEvent *event) {
  const qsizetype from = std::min(anchor_, position_);
  const qsizetype to = std::max(anchor_, position_);
  const bool selected = from != to;
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  const int key = event->key();
  if (event == QKeySequence::Undo) {
    Undo();
  } else if (event == QKeySequence::Redo) {
    Redo();
  } else if (event == QKeySequence::Cut) {
    Cut();
  } else if (event == QKeySequence::Paste) {
    Paste();
  } else if (event == QKeySequence::DeleteStartOfWord) {
    Replace(selected ? from : layout_.PreviousWordStart(position_), to, QString(), false);
  } else if (event == QKeySequence::DeleteEndOfWord) {
    Replace(from, selected ? to : layout_.NextWordStart(position_), QString(), false);
  } else if (key == Qt::Key_Backspace && (mods & ~Qt::ShiftModifier) == Qt::NoModifier) {
    // Back one unit (a surrogate pair, a line break), so a letter's marks go one by one.
    qsizetype back = from;
    if (!selected && from > 0) {
      const QString &t = layout_.Text();
      // A row that does not start the text follows a CR LF, so both units go: in "ab\r\ncd" with
      // the caret at 4, [2, 4) is removed.
      if (from == layout_.RowStart(layout_.RowOf(from)))
        back = from - 2;
      else
        back = from -
               (t[from - 1].isLowSurrogate() && from > 1 && t[from - 2].isHighSurrogate() ? 2 : 1);
    }
    if (back != to) Replace(back, to, QString(), false);
  } else if (event == QKeySequence::Delete) {
    // Unlike Backspace this takes a letter with its marks, and at a row's end the whole line
    // break. At the end of the text NextPosition stays put and nothing is done.
    const qsizetype end = selected ? to : layout_.NextPosition(position_);
    if (end != from) Replace(from, end, QString(), false);
  } else if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
             (mods & ~Qt::ShiftModifier) == Qt::NoModifier) {
    Replace(from, to, QStringLiteral("\r\n"), false);
  } else {
    const QString text = event->text();
    if (text.isEmpty() || !text.front().isPrint() ||
        (mods & (Qt::ControlModifier | Qt::MetaModifier)))
      return false;
    Replace(from, to, text, true);
  }
  return true;
}

void TMemoView::inputMethodEvent(QInputMethodEvent *event) {
  if (readOnly_) {
    event->ignore();
    return;
  }
  // An event that only updates the composition changes no text and so leaves no undo step.
  if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
    qsizetype from = std::min(anchor_, position_);
    qsizetype to = std::max(anchor_, position_);
    if (from == to && event->replacementLength() > 0) {
      const qsizetype size = layout_.Text().size();
      // The start counts from the caret: with the caret at 10, a start of -3 and a length of 3
      // give [7, 10). Both ends are clamped to the text.
      from = std::clamp<qsizetype>(position_ + event->replacementStart(), 0, size);
      to = std::clamp<qsizetype>(from + event->replacementLength(), from, size);
    }
    Replace(from, to, event->commitString(), false);
  }
  preedit_ = event->preeditString();
  viewport()->update();
  event->accept();
}

QVariant TMemoView::inputMethodQuery(Qt::InputMethodQuery query) const {
  // The input method sees the caret's row, or a part of a long one around the caret.
  const int row = layout_.RowOf(position_);
  const qsizetype from = std::max(layout_.RowStart(row), position_ - 256);
  const qsizetype to = std::min(layout_.RowEnd(row), position_ + 256);
  switch (query) {
  case Qt::ImEnabled:
    return !readOnly_;
  case Qt::ImCursorRectangle: {
    const QRect at = CharacterRect(position_);
    return QRect(at.topLeft() + viewport()->pos(), QSize(1, at.height()));
  }
  case Qt::ImFont:
    return font();
  case Qt::ImSurroundingText:
    return layout_.Text().mid(from, to - from);
  case Qt::ImCursorPosition:
    // Offsets are told relative to the part handed out. With the caret at 1000 in a row from 0 to
    // 5000, the part is [744, 1256) and the caret is at 256 in it. An anchor outside the part is
    // told as its nearer edge.
    return static_cast<int>(position_ - from);
  case Qt::ImAnchorPosition:
    return static_cast<int>(std::clamp(anchor_, from, to) - from);
  case Qt::ImCurrentSelection:
    return SelectedText();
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
  // The selection is collapsed to the drop point first, otherwise Insert would replace what was
  // selected.
  SetSelection(at, at);
  Insert(event->mimeData()->text());
  event->acceptProposedAction();
}

} // namespace tintora::ui
