// SPDX-License-Identifier: MIT
// The unit of the memo's widths and x offsets: 1/64 pixel, as Qt's text layout adds
// advances up, and the tab stops measured in it.
#pragma once

#include <cmath>
#include <cstdint>

namespace tintora::ui {

// A width or an x offset in units of 1/kUnit pixel.
using Fixed = std::int64_t;
inline constexpr Fixed kUnit = 64;
// A tab stop every 80 pixels, as Qt's plain text box.
inline constexpr Fixed kTabStop = 80 * kUnit;

// Pixels as a Fixed, rounded to the nearest unit.
inline Fixed ToFixed(double pixels) { return std::llround(pixels * kUnit); }
// A Fixed in pixels.
inline double ToPixels(Fixed width) { return static_cast<double>(width) / kUnit; }

} // namespace tintora::ui
