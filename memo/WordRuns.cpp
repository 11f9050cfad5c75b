// SPDX-License-Identifier: MIT
#include "WordRuns.h"

#include "MemoLayout.h"

#include <algorithm>
#include <iterator>

namespace tintora::ui {

namespace {

// How far the word keys look around a position: a word longer than this is stepped
// through in pieces.
constexpr qsizetype kWordWindow = 4096;

// The word keys stop at spaces and at the ASCII punctuation and symbols that separate
// words in an edit box ("don't" is three stops, "foo.bar" three); every other character,
// letters, digits, ideographs, kana, emoji and their marks alike, belongs to a word.
bool SeparatesWords(QChar c) {
  static constexpr char16_t kSeparators[] = u".,?!@#$:;-<>[](){}=/+%&^*'\"`~|\\";
  return std::find(std::begin(kSeparators), std::end(kSeparators) - 1, c.unicode()) !=
         std::end(kSeparators) - 1;
}

// The part of a position's row that the word keys look at around it.
std::pair<qsizetype, qsizetype> WordWindow(const MemoLayout &layout, qsizetype position) {
  const int row = layout.RowOf(position);
  return {std::max(layout.RowStart(row), position - kWordWindow),
          std::min(layout.RowEnd(row), position + kWordWindow)};
}

// Past the run of separators, or of a word's characters, that starts at `at`.
qsizetype RunEnd(const QString &text, qsizetype at, qsizetype to) {
  if (at < to && SeparatesWords(text[at])) {
    while (at < to && SeparatesWords(text[at]))
      ++at;
  } else {
    while (at < to && !text[at].isSpace() && !SeparatesWords(text[at]))
      ++at;
  }
  return at;
}

} // namespace

qsizetype NextWordStart(const MemoLayout &layout, qsizetype position) {
  const int row = layout.RowOf(position);
  const qsizetype end = layout.RowEnd(row);
  if (position >= end) return row + 1 < layout.RowCount() ? layout.RowStart(row + 1) : end;
  const QString &text = layout.Text();
  const qsizetype to = WordWindow(layout, position).second;
  // Past this run of separators, or of a word's characters; then past the spaces.
  qsizetype at = RunEnd(text, position, to);
  while (at < to && text[at].isSpace())
    ++at;
  return at;
}

qsizetype PreviousWordStart(const MemoLayout &layout, qsizetype position) {
  const int row = layout.RowOf(position);
  const qsizetype start = layout.RowStart(row);
  if (position <= start) return row > 0 ? layout.RowEnd(row - 1) : 0;
  position = std::min(position, layout.RowEnd(row));
  const QString &text = layout.Text();
  const qsizetype from = WordWindow(layout, position).first;
  qsizetype at = position;
  // Back over the spaces, then over the run of separators or of a word's characters.
  while (at > from && text[at - 1].isSpace())
    --at;
  if (at > from && SeparatesWords(text[at - 1])) {
    while (at > from && SeparatesWords(text[at - 1]))
      --at;
  } else {
    while (at > from && !text[at - 1].isSpace() && !SeparatesWords(text[at - 1]))
      --at;
  }
  return at;
}

std::pair<qsizetype, qsizetype> WordAt(const MemoLayout &layout, qsizetype position) {
  const int row = layout.RowOf(position);
  const qsizetype start = layout.RowStart(row);
  const qsizetype end = layout.RowEnd(row);
  const qsizetype at = std::clamp(position, start, end);
  if (start == end) return {at, at};
  const QString &text = layout.Text();
  // The word's start: the previous stop seen from just after the caret, unless the
  // caret is at the row's start, or at its end after a space or a separator.
  qsizetype first = at;
  if (at > start && !(at == end && (text[at - 1].isSpace() || SeparatesWords(text[at - 1]))))
    first = PreviousWordStart(layout, at < end ? at + 1 : at);
  // Its end: past the run of separators, or of a word's characters, that starts there.
  return {first, RunEnd(text, first, std::min(end, WordWindow(layout, first).second))};
}

} // namespace tintora::ui
