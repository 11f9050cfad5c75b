// SPDX-License-Identifier: MIT
// A memo's text as editing sees it, without a widget: the text with its line breaks
// (every one kept as CR LF), the caret and the selection, the edits (typing, pasting,
// deleting, an input method's commit) with their undo and redo steps, and where each
// caret key leads. Its MemoLayout lays the text out and is told of every change.
//
// Positions are UTF-16 offsets into Text(). The memo's control turns keys, the mouse
// and the clipboard into these calls, then shows the result and tells accessibility.
#pragma once

#include "MemoLayout.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace tintora::ui {

class MemoDocument {
public:
  // The positions [from, to).
  struct Range {
    qsizetype from;
    qsizetype to;
    bool IsEmpty() const { return from == to; }
  };
  // What one edit did: at `at`, `removed` gave way to `inserted`.
  struct Edit {
    qsizetype at;
    QString removed;
    QString inserted;
    // Where a position of the text before the edit is after it; one in what went is
    // after what came.
    qsizetype Follow(qsizetype p) const {
      if (p < at) return p;
      if (p >= at + removed.size()) return p - removed.size() + inserted.size();
      return at + inserted.size();
    }
  };
  // How far a caret key moves: a character (a letter with its marks, a surrogate pair
  // or a line break), a word, a row, a page of rows, to the row's edge, to the text's.
  enum class Step { Character, Word, Row, Page, RowEdge, TextEdge };

  // measure gives the widths of the characters (GlyphWidths).
  explicit MemoDocument(MemoLayout::Measure measure);
  MemoDocument(const MemoDocument &) = delete;
  MemoDocument &operator=(const MemoDocument &) = delete;

  const MemoLayout &Layout() const { return layout_; }
  const QString &Text() const { return text_; }
  // Measures every width again (another font); SetFont shapes the rows that need it
  // in the font too (MemoLayout::SetFont).
  void SetMeasure(MemoLayout::Measure measure);
  void SetFont(const QFont &font);
  // Takes a text as a change that cannot be undone; CR LF, a lone CR and a lone LF each
  // become one CR LF (U+2028 and U+2029 stay the characters they are), and a text that
  // has only CR LF breaks is shared, not copied: no undo or redo step is left, the caret goes to
  // the start, nothing is selected.
  void SetText(const QString &text);

  // The selection runs from the anchor to the caret; they are equal when nothing is
  // selected.
  qsizetype Anchor() const { return anchor_; }
  qsizetype Position() const { return position_; }
  Range Selection() const; // the anchor and the caret in order
  bool HasSelection() const { return anchor_ != position_; }
  QString SelectedText() const;

  // Selects from anchor to position, both clamped to the text and kept off the middle
  // of a line break and of a character made of several units (moved to its start);
  // the next typed character begins an undo step of its own.
  void SetSelection(qsizetype anchor, qsizetype position);
  void SelectAll();
  // Puts the caret at a position of the text, and the anchor with it unless
  // keepAnchor (a drag that selects). Up and Down aim at its x offset from there on, as
  // after every move of the caret but theirs.
  void MoveCaret(qsizetype position, bool keepAnchor);
  // A click at a position: the caret goes there (extend keeps the anchor, as
  // Shift+click), the next typed character begins an undo step, and Up and Down aim
  // at the caret's new x offset.
  void Click(qsizetype position, bool extend);
  // One caret key: the caret moves a step forward or back, the anchor with it unless
  // select. An arrow without select ends a selection at its edge. Row and Page keep
  // the x offset they aim at over several steps, and Page moves pageRows rows. Where
  // there is no row to go to nothing moves, except that Shift+Up and Shift+Down select
  // to the row's edge, and the next Up or Down aims at the edge's x offset.
  void Move(Step step, bool forward, bool select, int pageRows);
  // Selects the word, or run of spaces or punctuation, at a position (a double-click
  // there) and returns it.
  Range SelectWordAt(qsizetype position);
  // Selects the row at a position with its line break (a triple-click there) and
  // returns it.
  Range SelectRowAt(qsizetype position);
  // Extends the selection of a triple-clicked row by whole rows to a position (a drag
  // on from the triple-click), in either direction; a position within those rows, or at
  // either of their edges, selects just them.
  void SelectRowsTo(Range rows, qsizetype position);
  // Extends the selection of a double-clicked word by whole words to a position (a
  // drag on from the double-click), in either direction.
  void SelectWordsTo(Range word, qsizetype position);
  // A Shift+click at a position after a double-click selected word, at the x offset x
  // in the position's row, as in Qt's box: inside word (its edges included) it selects
  // word again; elsewhere the selection runs from the far edge of word to the edge of the
  // word under the position nearer to x, when there is one there and x lies within it;
  // otherwise nothing changes and it returns false.
  bool ExtendWordwise(Range word, qsizetype position, Fixed x);

  // The edits. Each replaces a part of the text and is one undo step; the redo steps
  // are dropped, the caret goes after what went in and nothing is selected. Each
  // returns what it did; an edit that would remove nothing and insert nothing does
  // nothing at all (no undo step, the redo steps kept) and returns nothing.
  //
  // Insert replaces the selection with text, as pasting does; Type too, and a
  // character typed right where the last edit's text went in joins its undo step (one
  // typed over a selection begins a step), unless that text ends with a line break.
  // After an undo or a redo, the step then on top takes the typing at the end of its text
  // when no edit wrote text after it (a cut undone leaves the typing before it open).
  std::optional<Edit> Insert(const QString &text);
  std::optional<Edit> Type(const QString &text);
  // Backspace: the selection, or one unit back (a surrogate pair and a line break
  // whole, so a letter's marks go one by one). Backspaces and Deletes without a
  // selection, each right beside what the ones before took, are one undo step.
  std::optional<Edit> DeleteBack();
  // Delete: the selection, or the character after the caret.
  std::optional<Edit> DeleteForward();
  // Ctrl+Backspace and Ctrl+Delete: the selection, or back to the start of this or
  // the previous word, or on to the start of the next.
  std::optional<Edit> DeleteWordBack();
  std::optional<Edit> DeleteWordForward();
  // An input method's commit, one undo step: takes the selection out, then replaces
  // the `length` units `start` units from the caret with text (a start outside the text
  // counts from the caret, an end outside it replaces nothing; widened to hold a line
  // break whole where they would cut one). The caret then stays where it was in the text
  // around them, and goes after text when it was inside them or at their start; undoing
  // it puts the caret after the replaced units when it stood at their start (after the
  // selection that comes back too), else after the selection when there was one, and
  // otherwise back where it stood.
  std::optional<Edit> Commit(const QString &text, qsizetype start, qsizetype length);

  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  // Takes back the last edit: the text as it was before it, the caret after what
  // came back (or where what went in was; where it stood before an input method's
  // commit) and nothing selected.
  std::optional<Edit> Undo();
  // Makes the last undone edit again; the caret goes after what went in.
  std::optional<Edit> Redo();

private:
  // What the last edit was, for joining the next one to its undo step.
  enum class Run { None, Typing, DeletingBack, DeletingForward };
  // One undo step.
  struct Change {
    Edit edit;
    qsizetype caretBefore = -1; // where undoing it puts the caret, when not after the text
    bool typingJoins = false;   // typing at the end of its text joins it
    std::uint64_t wrote = 0;    // the count of edits that wrote text, after its last text
  };
  // Replaces [from, to) with text; a run other than None joins the undo step of the
  // same run going on just there. Nothing when both are empty.
  std::optional<Edit> Replace(qsizetype from, qsizetype to, const QString &text, Run run);
  // Puts the text back as before a change (undo) or as after it.
  Edit Apply(const Change &change, bool undo);
  // Replaces the units [from, to) with text, its line breaks made CR LF, and lays out
  // what changed; returns the text as it went in.
  QString Splice(qsizetype from, qsizetype to, const QString &text);

  QString text_;
  MemoLayout layout_; // after text_, which it lays out
  qsizetype anchor_ = 0;
  qsizetype position_ = 0;
  Fixed goalX_ = -1; // where Up and Down aim, kept over several steps
  std::vector<Change> undo_;
  std::vector<Change> redo_;
  bool typingJoins_ = false;  // the last undo step's text is still open to typing
  bool removalJoins_ = false; // the last undo step is Backspaces and Deletes
  // How many edits wrote text so far (undo and redo write none): typing after an undo or a
  // redo joins the step then on top only when no text was written after that step's own.
  std::uint64_t wrote_ = 0;
};

} // namespace tintora::ui
