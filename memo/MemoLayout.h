// SPDX-License-Identifier: MIT
// Where the characters of a plain text sit when it is shown one row per line, without
// wrapping: its rows, the positions in them and the x offset of every position.
//
// No widget is involved, and the text is not its own: it lays out a text that a
// MemoDocument holds, and is told when that text changes. A plain row (letters of the
// Latin, Greek and Cyrillic scripts, ideographs, punctuation, symbols of the BMP written
// left to right) takes its widths
// from GlyphWidths (the memo's font, or a table in a test); it answers in a time
// independent of its length, because the x offset is kept at a mark every kMarkEvery
// characters and summed from the nearest mark. A row that needs shaping as a whole
// (combining marks, joiners, characters beyond the BMP such as flags and emoji
// sequences, Hangul jamo, right-to-left scripts, direction controls, scripts that Qt
// draws with their punctuation in a face of their own such as kana) is laid out with
// Qt's text layout in the font given to SetFont (ShapedRows.h), which gives the visual
// order, the widths of whole sequences and the valid caret positions; without a font
// it is walked as a plain row. An edit lays out again only the rows it touched.
// Positions are UTF-16 offsets into the text, where every line break is CR LF; a line
// break belongs to no row (a row ends before it, the next starts after it).
#pragma once

#include "FaceHeights.h"
#include "GlyphWidths.h"
#include "MemoUnits.h"
#include "RowHeights.h"
#include "ShapedRows.h"

#include <QFont>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tintora::ui {

class MemoLayout {
public:
  using Measure = GlyphWidths::Measure;
  static constexpr qsizetype kMarkEvery = 1024;

  // Lays out text (every line break CR LF), which must outlive the layout, measuring
  // with measure.
  MemoLayout(const QString &text, Measure measure);
  MemoLayout(const MemoLayout &) = delete;
  MemoLayout &operator=(const MemoLayout &) = delete;

  // Replaces the measure (another font): every width is measured again.
  void SetMeasure(Measure measure);
  // Measures with font and shapes the rows that need it in font; every row is laid
  // out again.
  void SetFont(const QFont &font);
  // Lays out the whole text again (after it was replaced whole).
  void Lay();
  // After the units [from, to) of the text (positions as they were) gave way to
  // `inserted` units: lays out again the rows that the change touched. Neither from nor
  // to was inside a line break.
  void Replaced(qsizetype from, qsizetype to, qsizetype inserted);

  const QString &Text() const { return text_; }
  int RowCount() const { return static_cast<int>(rowStarts_.size()); }
  qsizetype RowStart(int row) const { return rowStarts_[static_cast<std::size_t>(row)]; }
  qsizetype RowEnd(int row) const; // before the CR LF that ends it
  int RowOf(qsizetype position) const;
  Fixed WidestRow() const { return widest_; }

  // The rows' heights in pixels: as Qt's text layout makes a line, as tall as the faces
  // its characters are drawn in (FaceHeights.h; a shaped row as its layout's line), the
  // font's line height for most rows; every row is that tall without a font.
  int PlainHeight() const { return heights_.Plain(); }
  int RowHeight(int row) const { return heights_.Line(row).height; }
  // The baseline of a row under its top, and its height before it is rounded up.
  Fixed RowAscent(int row) const { return heights_.Line(row).ascent; }
  Fixed RowExactHeight(int row) const {
    const RowLine line = heights_.Line(row);
    return line.ascent + line.depth;
  }
  // A row's top counted from the first row's top, and the row at such a y (the first
  // above the rows, the last below them).
  std::int64_t RowY(int row) const { return heights_.Top(row); }
  int RowAtY(std::int64_t y) const { return heights_.RowAt(y, RowCount()); }

  // Whether a row is shaped as a whole (see above), and its layout: one line at
  // (0, 0), its text the row's with each line or paragraph separator as a zero-width
  // space; kept for the rows used last, made again when needed.
  bool IsShaped(int row) const;
  // Whether a row's first strong character is right-to-left (a shaped row only).
  bool IsRightToLeft(int row) const;
  const QTextLayout &Shaped(int row) const;
  // A row laid out as Shaped lays it out (in the font given to SetFont, Qt's default
  // font without one), with what an input method composes shown at the position at,
  // in formats whose offsets count from the row's start, the composed text included.
  std::unique_ptr<QTextLayout> Compose(int row, qsizetype at, const QString &composing,
                                       const QList<QTextLayout::FormatRange> &formats) const;

  // The x offset of a position from the start of its row: where the caret at the
  // position is drawn (in a right-to-left run, at the right of the character).
  Fixed X(qsizetype position) const;
  // The caret position in row nearest to the x offset x (a click's position).
  qsizetype PositionAt(int row, Fixed x) const;
  // The position of the character in row under the x offset x (the last one when
  // beyond the row's end); in a plain row the last position whose x offset is at most
  // x (where painting may start).
  qsizetype PositionBefore(int row, Fixed x) const;
  // Whether the caret may stand at a position: not inside a line break nor inside a
  // character made of several units.
  bool IsCaretPosition(qsizetype position) const;

  // One step of the caret: a character made of several units (a surrogate pair, a
  // letter and its marks, a flag, an emoji sequence) is one step, and so is a line
  // break.
  qsizetype NextPosition(qsizetype position) const;
  qsizetype PreviousPosition(qsizetype position) const;

private:
  struct Mark {
    qsizetype at; // a position in the row
    Fixed x;      // its x offset
  };
  // Rows laid out afresh: their starts, widths, whether shaped, their marks (how many
  // each has) and the layouts of the shaped ones.
  struct Rows {
    std::vector<qsizetype> starts;
    std::vector<Fixed> widths;
    std::vector<RowLine> lines;
    std::vector<bool> shaped;
    std::vector<Mark> marks;
    std::vector<std::size_t> markCounts;
    std::vector<std::unique_ptr<QTextLayout>> layouts;
  };
  // Lays out the rows of the text from begin up to end (a row's end).
  Rows LayRows(qsizetype begin, qsizetype end);
  // Lays out again the rows [first, last] of the text before an edit that moved what
  // follows them by delta units.
  void Relay(int first, int last, qsizetype delta);
  // The marks of the rows [first, last] give way to those of rows; later marks move
  // by delta units.
  void SpliceMarks(std::size_t first, std::size_t last, const Rows &rows, qsizetype delta);
  // The widest row after the rows [first, last] gave way to rows of widths.
  void UpdateWidest(std::size_t first, std::size_t last, const std::vector<Fixed> &widths);
  // Lays out the row [begin, end): its marks go to marks (a plain row), or its layout
  // to shaped (a shaped row; null otherwise), its height and baseline to line; returns
  // its width.
  Fixed LayRow(qsizetype begin, qsizetype end, std::vector<Mark> &marks,
               std::unique_ptr<QTextLayout> &shaped, RowLine &line);
  // The offset in a shaped row's layout nearest to x.
  qsizetype ShapedPositionAt(int row, Fixed x, bool onCharacter) const;
  Mark MarkBefore(int row, qsizetype position) const;
  // The last mark of the row at or left of x (the row's start when there is none).
  Mark MarkBeforeX(int row, Fixed x) const;
  // The first position in row whose character x falls before: before the character's
  // middle when nearest, before its end otherwise.
  qsizetype WalkToX(int row, Fixed x, bool nearest) const;
  // The x offset at `to`, walking from `from` at x; rowEnd ends the kerning.
  Fixed Walk(qsizetype from, Fixed x, qsizetype to, qsizetype rowEnd) const;

  const QString &text_;
  GlyphWidths widths_;
  std::optional<QFont> font_;
  std::vector<qsizetype> rowStarts_;
  std::vector<Fixed> rowWidths_;
  std::vector<bool> rowShaped_;
  std::vector<Mark> marks_; // the rows' marks, row after row
  std::vector<std::size_t>
      rowMarks_; // where each row's marks start in marks_ (one more at the end)
  Fixed widest_ = 0;
  FaceHeights faces_;
  RowHeights heights_;
  // How many rows have each width, once a widest row went (see UpdateWidest).
  std::optional<std::unordered_map<Fixed, qsizetype>> widthCounts_;
  mutable ShapedRows shaped_;
};

} // namespace tintora::ui
