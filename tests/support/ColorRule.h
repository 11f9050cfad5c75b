// SPDX-License-Identifier: MIT
// The colour rule written straight from its definition, with a division for every place:
// the reference the steppers, the renderings and the fuzz targets are checked against.
// Header only; its users link the gradient library (the OKLab blend is its own).
#pragma once

#include "ColorSteps.h"
#include "Oklab.h"
#include "TColor.h"

#include <cstdint>

namespace tintora::testing {

// Channel `channel` of colour c: 0 red (bits 0-7), 1 green, 2 blue.
constexpr int Channel(std::int64_t c, int channel) {
  return static_cast<int>((c >> (8 * channel)) & 0xFF);
}

// Channel `channel` of S + trunc((E - S) * i / n): the RGB blend at place i of n.
constexpr int RgbChannel(TColor s, TColor e, int channel, std::int64_t i, std::int64_t n) {
  const std::int64_t sc = Channel(s, channel), ec = Channel(e, channel);
  return static_cast<int>(sc + (ec - sc) * i / n);
}

// The RGB blend at place i (from 0) of n: each channel on its own.
constexpr TColor RgbAt(TColor s, TColor e, std::int64_t i, std::int64_t n) {
  TColor c = 0;
  for (int channel = 0; channel < 3; ++channel)
    c |= static_cast<TColor>(RgbChannel(s, e, channel, i, n)) << (8 * channel);
  return c;
}

// The packed blend at place i (from 0) of a text of n units: S + trunc((E - S) / n) * i, the
// colour as one number.
constexpr TColor PackedAt(TColor s, TColor e, std::int64_t i, std::int64_t n) {
  return static_cast<TColor>(s + (std::int64_t{e} - s) / n * i);
}

// The colour at place i (from 0) of a text of n units under `stops`: place i lies in the
// segment j with floor(j * n / m) <= i < floor((j + 1) * n / m), m + 1 stops, blended
// between stops j and j + 1 over that segment. i < n.
inline TColor ColorAt(const GradientStops &stops, std::uint64_t n, std::uint64_t i) {
  if (stops.blend == Blend::Packed)
    return PackedAt(stops.colors[0], stops.colors[1], static_cast<std::int64_t>(i),
                    static_cast<std::int64_t>(n));
  const std::uint64_t m = stops.colors.size() - 1;
  std::uint64_t j = 0;
  while ((j + 1) * n / m <= i)
    ++j;
  const std::uint64_t b0 = j * n / m, b1 = (j + 1) * n / m;
  const TColor s = stops.colors[j], e = stops.colors[j + 1];
  if (stops.blend == Blend::Oklab) return MixOklab(ToOklab(s), ToOklab(e), i - b0, b1 - b0);
  return RgbAt(s, e, static_cast<std::int64_t>(i - b0), static_cast<std::int64_t>(b1 - b0));
}

} // namespace tintora::testing
