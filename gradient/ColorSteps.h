// SPDX-License-Identifier: MIT
// The colour of every character of a text, in order: colour stops evenly spaced over the
// text and a blend between neighbouring stops, stepped from one character to the next
// without a division per character.
#pragma once

#include "ChannelStep.h"
#include "Oklab.h"
#include "TColor.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <type_traits>
#include <variant>
#include <vector>

namespace tintora {

// How the colours between two stops are mixed, for a text of N code units.
enum class Blend {
  // Each channel on its own (red bits 0-7, green 8-15, blue 16-23):
  // C_c = S_c + trunc((E_c - S_c) * i / L) at place i of a segment of length L. Every
  // channel moves from S_c towards E_c and stays between them. The window uses this.
  Rgb,
  // The colour as one 24-bit number: C = S + trunc((E - S) / N) * i, so carries and
  // borrows cross from one channel into the next; colours of earlier versions. Two stops
  // only.
  Packed,
  // In OKLab: MixOklab(S, E, i, L) (Oklab.h).
  Oklab,
};

// Colours S0..Sm (m >= 1, plain RGB with red in bits 0-7) evenly spaced over a text, and
// the blend between neighbours.
struct GradientStops {
  std::vector<TColor> colors;
  Blend blend = Blend::Rgb;
};

// Where segment j of a text of n units starts, with m segments: floor(j * n / m).
// Character i (from 0) lies in segment j when SegmentStart(j) <= i < SegmentStart(j + 1);
// a segment may be empty when n < m.
constexpr std::uint64_t SegmentStart(std::uint64_t j, std::uint64_t n, std::uint64_t m) {
  return j * n / m;
}

// The stops as the steppers read them.
struct StopTable {
  std::vector<TColor> colors;
  std::vector<OklabColor> lab; // Blend::Oklab only
  std::uint64_t n = 1;         // the text's code units
  std::uint64_t m = 1;         // segments
};

// Steps through the segments, each with its own Segment stepper (RgbStepper or
// OklabStepper over the segment's length), skipping empty ones.
template <class Segment> class StopSteps {
public:
  explicit StopSteps(const StopTable &table) : table_(&table) { Enter(0); }

  std::uint32_t Value() const { return segment_.Value(); }
  void Next() {
    segment_.Next();
    if (--left_ == 0) Enter(j_ + 1);
  }
  // As the segment's steppers: the steps that keep the colour (within this segment), and
  // k steps at once.
  std::uint64_t Same() const { return std::min(segment_.Same(), left_); }
  void Skip(std::uint64_t k) {
    while (k >= left_) {
      segment_.Skip(left_);
      k -= left_;
      Enter(j_ + 1);
    }
    segment_.Skip(k);
    left_ -= k;
  }

private:
  // Starts the first segment from j on that holds a character; past the last one the
  // stepper goes on in the last (no character lies there).
  void Enter(std::uint64_t j) {
    const StopTable &t = *table_;
    for (; j < t.m; ++j) {
      const std::uint64_t length = SegmentStart(j + 1, t.n, t.m) - SegmentStart(j, t.n, t.m);
      if (length == 0) continue;
      if constexpr (std::is_same_v<Segment, OklabStepper>)
        segment_ = OklabStepper(t.lab[j], t.lab[j + 1], static_cast<std::uint32_t>(length));
      else
        segment_ = RgbStepper(t.colors[j], t.colors[j + 1], static_cast<std::uint32_t>(length));
      j_ = j;
      left_ = length;
      return;
    }
    j_ = t.m;
    left_ = std::numeric_limits<std::uint64_t>::max();
  }

  const StopTable *table_;
  Segment segment_;
  std::uint64_t j_ = 0;
  std::uint64_t left_ = 0; // characters left in segment j_
};

// Blend::Packed: the colour as one number, stepping by a whole step.
struct PackedSteps {
  std::uint32_t color; // wraps instead of overflowing
  std::uint32_t step;
  std::uint32_t Value() const { return color; }
  void Next() { color += step; }
  std::uint64_t Same() const { return step == 0 ? std::uint64_t{1} << 32 : 1; }
  void Skip(std::uint64_t k) { color += static_cast<std::uint32_t>(k) * step; }
};

// The colour of place i = 0, 1, 2, ... of a text of totalUnits code units (a character
// or a line break each takes one place, as the renderers count them): in segment j,
// S_j blended towards S_j+1 by (i - b_j) of (b_j+1 - b_j). With two stops and Blend::Rgb
// this is RgbStepper over the whole text.
class ColorSteps {
public:
  // totalUnits >= 1; at least two stops, exactly two for Blend::Packed
  // (std::invalid_argument otherwise).
  ColorSteps(std::size_t totalUnits, const GradientStops &stops);

  using Steps =
      std::variant<RgbStepper, PackedSteps, StopSteps<RgbStepper>, StopSteps<OklabStepper>>;

  // The stepper, at the next place not yet given out; callers may copy it into a local,
  // step it and store it back.
  Steps &Current() { return steps_; }

private:
  std::unique_ptr<const StopTable> table_; // the steppers point into it
  Steps steps_;
};

} // namespace tintora
