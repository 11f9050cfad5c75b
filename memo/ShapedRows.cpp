// SPDX-License-Identifier: MIT
#include "ShapedRows.h"

#include "MemoUnits.h"

#include <QTextOption>

#include <algorithm>

namespace tintora::ui {

namespace {

// The shaped rows kept at most, and their units at most.
constexpr std::size_t kKeptRows = 256;
constexpr qsizetype kKeptUnits = qsizetype{1} << 22;

} // namespace

std::unique_ptr<QTextLayout> ShapeRow(const QString &text, qsizetype begin, qsizetype end,
                                      const QFont &font, qsizetype at, const QString &composing,
                                      const QList<QTextLayout::FormatRange> &formats) {
  QString row = text.mid(begin, end - begin);
  // One unit replaces one unit, so an offset in the layout still equals the position in the text
  // less begin.
  row.replace(QChar::LineSeparator, QChar(0x200B))
      .replace(QChar::ParagraphSeparator, QChar(0x200B));
  auto layout = std::make_unique<QTextLayout>(row, font);
  if (at >= 0) {
    layout->setPreeditArea(static_cast<int>(at - begin), composing);
    layout->setFormats(formats);
  }
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  option.setTabStopDistance(ToPixels(kTabStop));
  layout->setTextOption(option);
  // Keeps the shaped glyphs after endLayout, so that painting a kept layout does not shape it
  // again.
  layout->setCacheEnabled(true);
  layout->beginLayout();
  QTextLine line = layout->createLine();
  line.setLeadingIncluded(true);
  line.setPosition(QPointF(0, 0));
  layout->endLayout();
  return layout;
}

const QTextLayout *ShapedRows::Find(int row) {
  const auto found = kept_.find(row);
  if (found == kept_.end()) return nullptr;
  // A running count stands in for a clock: the larger the number, the later the use.
  found->second.used = ++uses_;
  return found->second.layout.get();
}

// Layouts that go are destroyed here, so a pointer from an earlier Find may not outlive this call.
// The row just kept has the highest count and the loop stops at one entry, so it stays even when
// it alone exceeds kKeptUnits.
void ShapedRows::Keep(int row, std::unique_ptr<QTextLayout> layout) {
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

void ShapedRows::Relaid(int first, int last, int rowDelta) {
  // A new map is filled because keys cannot change in place. With first 2, last 3 and rowDelta 1,
  // row 1 stays, rows 2 and 3 go and row 4 becomes 5. Only the owning pointers move, so the
  // remaining layouts keep their addresses.
  std::map<int, Kept> kept;
  for (auto &[row, entry] : kept_) {
    if (row < first)
      kept.emplace(row, std::move(entry));
    else if (row > last)
      kept.emplace(row + rowDelta, std::move(entry));
  }
  kept_ = std::move(kept);
}

} // namespace tintora::ui
