// SPDX-License-Identifier: MIT
#include "GlyphWidths.h"

#include <algorithm>

namespace tintora::ui {

namespace {

// A measured advance as it is kept.
std::int32_t Units(double pixels) { return static_cast<std::int32_t>(ToFixed(pixels)); }

// Whether the characters of a script are drawn in the font's own faces, as are those
// of no script (punctuation, digits, spaces) beside them. Qt's text layout draws a run
// of another script (kana, Hangul, Georgian...) and the punctuation after it in a face
// chosen for that script, so that a comma or a digit after a kana is narrower than
// alone.
bool OwnFaceScript(QChar::Script script) {
  return script == QChar::Script_Common || script == QChar::Script_Inherited ||
         script == QChar::Script_Unknown || script == QChar::Script_Latin ||
         script == QChar::Script_Greek || script == QChar::Script_Cyrillic ||
         script == QChar::Script_Han;
}

// Whether a UTF-16 unit makes its row one to shape as a whole: a surrogate (flags,
// emoji and their modifiers, tags), a combining mark, a joiner or non-joiner, a
// variation selector, a Hangul jamo, a character of a right-to-left script or a
// direction control, or one of a script drawn in a face of its own.
bool NeedsShaping(char16_t unit) {
  static const std::array<bool, 65536> table = [] {
    std::array<bool, 65536> t{};
    for (char32_t c = 0x300; c < 0x10000; ++c) {
      const QChar::Direction d = QChar::direction(c);
      t[c] = !OwnFaceScript(QChar::script(c)) || QChar::isSurrogate(c) || QChar::isMark(c) ||
             c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) ||
             (c >= 0x1100 && c <= 0x11FF) || (c >= 0xA960 && c <= 0xA97F) ||
             (c >= 0xD7B0 && c <= 0xD7FF) || d == QChar::DirR || d == QChar::DirAL ||
             d == QChar::DirAN || d == QChar::DirRLE || d == QChar::DirRLO || d == QChar::DirLRE ||
             d == QChar::DirLRO || d == QChar::DirPDF || d == QChar::DirRLI || d == QChar::DirLRI ||
             d == QChar::DirFSI || d == QChar::DirPDI || c == 0x200F;
    }
    return t;
  }();
  return unit >= 0x300 && table[unit];
}

} // namespace

GlyphWidths::GlyphWidths(Measure measure) : measure_(std::move(measure)) { Forget(); }

void GlyphWidths::SetMeasure(Measure measure) {
  measure_ = std::move(measure);
  Forget();
}

void GlyphWidths::Forget() {
  advances_.fill(-1);
  wideAdvances_.clear();
  asciiKerning_.fill(kUnknown);
  for (unsigned c = 0; c < 128; ++c)
    asciiKerning_[std::size_t{c} * 128] = 0; // a character at the end of its row
  kerning_.clear();
}

Fixed GlyphWidths::Walk(const QChar *s, qsizetype from, Fixed x, qsizetype to, qsizetype rowEnd,
                        bool &needsShaping) const {
  for (qsizetype i = from; i < to;) {
    const char16_t c = s[i].unicode();
    const char16_t next = i + 1 < rowEnd ? s[i + 1].unicode() : u'\0';
    if (c < 128 && next < 128 && c != u'\t' && advances_[c] >= 0) {
      const std::int16_t k = asciiKerning_[c * 128u + next];
      if (k != kUnknown) { // a known ASCII pair
        x += advances_[c] + k;
        ++i;
        continue;
      }
    }
    int length = 1;
    x += Advance(s, i, rowEnd, x, &length, needsShaping);
    i += length;
  }
  return x;
}

Fixed GlyphWidths::Advance(const QChar *s, qsizetype at, qsizetype rowEnd, Fixed x, int *length,
                           bool &needsShaping) const {
  const char16_t unit = s[at].unicode();
  *length = 1;
  needsShaping = needsShaping || NeedsShaping(unit);
  if (unit == u'\t') return (x / kTabStop + 1) * kTabStop - x;
  if (QChar::isHighSurrogate(unit) && at + 1 < rowEnd && s[at + 1].isLowSurrogate()) {
    *length = 2;
    const char32_t c = QChar::surrogateToUcs4(unit, s[at + 1].unicode());
    auto found = wideAdvances_.find(c);
    if (found == wideAdvances_.end())
      found = wideAdvances_.emplace(c, Units(measure_(QStringView(s + at, 2)))).first;
    return found->second;
  }
  const Fixed a = UnitAdvance(unit);
  return at + 1 < rowEnd ? a + Kerning(unit, s[at + 1].unicode()) : a;
}

std::int32_t GlyphWidths::UnitAdvance(char16_t unit) const {
  std::int32_t &a = advances_[unit];
  if (a < 0) {
    const QChar c(unit);
    a = std::max(0, Units(measure_(QStringView(&c, 1))));
  }
  return a;
}

std::int32_t GlyphWidths::Kerning(char16_t first, char16_t second) const {
  // What shaping the pair takes off (or adds to) the two advances; shaping puts it on
  // the first character's advance. Ideographs, surrogates and tabs are not kerned.
  if (first >= 0x2E80 || second >= 0x2E80 || first == u'\t' || second == u'\t' || second == 0)
    return 0;
  const bool ascii = first < 128 && second < 128;
  const std::uint32_t key = std::uint32_t(first) << 16 | second;
  if (ascii && asciiKerning_[first * 128u + second] != kUnknown)
    return asciiKerning_[first * 128u + second];
  if (!ascii) {
    if (const auto found = kerning_.find(key); found != kerning_.end()) return found->second;
  }
  const QChar pair[2] = {QChar(first), QChar(second)};
  const std::int32_t k =
      Units(measure_(QStringView(pair, 2))) - UnitAdvance(first) - UnitAdvance(second);
  if (ascii)
    asciiKerning_[first * 128u + second] = static_cast<std::int16_t>(std::clamp(k, -32767, 32767));
  else
    kerning_.emplace(key, k);
  return k;
}

} // namespace tintora::ui
