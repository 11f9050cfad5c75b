// SPDX-License-Identifier: MIT
// An edit box for a plain text of any size: one row per line, unwrapped.
//
// Qt's editor shapes a whole paragraph whenever its text changes, and measures and
// paints it whole: a line of 100,000 characters costs a tenth of a second a keystroke,
// and the forum code of a long line is one paragraph of millions of characters. This
// box keeps the text as it is, places it with a MemoLayout (each character's width
// looked up once) and shapes and paints only the part of each row in sight.
//
// The widget is a scroll area, as Qt's plain text box is: it keeps the geometry (rows
// as tall as the faces they hold under a margin, the scroll bars, the wheel, scrolling on while a
// selecting drag is held beyond an edge) and paints the rows in sight
// (MemoRowPainter.h). Its handlers pass every other event on to its MemoControl,
// which owns what editing means: the keys, the mouse selection, the commands, the
// clipboard and the X11 selection, drops, the context menu, the caret's blink, input
// methods and the change notices. Accessibility reads its text (MemoAccessible.h).
//
// It works as an edit box: a caret moved by the arrows, Home/End, Ctrl+Home/End,
// PgUp/PgDn and Ctrl+arrows (by words), Shift extending the selection; mouse
// selection, a double-click selects a word, a triple-click the row with its line
// break; Ctrl+A, Ctrl+C and a context menu; Shift+wheel scrolls sideways. Unless
// read-only it takes typing and input methods, Backspace and Delete, Enter (a line
// break), Ctrl+X, Ctrl+V, Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z, text dropped on it, and a
// middle click pastes the X11 selection.
#pragma once

#include "MemoControl.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QString>

#include <memory>

class QMenu;

namespace tintora::ui {

class MemoView : public QAbstractScrollArea {
  Q_OBJECT
public:
  explicit MemoView(QWidget *parent);

  QString Text() const { return Document().Text(); } // every line break as CR LF
  // Takes a text (CR LF, a lone CR or LF, U+2028 and U+2029 each one line break) as
  // one change that cannot be undone; the caret goes to the start, nothing is
  // selected, the view is scrolled to the top left.
  void SetText(const QString &text) { control_->SetText(text); }
  // The text with its caret, selection and undo steps, and where its characters sit.
  const MemoDocument &Document() const { return control_->Document(); }
  const MemoLayout &Layout() const { return Document().Layout(); }

  // A read-only box takes no edits, no input method and no drops; setting it ends what
  // an input method composes.
  bool IsReadOnly() const { return control_->IsReadOnly(); }
  void SetReadOnly(bool readOnly) { control_->SetReadOnly(readOnly); }

  // The editing commands; each change is one undo step and one Change.
  // Insert replaces the selection with text, as typing or pasting it does (nothing
  // happens while read-only).
  void Insert(const QString &text) { control_->Insert(text); }
  void Cut() { control_->Cut(); }
  void Paste() { control_->Paste(); } // the clipboard's text
  void Undo() { control_->Undo(); }
  void Redo() { control_->Redo(); }

  // The selection runs from the anchor to the caret; they are equal when nothing is
  // selected. SetSelection clamps both to the text, keeps them off the middle of a
  // line break and scrolls the caret into view.
  qsizetype Anchor() const { return Document().Anchor(); }
  qsizetype CursorPosition() const { return Document().Position(); }
  void SetSelection(qsizetype anchor, qsizetype position) {
    control_->SetSelection(anchor, position);
  }
  QString SelectedText() const { return Document().SelectedText(); }
  void SelectAll() { control_->SelectAll(); }
  void Copy() const { control_->Copy(); } // the selection onto the clipboard; nothing without one

  // The row at the top of the view, and the height in pixels of a row in the font's
  // own face (a row is as tall as the faces it holds: MemoLayout::RowHeight).
  int FirstVisibleRow() const;
  int LineHeight() const { return Layout().PlainHeight(); }
  // Viewport x of every row's start.
  int ContentLeft() const;
  // The character at a position as a viewport rectangle (no width at a row's end),
  // and the position nearest to a viewport point.
  QRect CharacterRect(qsizetype position) const;
  qsizetype PositionAt(QPoint at) const;
  // Scrolls as little as needed to show a position.
  void EnsureVisible(qsizetype position);
  // The caret as drawn, a viewport rectangle one pixel wide: in what an input method
  // composes while it composes.
  QRect CaretRect() const;
  // The scroll bars' ranges and steps for the text's rows and its widest row.
  void UpdateScrollBars();
  // Page Up or Page Down, as Qt's box: scrolls the view a page (less at either end) and
  // returns how many rows the caret goes: at least one, on until it is drawn no higher
  // (Page Up) or no lower (Page Down) than caretTop, the caret's viewport y before the
  // first of consecutive page keys (set here when it is -1); to the first row from a
  // view at the top, to the last where the rest of the text is in sight.
  int ScrollPage(bool forward, int &caretTop);
  // The context menu, as Qt's own edit box builds it (MemoContextMenu.h), a child of
  // the view.
  std::unique_ptr<QMenu> CreateContextMenu();
  // What an input method asks: where the caret and the anchor are drawn, the font, and
  // what the control answers of the text.
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

signals:
  void Change();

protected:
  bool event(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void changeEvent(QEvent *event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;
  void timerEvent(QTimerEvent *event) override;
  void inputMethodEvent(QInputMethodEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dragMoveEvent(QDragMoveEvent *event) override;
  void dropEvent(QDropEvent *event) override;

private:
  // One step of a selecting drag held beyond an edge: the view scrolls towards it.
  void AutoScroll();
  int AutoScrollInterval() const; // ms between steps, shorter the farther beyond
  void ResetFont();
  int Seen() const; // the pixels below the top margin where whole rows are seen
  // The first row of a view whose last row seen whole is last; how many rows a view
  // whose first row is first shows whole (at least one).
  int FirstRowShowing(int last) const;
  int RowsShown(int first) const;
  int RowTop(int row) const; // viewport y of a row's top
  int RowAt(int y) const;    // the row under a viewport y

  MemoControl *control_;   // a child of the view
  QPoint dragAt_;          // where the selecting drag is
  QBasicTimer autoScroll_; // runs while it is beyond an edge
  int wheelRest_ = 0;      // the part of a fine-grained turn too small for a step
};

} // namespace tintora::ui
