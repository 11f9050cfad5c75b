// One colour channel stepping from a start value towards an end value, exactly and
// without a division per step.
#pragma once

#include <cstdint>
#include <stdexcept>

namespace tintora {

// Steps value(m) = s + trunc((e - s) * m / n) for m = m0, m0 + 1, ..., where trunc
// rounds toward zero. Next() moves from m to m + 1 with additions only.
//
// Why it is exact: with d = |e - s|, write d * m = q * n + r (0 <= r < n). Then
// d * (m + 1) = (q + d / n) * n + (r + d % n), and since r + d % n < 2n at most one
// more n comes out of the remainder. value(m) is s + q for e >= s and s - q otherwise,
// because truncation toward zero of a negative quotient is minus the floor of its
// magnitude. r + d % n < 2n <= 2^32, so the remainder fits in 32 bits for every n up
// to 2^31.
class ChannelStepper {
public:
  ChannelStepper() = default;
  // n >= 1 (throws std::invalid_argument otherwise); s, e and m0 as the caller needs, as
  // long as |e - s| * m0 fits in 63 bits.
  ChannelStepper(int s, int e, std::uint32_t n, std::uint64_t m0 = 0) {
    if (n == 0) throw std::invalid_argument("ChannelStepper: n must be at least 1");
    const std::int64_t diff = std::int64_t{e} - s;
    const auto d = static_cast<std::uint64_t>(diff < 0 ? -diff : diff);
    sign_ = diff < 0 ? -1 : 1;
    n_ = n;
    step_ = sign_ * static_cast<int>(d / n);
    remStep_ = static_cast<std::uint32_t>(d % n);
    const std::uint64_t dm = d * m0;
    value_ = s + sign_ * static_cast<int>(dm / n);
    rem_ = static_cast<std::uint32_t>(dm % n);
  }

  int Value() const { return value_; }

  void Next() {
    rem_ += remStep_;
    const bool carry = rem_ >= n_;
    rem_ -= carry ? n_ : 0;
    value_ += step_ + (carry ? sign_ : 0);
  }

private:
  int value_ = 0;
  int step_ = 0; // sign * (d / n)
  int sign_ = 1;
  std::uint32_t rem_ = 0;     // r, always below n
  std::uint32_t remStep_ = 0; // d % n
  std::uint32_t n_ = 1;
};

} // namespace tintora
