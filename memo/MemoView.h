// SPDX-License-Identifier: MIT
// An edit box for a plain text of any size: one row per line, unwrapped.
//
// Qt's editor shapes a whole paragraph whenever its text changes, and measures and
// paints it whole: a line of 100,000 characters costs a tenth of a second a keystroke,
// and the forum code of a long line is one paragraph of millions of characters. This
// view keeps the text as it is, places it with a TMemoLayout (each character's width
// looked up once) and shapes and paints only the part of each row in sight. What
// editing does to the text, the caret and the undo steps is its TMemoModel's.
//
// It works as an edit box: a caret moved by the arrows, Home/End, Ctrl+Home/End,
// PgUp/PgDn and Ctrl+arrows (by words), Shift extending the selection; mouse
// selection (scrolling on while the button is held beyond an edge), a double-click
// selects a word, a triple-click the row with its line break; Ctrl+A, Ctrl+C and a
// context menu; Shift+wheel scrolls sideways. Every selection, by the keys or the
// mouse, becomes the X11 selection. Unless read-only it takes typing and input
// methods, Backspace and Delete, Enter (a line break), Ctrl+X, Ctrl+V, Ctrl+Z, Ctrl+Y
// and Ctrl+Shift+Z, text dropped on it, and a middle click pastes the X11 selection.
// Accessibility reads its text (MemoAccessible.h).
#pragma once

#include "MemoLayout.h"
#include "MemoModel.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QString>
#include <QTextCharFormat>

#include <memory>
#include <optional>

class QMenu;
class QPainter;

namespace tintora::ui {

class TMemoView : public QAbstractScrollArea {
  Q_OBJECT
public:
  explicit TMemoView(QWidget *parent);

  QString Text() const { return model_.Text(); } // every line break as CR LF
  // Takes a text (CR LF, a lone CR or LF, U+2028 and U+2029 each one line break) as
  // one change that cannot be undone; the caret goes to the start, nothing is
  // selected, the view is scrolled to the top left.
  void SetText(const QString &text);
  // The text with its caret, selection and undo steps, and where its characters sit.
  const TMemoModel &Model() const { return model_; }
  const TMemoLayout &Layout() const { return model_.Layout(); }

  bool isReadOnly() const { return readOnly_; }
  void setReadOnly(bool readOnly);

  // The editing commands; each change is one undo step and one textChanged.
  // Insert replaces the selection with text, as typing or pasting it does (nothing
  // happens while read-only).
  void Insert(const QString &text);
  void Cut();
  void Paste(); // the clipboard's text
  void Undo();
  void Redo();

  // The selection runs from the anchor to the caret; they are equal when nothing is
  // selected. SetSelection clamps both to the text, keeps them off the middle of a
  // line break and scrolls the caret into view.
  qsizetype Anchor() const { return model_.Anchor(); }
  qsizetype CursorPosition() const { return model_.Position(); }
  void SetSelection(qsizetype anchor, qsizetype position);
  QString SelectedText() const { return model_.SelectedText(); }
  void SelectAll();
  void Copy() const; // the selection onto the clipboard; nothing without one

  int FirstVisibleRow() const;
  int LineHeight() const { return lineHeight_; }
  // The character at a position as a viewport rectangle (no width at a row's end),
  // and the position nearest to a viewport point.
  QRect CharacterRect(qsizetype position) const;
  qsizetype PositionAt(QPoint at) const;
  // Scrolls as little as needed to show a position.
  void EnsureVisible(qsizetype position);
  // The caret as drawn, a viewport rectangle one pixel wide: in what an input method
  // composes while it composes.
  QRect CaretRect() const;
  // The context menu, as Qt's own edit box builds it: Undo, Redo, Cut, Copy, Paste,
  // Delete and Select All (only Copy and Select All while read-only), each enabled when
  // it would do something, in Qt's own words in the user's language with its shortcut
  // shown as Qt shows it. The menu is a child of the view.
  std::unique_ptr<QMenu> CreateContextMenu();
  // What an input method asks: where the caret and the anchor are drawn, the text
  // around the caret (its row, or a part of a long one) with the caret's and the
  // anchor's places in it, the selection, the font and the kind of text taken.
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

signals:
  void textChanged();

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
  // Runs a change of the model's caret or selection, then shows the caret and tells
  // accessibility where it is, and what is selected when something was or is.
  template <class Change> void MoveSelection(Change &&change);
  // Runs an edit of the model (a no-op when it returns none), then tells
  // accessibility what went and what came, lets the scroll ranges follow the text,
  // shows the caret and emits textChanged.
  template <class Change> void EditText(Change &&change);
  // The second half of both: scrolls the caret into view (unless show is false),
  // restarts its blink, tells the input method and accessibility (the selection too
  // when there was one or there is one now).
  void CaretMoved(bool hadSelection, bool show = true);
  // Tells the input method that what it asks (inputMethodQuery) has changed.
  void TellInputMethod() const;
  // Whether a key is one the box takes (it claims it before a shortcut would).
  bool TakesKey(const QKeyEvent *event) const;
  // The caret's row with what the input method composes, laid out; null while it
  // composes nothing.
  const QTextLayout *Composing() const;
  // The selection onto the X11 selection, where there is one.
  void PublishSelection() const;
  // A drag that selects, to a viewport point; and one step of it held beyond an edge:
  // the view scrolls towards the point.
  void DragTo(QPoint at);
  void AutoScroll();
  int AutoScrollInterval() const; // ms between steps, shorter the farther beyond
  // The keys that edit (unless read-only) and those that move the caret; false for
  // any other key.
  bool EditByKey(QKeyEvent *event);
  bool MoveByKey(QKeyEvent *event);
  // Page Up or Page Down, as Qt's box: scrolls the view a page (less at either end) and
  // returns how many rows the caret goes: at least one, on until it is drawn no higher
  // (Page Up) or no lower (Page Down) than before the first of consecutive page keys; to
  // the first row from a view at the top, to the last where the rest of the text is in
  // sight.
  int ScrollPage(bool forward);
  // Painting, in steps: the selection's colours (they fade without the focus); the
  // part of a row between the x offsets left and right, a few characters wider for
  // glyphs that reach over their advance; a row's part in sight with its selection
  // and the caret, its top at viewport y; what an input method composes.
  QTextCharFormat SelectionFormat() const;
  TMemoModel::Range PartInSight(int row, TMemoLayout::Fixed left, TMemoLayout::Fixed right) const;
  void PaintRow(QPainter &p, int row, int y, TMemoLayout::Fixed left, TMemoLayout::Fixed right,
                const QTextCharFormat &selected);
  // A row laid out whole (a shaped row, or the one an input method composes in), with
  // the selection and the caret at the offset caret in its layout (none when -1).
  // clip bounds what is drawn.
  void PaintLaidOutRow(QPainter &p, const QTextLayout &laid, int row, int y, int caret,
                       const QRectF &clip, const QTextCharFormat &selected);
  void UpdateScrollBars();
  void ResetFont();
  void RestartBlink();
  int VisibleRows() const;
  int RowTop(int row) const; // viewport y of a row's top
  int RowAt(int y) const;    // the row under a viewport y
  int ContentLeft() const;   // viewport x of every row's start

  TMemoModel model_;
  int lineHeight_ = 13;
  bool selecting_ = false;
  std::optional<TMemoModel::Range> selectingWord_; // after a double-click
  std::optional<TMemoModel::Range> selectingRow_;  // after a triple-click
  bool pressedOnSelection_ = false;                // the press was a plain one on the selection
  int pageCaretTop_ = -1;   // the caret's viewport y before consecutive page keys, or -1
  QPoint dragAt_;           // where the selecting drag is
  QBasicTimer autoScroll_;  // runs while it is beyond an edge
  QPoint doubleClickAt_;    // where the last double-click was
  QBasicTimer tripleClick_; // runs while a click there is a triple-click
  bool caretOn_ = false;
  QBasicTimer blink_;
  int wheelRest_ = 0;
  bool readOnly_ = false;
  // What an input method is composing at the caret, its formats (offsets in it) and
  // its cursor (shown or not).
  QString preedit_;
  QList<QTextLayout::FormatRange> preeditFormats_;
  int preeditCursor_ = 0;
  bool preeditCursorShown_ = true;
  mutable std::unique_ptr<QTextLayout> composing_; // made from them by Composing()
};

} // namespace tintora::ui
