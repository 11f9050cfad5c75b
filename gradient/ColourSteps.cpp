// SPDX-License-Identifier: MIT
#include "ColourSteps.h"

#include <limits>
#include <stdexcept>

namespace tintora {
namespace {

// Prepares the stepping of a gradient over a text: the input is checked, a table of stops is
// built, and a stepper is chosen by blend and segment count. The packed and the two-stop Rgb
// steppers get their numbers by value. The others are given the table itself, which the object
// then takes over.
ColourSteps::Steps FirstSteps(const StopTable &t, Blend blend) {
  if (blend == Blend::Packed) {
    // From 10 to 3 over 2 units the step is -7 / 2 = -3, held as 2^32 - 3, so adding it to 10
    // wraps round to 7.
    const TColor s = t.colours[0], e = t.colours[1];
    // Truncates toward zero; in 64 bits so that colours outside 0..0xFFFFFF cannot overflow.
    const auto step = static_cast<std::uint32_t>(static_cast<std::int32_t>(
        (static_cast<std::int64_t>(e) - s) / static_cast<std::int64_t>(t.n)));
    return PackedSteps{static_cast<std::uint32_t>(s), step};
  }
  if (blend == Blend::Oklab) return StopSteps<OklabStepper>(t);
  if (t.m == 1) return RgbStepper(t.colours[0], t.colours[1], static_cast<std::uint32_t>(t.n));
  return StopSteps<RgbStepper>(t);
}

} // namespace

ColourSteps::ColourSteps(std::size_t totalUnits, const GradientStops &stops) {
  if (totalUnits == 0) throw std::invalid_argument("ColourSteps: the text is empty");
  // Within this bound the later cast of n to 32 bits keeps its value.
  if (totalUnits > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw std::length_error("ColourSteps: the text is longer than 2^31-1 code units");
  if (stops.colours.size() < 2)
    throw std::invalid_argument("ColourSteps: a gradient needs at least two colours");
  if (stops.blend == Blend::Packed && stops.colours.size() != 2)
    throw std::invalid_argument("ColourSteps: the packed blend takes two colours only");
  auto table = std::make_unique<StopTable>();
  table->colours = stops.colours;
  table->n = totalUnits;
  table->m = stops.colours.size() - 1;
  if (stops.blend == Blend::Oklab)
    for (const TColor c : stops.colours)
      table->lab.push_back(ToOklab(c));
  steps_ = FirstSteps(*table, stops.blend);
  table_ = std::move(table);
}

} // namespace tintora
