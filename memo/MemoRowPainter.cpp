// SPDX-License-Identifier: MIT
#include "MemoRowPainter.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace tintora::ui {

namespace {

// The characters shaped beyond each edge of the part in sight, for glyphs that
// reach over their advance.
constexpr int kOverhang = 2;

using Range = MemoDocument::Range;

// Lays out a part of a row that starts at the row's x offset x as one unwrapped line,
// with the tab stops where the whole row has them; right is where sight ends. False
// when there is nothing to draw.
bool LayOutPart(QTextLayout &shaped, Fixed x, Fixed right) {
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  if (shaped.text().contains(QLatin1Char('\t'))) {
    // Counted from the part's start, up to two stops past the edge of sight.
    const qreal offset = ToPixels(x % kTabStop);
    const qreal stop = ToPixels(kTabStop);
    QList<QTextOption::Tab> tabs;
    for (qreal at = stop - offset; at < ToPixels(right - x) + 2 * stop; at += stop)
      tabs.append(QTextOption::Tab(at, QTextOption::LeftTab));
    option.setTabs(tabs);
  }
  shaped.setTextOption(option);
  shaped.beginLayout();
  QTextLine line = shaped.createLine();
  if (!line.isValid()) {
    shaped.endLayout();
    return false;
  }
  line.setLeadingIncluded(true);
  line.setLineWidth(1e9);
  line.setPosition(QPointF(0, 0));
  shaped.endLayout();
  return true;
}

} // namespace

Range MemoRowPainter::PartInSight(int row, Fixed left, Fixed right) const {
  const MemoLayout &layout = scene_.document.Layout();
  const qsizetype rowStart = layout.RowStart(row);
  const qsizetype rowEnd = layout.RowEnd(row);
  qsizetype begin = layout.PositionBefore(row, std::max<Fixed>(0, left));
  qsizetype end = layout.PositionBefore(row, std::max<Fixed>(0, right));
  for (int i = 0; i < kOverhang && begin > rowStart; ++i)
    begin = layout.PreviousPosition(begin);
  for (int i = 0; i < kOverhang && end < rowEnd; ++i)
    end = layout.NextPosition(end);
  return {begin, end};
}

void MemoRowPainter::Paint(int row, int y, Fixed left, Fixed right) {
  const MemoDocument &document = scene_.document;
  const MemoLayout &layout = document.Layout();
  const QRectF clip(scene_.contentLeft + ToPixels(left), y, ToPixels(right - left),
                    layout.RowHeight(row));
  const qsizetype caret = document.Position();
  const bool caretRow = layout.RowOf(caret) == row;
  const QTextLayout *composing = caretRow ? scene_.preedit.Composing(layout, caret) : nullptr;
  if (composing != nullptr) {
    const auto at = static_cast<int>(caret - layout.RowStart(row)) + scene_.preedit.Cursor();
    PaintLaidOut(*composing, row, y, scene_.preedit.CursorShown() ? at : -1, clip);
    return;
  }
  if (layout.IsShaped(row)) {
    const auto at = caretRow ? static_cast<int>(caret - layout.RowStart(row)) : -1;
    PaintLaidOut(layout.Shaped(row), row, y, at, clip);
    return;
  }
  const Range part = PartInSight(row, left, right);
  const Fixed x = layout.X(part.from);
  // A line or paragraph separator is a character of the row: shaped as a zero-width
  // space (the width the layout measured), it does not end the shaped line.
  QString piece = document.Text().mid(part.from, part.to - part.from);
  piece.replace(QChar::LineSeparator, QChar(0x200B))
      .replace(QChar::ParagraphSeparator, QChar(0x200B));
  QTextLayout shaped(piece, scene_.font, scene_.device);
  if (!LayOutPart(shaped, x, right)) return;

  QList<QTextLayout::FormatRange> ranges;
  const Range s = document.Selection();
  const qsizetype a = std::max(s.from, part.from);
  const qsizetype b = std::min(s.to, part.to);
  if (b > a)
    ranges.push_back({static_cast<int>(a - part.from), static_cast<int>(b - a), scene_.selected});
  // On the row's baseline, which a face outside the part may have put lower.
  const QPointF origin(scene_.contentLeft + ToPixels(x),
                       y + ToPixels(layout.RowAscent(row)) - shaped.lineAt(0).ascent());
  shaped.draw(&p_, origin, ranges);

  if (scene_.caretShown && caret >= part.from && caret <= part.to && caretRow)
    shaped.drawCursor(&p_, origin, static_cast<int>(caret - part.from));
}

void MemoRowPainter::PaintLaidOut(const QTextLayout &laid, int row, int y, int caret,
                                  const QRectF &clip) {
  const MemoLayout &layout = scene_.document.Layout();
  QList<QTextLayout::FormatRange> ranges;
  const qsizetype start = layout.RowStart(row);
  const Range s = scene_.document.Selection();
  const qsizetype a = std::max(s.from, start);
  const qsizetype b = std::min(s.to, layout.RowEnd(row));
  if (b > a && !scene_.preedit.IsComposing())
    ranges.push_back({static_cast<int>(a - start), static_cast<int>(b - a), scene_.selected});
  const QPointF origin(scene_.contentLeft, y);
  laid.draw(&p_, origin, ranges, clip);
  if (scene_.caretShown && caret >= 0) laid.drawCursor(&p_, origin, caret);
}

} // namespace tintora::ui
