// SPDX-License-Identifier: MIT
// The memo's random test against Qt's box: a sequence of steps run on the memo and on an
// unwrapped QPlainTextEdit of the same font and size side by side, their text, caret,
// selection, clipboard and undo/redo availability compared after every step (where the
// boxes differ by design, the steps are carried out on both as one named list says), and
// a differing sequence shrunk to the shortest that still differs.
#pragma once

#include "MemoDiffSteps.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace tintora::testing::memodiff {

// The steps of one seed.
inline constexpr int kStepsPerSeed = 60;

// What a run found: the first step after which the boxes differ, and how.
struct Difference {
  int step = -1;
  QString what;
};

// Runs the steps on a fresh pair of boxes; the first difference, if any.
std::optional<Difference> RunSteps(const std::vector<Step> &steps);
// Leaves out steps as long as the boxes still differ: chunks, then single steps, until no
// step can go. The first step (the starting text) may go too.
std::vector<Step> Shrink(std::vector<Step> steps);
// The report of a seed whose run differs: the seed, the shortest sequence found (one
// step a line, as a named case takes it) and how the boxes differ after it.
QString Report(std::uint32_t seed);

} // namespace tintora::testing::memodiff
