// SPDX-License-Identifier: MIT
// An edit box for a plain text of any size: one row per line, unwrapped.
//
// Qt's editor shapes a whole paragraph whenever its text changes, and measures and
// paints it whole: a line of 100,000 characters costs a tenth of a second a keystroke,
// and the forum code of a long line is one paragraph of millions of characters. This
// view keeps the text as it is, places it with a TMemoLayout (each character's width
// looked up once) and shapes and paints only the part of each row in sight.
//
// It works as an edit box: a caret moved by the arrows, Home/End, Ctrl+Home/End,
// PgUp/PgDn and Ctrl+arrows (by words), Shift extending the selection; mouse
// selection, a double-click selects a word; Ctrl+A, Ctrl+C and a context menu;
// Shift+wheel scrolls sideways. Unless read-only it takes typing and input methods,
// Backspace and Delete, Enter (a line break), Ctrl+X, Ctrl+V, Ctrl+Z and Ctrl+Y, text
// dropped on it, and a middle click pastes the X11 selection.
// Accessibility reads its text (MemoAccessible.h).
#pragma once

#include "MemoLayout.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QString>

#include <utility>
#include <vector>

namespace tintora::ui {

class TMemoView : public QAbstractScrollArea {
  Q_OBJECT
public:
  explicit TMemoView(QWidget *parent);

  QString Text() const { return layout_.Text(); } // every line break as CR LF
  // Takes a text (CR LF, a lone CR or LF, U+2028 and U+2029 each one line break) as
  // one change that cannot be undone; the caret goes to the start, nothing is
  // selected, the view is scrolled to the top left.
  void SetText(const QString &text);
  const TMemoLayout &Layout() const { return layout_; }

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
  qsizetype Anchor() const { return anchor_; }
  qsizetype CursorPosition() const { return position_; }
  void SetSelection(qsizetype anchor, qsizetype position);
  QString SelectedText() const;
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
  // What an input method asks: the caret's place and row, the selection.
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

signals:
  void textChanged();

protected:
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
  // One change of the text: at `at`, `removed` gave way to `inserted`; the selection
  // before it, for its undo.
  struct Change {
    qsizetype at;
    QString removed;
    QString inserted;
    qsizetype anchor;
    qsizetype position;
  };
  // Replaces [from, to) with text and puts the caret after it; typed is true for a
  // typed character, which joins the undo step of the characters typed just before.
  void Replace(qsizetype from, qsizetype to, const QString &text, bool typed);
  void Apply(const Change &change, bool undo);
  // After every change of the text: accessibility hears what went and what came, the
  // caret's goal column is forgotten and the scroll ranges follow the text.
  void Changed(qsizetype at, const QString &removed, const QString &inserted);
  bool EditByKey(QKeyEvent *event);
  // Moves the caret (the anchor too unless keepAnchor), shows it and tells
  // accessibility.
  void MoveCaret(qsizetype position, bool keepAnchor);
  bool MoveByKey(QKeyEvent *event);
  void UpdateScrollBars();
  void ResetFont();
  void RestartBlink();
  int VisibleRows() const;
  int RowTop(int row) const; // viewport y of a row's top
  int RowAt(int y) const;    // the row under a viewport y
  int ContentLeft() const;   // viewport x of every row's start

  TMemoLayout layout_;
  int lineHeight_ = 13;
  qsizetype anchor_ = 0;
  qsizetype position_ = 0;
  TMemoLayout::Fixed goalX_ = -1; // where Up and Down aim, kept over several steps
  bool selecting_ = false;
  std::pair<qsizetype, qsizetype> selectingWord_{-1, -1}; // after a double-click
  bool caretOn_ = false;
  QBasicTimer blink_;
  int wheelRest_ = 0;
  bool readOnly_ = false;
  std::vector<Change> undo_;
  std::vector<Change> redo_;
  bool typing_ = false; // the last change was typed: the next typed character joins it
  QString preedit_;     // what an input method is composing at the caret
};

} // namespace tintora::ui
