// SPDX-License-Identifier: MIT
#include "MemoLayout.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>

namespace tintora::ui {

namespace {

// How far the caret's steps look around a position: a character, or a word, longer
// than this is stepped through in pieces.
constexpr qsizetype kCharacterWindow = 64;
constexpr qsizetype kWordWindow = 4096;

bool IsBreak(char16_t c) { return c == u'\r' || c == u'\n'; }

// A measured advance as the layout keeps it.
std::int32_t Units(double pixels) {
  return static_cast<std::int32_t>(TMemoLayout::ToFixed(pixels));
}

// The shaped rows kept at most, and their units at most.
constexpr std::size_t kKeptRows = 256;
constexpr qsizetype kKeptUnits = qsizetype{1} << 22;

// Whether a UTF-16 unit makes its row one to shape as a whole: a surrogate (flags,
// emoji and their modifiers, tags), a combining mark, a joiner or non-joiner, a
// variation selector, a Hangul jamo, a character of a right-to-left script or a
// direction control.
bool NeedsShaping(char16_t unit) {
  static const std::array<bool, 65536> table = [] {
    std::array<bool, 65536> t{};
    for (char32_t c = 0x300; c < 0x10000; ++c) {
      const QChar::Direction d = QChar::direction(c);
      t[c] = QChar::isSurrogate(c) || QChar::isMark(c) || c == 0x200C || c == 0x200D ||
             (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0x1100 && c <= 0x11FF) ||
             (c >= 0xA960 && c <= 0xA97F) || (c >= 0xD7B0 && c <= 0xD7FF) || d == QChar::DirR ||
             d == QChar::DirAL || d == QChar::DirAN || d == QChar::DirRLE || d == QChar::DirRLO ||
             d == QChar::DirLRE || d == QChar::DirLRO || d == QChar::DirPDF || d == QChar::DirRLI ||
             d == QChar::DirLRI || d == QChar::DirFSI || d == QChar::DirPDI || c == 0x200F;
    }
    return t;
  }();
  return unit >= 0x300 && table[unit];
}

} // namespace

TMemoLayout::TMemoLayout(Measure measure) : measure_(std::move(measure)) {
  Reset();
  Lay();
}

void TMemoLayout::SetMeasure(Measure measure) {
  measure_ = std::move(measure);
  Reset();
  Lay();
}

void TMemoLayout::SetFont(const QFont &font) {
  font_ = font;
  SetMeasure([metrics = QFontMetricsF(font)](QStringView s) {
    return metrics.horizontalAdvance(s.toString());
  });
}

void TMemoLayout::Reset() {
  advances_.fill(-1);
  wideAdvances_.clear();
  asciiKerning_.fill(kUnknown);
  for (unsigned c = 0; c < 128; ++c)
    asciiKerning_[std::size_t{c} * 128] = 0; // a character at the end of its row
  kerning_.clear();
}

namespace {

// The text with every line break as CR LF; a text that has only CR LF is shared.
QString WithCrLf(const QString &text) {
  bool plain = true;
  for (qsizetype i = 0, n = text.size(); i < n && plain; ++i) {
    const char16_t c = text[i].unicode();
    if (!IsBreak(c)) continue;
    if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
      ++i;
    else
      plain = false;
  }
  if (plain) return text;
  {
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
      const char16_t c = text[i].unicode();
      if (!IsBreak(c)) {
        out += QChar(c);
        continue;
      }
      if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
      out += QLatin1String("\r\n");
    }
    return out;
  }
}

} // namespace

void TMemoLayout::SetText(const QString &text) {
  text_ = WithCrLf(text);
  Lay();
}

QString TMemoLayout::Replace(qsizetype from, qsizetype to, const QString &text) {
  QString in = WithCrLf(text);
  const int first = RowOf(from);
  const int last = RowOf(to);
  text_.replace(from, to - from, in);
  Relay(first, last, in.size() - (to - from));
  return in;
}

void TMemoLayout::Lay() {
  rowStarts_.clear();
  rowWidths_.clear();
  rowShaped_.clear();
  marks_.clear();
  rowMarks_.clear();
  kept_.clear();
  widthCounts_.reset();
  widest_ = 0;
  const qsizetype n = text_.size();
  for (qsizetype begin = 0;;) {
    const qsizetype br = text_.indexOf(QLatin1String("\r\n"), begin);
    const qsizetype end = br < 0 ? n : br;
    rowStarts_.push_back(begin);
    rowMarks_.push_back(marks_.size());
    std::unique_ptr<QTextLayout> shaped;
    const Fixed width = LayRow(begin, end, marks_, shaped);
    rowWidths_.push_back(width);
    rowShaped_.push_back(shaped != nullptr);
    if (shaped) Keep(RowCount() - 1, std::move(shaped));
    widest_ = std::max(widest_, width);
    if (br < 0) break;
    begin = br + 2;
  }
  rowMarks_.push_back(marks_.size());
  // The lists keep their storage from one text to the next; what a much longer text
  // needed is given back.
  const auto giveBack = [](auto &list) {
    if (list.capacity() > 4 * list.size() + 1024) list.shrink_to_fit();
  };
  giveBack(rowStarts_);
  giveBack(rowWidths_);
  giveBack(marks_);
  giveBack(rowMarks_);
}

void TMemoLayout::Relay(int first, int last, qsizetype delta) {
  const auto oldRows = static_cast<std::size_t>(RowCount());
  const auto f = static_cast<std::size_t>(first);
  const auto l = static_cast<std::size_t>(last);
  const qsizetype begin = rowStarts_[f];
  const qsizetype end = (l + 1 < oldRows ? rowStarts_[l + 1] - 2 : text_.size() - delta) + delta;
  // The rows [first, last] as they are now.
  std::vector<qsizetype> starts;
  std::vector<Fixed> widths;
  std::vector<bool> shaped;
  std::vector<Mark> marks;
  std::vector<std::size_t> markCounts;
  std::vector<std::unique_ptr<QTextLayout>> layouts;
  for (qsizetype at = begin;;) {
    const qsizetype br = text_.indexOf(QLatin1String("\r\n"), at);
    const qsizetype stop = br < 0 || br >= end ? end : br;
    const std::size_t before = marks.size();
    layouts.emplace_back();
    const Fixed width = LayRow(at, stop, marks, layouts.back());
    starts.push_back(at);
    widths.push_back(width);
    shaped.push_back(layouts.back() != nullptr);
    markCounts.push_back(marks.size() - before);
    if (stop == end) break;
    at = stop + 2;
  }
  const std::ptrdiff_t rowDelta =
      static_cast<std::ptrdiff_t>(starts.size()) - static_cast<std::ptrdiff_t>(l - f + 1);

  // The widest row: the new ones, or all when a widest one went or shrank.
  bool widestGone = false;
  for (std::size_t r = f; r <= l; ++r)
    widestGone = widestGone || rowWidths_[r] == widest_;
  const Fixed newWidest = *std::max_element(widths.begin(), widths.end());
  if (widthCounts_) {
    for (std::size_t r = f; r <= l; ++r)
      if (--(*widthCounts_)[rowWidths_[r]] == 0) widthCounts_->erase(rowWidths_[r]);
    for (const Fixed w : widths)
      ++(*widthCounts_)[w];
  }

  const auto splice = [&](auto &list, auto &with) {
    const auto at = list.begin() + static_cast<std::ptrdiff_t>(f);
    const std::size_t common = std::min<std::size_t>(l - f + 1, with.size());
    std::copy(with.begin(), with.begin() + static_cast<std::ptrdiff_t>(common), at);
    if (with.size() > common)
      list.insert(at + static_cast<std::ptrdiff_t>(common),
                  with.begin() + static_cast<std::ptrdiff_t>(common), with.end());
    else
      list.erase(at + static_cast<std::ptrdiff_t>(common),
                 at + static_cast<std::ptrdiff_t>(l - f + 1));
  };
  // Marks: those of the old rows give way to the new ones; every later row's marks
  // move along.
  const std::size_t marksFrom = rowMarks_[f];
  const std::size_t marksTo = rowMarks_[l + 1];
  marks_.erase(marks_.begin() + static_cast<std::ptrdiff_t>(marksFrom),
               marks_.begin() + static_cast<std::ptrdiff_t>(marksTo));
  marks_.insert(marks_.begin() + static_cast<std::ptrdiff_t>(marksFrom), marks.begin(),
                marks.end());
  std::vector<std::size_t> rowMarks;
  for (std::size_t i = 0, m = marksFrom; i < starts.size(); m += markCounts[i++])
    rowMarks.push_back(m);
  const std::ptrdiff_t markDelta =
      static_cast<std::ptrdiff_t>(marks.size()) - static_cast<std::ptrdiff_t>(marksTo - marksFrom);
  splice(rowMarks_, rowMarks); // rowMarks_ has one entry more than there are rows
  for (std::size_t r = f + starts.size(); r < rowMarks_.size(); ++r)
    rowMarks_[r] = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(rowMarks_[r]) + markDelta);
  for (std::size_t i = rowMarks_[f + starts.size()]; i < marks_.size(); ++i)
    marks_[i].at += delta;

  splice(rowStarts_, starts);
  splice(rowWidths_, widths);
  splice(rowShaped_, shaped);
  for (std::size_t r = f + starts.size(); r < rowStarts_.size(); ++r)
    rowStarts_[r] += delta;

  if (widestGone && newWidest < widest_) {
    // The rows of each width are counted from the first time a widest row goes, so
    // that the next widest is found without looking at every row again.
    if (!widthCounts_) {
      widthCounts_.emplace();
      for (const Fixed w : rowWidths_)
        ++(*widthCounts_)[w];
    }
    if (!widthCounts_->contains(widest_)) {
      widest_ = 0;
      for (const auto &[w, count] : *widthCounts_)
        widest_ = std::max(widest_, w);
    }
  } else {
    widest_ = std::max(widest_, newWidest);
  }

  // The kept layouts: the touched rows' go, later rows' move along.
  std::map<int, KeptLayout> kept;
  for (auto &[row, entry] : kept_) {
    if (row < first)
      kept.emplace(row, std::move(entry));
    else if (row > last)
      kept.emplace(row + static_cast<int>(rowDelta), std::move(entry));
  }
  kept_ = std::move(kept);
  for (std::size_t i = 0; i < layouts.size(); ++i)
    if (layouts[i]) Keep(first + static_cast<int>(i), std::move(layouts[i]));
}

TMemoLayout::Fixed TMemoLayout::LayRow(qsizetype begin, qsizetype end, std::vector<Mark> &marks,
                                       std::unique_ptr<QTextLayout> &shaped) {
  const QChar *s = text_.constData();
  shaped.reset();
  const std::size_t marksBefore = marks.size();
  sawShaping_ = false; // Advance notes a unit that needs shaping
  Fixed x = 0;
  for (qsizetype at = begin; at < end;) {
    qsizetype stop = std::min(end, at + kMarkEvery);
    if (stop < end && s[stop].isLowSurrogate() && s[stop - 1].isHighSurrogate()) ++stop;
    x = Walk(at, x, stop, end);
    at = stop;
    if (at < end) marks.push_back({at, x});
  }
  if (sawShaping_ && font_) {
    marks.resize(marksBefore);
    shaped = Shape(begin, end);
    const QTextLine line = shaped->lineAt(0);
    return ToFixed(std::max(line.naturalTextWidth(), line.horizontalAdvance()));
  }
  return x;
}

std::unique_ptr<QTextLayout>
TMemoLayout::Compose(int row, qsizetype at, const QString &composing,
                     const QList<QTextLayout::FormatRange> &formats) const {
  return Shape(RowStart(row), RowEnd(row), at, composing, formats);
}

std::unique_ptr<QTextLayout>
TMemoLayout::Shape(qsizetype begin, qsizetype end, qsizetype at, const QString &composing,
                   const QList<QTextLayout::FormatRange> &formats) const {
  // A line or paragraph separator is a character of the row: shaped as a zero-width
  // space, it does not end the line.
  QString row = text_.mid(begin, end - begin);
  row.replace(QChar::LineSeparator, QChar(0x200B))
      .replace(QChar::ParagraphSeparator, QChar(0x200B));
  auto layout = std::make_unique<QTextLayout>(row, font_.value_or(QFont()));
  if (at >= 0) {
    layout->setPreeditArea(static_cast<int>(at - begin), composing);
    layout->setFormats(formats);
  }
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  option.setTabStopDistance(ToPixels(kTabStop));
  layout->setTextOption(option);
  layout->setCacheEnabled(true);
  layout->beginLayout();
  QTextLine line = layout->createLine();
  line.setLeadingIncluded(true);
  line.setPosition(QPointF(0, 0));
  layout->endLayout();
  return layout;
}

void TMemoLayout::Keep(int row, std::unique_ptr<QTextLayout> layout) const {
  kept_[row] = {std::move(layout), ++uses_};
  qsizetype units = 0;
  for (const auto &[r, entry] : kept_)
    units += entry.layout->text().size();
  while (kept_.size() > 1 && (kept_.size() > kKeptRows || units > kKeptUnits)) {
    auto oldest = std::min_element(kept_.begin(), kept_.end(), [](const auto &a, const auto &b) {
      return a.second.used < b.second.used;
    });
    units -= oldest->second.layout->text().size();
    kept_.erase(oldest);
  }
}

bool TMemoLayout::IsShaped(int row) const { return rowShaped_[static_cast<std::size_t>(row)]; }

const QTextLayout &TMemoLayout::Shaped(int row) const {
  auto found = kept_.find(row);
  if (found == kept_.end()) {
    Keep(row, Shape(RowStart(row), RowEnd(row)));
    found = kept_.find(row);
  }
  found->second.used = ++uses_;
  return *found->second.layout;
}

qsizetype TMemoLayout::ShapedPositionAt(int row, Fixed x, bool onCharacter) const {
  const QTextLine line = Shaped(row).lineAt(0);
  return RowStart(row) + line.xToCursor(ToPixels(x), onCharacter
                                                         ? QTextLine::CursorOnCharacter
                                                         : QTextLine::CursorBetweenCharacters);
}

qsizetype TMemoLayout::RowEnd(int row) const {
  const auto next = static_cast<std::size_t>(row) + 1;
  return next < rowStarts_.size() ? rowStarts_[next] - 2 : text_.size();
}

int TMemoLayout::RowOf(qsizetype position) const {
  const auto it = std::upper_bound(rowStarts_.begin(), rowStarts_.end(), position);
  return std::max(0, static_cast<int>(it - rowStarts_.begin()) - 1);
}

TMemoLayout::Mark TMemoLayout::MarkBefore(int row, qsizetype position) const {
  const auto first = marks_.begin() + static_cast<std::ptrdiff_t>(rowMarks_[std::size_t(row)]);
  const auto last = marks_.begin() + static_cast<std::ptrdiff_t>(rowMarks_[std::size_t(row) + 1]);
  const auto it =
      std::upper_bound(first, last, position, [](qsizetype p, const Mark &m) { return p < m.at; });
  return it != first ? *(it - 1) : Mark{RowStart(row), 0};
}

TMemoLayout::Mark TMemoLayout::MarkBeforeX(int row, Fixed x) const {
  const auto first = marks_.begin() + static_cast<std::ptrdiff_t>(rowMarks_[std::size_t(row)]);
  const auto last = marks_.begin() + static_cast<std::ptrdiff_t>(rowMarks_[std::size_t(row) + 1]);
  const auto it = std::upper_bound(first, last, x, [](Fixed v, const Mark &m) { return v < m.x; });
  return it != first ? *(it - 1) : Mark{RowStart(row), 0};
}

TMemoLayout::Fixed TMemoLayout::X(qsizetype position) const {
  const int row = RowOf(position);
  const qsizetype end = RowEnd(row);
  position = std::min(position, end);
  if (IsShaped(row))
    return ToFixed(Shaped(row).lineAt(0).cursorToX(static_cast<int>(position - RowStart(row))));
  const Mark m = MarkBefore(row, position);
  return Walk(m.at, m.x, position, end);
}

qsizetype TMemoLayout::PositionAt(int row, Fixed x) const {
  if (IsShaped(row)) return ShapedPositionAt(row, x, false);
  qsizetype at = WalkToX(row, x, true);
  // Never between a letter and its marks: past them, as the letter's advance ends there.
  const QChar *s = text_.constData();
  const qsizetype end = RowEnd(row);
  while (at > RowStart(row) && at < end && s[at].isMark())
    ++at;
  return at;
}

qsizetype TMemoLayout::PositionBefore(int row, Fixed x) const {
  if (IsShaped(row)) return ShapedPositionAt(row, x, true);
  return WalkToX(row, x, false);
}

bool TMemoLayout::IsCaretPosition(qsizetype position) const {
  if (position < 0 || position > text_.size()) return false;
  const int row = RowOf(position);
  const qsizetype start = RowStart(row);
  const qsizetype end = RowEnd(row);
  if (position > end) return false; // inside the line break
  if (position == start || position == end) return true;
  if (IsShaped(row)) return Shaped(row).isValidCursorPosition(static_cast<int>(position - start));
  return NextPosition(PreviousPosition(position)) == position;
}

qsizetype TMemoLayout::WalkToX(int row, Fixed x, bool nearest) const {
  const qsizetype end = RowEnd(row);
  const Mark m = MarkBeforeX(row, x);
  qsizetype at = m.at;
  Fixed cx = m.x;
  while (at < end) {
    int length = 1;
    const Fixed w = Advance(at, end, cx, &length);
    if (x < cx + (nearest ? w / 2 : w)) break;
    cx += w;
    at += length;
  }
  return at;
}

TMemoLayout::Fixed TMemoLayout::Walk(qsizetype from, Fixed x, qsizetype to,
                                     qsizetype rowEnd) const {
  const QChar *s = text_.constData(); // never text_[]: that would copy a shared text
  for (qsizetype i = from; i < to;) {
    const char16_t c = s[i].unicode();
    const char16_t next = i + 1 < rowEnd ? s[i + 1].unicode() : u'\0';
    if (c < 128 && next < 128 && c != u'\t' && advances_[c] >= 0) {
      const std::int16_t k = asciiKerning_[c * 128u + next];
      if (k != kUnknown) { // a known ASCII pair
        x += advances_[c] + k;
        ++i;
        continue;
      }
    }
    int length = 1;
    x += Advance(i, rowEnd, x, &length);
    i += length;
  }
  return x;
}

TMemoLayout::Fixed TMemoLayout::Advance(qsizetype at, qsizetype rowEnd, Fixed x,
                                        int *length) const {
  const QChar *s = text_.constData();
  const char16_t unit = s[at].unicode();
  *length = 1;
  sawShaping_ = sawShaping_ || NeedsShaping(unit);
  if (unit == u'\t') return (x / kTabStop + 1) * kTabStop - x;
  if (QChar::isHighSurrogate(unit) && at + 1 < rowEnd && s[at + 1].isLowSurrogate()) {
    *length = 2;
    const char32_t c = QChar::surrogateToUcs4(unit, s[at + 1].unicode());
    auto found = wideAdvances_.find(c);
    if (found == wideAdvances_.end())
      found = wideAdvances_.emplace(c, Units(measure_(QStringView(s + at, 2)))).first;
    return found->second;
  }
  const Fixed a = UnitAdvance(unit);
  return at + 1 < rowEnd ? a + Kerning(unit, s[at + 1].unicode()) : a;
}

std::int32_t TMemoLayout::UnitAdvance(char16_t unit) const {
  std::int32_t &a = advances_[unit];
  if (a < 0) {
    const QChar c(unit);
    a = std::max(0, Units(measure_(QStringView(&c, 1))));
  }
  return a;
}

std::int32_t TMemoLayout::Kerning(char16_t first, char16_t second) const {
  // What shaping the pair takes off (or adds to) the two advances; shaping puts it on
  // the first character's advance. Ideographs, surrogates and tabs are not kerned.
  if (first >= 0x2E80 || second >= 0x2E80 || first == u'\t' || second == u'\t' || second == 0)
    return 0;
  const bool ascii = first < 128 && second < 128;
  const std::uint32_t key = std::uint32_t(first) << 16 | second;
  if (ascii && asciiKerning_[first * 128u + second] != kUnknown)
    return asciiKerning_[first * 128u + second];
  if (!ascii) {
    if (const auto found = kerning_.find(key); found != kerning_.end()) return found->second;
  }
  const QChar pair[2] = {QChar(first), QChar(second)};
  const std::int32_t k =
      Units(measure_(QStringView(pair, 2))) - UnitAdvance(first) - UnitAdvance(second);
  if (ascii)
    asciiKerning_[first * 128u + second] = static_cast<std::int16_t>(std::clamp(k, -32767, 32767));
  else
    kerning_.emplace(key, k);
  return k;
}

// ---- the caret's steps ---------------------------------------------------------------

qsizetype TMemoLayout::NextPosition(qsizetype position) const {
  const int row = RowOf(position);
  const qsizetype end = RowEnd(row);
  if (position >= end) return row + 1 < RowCount() ? RowStart(row + 1) : end;
  if (IsShaped(row)) {
    const qsizetype start = RowStart(row);
    return start + Shaped(row).nextCursorPosition(static_cast<int>(position - start));
  }
  const qsizetype length = std::min(end - position, kCharacterWindow);
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text_.constData() + position, length);
  const qsizetype next = finder.toNextBoundary();
  return position + (next > 0 ? next : length);
}

qsizetype TMemoLayout::PreviousPosition(qsizetype position) const {
  const int row = RowOf(position);
  const qsizetype start = RowStart(row);
  if (position <= start) return row > 0 ? RowEnd(row - 1) : 0;
  position = std::min(position, RowEnd(row));
  if (IsShaped(row))
    return start + Shaped(row).previousCursorPosition(static_cast<int>(position - start));
  const qsizetype from = std::max(start, position - kCharacterWindow);
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text_.constData() + from,
                             position - from);
  finder.toEnd();
  const qsizetype previous = finder.toPreviousBoundary();
  return from + std::max<qsizetype>(previous, 0);
}

namespace {

// The word keys stop at spaces and at the ASCII punctuation and symbols that separate
// words in an edit box ("don't" is three stops, "foo.bar" three); every other character,
// letters, digits, ideographs, kana, emoji and their marks alike, belongs to a word.
bool SeparatesWords(QChar c) {
  static constexpr char16_t kSeparators[] = u".,?!@#$:;-<>[](){}=/+%&^*'\"`~|\\";
  return std::find(std::begin(kSeparators), std::end(kSeparators) - 1, c.unicode()) !=
         std::end(kSeparators) - 1;
}

} // namespace

std::pair<qsizetype, qsizetype> TMemoLayout::WordWindow(qsizetype position) const {
  const int row = RowOf(position);
  return {std::max(RowStart(row), position - kWordWindow),
          std::min(RowEnd(row), position + kWordWindow)};
}

qsizetype TMemoLayout::NextWordStart(qsizetype position) const {
  const int row = RowOf(position);
  const qsizetype end = RowEnd(row);
  if (position >= end) return row + 1 < RowCount() ? RowStart(row + 1) : end;
  const qsizetype to = WordWindow(position).second;
  qsizetype at = position;
  // Past this run of separators, or of a word's characters; then past the spaces.
  if (SeparatesWords(text_[at])) {
    while (at < to && SeparatesWords(text_[at]))
      ++at;
  } else {
    while (at < to && !text_[at].isSpace() && !SeparatesWords(text_[at]))
      ++at;
  }
  while (at < to && text_[at].isSpace())
    ++at;
  return at;
}

qsizetype TMemoLayout::PreviousWordStart(qsizetype position) const {
  const int row = RowOf(position);
  const qsizetype start = RowStart(row);
  if (position <= start) return row > 0 ? RowEnd(row - 1) : 0;
  position = std::min(position, RowEnd(row));
  const qsizetype from = WordWindow(position).first;
  qsizetype at = position;
  // Back over the spaces, then over the run of separators or of a word's characters.
  while (at > from && text_[at - 1].isSpace())
    --at;
  if (at > from && SeparatesWords(text_[at - 1])) {
    while (at > from && SeparatesWords(text_[at - 1]))
      --at;
  } else {
    while (at > from && !text_[at - 1].isSpace() && !SeparatesWords(text_[at - 1]))
      --at;
  }
  return at;
}

std::pair<qsizetype, qsizetype> TMemoLayout::WordAt(qsizetype position) const {
  const int row = RowOf(position);
  const qsizetype start = RowStart(row);
  const qsizetype end = RowEnd(row);
  const qsizetype at = std::clamp(position, start, end);
  if (start == end) return {at, at};
  // The word's start: the previous stop seen from just after the caret, unless the
  // caret is at the row's start, or at its end after a space or a separator.
  qsizetype first = at;
  if (at > start && !(at == end && (text_[at - 1].isSpace() || SeparatesWords(text_[at - 1]))))
    first = PreviousWordStart(at < end ? at + 1 : at);
  // Its end: past the run of separators, or of a word's characters, that starts there.
  const qsizetype to = std::min(end, WordWindow(first).second);
  qsizetype second = first;
  if (second < to && SeparatesWords(text_[second])) {
    while (second < to && SeparatesWords(text_[second]))
      ++second;
  } else {
    while (second < to && !text_[second].isSpace() && !SeparatesWords(text_[second]))
      ++second;
  }
  return {first, second};
}

} // namespace tintora::ui
