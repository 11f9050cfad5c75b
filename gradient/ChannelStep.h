// SPDX-License-Identifier: MIT
// The colour channels stepping from a start colour towards an end colour, each on its
// own, exactly and without a division per step.
#pragma once

#include "TColor.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace tintora {

// Steps the colour whose channel c (red bits 0-7, green 8-15, blue 16-23) is
// value_c(m) = S_c + trunc((E_c - S_c) * m / n) for m = m0, m0 + 1, ..., where trunc
// rounds toward zero. Next() moves from m to m + 1 with additions only.
//
// Why it is exact: with d = |E_c - S_c|, write d * m = q * n + r (0 <= r < n). Then
// d * (m + 1) = (q + d / n) * n + (r + d % n), and since r + d % n < 2n at most one more
// n comes out of the remainder. value_c(m) is S_c + q for E_c >= S_c and S_c - q
// otherwise, because truncation toward zero of a negative quotient is minus the floor of
// its magnitude. r + d % n < 2n <= 2^32, so each remainder fits in 32 bits for every n up
// to 2^31.
//
// The three channel values live together in one colour word, changed by adding each
// channel's change shifted into its byte: every channel stays between its two end values
// (0..255), so the word always equals the three values side by side. The loop then keeps
// one word and three remainders rather than three values, which leaves it registers.
class RgbStepper {
public:
  RgbStepper() = default;
  // n >= 1 (throws std::invalid_argument otherwise); the top bytes of s and e are ignored.
  RgbStepper(TColor s, TColor e, std::uint32_t n, std::uint64_t m0 = 0) {
    if (n == 0) throw std::invalid_argument("RgbStepper: n must be at least 1");
    n_ = n;
    std::uint32_t color = 0, step = 0;
    for (int c = 0; c < 3; ++c) {
      const int sc = (s >> (8 * c)) & 0xFF, ec = (e >> (8 * c)) & 0xFF;
      const int sign = ec < sc ? -1 : 1;
      const int distance = sign * (ec - sc); // |E_c - S_c|
      const auto d = static_cast<std::uint64_t>(distance);
      const std::uint64_t dm = d * m0;
      const int value = sc + sign * static_cast<int>(dm / n);
      color += static_cast<std::uint32_t>(value) << (8 * c);
      step += static_cast<std::uint32_t>(sign * static_cast<int>(d / n)) << (8 * c);
      carry_[c] = static_cast<std::uint32_t>(sign) << (8 * c);
      remStep_[c] = static_cast<std::uint32_t>(d % n);
      rem_[c] = static_cast<std::uint32_t>(dm % n);
    }
    color_ = color;
    step_ = step;
  }

  // The current colour, channels side by side as in a TColor (top byte 0).
  std::uint32_t Value() const { return color_; }

  void Next() {
    color_ += step_;
    for (int c = 0; c < 3; ++c) {
      rem_[c] += remStep_[c];
      const bool carry = rem_[c] >= n_;
      rem_[c] -= carry ? n_ : 0;
      color_ += carry ? carry_[c] : 0;
    }
  }

  // The steps from the current one (it included) that keep the current colour: at least 1,
  // at most 2^32 (taken as that long when no channel moves). Three divisions.
  std::uint64_t Same() const {
    if (step_ != 0) return 1;
    std::uint64_t same = std::uint64_t{1} << 32;
    for (int c = 0; c < 3; ++c)
      if (remStep_[c] != 0) // channel c moves at the first step that carries its remainder
        same = std::min(same, (std::uint64_t{n_} - rem_[c] + remStep_[c] - 1) / remStep_[c]);
    return same;
  }

  // k steps at once, as k calls of Next(); without a division when the remainders carry at
  // most once over them (k at most Same(), for instance).
  void Skip(std::uint64_t k) {
    color_ += static_cast<std::uint32_t>(k) * step_;
    for (int c = 0; c < 3; ++c) {
      std::uint64_t rem = rem_[c] + k * std::uint64_t{remStep_[c]};
      std::uint64_t carries = 0;
      if (rem >= n_) {
        carries = rem < 2 * std::uint64_t{n_} ? 1 : rem / n_;
        rem -= carries * n_;
      }
      rem_[c] = static_cast<std::uint32_t>(rem);
      color_ += static_cast<std::uint32_t>(carries) * carry_[c];
    }
  }

private:
  std::uint32_t color_ = 0;
  std::uint32_t step_ = 0;     // sum over c of sign_c * (d_c / n) << 8c, wrapping
  std::uint32_t carry_[3]{};   // sign_c << 8c, added when remainder c reaches n
  std::uint32_t rem_[3]{};     // r_c, always below n
  std::uint32_t remStep_[3]{}; // d_c % n
  std::uint32_t n_ = 1;
};

} // namespace tintora
