// SPDX-License-Identifier: MIT
#include "ColorSteps.h"

#include <limits>
#include <stdexcept>

namespace tintora {
namespace {

// Checks a gradient's stops and text length, then picks the stepper that yields its colours place
// by place. The constructor copies the stops into a heap-held table, adds OKLab values when the
// blend is Oklab, and only then calls FirstSteps, since a StopSteps reads the table as soon as it
// is built. That stepper also keeps a pointer to the table, so both are stored in the object.
ColorSteps::Steps FirstSteps(const StopTable &t, Blend blend) {
  if (blend == Blend::Packed) {
    const TColor s = t.colors[0], e = t.colors[1];
    // Truncates toward zero; in 64 bits so that colours outside 0..0xFFFFFF cannot overflow.
    const auto step = static_cast<std::uint32_t>(static_cast<std::int32_t>(
        (static_cast<std::int64_t>(e) - s) / static_cast<std::int64_t>(t.n)));
    return PackedSteps{static_cast<std::uint32_t>(s), step};
  }
  if (blend == Blend::Oklab) return StopSteps<OklabStepper>(t);
  if (t.m == 1) return RgbStepper(t.colors[0], t.colors[1], static_cast<std::uint32_t>(t.n));
  return StopSteps<RgbStepper>(t);
}

} // namespace

ColorSteps::ColorSteps(std::size_t totalUnits, const GradientStops &stops) {
  if (totalUnits == 0) throw std::invalid_argument("ColorSteps: the text is empty");
  if (totalUnits > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw std::length_error("ColorSteps: the text is longer than 2^31-1 code units");
  if (stops.colors.size() < 2)
    throw std::invalid_argument("ColorSteps: a gradient needs at least two colours");
  if (stops.blend == Blend::Packed && stops.colors.size() != 2)
    throw std::invalid_argument("ColorSteps: the packed blend takes two colours only");
  auto table = std::make_unique<StopTable>();
  table->colors = stops.colors;
  table->n = totalUnits;
  table->m = stops.colors.size() - 1;
  if (stops.blend == Blend::Oklab)
    for (const TColor c : stops.colors)
      table->lab.push_back(ToOklab(c));
  steps_ = FirstSteps(*table, stops.blend);
  // Moving the unique_ptr leaves the StopTable at the same address, so a pointer held inside
  // steps_ stays valid.
  table_ = std::move(table);
}

} // namespace tintora
