// SPDX-License-Identifier: MIT
#include "MemoLayout.h"

#include <QTextBoundaryFinder>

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

namespace {

// What a run of the word keys' stops is made of.
enum class Kind { Space, Word, Ideograph, Kana, Punctuation, Other };

Kind KindOf(char32_t c) {
  if (QChar::isSpace(c)) return Kind::Space;
  switch (QChar::script(c)) {
  case QChar::Script_Han:
    return Kind::Ideograph;
  case QChar::Script_Hiragana:
  case QChar::Script_Katakana:
    return Kind::Kana;
  default:
    break;
  }
  if (QChar::isPunct(c) || QChar::isSymbol(c)) {
    const QChar::Category category = QChar::category(c);
    if (category != QChar::Symbol_Other) return Kind::Punctuation; // emoji are Other
  }
  return Kind::Other;
}

// Inside a word, the punctuation that a digit may join to a digit ("1,2" "3.14")
// separates as an edit box's word keys do; an apostrophe and a connector stay in.
bool SplitsWord(char32_t c) {
  return QChar::isPunct(c) && c != u'\'' && c != 0x2019 &&
         QChar::category(c) != QChar::Punctuation_Connector;
}

struct Run {
  qsizetype from;
  qsizetype to;
  Kind kind;
};

// The runs of [from, to) of text: the Unicode words (split where SplitsWord) and
// between them runs of spaces, of ideographs, of kana, of punctuation and symbols,
// of anything else; positions are offsets into text.
std::vector<Run> RunsOf(const QString &text, qsizetype from, qsizetype to) {
  std::vector<Run> runs;
  const auto add = [&runs](qsizetype a, qsizetype b, Kind kind) {
    if (a == b) return;
    if (!runs.empty() && runs.back().kind == kind && kind != Kind::Word)
      runs.back().to = b;
    else
      runs.push_back({a, b, kind});
  };
  QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text.constData() + from, to - from);
  qsizetype start = 0;
  for (qsizetype b = finder.toNextBoundary(); b > 0; b = finder.toNextBoundary()) {
    const qsizetype a = from + start, e = from + b;
    const bool word = (finder.boundaryReasons() & QTextBoundaryFinder::EndOfItem) != 0;
    qsizetype piece = a;
    for (qsizetype i = a; i < e;) {
      const bool pair = text[i].isHighSurrogate() && i + 1 < e && text[i + 1].isLowSurrogate();
      const char32_t c = pair ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
      const qsizetype length = pair ? 2 : 1;
      const Kind kind = KindOf(c);
      if (!word) {
        add(i, i + length, kind);
      } else if (kind == Kind::Ideograph || kind == Kind::Kana || SplitsWord(c)) {
        // katakana make words of their own: they join the run of kana
        add(piece, i, Kind::Word);
        add(i, i + length, SplitsWord(c) ? Kind::Punctuation : kind);
        piece = i + length;
      }
      i += length;
    }
    if (word) add(piece, e, Kind::Word);
    start = b;
    if (b >= to - from) break;
  }
  return runs;
}

// The run holding the unit at.
const Run &RunAt(const std::vector<Run> &runs, qsizetype at) {
  const auto it = std::upper_bound(runs.begin(), runs.end(), at,
                                   [](qsizetype p, const Run &r) { return p < r.to; });
  return it == runs.end() ? runs.back() : *it;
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
  const auto [from, to] = WordWindow(position);
  const std::vector<Run> runs = RunsOf(text_, from, to);
  auto it = std::upper_bound(runs.begin(), runs.end(), position,
                             [](qsizetype p, const Run &r) { return p < r.to; });
  if (it != runs.end() && it->kind != Kind::Space) ++it; // past this run
  while (it != runs.end() && it->kind == Kind::Space)
    ++it; // and the spaces after it
  return it == runs.end() ? to : it->from;
}

qsizetype TMemoLayout::PreviousWordStart(qsizetype position) const {
  const int row = RowOf(position);
  const qsizetype start = RowStart(row);
  if (position <= start) return row > 0 ? RowEnd(row - 1) : 0;
  position = std::min(position, RowEnd(row));
  const auto [from, to] = WordWindow(position);
  const std::vector<Run> runs = RunsOf(text_, from, to);
  const Run *run = &RunAt(runs, position - 1);
  if (run->kind == Kind::Space) { // the spaces before the caret, then the run before them
    if (run->from == from) return from;
    run = &RunAt(runs, run->from - 1);
  }
  return run->from;
}

std::pair<qsizetype, qsizetype> TMemoLayout::WordAt(qsizetype position) const {
  const int row = RowOf(position);
  const qsizetype start = RowStart(row);
  const qsizetype end = RowEnd(row);
  if (start == end) return {start, start};
  const qsizetype at = std::clamp(position, start, end - 1);
  const auto [from, to] = WordWindow(at);
  const std::vector<Run> runs = RunsOf(text_, from, to);
  const Run &run = RunAt(runs, at);
  return {run.from, run.to};
}

} // namespace tintora::ui
