// SPDX-License-Identifier: MIT
// Where the characters of a plain text sit when it is shown one row per line, without
// wrapping: its rows, the positions in them and the x offset of every position.
//
// No widget is involved. A plain row (letters, ideographs, punctuation, symbols of the
// BMP written left to right) takes its widths from a measure function (the memo's
// font, or a table in a test), each character and each kerning pair measured once and
// kept; it answers in a time independent of its length, because the x offset is kept
// at a mark every kMarkEvery characters and summed from the nearest mark. A row that
// needs shaping as a whole (combining marks, joiners, characters beyond the BMP such
// as flags and emoji sequences, Hangul jamo, right-to-left scripts, direction
// controls) is laid out with Qt's text layout in the font given to SetFont, which
// gives the visual order, the widths of whole sequences and the valid caret
// positions; without a font it is walked as a plain row. An edit lays out again only
// the rows it touched. Positions are UTF-16 offsets into Text(); a line break is CR LF
// and belongs to no row (a row ends before it, the next starts after it).
#pragma once

#include <QFont>
#include <QString>
#include <QStringView>
#include <QTextLayout>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tintora::ui {

class TMemoLayout {
public:
  // A width or an x offset in units of 1/kUnit pixel, as Qt's text layout adds
  // advances up.
  using Fixed = std::int64_t;
  static constexpr Fixed kUnit = 64;
  // Pixels as a Fixed, rounded to the nearest unit; a Fixed in pixels.
  static Fixed ToFixed(double pixels) { return std::llround(pixels * kUnit); }
  static double ToPixels(Fixed width) { return static_cast<double>(width) / kUnit; }
  // The advance in pixels of a short text in the font: one character (a surrogate
  // pair for one beyond the BMP) or a pair of BMP characters (kerning included).
  using Measure = std::function<double(QStringView)>;
  static constexpr Fixed kTabStop = 80 * kUnit; // a tab stop every 80 pixels, as Qt's memo
  static constexpr qsizetype kMarkEvery = 1024;

  explicit TMemoLayout(Measure measure);

  // Replaces the measure (another font): every width is measured again.
  void SetMeasure(Measure measure);
  // Measures with font and shapes the rows that need it in font; every row is laid
  // out again.
  void SetFont(const QFont &font);

  // Takes a text; CR LF, a lone CR and a lone LF each become one CR LF (U+2028 and
  // U+2029 stay the characters they are).
  // A text that has only CR LF breaks is shared, not copied.
  void SetText(const QString &text);
  const QString &Text() const { return text_; }
  // Replaces the units [from, to) with text (its line breaks as in SetText); from and
  // to must not fall inside a CR LF. Returns the text as it went in.
  QString Replace(qsizetype from, qsizetype to, const QString &text);

  int RowCount() const { return static_cast<int>(rowStarts_.size()); }
  qsizetype RowStart(int row) const { return rowStarts_[static_cast<std::size_t>(row)]; }
  qsizetype RowEnd(int row) const; // before the CR LF that ends it
  int RowOf(qsizetype position) const;
  Fixed WidestRow() const { return widest_; }

  // Whether a row is shaped as a whole (see above), and its layout: one line at
  // (0, 0), its text the row's with each line or paragraph separator as a zero-width
  // space; kept for the rows used last, made again when needed.
  bool IsShaped(int row) const;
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
  // The word keys' stops, as an edit box sets them: a row is made of words (runs of
  // anything but spaces and the ASCII separators . , ? ! @ # $ : ; - < > [ ] ( ) { } = / +
  // % & ^ * ' " ` ~ | \), runs of separators, and spaces. Only a few thousand units
  // around the position are looked at.
  //
  // The start of the next word or run of separators after the spaces that follow this
  // one (or the end of the row), and of this or the previous one, spaces skipped (or the
  // start of the row); a line break is one step.
  qsizetype NextWordStart(qsizetype position) const;
  qsizetype PreviousWordStart(qsizetype position) const;
  // The word or run of separators under a caret position (a double-click there) as
  // [first, second): it starts at the previous stop seen from just after the position
  // and runs to the next space or change between word and separators; empty at the
  // row's start when a space follows, and at the row's end after a space or a separator.
  std::pair<qsizetype, qsizetype> WordAt(qsizetype position) const;

private:
  struct Mark {
    qsizetype at; // a position in the row
    Fixed x;      // its x offset
  };
  void Reset();
  // The part of a position's row that the word keys look at around it.
  std::pair<qsizetype, qsizetype> WordWindow(qsizetype position) const;
  void Lay(); // rows, marks and the widest row of text_
  // Lays out again the rows [first, last] of the text before an edit that moved what
  // follows them by delta units.
  void Relay(int first, int last, qsizetype delta);
  // Lays out the row [begin, end): its marks go to marks (a plain row), or its layout
  // to shaped (a shaped row; null otherwise); returns its width.
  Fixed LayRow(qsizetype begin, qsizetype end, std::vector<Mark> &marks,
               std::unique_ptr<QTextLayout> &shaped);
  std::unique_ptr<QTextLayout> Shape(qsizetype begin, qsizetype end, qsizetype at = -1,
                                     const QString &composing = {},
                                     const QList<QTextLayout::FormatRange> &formats = {}) const;
  void Keep(int row, std::unique_ptr<QTextLayout> layout) const;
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
  // The advance of the character at `at` where the row has reached x; its length in
  // units goes to *length.
  Fixed Advance(qsizetype at, qsizetype rowEnd, Fixed x, int *length) const;
  std::int32_t UnitAdvance(char16_t unit) const;
  std::int32_t Kerning(char16_t first, char16_t second) const;

  Measure measure_;
  QString text_;
  std::optional<QFont> font_;
  std::vector<qsizetype> rowStarts_;
  std::vector<Fixed> rowWidths_;
  std::vector<bool> rowShaped_;
  std::vector<Mark> marks_; // the rows' marks, row after row
  std::vector<std::size_t>
      rowMarks_; // where each row's marks start in marks_ (one more at the end)
  Fixed widest_ = 0;
  // How many rows have each width, once a widest row went (see Relay).
  std::optional<std::unordered_map<Fixed, qsizetype>> widthCounts_;
  mutable bool sawShaping_ = false; // a unit walked needs shaping (LayRow)
  // The layouts of shaped rows used last, by row, with when each was used.
  struct KeptLayout {
    std::unique_ptr<QTextLayout> layout;
    std::uint64_t used;
  };
  mutable std::map<int, KeptLayout> kept_;
  mutable std::uint64_t uses_ = 0;

  static constexpr std::int16_t kUnknown = -32768;
  mutable std::array<std::int32_t, 65536> advances_{}; // per BMP unit; -1 not measured yet
  mutable std::unordered_map<char32_t, std::int32_t> wideAdvances_;         // beyond the BMP
  mutable std::array<std::int16_t, std::size_t{128} * 128> asciiKerning_{}; // ASCII pairs
  mutable std::unordered_map<std::uint32_t, std::int32_t> kerning_;         // other pairs
};

} // namespace tintora::ui
