// SPDX-License-Identifier: MIT
// Inline helpers for UTF-16 code units and their UTF-8 form, shared by the codec
// and the render loop.
#pragma once

#include <cstddef>
#include <string_view>

namespace tintora::utf {

constexpr bool IsSurrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }
constexpr bool IsHighSurrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDBFF; }
constexpr bool IsLowSurrogate(char32_t cp) { return cp >= 0xDC00 && cp <= 0xDFFF; }

// Code point of the character starting at text[i] and the units it takes: 2 for a
// surrogate pair, else 1. A lone surrogate is returned as itself.
inline char32_t CharAt(std::u16string_view text, std::size_t i, std::size_t &units) {
  const char16_t u = text[i];
  if (IsHighSurrogate(u) && i + 1 < text.size()) {
    const char16_t v = text[i + 1];
    if (IsLowSurrogate(v)) {
      units = 2;
      return 0x10000 + ((static_cast<char32_t>(u - 0xD800) << 10) | (v - 0xDC00));
    }
  }
  units = 1;
  return u;
}

// Writes the UTF-8 form of cp (lone surrogate: defaultChar); returns the byte count.
inline std::size_t Utf8Write(char32_t cp, char *out, char defaultChar) {
  auto *o = reinterpret_cast<unsigned char *>(out);
  if (cp < 0x80) {
    o[0] = static_cast<unsigned char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    o[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
    o[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (IsSurrogate(cp)) {
    out[0] = defaultChar;
    return 1;
  }
  if (cp < 0x10000) {
    o[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
    o[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    o[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 3;
  }
  o[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
  o[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
  o[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
  o[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
  return 4;
}

} // namespace tintora::utf
