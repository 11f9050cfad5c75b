// SPDX-License-Identifier: MIT
// The advances of a font's characters and the kerning of its pairs, each measured once
// and kept: a table for every BMP unit and for the ASCII pairs, maps for the rest.
//
// A walk along a row adds them up; it also notes a character whose width cannot be
// measured alone (a mark, a joiner, a surrogate, a right-to-left character...), whose
// row must be shaped as a whole instead.
#pragma once

#include "MemoUnits.h"

#include <QChar>
#include <QStringView>

#include <array>
#include <cstdint>
#include <functional>
#include <unordered_map>

namespace tintora::ui {

class GlyphWidths {
public:
  // The advance in pixels of a short text in the font: one character (a surrogate
  // pair for one beyond the BMP) or a pair of BMP characters (kerning included).
  using Measure = std::function<double(QStringView)>;

  explicit GlyphWidths(Measure measure);

  // Forgets every width kept and measures with measure from then on.
  void SetMeasure(Measure measure);

  // The x offset at `to` of the units s[from, to) walked from x; rowEnd (the end of
  // their row) ends the kerning. Sets needsShaping when a unit walked needs its row
  // shaped as a whole.
  Fixed Walk(const QChar *s, qsizetype from, Fixed x, qsizetype to, qsizetype rowEnd,
             bool &needsShaping) const;
  // The advance of the character s[at] where the row has reached x (a tab goes to the
  // next stop); its length in units goes to *length.
  Fixed Advance(const QChar *s, qsizetype at, qsizetype rowEnd, Fixed x, int *length,
                bool &needsShaping) const;

private:
  void Forget();
  std::int32_t UnitAdvance(char16_t unit) const;
  std::int32_t Kerning(char16_t first, char16_t second) const;

  Measure measure_;
  static constexpr std::int16_t kUnknown = -32768;
  mutable std::array<std::int32_t, 65536> advances_{}; // per BMP unit; -1 not measured yet
  mutable std::unordered_map<char32_t, std::int32_t> wideAdvances_;         // beyond the BMP
  mutable std::array<std::int16_t, std::size_t{128} * 128> asciiKerning_{}; // ASCII pairs
  mutable std::unordered_map<std::uint32_t, std::int32_t> kerning_;         // other pairs
};

} // namespace tintora::ui
