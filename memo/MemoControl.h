// SPDX-License-Identifier: MIT
// What editing in the memo means, apart from the widget that shows it: the widget's
// handlers pass their events on to it, as Qt's box passes them to its text control.
//
// It owns the document (the text, its caret and selection, its undo steps) and turns
// keys (MemoKeys.h), the mouse (a click, Shift+click, a double-click selecting a word,
// a triple-click the row with its line break, a drag selecting on from any of them, a
// middle click pasting the X11 selection), the clipboard, dropped text, the context
// menu and an input method's composition (MemoPreedit.h) into the document's calls.
// After each it tells the view what to show (the caret scrolled into sight, the
// caret's blink restarted), the input method what changed, accessibility what moved or
// changed, the X11 selection what is selected, and emits Change for an edit.
#pragma once

#include "MemoDocument.h"
#include "MemoPreedit.h"

#include <QBasicTimer>
#include <QObject>
#include <QPoint>
#include <QVariant>

#include <memory>
#include <optional>

class QContextMenuEvent;
class QDragMoveEvent;
class QDropEvent;
class QInputMethodEvent;
class QKeyEvent;
class QMenu;
class QMouseEvent;

namespace tintora::ui {

class MemoView;

class MemoControl : public QObject {
  Q_OBJECT
public:
  // The control of view, which shows its document; measure gives the widths of the
  // characters until the view sets its font.
  MemoControl(MemoView &view, MemoLayout::Measure measure);

  // The text with its caret, selection and undo steps; what an input method composes;
  // whether the box takes no edits.
  const MemoDocument &Document() const { return document_; }
  const MemoPreedit &Preedit() const { return preedit_; }
  bool IsReadOnly() const { return readOnly_; }
  // Whether the caret is drawn now: it blinks on, and the view has the focus.
  bool CaretShown() const;

  // The commands (see MemoView).
  void SetText(const QString &text);
  void SetReadOnly(bool readOnly);
  void SetSelection(qsizetype anchor, qsizetype position);
  void SelectAll();
  void Copy() const;
  void Insert(const QString &text);
  void DeleteSelection() { Insert(QString()); }
  void Cut();
  void Paste();
  void Undo();
  void Redo();

  // Another font: the document lays itself out in it, and what is composed too.
  void SetFont(const QFont &font);

  // The view's handlers pass their events on: a key (true when it was the box's), a
  // key asking whether it is the box's before a shortcut takes it, the mouse, the
  // focus, the context menu, an input method, dragged and dropped text.
  bool KeyPress(QKeyEvent *event);
  bool TakesKey(const QKeyEvent *event) const;
  void MousePress(QMouseEvent *event);
  void MouseDoubleClick(QMouseEvent *event);
  // A selecting drag (the left button held since a press on the view) is at a
  // viewport point; false when no drag is selecting.
  bool Selecting() const { return selecting_; }
  void DragTo(QPoint at);
  // Ends a selecting drag at the left button's release; false when none was.
  bool MouseRelease(QMouseEvent *event);
  void FocusIn();
  void FocusOut();
  void ContextMenu(QContextMenuEvent *event);
  void InputMethod(QInputMethodEvent *event);
  // What an input method asks of the text (the view answers where things are drawn):
  // the text around the caret (its row, or a part of a long one) with the caret's and
  // the anchor's places in it, the selection and the kind of text taken; none for what
  // it does not answer.
  std::optional<QVariant> InputMethodQuery(Qt::InputMethodQuery query) const;
  void DragMove(QDragMoveEvent *event); // a drag entering or moving over the view
  void Drop(QDropEvent *event);
  // Tells the input method, while the view has the focus, that what it asks
  // (MemoView::inputMethodQuery) has changed.
  void TellInputMethod() const;

signals:
  void Change();

protected:
  void timerEvent(QTimerEvent *event) override;

private:
  // Runs a change of the document's caret or selection, then shows the caret and tells
  // accessibility where it is, and what is selected when something was or is.
  template <class Command> void MoveSelection(Command &&command);
  // Runs an edit of the document (a no-op when it returns none), then tells
  // accessibility what went and what came, lets the scroll ranges follow the text,
  // shows the caret and emits Change.
  template <class Command> void EditText(Command &&command);
  // The second half of both: scrolls the caret into view (unless show is false),
  // restarts its blink, tells the input method and accessibility (the selection too
  // when there was one or there is one now).
  void CaretMoved(bool hadSelection, bool show = true);
  // The selection onto the X11 selection, where there is one.
  void PublishSelection() const;
  // A caret key: its step, which way (Left and Right go the other way in a
  // right-to-left row), with Shift extending the selection.
  void MoveByKey(MemoDocument::Step step, bool forward, bool select);
  void RestartBlink();

  MemoView &view_;
  MemoDocument document_;
  MemoPreedit preedit_;
  bool readOnly_ = false;
  bool selecting_ = false;
  std::optional<MemoDocument::Range> selectingWord_; // after a double-click
  std::optional<MemoDocument::Range> selectingRow_;  // after a triple-click
  bool pressedOnSelection_ = false;                  // the press was a plain one on the selection
  int pageCaretTop_ = -1;   // the caret's viewport y before consecutive page keys, or -1
  QPoint doubleClickAt_;    // where the last double-click was
  QBasicTimer tripleClick_; // runs while a click there is a triple-click
  bool caretOn_ = false;
  QBasicTimer blink_;
};

} // namespace tintora::ui
