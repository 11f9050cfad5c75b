// SPDX-License-Identifier: MIT
#include "MemoLayout.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace tintora::ui {

namespace {

// How far the caret's steps look around a position: a character, or a word, longer
// than this is stepped through in pieces.
constexpr qsizetype kCharacterWindow = 64;
constexpr qsizetype kWordWindow = 512;

bool IsBreak(char16_t c) { return c == u'\r' || c == u'\n' || c == 0x2028 || c == 0x2029; }

// A measured advance as the layout keeps it.
std::int32_t Units(double pixels) {
  return static_cast<std::int32_t>(TMemoLayout::ToFixed(pixels));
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
  text_.replace(from, to - from, in);
  Lay();
  return in;
}

void TMemoLayout::Lay() {
  // The lists keep their storage from one edit to the next; what a much longer text
  // needed is given back once the text is laid (below).
  rowStarts_.clear();
  marks_.clear();
  rowMarks_.clear();
  widest_ = 0;
  const QChar *s = text_.constData();
  const qsizetype n = text_.size();
  qsizetype begin = 0;
  for (;;) {
    const qsizetype br = text_.indexOf(QLatin1String("\r\n"), begin);
    const qsizetype end = br < 0 ? n : br;
    rowStarts_.push_back(begin);
    rowMarks_.push_back(marks_.size());
    Fixed x = 0;
    for (qsizetype at = begin; at < end;) {
      qsizetype stop = std::min(end, at + kMarkEvery);
      if (stop < end && s[stop].isLowSurrogate() && s[stop - 1].isHighSurrogate()) ++stop;
      x = Walk(at, x, stop, end);
      at = stop;
      if (at < end) marks_.push_back({at, x});
    }
    widest_ = std::max(widest_, x);
    if (br < 0) break;
    begin = br + 2;
  }
  rowMarks_.push_back(marks_.size());
  const auto giveBack = [](auto &list) {
    if (list.capacity() > 4 * list.size() + 1024) list.shrink_to_fit();
  };
  giveBack(rowStarts_);
  giveBack(marks_);
  giveBack(rowMarks_);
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
  const Mark m = MarkBefore(row, position);
  return Walk(m.at, m.x, position, end);
}

qsizetype TMemoLayout::PositionAt(int row, Fixed x) const {
  qsizetype at = WalkToX(row, x, true);
  // Never between a letter and its marks: past them, as the letter's advance ends there.
  const QChar *s = text_.constData();
  const qsizetype end = RowEnd(row);
  while (at > RowStart(row) && at < end && s[at].isMark())
    ++at;
  return at;
}

qsizetype TMemoLayout::PositionBefore(int row, Fixed x) const { return WalkToX(row, x, false); }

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
  const qsizetype from = std::max(start, position - kCharacterWindow);
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text_.constData() + from,
                             position - from);
  finder.toEnd();
  const qsizetype previous = finder.toPreviousBoundary();
  return from + std::max<qsizetype>(previous, 0);
}

qsizetype TMemoLayout::NextWordStart(qsizetype position) const {
  const int row = RowOf(position);
  const qsizetype end = RowEnd(row);
  if (position >= end) return row + 1 < RowCount() ? RowStart(row + 1) : end;
  const qsizetype length = std::min(end - position, kWordWindow);
  QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text_.constData() + position, length);
  for (qsizetype b = finder.toNextBoundary(); b > 0 && b < length; b = finder.toNextBoundary())
    if (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem) return position + b;
  return position + length;
}

qsizetype TMemoLayout::PreviousWordStart(qsizetype position) const {
  const int row = RowOf(position);
  const qsizetype start = RowStart(row);
  if (position <= start) return row > 0 ? RowEnd(row - 1) : 0;
  position = std::min(position, RowEnd(row));
  const qsizetype from = std::max(start, position - kWordWindow);
  QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text_.constData() + from, position - from);
  finder.toEnd();
  for (qsizetype b = finder.toPreviousBoundary(); b > 0; b = finder.toPreviousBoundary())
    if (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem) return from + b;
  return from;
}

std::pair<qsizetype, qsizetype> TMemoLayout::WordAt(qsizetype position) const {
  const int row = RowOf(position);
  const qsizetype start = RowStart(row);
  const qsizetype end = RowEnd(row);
  if (start == end) return {start, start};
  const qsizetype at = std::clamp(position, start, end - 1);
  const qsizetype from = std::max(start, at - kWordWindow);
  const qsizetype to = std::min(end, at + kWordWindow);
  QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text_.constData() + from, to - from);
  finder.setPosition(at - from);
  const qsizetype first = finder.isAtBoundary() ? at - from : finder.toPreviousBoundary();
  finder.setPosition(at - from);
  const qsizetype last = finder.toNextBoundary();
  return {from + std::max<qsizetype>(first, 0), last < 0 ? to : from + last};
}

} // namespace tintora::ui
