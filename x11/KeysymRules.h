// SPDX-License-Identifier: MIT
// The rules of the X core protocol that read a key from a keyboard mapping: which keysym a
// keycode gives at a modifier state, what a keysym types and Qt's key code for it, and the
// order of server times and sequence numbers, which wrap around.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tintora::ui {

// One core keyboard mapping change: from server time `time` on, the keycodes from
// `firstKeycode` on have `keysymsPerKeycode` keysyms each, in `keysyms`.
struct MappingChange {
  uint32_t time = 0;
  uint8_t firstKeycode = 0;
  uint8_t keysymsPerKeycode = 0;
  std::vector<uint32_t> keysyms;
};

// Whether server time a is at or before server time b; the X server's millisecond clock
// wraps around after 49 days. Also for request sequence numbers, which wrap the same way.
bool AtOrBefore(uint32_t a, uint32_t b);

// Whether `change` gives keycode `keycode` its keysyms.
bool Covering(const MappingChange &change, uint32_t keycode);

// The keysym `change` gives keycode `keycode` (which it covers) under core state `state`
// (an X key event's state field), by the core protocol's rules: the group's pair (the first
// when the group has no symbol); a pair whose second is NoSymbol is the first's lower and
// upper case; Shift takes the second, Caps Lock the upper case.
uint32_t CoreKeysym(const MappingChange &change, uint32_t keycode, uint32_t state);

// The text keysym `keysym` types; empty for none (0) and for a keysym that types nothing.
QString KeysymText(uint32_t keysym);

// Qt's key code for a key that types `text`: the upper-case form of its first character,
// a digit's Qt digit key; 0 for no text.
int QtKeyFor(const QString &text);

} // namespace tintora::ui
