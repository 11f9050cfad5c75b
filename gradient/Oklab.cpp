// SPDX-License-Identifier: MIT
#include "Oklab.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace tintora {
namespace {

// Linear sRGB to the cone responses, and their cube roots to OKLab.
constexpr double kToLms[3][3] = {{0.4122214708, 0.5363325363, 0.0514459929},
                                 {0.2119034982, 0.6806995451, 0.1073969566},
                                 {0.0883024619, 0.2817188376, 0.6299787005}};
constexpr double kToLab[3][3] = {{0.2104542553, 0.7936177850, -0.0040720468},
                                 {1.9779984951, -2.4285922050, 0.4505937099},
                                 {0.0259040371, 0.7827717662, -0.8086757660}};
// And back.
constexpr double kFromLab[3][3] = {{1.0, 0.3963377774, 0.2158037573},
                                   {1.0, -0.1055613458, -0.0638541728},
                                   {1.0, -0.0894841775, -1.2914855480}};
constexpr double kFromLms[3][3] = {{4.0767416621, -3.3077115913, 0.2309699292},
                                   {-1.2684380046, 2.6097574011, -0.3413193965},
                                   {-0.0041960863, -0.7034186147, 1.7076147010}};

// The steepest slope of the sRGB transfer function (its linear part near black; the
// power part is flatter: 12.70 where the two meet, less above).
constexpr double kSteepestEncode = 12.92;

double Decode(int byte) {
  const double c = byte / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Encode(double linear) {
  return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

// The cube roots of the cone responses of an OKLab colour (linear in L, a and b).
void LmsRoots(const OklabColor &c, double (&roots)[3]) {
  for (int x = 0; x < 3; ++x)
    roots[x] = kFromLab[x][0] * c.L + kFromLab[x][1] * c.a + kFromLab[x][2] * c.b;
}

// The mix m/n of the way, each channel in 0..255 before rounding (clamped), and in linear
// light before the transfer function.
void MixChannels(const OklabColor &s, const OklabColor &e, std::uint64_t m, std::uint64_t n,
                 double (&channels)[3], double (&linearOut)[3]) {
  const double f = static_cast<double>(m) / static_cast<double>(n);
  const OklabColor mixed{s.L + (e.L - s.L) * f, s.a + (e.a - s.a) * f, s.b + (e.b - s.b) * f};
  double roots[3];
  LmsRoots(mixed, roots);
  double lms[3];
  for (int x = 0; x < 3; ++x)
    lms[x] = roots[x] * roots[x] * roots[x];
  for (int c = 0; c < 3; ++c) {
    const double linear =
        kFromLms[c][0] * lms[0] + kFromLms[c][1] * lms[1] + kFromLms[c][2] * lms[2];
    channels[c] = std::clamp(Encode(linear), 0.0, 1.0) * 255.0;
    linearOut[c] = linear;
  }
}

// The slope of the transfer function at linear, an upper bound for it at every value
// above linear: it falls as the value grows.
double EncodeSlope(double linear) {
  return linear <= 0.0031308 ? kSteepestEncode : 1.055 / 2.4 * std::pow(linear, 1 / 2.4 - 1);
}

int Rounded(double channel) { return static_cast<int>(std::floor(channel + 0.5)); }

} // namespace

OklabColor ToOklab(TColor srgb) {
  const double linear[3] = {Decode(srgb & 0xFF), Decode((srgb >> 8) & 0xFF),
                            Decode((srgb >> 16) & 0xFF)};
  double roots[3];
  for (int x = 0; x < 3; ++x)
    roots[x] =
        std::cbrt(kToLms[x][0] * linear[0] + kToLms[x][1] * linear[1] + kToLms[x][2] * linear[2]);
  double lab[3];
  for (int x = 0; x < 3; ++x)
    lab[x] = kToLab[x][0] * roots[0] + kToLab[x][1] * roots[1] + kToLab[x][2] * roots[2];
  return {lab[0], lab[1], lab[2]};
}

TColor MixOklab(const OklabColor &s, const OklabColor &e, std::uint64_t m, std::uint64_t n) {
  double channels[3], linear[3];
  MixChannels(s, e, m, n, channels, linear);
  return Rounded(channels[0]) | Rounded(channels[1]) << 8 | Rounded(channels[2]) << 16;
}

OklabStepper::OklabStepper(const OklabColor &s, const OklabColor &e, std::uint32_t n)
    : s_(s), e_(e), n_(n) {
  if (n == 0) throw std::invalid_argument("OklabStepper: n must be at least 1");
  // Along the way the cube roots r_x = a_x + b_x * f move on a line (f = m / n), so linear
  // channel c is the cubic sum_x kFromLms[c][x] * r_x^3, whose derivative in f is the
  // quadratic sum_x 3 * kFromLms[c][x] * b_x * r_x^2 = d0 + d1 * f + d2 * f^2.
  double a[3], b[3];
  LmsRoots(s, a);
  LmsRoots(e, b);
  for (int x = 0; x < 3; ++x)
    b[x] -= a[x];
  for (int c = 0; c < 3; ++c) {
    double bound = 0;
    for (int x = 0; x < 3; ++x) {
      const double k = 3 * kFromLms[c][x] * b[x];
      derivative_[c][0] += k * a[x] * a[x];
      derivative_[c][1] += 2 * k * a[x] * b[x];
      derivative_[c][2] += k * b[x] * b[x];
      bound += std::abs(k) * std::max(a[x] * a[x], (a[x] + b[x]) * (a[x] + b[x]));
    }
    // Over the whole way, with the transfer function's steepest slope; a margin for
    // rounding in the bound itself.
    slope_[c] = (bound * kSteepestEncode * 255.0 * 1.001 + 1e-12) / n;
  }
  Evaluate();
}

double OklabStepper::DerivativeBound(int c, double f0, double f1) const {
  const double *d = derivative_[c];
  auto at = [d](double f) { return std::abs(d[0] + (d[1] + d[2] * f) * f); };
  double most = std::max(at(f0), at(f1));
  if (d[2] != 0) {
    const double vertex = -d[1] / (2 * d[2]);
    if (vertex > f0 && vertex < f1) most = std::max(most, at(vertex));
  }
  return most;
}

double OklabStepper::SafeSteps(int c, double linear, double distance) const {
  if (distance <= 0) return 0;
  const double n = n_, f0 = static_cast<double>(m_) / n;
  // Do t more steps keep channel c within distance? Over [f0, f0 + t / n] the linear value
  // moves at most bound * t / n, and the transfer function is no steeper than at the
  // lowest value it can reach.
  auto holds = [&](double t) {
    const double reach = DerivativeBound(c, f0, f0 + t / n) * t / n;
    return EncodeSlope(linear - reach) * reach * 255.0 * 1.001 + 1e-12 * t <= distance;
  };
  // The tangent's guess, halved until it holds; the whole way's bound always does.
  const double slope =
      EncodeSlope(linear) *
      std::abs(derivative_[c][0] + (derivative_[c][1] + derivative_[c][2] * f0) * f0) * 255.0 / n;
  double t = slope > 0 ? std::min(distance / slope, n) : n;
  for (int tries = 0; tries < 6; ++tries, t *= 0.5)
    if (holds(t)) return t;
  return distance / slope_[c];
}

void OklabStepper::Evaluate() {
  ++evaluations_;
  double channels[3], linear[3];
  MixChannels(s_, e_, m_, n_, channels, linear);
  // Well above the floating-point error of the evaluation, so that a value this close to a
  // rounding boundary is evaluated again at the next step rather than trusted.
  constexpr double kMargin = 1e-7;
  constexpr double kFar = std::numeric_limits<double>::infinity();
  double steps = static_cast<double>(n_);
  std::uint32_t color = 0;
  for (int c = 0; c < 3; ++c) {
    const int r = Rounded(channels[c]);
    color |= static_cast<std::uint32_t>(r) << (8 * c);
    const double below = r == 0 ? kFar : channels[c] - (r - 0.5);
    const double above = r == 255 ? kFar : (r + 0.5) - channels[c];
    const double distance = std::min(below, above) - kMargin;
    if (slope_[c] > 0) steps = std::min(steps, SafeSteps(c, linear[c], distance));
  }
  color_ = color;
  same_ = 1 + static_cast<std::uint64_t>(std::max(0.0, std::floor(steps)));
}

} // namespace tintora
