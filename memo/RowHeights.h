// SPDX-License-Identifier: MIT
// The heights of the memo's rows and where each row's top lies: most rows are drawn as
// the font's plain line, and those of another height or baseline (a row holding characters of a
// taller or shorter face, such as colour emoji or Arabic) are listed in row order with
// the pixels they add up to. A row's top and the row at a y are found by a binary
// search of that list, in a time independent of the number of rows.
#pragma once

#include "MemoUnits.h"

#include <cstdint>
#include <vector>

namespace tintora::ui {

// A row's line as it is drawn: its height in whole pixels, its baseline under its top
// and what its faces reach below the baseline (descent and leading; with the ascent,
// the height before it is rounded up).
struct RowLine {
  int height = 1;
  Fixed ascent = 0;
  Fixed depth = 0;
  bool operator==(const RowLine &) const = default;
};

class RowHeights {
public:
  // No row listed: every row as the plain line.
  void Reset(RowLine plain);
  // Lists a row of another line than the plain one, after every row listed.
  void Append(int row, RowLine line);
  int Plain() const { return plain_.height; }

  // A row's line, and its top counted from the first row's top (the total height of
  // the rows [0, row)).
  RowLine Line(int row) const;
  std::int64_t Top(int row) const;
  // The row whose rows [Top, Top + Height) hold y (the first row above 0, the last one
  // below the rows: rows is how many there are).
  int RowAt(std::int64_t y, int rows) const;

  // After the rows [first, last] gave way to rows of lines (the rows after them moving
  // along).
  void Relaid(int first, int last, const std::vector<RowLine> &lines);

private:
  struct Tall {
    int row;
    RowLine line;
  };
  // What the listed rows add to the plain height, counted again from the one at from.
  void Sum(std::size_t from);

  RowLine plain_;
  std::vector<Tall> others_;        // the rows of another height, in row order
  std::vector<std::int64_t> extra_; // extra_[k]: what others_[0, k) add (one more entry)
};

} // namespace tintora::ui
