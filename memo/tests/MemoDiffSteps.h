// SPDX-License-Identifier: MIT
// The steps of the memo's random test against Qt's box: what each step does, its line
// as a named case writes it (and reads it back), and seeded random sequences of them.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace tintora::testing::memodiff {

enum class Kind {
  Key,         // text: a key combination, "Ctrl+Shift+Left"
  Type,        // text: what one key brings
  Clipboard,   // text: put on the clipboard
  Click,       // at: the character aimed at, extend: with Shift
  DoubleClick, // at
  TripleClick, // at
  Drag,        // from at to to, the left button held
  Compose,     // text: composed (preedit), then commit replacing [from, from + length)
};

// Where a click aims, in the text as Qt's box holds it (a line break one unit): the
// character at a fraction (per mille) of the text; pastEnd aims right of its row's end.
struct Aim {
  int permille = 0;
  bool pastEnd = false;
};

struct Step {
  Kind kind = Kind::Key;
  QString text;
  QString commit;
  int from = 0; // Compose: the replacement's start from the caret, in Qt's units
  int length = 0;
  Aim at, to;
  bool extend = false;
};

// A text as a step's line quotes it: printable ASCII as it is, anything else as \uXXXX.
QString Escaped(const QString &s);
// One line per step, as Parse reads it back.
QString Describe(const Step &s);
// A step from its line as Describe writes it; nullopt for a line it cannot read.
std::optional<Step> Parse(const QString &line);
// count steps from a seed: a pasted text to start from, then typing every kind of
// character, keys, the clipboard, clicks, double and triple clicks, drags and
// input-method compositions.
std::vector<Step> RandomSteps(std::uint32_t seed, int count);

} // namespace tintora::testing::memodiff
