// SPDX-License-Identifier: MIT
#include "KeysymRules.h"

#include <xkbcommon/xkbcommon.h>

namespace tintora::ui {

namespace {
// Stateless rules for reading a recorded mapping. Covering must hold before CoreKeysym, which
// indexes the keysyms unchecked; the keysym then goes through KeysymText and its text through
// QtKeyFor.
constexpr uint32_t kShiftMask = 1u << 0, kLockMask = 1u << 1;
} // namespace

// The wrapped difference is read as signed: 0xFFFFFFF0 against 0x10 gives -32, so it counts as
// earlier. This holds while the two are less than 2^31 apart.
bool AtOrBefore(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) <= 0; }

bool Covering(const MappingChange &change, uint32_t keycode) {
  const std::size_t per = change.keysymsPerKeycode;
  return keycode >= change.firstKeycode && per != 0 &&
         keycode - change.firstKeycode < change.keysyms.size() / per;
}

uint32_t CoreKeysym(const MappingChange &change, uint32_t keycode, uint32_t state) {
  const std::size_t count = change.keysymsPerKeycode;
  const uint32_t *syms = change.keysyms.data() + (keycode - change.firstKeycode) * count;
  const auto at = [&](std::size_t i) { return i < count ? syms[i] : 0u; };
  // Bits 13 and 14 hold the group, each two keysyms wide: state 0x2000 is group 1, starting at
  // index 2.
  std::size_t group = std::size_t{2} * ((state >> 13) & 3u);
  if (at(group) == 0 && at(group + 1) == 0) group = 0;
  uint32_t lower = at(group), upper = at(group + 1);
  if (upper == 0) {
    upper = xkb_keysym_to_upper(lower);
    lower = xkb_keysym_to_lower(lower);
  }
  const uint32_t sym = (state & kShiftMask) ? upper : lower;
  return (state & kLockMask) ? xkb_keysym_to_upper(sym) : sym;
}

QString KeysymText(uint32_t keysym) {
  char utf8[8] = {};
  // The returned length includes the terminating zero, so 1 means no text.
  if (keysym != 0 && xkb_keysym_to_utf8(keysym, utf8, sizeof utf8) > 1)
    return QString::fromUtf8(utf8);
  return {};
}

int QtKeyFor(const QString &text) {
  if (text.isEmpty()) return 0;
  if (text.front().isDigit()) return Qt::Key_0 + text.front().digitValue();
  const QString upper = text.toUpper();
  if (upper.size() > 1 && upper[0].isHighSurrogate() && upper[1].isLowSurrogate())
    return static_cast<int>(QChar::surrogateToUcs4(upper[0], upper[1]));
  // Upper-casing can lengthen the text: "ß" becomes "SS" and gives the code of S.
  return upper[0].unicode();
}

} // namespace tintora::ui
