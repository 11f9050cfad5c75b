// SPDX-License-Identifier: MIT
#include "FaceHeights.h"

#include <QTextLayout>

#include <algorithm>

namespace tintora::ui {

// Finds a row's height by taking the largest ascent, descent and leading among the faces of its
// characters. Row asks FaceOf for a one-byte face number per non-ASCII unit, and FaceOf lays a
// unit out through Measure only the first time it meets it. Those numbers point into faces_, so a
// new font must clear both caches together. Const calls fill the caches too.
void FaceHeights::SetFont(const std::optional<QFont> &font, RowLine plain) {
  font_ = font;
  plain_ = plain;
  faceOf_.fill(0);
  faces_.clear();
  if (font_) {
    // Has to be the first entry, and in place before the Row call below, which reads faces_[0] for
    // an empty row.
    faces_.push_back(Measure({}));
    plain_ = Row(nullptr, 0, 0);
  }
}

// Needs font_ to be set, since it is dereferenced unchecked; Row returns before reaching here
// without one.
FaceHeights::Metrics FaceHeights::Measure(const QString &unit) const {
  QTextLayout layout(unit, *font_);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  line.setLeadingIncluded(true);
  layout.endLayout();
  return {ToFixed(line.ascent()), ToFixed(line.descent()), ToFixed(line.leading())};
}

std::uint8_t FaceHeights::FaceOf(char16_t unit) const {
  std::uint8_t &face = faceOf_[unit];
  if (face == 0) {
    const Metrics m = Measure(QString(QChar(unit)));
    const auto same = std::find_if(faces_.begin(), faces_.end(), [&m](const Metrics &f) {
      return f.ascent == m.ascent && f.descent == m.descent && f.leading == m.leading;
    });
    auto index = static_cast<std::size_t>(same - faces_.begin());
    if (index == faces_.size()) {
      // A face of its own, while there is room for one; the tallest of the rest else.
      if (faces_.size() < 255) {
        faces_.push_back(m);
      } else {
        index = faces_.size() - 1;
        faces_[index] = {std::max(faces_[index].ascent, m.ascent),
                         std::max(faces_[index].descent, m.descent),
                         std::max(faces_[index].leading, m.leading)};
      }
    }
    // Adding 1 keeps 0 for "not measured"; with at most 255 faces, the highest index 254 becomes
    // 255, which still fits the byte.
    face = static_cast<std::uint8_t>(index + 1);
  }
  return face;
}

RowLine FaceHeights::Row(const QChar *s, qsizetype begin, qsizetype end) const {
  if (!font_) return plain_;
  // The font's own face draws ASCII, and an empty row takes its height.
  Metrics row;
  bool own = begin == end;
  std::uint8_t last = 0; // the face of the unit before, already taken in
  for (qsizetype i = begin; i < end; ++i) {
    const char16_t c = s[i].unicode();
    if (c < 128) {
      own = true;
      continue;
    }
    const std::uint8_t face = FaceOf(c);
    // Taking the same maximum twice changes nothing, so a run in one face costs one comparison per
    // unit.
    if (face == last) continue;
    last = face;
    const Metrics &m = faces_[face - 1];
    row = {std::max(row.ascent, m.ascent), std::max(row.descent, m.descent),
           std::max(row.leading, m.leading)};
  }
  if (own) {
    const Metrics &m = faces_[0];
    row = {std::max(row.ascent, m.ascent), std::max(row.descent, m.descent),
           std::max(row.leading, m.leading)};
  }
  // Rounds the height up: a sum of 3 * kUnit + 1 gives 4.
  return {static_cast<int>((row.ascent + row.descent + row.leading + kUnit - 1) / kUnit),
          row.ascent, row.descent + row.leading};
}

} // namespace tintora::ui
