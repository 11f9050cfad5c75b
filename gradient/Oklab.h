// SPDX-License-Identifier: MIT
// The perceptual blend: colours mixed in the OKLab space rather than channel by channel,
// and a stepper that gives the mixed colour of every step of a long run cheaply.
#pragma once

#include "TColor.h"

#include <cstdint>

namespace tintora {

// A colour in OKLab: lightness L and the two opponent axes a and b.
struct OklabColor {
  double L = 0, a = 0, b = 0;
};

// The colour's lowest three bytes as sRGB (red bits 0-7), through the standard sRGB
// transfer function to linear light, then to OKLab with the published matrices.
OklabColor ToOklab(TColor srgb);

// The colour m/n of the way from s to e (0 <= m <= n, n >= 1): L, a and b each
// s + (e - s) * (m / n), back to linear light and through the sRGB transfer function,
// each channel clamped to [0, 1] and rounded to the nearest of 0..255 (halves up).
// Returned as a TColor (red in bits 0-7).
TColor MixOklab(const OklabColor &s, const OklabColor &e, std::uint64_t m, std::uint64_t n);

// Steps m = 0, 1, 2, ... through MixOklab(s, e, m, n), giving exactly its colours.
//
// The mix is evaluated only now and then. Along the way each channel in linear light is a
// cubic in m (cubes of lines through the matrices), so its change over the next steps is
// bounded by its derivative's largest size there, and the transfer function's slope is
// bounded by its value at the lowest level the channel can reach. Once a channel lies a
// distance d from the nearest rounding boundary it keeps its rounded value for as many
// steps as those bounds keep it within d; the colours in between are the last one's, and a
// long run costs a few evaluations per colour change.
class OklabStepper {
public:
  OklabStepper() = default;
  // n >= 1 (throws std::invalid_argument otherwise); starts at m = 0.
  OklabStepper(const OklabColor &s, const OklabColor &e, std::uint32_t n);

  // The current colour, red in bits 0-7 (top byte 0).
  std::uint32_t Value() const { return color_; }

  void Next() {
    ++m_;
    if (--same_ == 0) Evaluate();
  }

  // The steps from the current one (it included) that keep the current colour (at least 1;
  // fewer than the truth where the bounds cannot tell).
  std::uint64_t Same() const { return same_; }

  // k steps at once, as k calls of Next().
  void Skip(std::uint64_t k) {
    while (k >= same_) {
      m_ += same_;
      k -= same_;
      Evaluate();
    }
    m_ += k;
    same_ -= k;
  }

  // Evaluations so far, for tests that check the stepper skips.
  std::uint64_t Evaluations() const { return evaluations_; }

private:
  void Evaluate();
  // The largest |derivative in f| of linear channel c over [f0, f1].
  double DerivativeBound(int c, double f0, double f1) const;
  // Steps from m_ that keep channel c, now at linear (linear light), within distance (in
  // 0..255 units) of its value.
  double SafeSteps(int c, double linear, double distance) const;

  OklabColor s_, e_;
  double derivative_[3][3]{}; // linear channel c's derivative in f: d0 + d1 f + d2 f^2
  double slope_[3]{};         // bound on |change of channel c per step| over the whole way
  std::uint64_t m_ = 0;
  std::uint32_t n_ = 1;
  std::uint64_t same_ = 1; // steps until the next evaluation
  std::uint32_t color_ = 0;
  std::uint64_t evaluations_ = 0;
};

} // namespace tintora
