// SPDX-License-Identifier: MIT
#include "MemoLayout.h"

#include <QFontMetricsF>

#include <QTextBoundaryFinder>
#include <cmath>

#include <algorithm>

namespace tintora::ui {

namespace {

// How far the caret's steps look around a position: a character longer than this is
// stepped through in pieces.
constexpr qsizetype kCharacterWindow = 64;

// The rows' line without a font.
constexpr RowLine kPlainLine = {13, 10 * kUnit, 3 * kUnit};

// The entries [first, last] of a list give way to those of with.
template <class List>
void Splice(List &list, std::size_t first, std::size_t last, const List &with) {
  // Entries both lists have are overwritten in place, and only the difference is inserted or
  // erased. Replacing the three entries [2, 4] by five overwrites three and inserts two at 5; by
  // one, it overwrites entry 2 and erases 3 and 4.
  const auto at = list.begin() + static_cast<std::ptrdiff_t>(first);
  const std::size_t common = std::min<std::size_t>(last - first + 1, with.size());
  std::copy(with.begin(), with.begin() + static_cast<std::ptrdiff_t>(common), at);
  if (with.size() > common)
    list.insert(at + static_cast<std::ptrdiff_t>(common),
                with.begin() + static_cast<std::ptrdiff_t>(common), with.end());
  else
    list.erase(at + static_cast<std::ptrdiff_t>(common),
               at + static_cast<std::ptrdiff_t>(last - first + 1));
}

} // namespace

MemoLayout::MemoLayout(const QString &text, Measure measure)
    : text_(text), widths_(std::move(measure)) {
  // Lay asks faces_ for the line of each plain row, so the faces are set first. No font is set
  // yet, and until SetFont no row is shaped here, even one that needs it.
  faces_.SetFont(std::nullopt, kPlainLine);
  Lay();
}

// The marks and row widths hold offsets made with the old measure, so every row is laid again.
void MemoLayout::SetMeasure(Measure measure) {
  widths_.SetMeasure(std::move(measure));
  Lay();
}

void MemoLayout::SetFont(const QFont &font) {
  // The font is stored before SetMeasure, whose Lay shapes rows with it. The text is laid out
  // once, not once for the font and again for the widths.
  font_ = font;
  faces_.SetFont(font, kPlainLine);
  SetMeasure([metrics = QFontMetricsF(font)](QStringView s) {
    return metrics.horizontalAdvance(s.toString());
  });
}

// The text must already be changed when this is called, while from and to are positions of the old
// text. RowOf still answers for the old rows, as rowStarts_ is not updated yet. Replacing [5, 7)
// by 6 units gives a delta of 4.
void MemoLayout::Replaced(qsizetype from, qsizetype to, qsizetype inserted) {
  Relay(RowOf(from), RowOf(to), inserted - (to - from));
}

void MemoLayout::Lay() {
  rowStarts_.clear();
  rowWidths_.clear();
  rowShaped_.clear();
  marks_.clear();
  rowMarks_.clear();
  shaped_.Clear();
  widthCounts_.reset();
  widest_ = 0;
  heights_.Reset(faces_.Plain());
  const qsizetype n = text_.size();
  // The loop adds a row before it looks for the end, so an empty text has one row and a text that
  // ends with a line break has an empty last one: "ab\r\n" gives rows at 0 and 4.
  for (qsizetype begin = 0;;) {
    const qsizetype br = text_.indexOf(QLatin1String("\r\n"), begin);
    const qsizetype end = br < 0 ? n : br;
    rowStarts_.push_back(begin);
    // This is the index of the row's first mark, so it is taken before LayRow appends any.
    rowMarks_.push_back(marks_.size());
    std::unique_ptr<QTextLayout> shaped;
    RowLine line;
    const Fixed width = LayRow(begin, end, marks_, shaped, line);
    heights_.Append(RowCount() - 1, line);
    rowWidths_.push_back(width);
    rowShaped_.push_back(shaped != nullptr);
    if (shaped) shaped_.Keep(RowCount() - 1, std::move(shaped));
    widest_ = std::max(widest_, width);
    if (br < 0) break;
    begin = br + 2;
  }
  // One closing entry lets the marks of row r be read as [rowMarks_[r], rowMarks_[r + 1]), the
  // last row included.
  rowMarks_.push_back(marks_.size());
  // The lists keep their storage from one text to the next; what a much longer text
  // needed is given back.
  const auto giveBack = [](auto &list) {
    // A list of 100 entries is trimmed only when it has room for more than 1424, so ordinary
    // changes of size do not reallocate.
    if (list.capacity() > 4 * list.size() + 1024) list.shrink_to_fit();
  };
  giveBack(rowStarts_);
  giveBack(rowWidths_);
  giveBack(marks_);
  giveBack(rowMarks_);
}

// Lays the rows of [begin, end) into lists of their own and leaves the current ones alone, so that
// Relay can still compare old and new. The end excludes the last row's line break. There is at
// least one row in the result, even when begin equals end, and UpdateWidest relies on that.
MemoLayout::Rows MemoLayout::LayRows(qsizetype begin, qsizetype end) {
  Rows rows;
  for (qsizetype at = begin;;) {
    const qsizetype br = text_.indexOf(QLatin1String("\r\n"), at);
    const qsizetype stop = br < 0 || br >= end ? end : br;
    const std::size_t before = rows.marks.size();
    rows.layouts.emplace_back();
    RowLine line;
    const Fixed width = LayRow(at, stop, rows.marks, rows.layouts.back(), line);
    rows.starts.push_back(at);
    rows.widths.push_back(width);
    rows.lines.push_back(line);
    rows.shaped.push_back(rows.layouts.back() != nullptr);
    rows.markCounts.push_back(rows.marks.size() - before);
    if (stop == end) break;
    at = stop + 2;
  }
  return rows;
}

void MemoLayout::Relay(int first, int last, qsizetype delta) {
  const auto oldRows = static_cast<std::size_t>(RowCount());
  const auto f = static_cast<std::size_t>(first);
  const auto l = static_cast<std::size_t>(last);
  // The old end of the last row touched, moved along by delta. With rows at 0, 4 and 8 and three
  // units put into the second, it is 8 - 2 + 3 = 9. For the text's last row the delta cancels out
  // and the end is the size of the new text.
  const qsizetype end = (l + 1 < oldRows ? rowStarts_[l + 1] - 2 : text_.size() - delta) + delta;
  Rows rows = LayRows(rowStarts_[f], end);
  // This reads the old widths, so it has to run before rowWidths_ is spliced below.
  UpdateWidest(f, l, rows.widths);
  SpliceMarks(f, l, rows, delta);
  heights_.Relaid(first, last, rows.lines);

  Splice(rowStarts_, f, l, rows.starts);
  Splice(rowWidths_, f, l, rows.widths);
  Splice(rowShaped_, f, l, rows.shaped);
  // The rows after the edit keep their widths and heights; only their starts move.
  for (std::size_t r = f + rows.starts.size(); r < rowStarts_.size(); ++r)
    rowStarts_[r] += delta;

  // The kept layouts are found by row number, so the cache hears how many rows were gained or lost
  // before the new layouts go in under the new numbers. Splitting one row in two gives 2 - 1 = 1.
  shaped_.Relaid(first, last, static_cast<int>(rows.starts.size()) - (last - first + 1));
  for (std::size_t i = 0; i < rows.layouts.size(); ++i)
    if (rows.layouts[i]) shaped_.Keep(first + static_cast<int>(i), std::move(rows.layouts[i]));
}

// The marks of all rows lie in one list in text order, and rowMarks_ says where each row's begin.
// Both have to change together, or a row would read its neighbour's marks.
void MemoLayout::SpliceMarks(std::size_t f, std::size_t l, const Rows &rows, qsizetype delta) {
  const std::size_t marksFrom = rowMarks_[f];
  const std::size_t marksTo = rowMarks_[l + 1];
  marks_.erase(marks_.begin() + static_cast<std::ptrdiff_t>(marksFrom),
               marks_.begin() + static_cast<std::ptrdiff_t>(marksTo));
  marks_.insert(marks_.begin() + static_cast<std::ptrdiff_t>(marksFrom), rows.marks.begin(),
                rows.marks.end());
  // rowMarks_ has one entry more than there are rows: the entries of the rows after the
  // new ones move along by the marks gained or lost.
  std::vector<std::size_t> starts;
  for (std::size_t i = 0, m = marksFrom; i < rows.starts.size(); m += rows.markCounts[i++])
    starts.push_back(m);
  // If the old rows held marks 10 to 12 and two new rows hold 1 and 4, the new entries are 10 and
  // 11, the delta is 5 - 3 = 2, and the next row's entry goes from 13 to 15.
  const std::ptrdiff_t markDelta = static_cast<std::ptrdiff_t>(rows.marks.size()) -
                                   static_cast<std::ptrdiff_t>(marksTo - marksFrom);
  Splice(rowMarks_, f, l, starts);
  for (std::size_t r = f + starts.size(); r < rowMarks_.size(); ++r)
    rowMarks_[r] = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(rowMarks_[r]) + markDelta);
  // Only the positions of the later marks move. Their x offsets count from their own row's start
  // and stay as they are.
  for (std::size_t i = rowMarks_[f + starts.size()]; i < marks_.size(); ++i)
    marks_[i].at += delta;
}

// Keeps widest_ right without looking at all rows on each edit. It needs rowWidths_ as it was
// before the edit, with [f, l] the rows that go and widths those that come.
void MemoLayout::UpdateWidest(std::size_t f, std::size_t l, const std::vector<Fixed> &widths) {
  bool widestGone = false;
  for (std::size_t r = f; r <= l; ++r)
    widestGone = widestGone || rowWidths_[r] == widest_;
  const Fixed newWidest = *std::max_element(widths.begin(), widths.end());
  if (widthCounts_) {
    // A width nobody has any more is erased, not left at zero, since the search for the widest
    // below goes by which widths are present.
    for (std::size_t r = f; r <= l; ++r)
      if (--(*widthCounts_)[rowWidths_[r]] == 0) widthCounts_->erase(rowWidths_[r]);
    for (const Fixed w : widths)
      ++(*widthCounts_)[w];
  }
  // No other row needs a look when the widest row was not touched, or when a new one is at least
  // as wide.
  if (!widestGone || newWidest >= widest_) {
    widest_ = std::max(widest_, newWidest);
    return;
  }
  // The rows of each width are counted from the first time a widest row goes, so that
  // the next widest is found without looking at every row again. The count is made of
  // the rows as they are before the edit, with the new widths in place of the old.
  if (!widthCounts_) {
    widthCounts_.emplace();
    for (std::size_t r = 0; r < rowWidths_.size(); ++r)
      if (r < f || r > l) ++(*widthCounts_)[rowWidths_[r]];
    for (const Fixed w : widths)
      ++(*widthCounts_)[w];
  }
  // Another row may be just as wide. With widths 50, 80 and 80, shrinking one 80 to 30 leaves the
  // widest at 80; shrinking the other to 20 makes it 50.
  if (!widthCounts_->contains(widest_)) {
    widest_ = 0;
    for (const auto &[w, count] : *widthCounts_)
      widest_ = std::max(widest_, w);
  }
}

// Returns the row's width, appends its marks, and fills either shaped or the plain line from
// faces_. The row is first walked as plain text, which also finds out whether it needs shaping.
Fixed MemoLayout::LayRow(qsizetype begin, qsizetype end, std::vector<Mark> &marks,
                         std::unique_ptr<QTextLayout> &shaped, RowLine &line) {
  const QChar *s = text_.constData();
  shaped.reset();
  const std::size_t marksBefore = marks.size();
  bool needsShaping = false;
  Fixed x = 0;
  for (qsizetype at = begin; at < end;) {
    qsizetype stop = std::min(end, at + kMarkEvery);
    // A mark must not fall inside a surrogate pair, as a walk starting there would begin with half
    // a character.
    if (stop < end && s[stop].isLowSurrogate() && s[stop - 1].isHighSurrogate()) ++stop;
    x = widths_.Walk(s, at, x, stop, end, needsShaping);
    at = stop;
    // No mark is made at the row's start, which stands at x 0, nor at its end.
    if (at < end) marks.push_back({at, x});
  }
  if (needsShaping && font_) {
    // A shaped row is measured by its QTextLayout, so the marks just made for it are dropped
    // again. Those of earlier rows in the same list stay.
    marks.resize(marksBefore);
    shaped = ShapeRow(text_, begin, end, *font_);
    const QTextLine laid = shaped->lineAt(0);
    // The height is rounded up to whole pixels, and leading counts towards the descent only when
    // it is positive.
    line = {static_cast<int>(std::ceil(laid.height())), ToFixed(laid.ascent()),
            ToFixed(laid.descent() + std::max<qreal>(0, laid.leading()))};
    return ToFixed(std::max(laid.naturalTextWidth(), laid.horizontalAdvance()));
  }
  line = faces_.Row(s, begin, end);
  return x;
}

// Lays the row out with the composing text in it and hands the result to the caller. The text and
// the kept layouts do not change, so nothing has to be undone when the composition ends.
std::unique_ptr<QTextLayout>
MemoLayout::Compose(int row, qsizetype at, const QString &composing,
                    const QList<QTextLayout::FormatRange> &formats) const {
  return ShapeRow(text_, RowStart(row), RowEnd(row), font_.value_or(QFont()), at, composing,
                  formats);
}

bool MemoLayout::IsShaped(int row) const { return rowShaped_[static_cast<std::size_t>(row)]; }

bool MemoLayout::IsRightToLeft(int row) const {
  if (!IsShaped(row)) return false;
  // The first strong character decides, as Qt's box decides a paragraph's direction: a
  // surrogate that is not one of a pair counts as a left-to-right character.
  const QChar *s = text_.constData();
  // Digits, spaces and punctuation decide nothing and are passed over: "12" before a Hebrew letter
  // gives a right-to-left row. A row without a strong character is left-to-right.
  for (qsizetype i = RowStart(row), end = RowEnd(row); i < end; ++i) {
    char32_t c = s[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < end && s[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(s[i].unicode(), s[i + 1].unicode());
      ++i;
    }
    switch (QChar::direction(c)) {
    case QChar::DirL:
      return false;
    case QChar::DirR:
    case QChar::DirAL:
      return true;
    default:
      break;
    }
  }
  return false;
}

const QTextLayout &MemoLayout::Shaped(int row) const {
  const QTextLayout *found = shaped_.Find(row);
  // The cache may hold no layout for a shaped row, which is then shaped again from the text. Keep
  // takes ownership, hence the second Find. The methods here use the result at once and do not
  // hold on to it.
  if (found == nullptr) {
    shaped_.Keep(row, ShapeRow(text_, RowStart(row), RowEnd(row), font_.value_or(QFont())));
    found = shaped_.Find(row);
  }
  return *found;
}

qsizetype MemoLayout::ShapedPositionAt(int row, Fixed x, bool onCharacter) const {
  const QTextLine line = Shaped(row).lineAt(0);
  // The layout counts from the row's start, so that is added. With onCharacter the answer is the
  // character under x, otherwise the nearest gap between two.
  return RowStart(row) + line.xToCursor(ToPixels(x), onCharacter
                                                         ? QTextLine::CursorOnCharacter
                                                         : QTextLine::CursorBetweenCharacters);
}

qsizetype MemoLayout::RowEnd(int row) const {
  const auto next = static_cast<std::size_t>(row) + 1;
  // The 2 is the CR LF before the next row's start, which belongs to neither row's text.
  return next < rowStarts_.size() ? rowStarts_[next] - 2 : text_.size();
}

// The last row that starts at or before the position. With starts 0, 4 and 8, position 3, inside a
// line break, is in row 0 and 4 is in row 1. A position past the text gives the last row, a
// negative one the first.
int MemoLayout::RowOf(qsizetype position) const {
  const auto it = std::upper_bound(rowStarts_.begin(), rowStarts_.end(), position);
  return std::max(0, static_cast<int>(it - rowStarts_.begin()) - 1);
}

// The last mark of the row at or before the position, or the row's start at x 0 when there is
// none, so that a walk need not begin at the start of a long row.
MemoLayout::Mark MemoLayout::MarkBefore(int row, qsizetype position) const {
  const auto first = marks_.begin() + static_cast<std::ptrdiff_t>(rowMarks_[std::size_t(row)]);
  const auto last = marks_.begin() + static_cast<std::ptrdiff_t>(rowMarks_[std::size_t(row) + 1]);
  const auto it =
      std::upper_bound(first, last, position, [](qsizetype p, const Mark &m) { return p < m.at; });
  return it != first ? *(it - 1) : Mark{RowStart(row), 0};
}

MemoLayout::Mark MemoLayout::MarkBeforeX(int row, Fixed x) const {
  const auto first = marks_.begin() + static_cast<std::ptrdiff_t>(rowMarks_[std::size_t(row)]);
  const auto last = marks_.begin() + static_cast<std::ptrdiff_t>(rowMarks_[std::size_t(row) + 1]);
  // The binary search needs the x offsets of a row's marks never to decrease.
  const auto it = std::upper_bound(first, last, x, [](Fixed v, const Mark &m) { return v < m.x; });
  return it != first ? *(it - 1) : Mark{RowStart(row), 0};
}

Fixed MemoLayout::X(qsizetype position) const {
  const int row = RowOf(position);
  const qsizetype end = RowEnd(row);
  // A position inside the line break is measured as the row's end.
  position = std::min(position, end);
  if (IsShaped(row))
    return ToFixed(Shaped(row).lineAt(0).cursorToX(static_cast<int>(position - RowStart(row))));
  const Mark m = MarkBefore(row, position);
  return Walk(m.at, m.x, position, end);
}

qsizetype MemoLayout::PositionAt(int row, Fixed x) const {
  if (IsShaped(row)) return ShapedPositionAt(row, x, false);
  qsizetype at = WalkToX(row, x, true);
  // Never between a letter and its marks: past them, as the letter's advance ends there.
  const QChar *s = text_.constData();
  const qsizetype end = RowEnd(row);
  // Half a letter's width can put the nearest position just before a mark, and a caret there would
  // split the letter.
  while (at > RowStart(row) && at < end && s[at].isMark())
    ++at;
  return at;
}

qsizetype MemoLayout::PositionBefore(int row, Fixed x) const {
  if (IsShaped(row)) return ShapedPositionAt(row, x, true);
  // Unlike PositionAt this gives the start of the character x lies in, however near its far edge x
  // is.
  return WalkToX(row, x, false);
}

bool MemoLayout::IsCaretPosition(qsizetype position) const {
  if (position < 0 || position > text_.size()) return false;
  const int row = RowOf(position);
  const qsizetype start = RowStart(row);
  const qsizetype end = RowEnd(row);
  if (position > end) return false; // inside the line break
  if (position == start || position == end) return true;
  if (IsShaped(row)) return Shaped(row).isValidCursorPosition(static_cast<int>(position - start));
  // A step back and then forward returns to the position only if it is a boundary. In a plain row
  // with "e", U+0301 and "x", position 1 steps back to 0 and on to 2, so it is none; position 2
  // comes back to itself.
  return NextPosition(PreviousPosition(position)) == position;
}

qsizetype MemoLayout::WalkToX(int row, Fixed x, bool nearest) const {
  const qsizetype end = RowEnd(row);
  const Mark m = MarkBeforeX(row, x);
  const QChar *s = text_.constData();
  qsizetype at = m.at;
  Fixed cx = m.x;
  bool needsShaping = false; // the row is plain
  while (at < end) {
    int length = 1;
    const Fixed w = widths_.Advance(s, at, end, cx, &length, needsShaping);
    // For a character at 20 that is 10 wide, nearest puts the limit at 25, so 24 stays before it
    // and 25 goes past. Otherwise the limit is 30. An x beyond the row gives the row's end.
    if (x < cx + (nearest ? w / 2 : w)) break;
    cx += w;
    at += length;
  }
  return at;
}

Fixed MemoLayout::Walk(qsizetype from, Fixed x, qsizetype to, qsizetype rowEnd) const {
  bool needsShaping = false; // the row is plain
  // constData, never text_[]: that would copy a shared text.
  return widths_.Walk(text_.constData(), from, x, to, rowEnd, needsShaping);
}

// ---- the caret's steps ---------------------------------------------------------------

qsizetype MemoLayout::NextPosition(qsizetype position) const {
  const int row = RowOf(position);
  const qsizetype end = RowEnd(row);
  // From a row's end the step crosses the whole CR LF, and at the end of the text it stays there.
  if (position >= end) return row + 1 < RowCount() ? RowStart(row + 1) : end;
  if (IsShaped(row)) {
    const qsizetype start = RowStart(row);
    return start + Shaped(row).nextCursorPosition(static_cast<int>(position - start));
  }
  const qsizetype length = std::min(end - position, kCharacterWindow);
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text_.constData() + position, length);
  const qsizetype next = finder.toNextBoundary();
  // When the finder reports no boundary the step takes the whole window, so it still moves on.
  return position + (next > 0 ? next : length);
}

qsizetype MemoLayout::PreviousPosition(qsizetype position) const {
  const int row = RowOf(position);
  const qsizetype start = RowStart(row);
  // The mirror of NextPosition: a row's start leads to the end of the row before, over the line
  // break, and the text's start stays at 0.
  if (position <= start) return row > 0 ? RowEnd(row - 1) : 0;
  position = std::min(position, RowEnd(row));
  if (IsShaped(row))
    return start + Shaped(row).previousCursorPosition(static_cast<int>(position - start));
  const qsizetype from = std::max(start, position - kCharacterWindow);
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text_.constData() + from,
                             position - from);
  // The finder begins at the start of its window, so it is sent to the end, which is the position,
  // before it looks back.
  finder.toEnd();
  const qsizetype previous = finder.toPreviousBoundary();
  return from + std::max<qsizetype>(previous, 0);
}

} // namespace tintora::ui
