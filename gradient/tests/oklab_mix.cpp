// SPDX-License-Identifier: MIT
// Prints the OKLab mix for each line "RRGGBB RRGGBB m n" of standard input (from, to, and
// the mix m/n of the way), as "RRGGBB", for comparison with another implementation.
#include "Oklab.h"

#include <cstdio>

int main() {
  unsigned from = 0, to = 0;
  unsigned long long m = 0, n = 0;
  auto toColor = [](unsigned rgb) {
    return static_cast<tintora::TColor>((rgb >> 16) | (rgb & 0xFF00) | (rgb & 0xFF) << 16);
  };
  while (std::scanf("%x %x %llu %llu", &from, &to, &m, &n) == 4) {
    const tintora::TColor c =
        tintora::MixOklab(tintora::ToOklab(toColor(from)), tintora::ToOklab(toColor(to)), m, n);
    std::printf("%02X%02X%02X\n", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  }
  return 0;
}
