// SPDX-License-Identifier: MIT
// How tall a plain row is drawn, and where its baseline lies: Qt's text layout makes a line as tall
// as the highest ascent, the deepest descent and the largest leading of the faces its characters
// are drawn in (a fallback face for characters the font lacks, such as kana), so a row of kana
// alone may be shorter than the font's line, and one mixing faces taller. The face metrics of every
// BMP unit are measured once, by laying the unit out alone in the font, and kept.
#pragma once

#include "MemoUnits.h"
#include "RowHeights.h"

#include <QChar>
#include <QFont>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace tintora::ui {

class FaceHeights {
public:
  // Measures in font from then on; without one every row is drawn as plain.
  void SetFont(const std::optional<QFont> &font, RowLine plain);
  // The font's own line (an empty row's).
  RowLine Plain() const { return plain_; }

  // The line of the row of plain characters s[begin, end).
  RowLine Row(const QChar *s, qsizetype begin, qsizetype end) const;

private:
  struct Metrics {
    Fixed ascent = 0;
    Fixed descent = 0;
    Fixed leading = 0;
  };
  // The metrics of the face a unit is drawn in (of the font's own face when empty).
  Metrics Measure(const QString &unit) const;
  std::uint8_t FaceOf(char16_t unit) const;

  std::optional<QFont> font_;
  RowLine plain_;
  // Per BMP unit, 1 + its index in faces_ (0: not measured yet).
  mutable std::array<std::uint8_t, 65536> faceOf_{};
  mutable std::vector<Metrics> faces_; // faces_[0]: the font's own face
};

} // namespace tintora::ui
