// SPDX-License-Identifier: MIT
#include "RowHeights.h"

#include <algorithm>

namespace tintora::ui {

namespace {

// The index of the first listed row at or after row, the list's size when there is none. It is
// also how many listed rows lie before row, so it serves as an index into extra_.
template <class List> std::size_t FirstFrom(const List &others, int row) {
  return static_cast<std::size_t>(std::lower_bound(others.begin(), others.end(), row,
                                                   [](const auto &t, int r) { return t.row < r; }) -
                                  others.begin());
}

} // namespace

void RowHeights::Reset(RowLine plain) {
  plain_ = plain;
  // At least one pixel, since RowAt divides by this height.
  plain_.height = std::max(1, plain.height);
  others_.clear();
  extra_.assign(1, 0);
}

void RowHeights::Append(int row, RowLine line) {
  // Height and baseline are both compared, so a row of plain height with another baseline is
  // listed too and adds 0 pixels.
  if (line == plain_) return;
  others_.push_back({row, line});
  extra_.push_back(extra_.back() + line.height - plain_.height);
}

RowLine RowHeights::Line(int row) const {
  const std::size_t k = FirstFrom(others_, row);
  return k < others_.size() && others_[k].row == row ? others_[k].line : plain_;
}

std::int64_t RowHeights::Top(int row) const {
  // With plain rows of 20 and row 3 of 30, Top(3) is 60 + 0 and Top(4) is 80 + 10 = 90: a row's
  // own extra counts only for the rows after it.
  return std::int64_t{row} * plain_.height + extra_[FirstFrom(others_, row)];
}

int RowHeights::RowAt(std::int64_t y, int rows) const {
  if (y < 0 || rows <= 0) return 0;
  // The listed rows whose tops lie at or above y.
  std::size_t lo = 0;
  std::size_t hi = others_.size();
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    if (std::int64_t{others_[mid].row} * plain_.height + extra_[mid] <= y)
      lo = mid + 1;
    else
      hi = mid;
  }
  int row = static_cast<int>(y / plain_.height);
  // The last listed row at or above y either holds it or is followed by plain rows down to y. In
  // the example at Top, y = 115 lies 25 below the bottom of row 3 (90), which gives row 3 + 1 + 25
  // / 20 = 5.
  if (lo > 0) {
    const Tall &t = others_[lo - 1];
    const std::int64_t bottom =
        std::int64_t{t.row} * plain_.height + extra_[lo - 1] + t.line.height;
    if (y < bottom) return std::min(t.row, rows - 1);
    row = t.row + 1 + static_cast<int>((y - bottom) / plain_.height);
  }
  return std::min(row, rows - 1);
}

void RowHeights::Relaid(int first, int last, const std::vector<RowLine> &lines) {
  // Both indexes are taken in the old numbering, before any row is shifted.
  const std::size_t from = FirstFrom(others_, first);
  const std::size_t to = FirstFrom(others_, last + 1);
  const int rowDelta = static_cast<int>(lines.size()) - (last - first + 1);
  std::vector<Tall> laid;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i] != plain_) laid.push_back({first + static_cast<int>(i), lines[i]});
  // The shift comes before the early return below: later listed rows move even when none came or
  // went. Their sums hold no row numbers, so extra_ then stays right.
  if (rowDelta != 0)
    for (std::size_t k = to; k < others_.size(); ++k)
      others_[k].row += rowDelta;
  if (laid.empty() && from == to) return; // no listed row came or went
  const auto at = others_.begin() + static_cast<std::ptrdiff_t>(from);
  others_.erase(at, others_.begin() + static_cast<std::ptrdiff_t>(to));
  others_.insert(others_.begin() + static_cast<std::ptrdiff_t>(from), laid.begin(), laid.end());
  Sum(from);
}

// Relies on extra_[from] being right already, which holds because the rows listed before from are
// unchanged.
void RowHeights::Sum(std::size_t from) {
  extra_.resize(others_.size() + 1);
  for (std::size_t k = from; k < others_.size(); ++k)
    extra_[k + 1] = extra_[k] + others_[k].line.height - plain_.height;
}

} // namespace tintora::ui
