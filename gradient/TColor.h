// SPDX-License-Identifier: MIT
// Colour values as the window stores them: red in bits 0-7, green in 8-15,
// blue in 16-23. A negative value refers to a system colour (index in bits 0-7).
#pragma once

#include <cstdint>

namespace tintora {

using TColor = std::int32_t;

inline constexpr TColor clMoneyGreen = 0xC0DCC0;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clBtnFace = static_cast<TColor>(0xFF00000Fu);    // system colour 15
inline constexpr TColor clWindowText = static_cast<TColor>(0xFF000008u); // system colour 8

// True when the value refers to a system colour rather than holding RGB itself.
constexpr bool IsSystemColor(TColor c) { return c < 0; }

// The system colour index a reference carries.
constexpr int SystemColorIndex(TColor c) { return c & 0xFF; }

} // namespace tintora
