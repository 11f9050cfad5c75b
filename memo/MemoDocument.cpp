// SPDX-License-Identifier: MIT
#include "MemoDocument.h"

#include "WordRuns.h"

#include <algorithm>

namespace tintora::ui {

namespace {

bool IsBreak(char16_t c) { return c == u'\r' || c == u'\n'; }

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

} // namespace

MemoDocument::MemoDocument(MemoLayout::Measure measure) : layout_(text_, std::move(measure)) {}

void MemoDocument::SetMeasure(MemoLayout::Measure measure) {
  layout_.SetMeasure(std::move(measure));
}

void MemoDocument::SetFont(const QFont &font) { layout_.SetFont(font); }

void MemoDocument::SetText(const QString &text) {
  text_ = WithCrLf(text);
  layout_.Lay();
  undo_.clear();
  redo_.clear();
  typingJoins_ = removalJoins_ = false;
  anchor_ = position_ = 0;
  goalX_ = -1;
}

MemoDocument::Range MemoDocument::Selection() const {
  return {std::min(anchor_, position_), std::max(anchor_, position_)};
}

QString MemoDocument::SelectedText() const {
  const Range s = Selection();
  return Text().mid(s.from, s.to - s.from);
}

// ---- the caret and the selection ------------------------------------------------------

void MemoDocument::SetSelection(qsizetype anchor, qsizetype position) {
  const auto valid = [this](qsizetype p) {
    p = std::clamp<qsizetype>(p, 0, Text().size());
    p = std::min(p, layout_.RowEnd(layout_.RowOf(p))); // inside a CR LF: before it
    return layout_.IsCaretPosition(p) ? p : layout_.PreviousPosition(p);
  };
  anchor_ = valid(anchor);
  position_ = valid(position);
  goalX_ = -1;
}

void MemoDocument::SelectAll() {
  goalX_ = -1;
  anchor_ = 0;
  position_ = Text().size();
}

void MemoDocument::MoveCaret(qsizetype position, bool keepAnchor) {
  position_ = position;
  if (!keepAnchor) anchor_ = position;
  goalX_ = -1;
}

void MemoDocument::Click(qsizetype position, bool extend) { MoveCaret(position, extend); }

void MemoDocument::Move(Step step, bool forward, bool select, int pageRows) {
  const int row = layout_.RowOf(position_);
  const bool vertical = step == Step::Row || step == Step::Page;
  if (!vertical) goalX_ = -1;
  qsizetype to = position_;
  switch (step) {
  case Step::Character:
    if (!select && HasSelection()) // an arrow ends a selection at its edge
      to = forward ? Selection().to : Selection().from;
    else
      to = forward ? layout_.NextPosition(position_) : layout_.PreviousPosition(position_);
    break;
  case Step::Word:
    to = forward ? NextWordStart(layout_, position_) : PreviousWordStart(layout_, position_);
    break;
  case Step::Row:
  case Step::Page: {
    const int rows = step == Step::Row ? 1 : pageRows;
    const int target = std::clamp(row + (forward ? rows : -rows), 0, layout_.RowCount() - 1);
    if (goalX_ < 0) goalX_ = layout_.X(position_);
    // With no row to go to nothing moves and a selection stays, except that Shift+Up
    // on the first row and Shift+Down on the last select to the row's edge.
    if (target == row && !(select && step == Step::Row)) return;
    if (target == row) { // the row's edge, aimed at from there on
      goalX_ = -1;
      to = forward ? layout_.RowEnd(row) : layout_.RowStart(row);
    } else {
      to = layout_.PositionAt(target, goalX_);
    }
    break;
  }
  case Step::RowEdge:
    to = forward ? layout_.RowEnd(row) : layout_.RowStart(row);
    break;
  case Step::TextEdge:
    to = forward ? Text().size() : 0;
    break;
  }
  const Fixed goal = goalX_;
  MoveCaret(to, select);
  if (vertical) goalX_ = goal;
}

MemoDocument::Range MemoDocument::SelectWordAt(qsizetype position) {
  goalX_ = -1;
  const auto [first, second] = WordAt(layout_, position);
  anchor_ = first;
  position_ = second;
  return {first, second};
}

MemoDocument::Range MemoDocument::SelectRowAt(qsizetype position) {
  const int row = layout_.RowOf(position);
  anchor_ = layout_.RowStart(row);
  position_ = row + 1 < layout_.RowCount() ? layout_.RowStart(row + 1) : layout_.RowEnd(row);
  goalX_ = -1;
  return {anchor_, position_};
}

void MemoDocument::SelectRowsTo(Range rows, qsizetype position) {
  goalX_ = -1;
  const int row = layout_.RowOf(position);
  if (position >= rows.from && position <= rows.to) { // within them, their edges too
    anchor_ = rows.from;
    position_ = rows.to;
  } else if (position < rows.from) {
    anchor_ = rows.to;
    position_ = layout_.RowStart(row);
  } else {
    anchor_ = rows.from;
    position_ = row + 1 < layout_.RowCount() ? layout_.RowStart(row + 1) : layout_.RowEnd(row);
  }
}

void MemoDocument::SelectWordsTo(Range word, qsizetype position) {
  goalX_ = -1;
  const auto [first, second] = WordAt(layout_, position);
  if (position < word.from) {
    anchor_ = word.to;
    position_ = first;
  } else {
    anchor_ = word.from;
    position_ = std::max(second, word.to);
  }
}

bool MemoDocument::ExtendWordwise(Range word, qsizetype position, Fixed x) {
  if (position >= word.from && position <= word.to) { // inside the word: the word again
    anchor_ = word.from;
    position_ = word.to;
    return true;
  }
  const int row = layout_.RowOf(position);
  const auto [first, second] = WordAt(layout_, position);
  // No word there: at the row's start, at its end after a space or a separator, or on
  // a space.
  if (position == layout_.RowStart(row) || (position == layout_.RowEnd(row) && first == position) ||
      second == first)
    return false;
  const Fixed left = layout_.X(first);
  const Fixed right = layout_.X(second);
  if (x < left || x > right) return false;
  anchor_ = position < word.to ? word.to : word.from;
  position_ = x - left < right - x ? first : second; // the edge nearer to x
  goalX_ = -1;
  return true;
}

// ---- the edits and their undo -----------------------------------------------------------

std::optional<MemoDocument::Edit> MemoDocument::Replace(qsizetype from, qsizetype to,
                                                        const QString &text, Run run) {
  if (from == to && text.isEmpty()) return std::nullopt;
  Change change{{from, Text().mid(from, to - from), QString()}};
  change.edit.inserted = Splice(from, to, text);
  // Typing on where the last edit's text went in (typed, pasted or committed) joins
  // its undo step; so does a Backspace or a Delete right beside what the last ones
  // took, wherever the caret went between.
  Change *last = undo_.empty() ? nullptr : &undo_.back();
  const bool removal = run == Run::DeletingBack || run == Run::DeletingForward;
  if (last != nullptr && run == Run::Typing && from == to && typingJoins_ &&
      last->edit.at + last->edit.inserted.size() == from) {
    last->edit.inserted += change.edit.inserted;
  } else if (last != nullptr && removal && removalJoins_ && to == last->edit.at) {
    last->edit.at = from;
    last->edit.removed.prepend(change.edit.removed);
  } else if (last != nullptr && removal && removalJoins_ && from == last->edit.at) {
    last->edit.removed += change.edit.removed;
  } else {
    undo_.push_back(change);
  }
  typingJoins_ = !change.edit.inserted.isEmpty() && !change.edit.inserted.endsWith(u'\n');
  removalJoins_ = removal;
  if (!change.edit.inserted.isEmpty()) undo_.back().wrote = ++wrote_;
  undo_.back().typingJoins = typingJoins_;
  redo_.clear();
  MoveCaret(from + change.edit.inserted.size(), false);
  return change.edit;
}

std::optional<MemoDocument::Edit> MemoDocument::Insert(const QString &text) {
  const Range s = Selection();
  return Replace(s.from, s.to, text, Run::None);
}

std::optional<MemoDocument::Edit> MemoDocument::Type(const QString &text) {
  const Range s = Selection();
  return Replace(s.from, s.to, text, Run::Typing);
}

std::optional<MemoDocument::Edit> MemoDocument::DeleteBack() {
  const Range s = Selection();
  qsizetype back = s.from;
  if (s.IsEmpty() && s.from > 0) {
    const QString &t = Text();
    const qsizetype at = s.from;
    if (at == layout_.RowStart(layout_.RowOf(at)))
      back = at - 2;
    else
      back = at - (t[at - 1].isLowSurrogate() && at > 1 && t[at - 2].isHighSurrogate() ? 2 : 1);
  }
  if (back == s.to) return std::nullopt;
  return Replace(back, s.to, QString(), s.IsEmpty() ? Run::DeletingBack : Run::None);
}

std::optional<MemoDocument::Edit> MemoDocument::DeleteForward() {
  const Range s = Selection();
  const qsizetype end = s.IsEmpty() ? layout_.NextPosition(position_) : s.to;
  if (end == s.from) return std::nullopt;
  return Replace(s.from, end, QString(), s.IsEmpty() ? Run::DeletingForward : Run::None);
}

std::optional<MemoDocument::Edit> MemoDocument::DeleteWordBack() {
  const Range s = Selection();
  return Replace(s.IsEmpty() ? PreviousWordStart(layout_, position_) : s.from, s.to, QString(),
                 Run::None);
}

std::optional<MemoDocument::Edit> MemoDocument::DeleteWordForward() {
  const Range s = Selection();
  return Replace(s.from, s.IsEmpty() ? NextWordStart(layout_, position_) : s.to, QString(),
                 Run::None);
}

std::optional<MemoDocument::Edit> MemoDocument::Commit(const QString &text, qsizetype start,
                                                       qsizetype length) {
  // The input method counts from the caret in the text with the selection taken out
  // (positions p of that text: before the selection as they are, after it moved on).
  const Range selection = Selection();
  const qsizetype gone = selection.to - selection.from;
  const QString &t = Text();
  const qsizetype size = t.size() - gone;
  const qsizetype caret = selection.from;
  const auto unit = [&](qsizetype p) { return t[p < caret ? p : p + gone]; };
  const auto part = [&](qsizetype a, qsizetype b) { // [a, b) of that text
    if (b <= caret) return t.mid(a, b - a);
    if (a >= caret) return t.mid(a + gone, b - a);
    return t.mid(a, caret - a) + t.mid(selection.to, b - caret);
  };
  // The replaced units: a start or an end outside the text is not taken (the caret, or
  // nothing replaced, instead); a line break is kept whole.
  const auto inText = [size](qsizetype p) { return p >= 0 && p <= size; };
  qsizetype from = inText(caret + start) ? caret + start : caret;
  qsizetype to = inText(from + length) ? from + length : from;
  if (to < from) std::swap(from, to);
  const auto insideBreak = [&](qsizetype p) {
    return p > 0 && p < size && unit(p - 1) == u'\r' && unit(p) == u'\n';
  };
  if (insideBreak(from)) --from;
  if (insideBreak(to)) ++to;
  if (from == to && text.isEmpty()) from = to = caret; // nothing to replace there
  // One edit over all that changes: the selection and the replaced units.
  const qsizetype low = std::min(from, caret);
  const qsizetype high = std::max(to, caret);
  std::optional<Edit> edit =
      Replace(low, high + gone, part(low, from) + text + part(to, high), Run::None);
  if (!edit) return edit;
  // Undoing it puts the caret after the replaced units when it stood at their start (they
  // come back after the selection), or else after the selection that comes back, or else
  // where it stood.
  undo_.back().caretBefore = caret == from && from < to ? to + gone
                             : gone > 0                 ? selection.to
                                                        : caret;
  // Typing joins the step only right after the committed text.
  typingJoins_ = typingJoins_ && !text.isEmpty() && high == to;
  undo_.back().typingJoins = typingJoins_;
  // The caret stays where it was in the text around the replaced units; from inside
  // them, or from their start, it goes after what came in.
  const qsizetype in = edit->inserted.size() - (from - low) - (high - to);
  MoveCaret(caret < from ? caret : caret > to ? caret - (to - from) + in : from + in, false);
  return edit;
}

MemoDocument::Edit MemoDocument::Apply(const Change &change, bool undo) {
  const Edit &e = change.edit;
  Edit done{e.at, undo ? e.inserted : e.removed, undo ? e.removed : e.inserted};
  Splice(done.at, done.at + done.removed.size(), done.inserted);
  // Typing on at the end of the text of the step now on top joins it, as long as no edit
  // wrote text after that step's (undone ones included).
  typingJoins_ = !undo_.empty() && undo_.back().typingJoins && undo_.back().wrote == wrote_;
  removalJoins_ = false;
  MoveCaret(undo && change.caretBefore >= 0 ? change.caretBefore : done.at + done.inserted.size(),
            false);
  return done;
}

QString MemoDocument::Splice(qsizetype from, qsizetype to, const QString &text) {
  QString in = WithCrLf(text);
  text_.replace(from, to - from, in);
  layout_.Replaced(from, to, in.size());
  return in;
}

std::optional<MemoDocument::Edit> MemoDocument::Undo() {
  if (undo_.empty()) return std::nullopt;
  redo_.push_back(undo_.back());
  undo_.pop_back();
  return Apply(redo_.back(), true);
}

std::optional<MemoDocument::Edit> MemoDocument::Redo() {
  if (redo_.empty()) return std::nullopt;
  undo_.push_back(redo_.back());
  redo_.pop_back();
  return Apply(undo_.back(), false);
}

} // namespace tintora::ui
