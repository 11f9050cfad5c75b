// SPDX-License-Identifier: MIT
// What an input method is composing at the memo's caret: the composed text, its
// formats, its cursor, and the caret's row laid out with it (made when first asked).
#pragma once

#include <QList>
#include <QString>
#include <QTextLayout>

#include <memory>

class QInputMethodEvent;

namespace tintora::ui {

class MemoLayout;

class MemoPreedit {
public:
  // Whether something is being composed.
  bool IsComposing() const { return !text_.isEmpty(); }
  const QString &Text() const { return text_; }
  // The composition's cursor, an offset into Text(), and whether it is shown.
  int Cursor() const { return cursor_; }
  bool CursorShown() const { return cursorShown_; }

  // Takes what an input method event composes: its text, formats and cursor (at the
  // end, shown, unless the event places it).
  void Take(const QInputMethodEvent &event);
  // Ends the composition: nothing composed, no formats, the cursor at 0 and shown.
  void Clear();

  // The row of the caret at caret laid out with the composition in it; null while
  // nothing is composed. Kept until Relay.
  const QTextLayout *Composing(const MemoLayout &layout, qsizetype caret) const;
  // Forgets the row laid out (the caret moved, the text or the font changed).
  void Relay() { composing_.reset(); }

private:
  QString text_;
  QList<QTextLayout::FormatRange> formats_; // offsets into text_
  int cursor_ = 0;
  bool cursorShown_ = true;
  mutable std::unique_ptr<QTextLayout> composing_;
};

} // namespace tintora::ui
