// SPDX-License-Identifier: MIT
// Rows laid out whole by Qt's text layout (rows that need shaping: marks, joiners,
// emoji, right-to-left runs...), and a store of those used last, by row number.
#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

#include <cstdint>
#include <map>
#include <memory>

namespace tintora::ui {

// The units [begin, end) of text laid out as one unwrapped line at (0, 0) in font,
// each line or paragraph separator as a zero-width space (a character of the row that
// does not end the line), tabs every kTabStop. With at >= 0, what an input method
// composes is shown at the position at, in formats whose offsets count from begin,
// the composed text included.
std::unique_ptr<QTextLayout> ShapeRow(const QString &text, qsizetype begin, qsizetype end,
                                      const QFont &font, qsizetype at = -1,
                                      const QString &composing = {},
                                      const QList<QTextLayout::FormatRange> &formats = {});

class ShapedRows {
public:
  // The layout kept for a row, marked as used now; null when none is kept.
  const QTextLayout *Find(int row);
  // Keeps a row's layout; the ones used longest ago go while more than a few hundred
  // rows, or a few million units, are kept.
  void Keep(int row, std::unique_ptr<QTextLayout> layout);
  // Forgets every layout kept.
  void Clear() { kept_.clear(); }
  // After the rows [first, last] were laid out again as last - first + 1 + rowDelta
  // rows: their layouts go, those of later rows move along.
  void Relaid(int first, int last, int rowDelta);

private:
  struct Kept {
    std::unique_ptr<QTextLayout> layout;
    std::uint64_t used; // when it was used last
  };
  std::map<int, Kept> kept_;
  std::uint64_t uses_ = 0;
};

} // namespace tintora::ui
