// SPDX-License-Identifier: MIT
#include "MemoKeys.h"

#include <QKeyEvent>
#include <QKeySequence>

#include <algorithm>

namespace tintora::ui {

namespace {

using Command = MemoKey::Command;
using Step = MemoDocument::Step;

// The caret keys: the key that moves, the one that selects, how far and which way.
struct Binding {
  QKeySequence::StandardKey move, select;
  Step step;
  bool forward;
};
constexpr Binding kBindings[] = {
    {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, Step::Character, true},
    {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, Step::Character, false},
    {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, Step::Word, true},
    {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, Step::Word, false},
    {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, Step::Row, true},
    {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, Step::Row, false},
    {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, Step::Page, true},
    {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, Step::Page, false},
    {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, Step::RowEdge, true},
    {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, Step::RowEdge, false},
    {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, Step::TextEdge, true},
    {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, Step::TextEdge,
     false},
};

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

// The keys that edit; None for any other key.
Command EditingCommand(const QKeyEvent *event) {
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  const int key = event->key();
  if (event->matches(QKeySequence::Undo)) return Command::Undo;
  if (event->matches(QKeySequence::Redo) || (key == Qt::Key_Y && mods == Qt::ControlModifier))
    return Command::Redo;
  if (event->matches(QKeySequence::Cut)) return Command::Cut;
  if (event->matches(QKeySequence::Paste)) return Command::Paste;
  if (event->matches(QKeySequence::DeleteStartOfWord)) return Command::DeleteWordBack;
  if (event->matches(QKeySequence::DeleteEndOfWord)) return Command::DeleteWordForward;
  if (key == Qt::Key_Backspace && (mods & ~Qt::ShiftModifier) == Qt::NoModifier)
    return Command::DeleteBack;
  if (event->matches(QKeySequence::Delete)) return Command::DeleteForward;
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
      (mods & ~Qt::ShiftModifier) == Qt::NoModifier)
    return Command::LineBreak;
  return BringsText(event) ? Command::Type : Command::None;
}

} // namespace

MemoKey ReadKey(const QKeyEvent *event, bool readOnly) {
  if (event->matches(QKeySequence::SelectAll)) return {Command::SelectAll};
  if (event->matches(QKeySequence::Copy)) return {Command::Copy};
  if (!readOnly) {
    if (const Command c = EditingCommand(event); c != Command::None) return {c};
  }
  for (const Binding &b : kBindings) {
    const bool select = event->matches(b.select);
    if (select || event->matches(b.move)) return {Command::Move, b.step, b.forward, select};
  }
  return {};
}

} // namespace tintora::ui
