// SPDX-License-Identifier: MIT
// What the fuzz targets read the renderings with, written apart from the code they check:
// the bytes of one character in UTF-8 and in GBK, and the colour a "#RRGGBB" code names.
#pragma once

#include "TColor.h"

#include <cstdint>
#include <iconv.h>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tintora::fuzzing {

// The UTF-8 form of one code point; "?" for a surrogate, which UTF-8 cannot hold.
inline std::string Utf8Of(char32_t cp) {
  std::string s;
  if (cp >= 0xD800 && cp <= 0xDFFF) return "?";
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

// The GBK form of one code point, straight from iconv ("?" where GBK has none).
inline std::string GbkOf(char32_t cp) {
  static iconv_t cd = iconv_open("GBK", "UTF-32LE");
  static std::unordered_map<char32_t, std::string> memo;
  if (auto it = memo.find(cp); it != memo.end()) return it->second;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char in[4] = {static_cast<char>(cp & 0xFF), static_cast<char>((cp >> 8) & 0xFF),
                static_cast<char>((cp >> 16) & 0xFF), 0};
  char out[16];
  char *ip = in, *op = out;
  std::size_t il = 4, ol = sizeof out;
  std::string s = "?";
  if (!(cp >= 0xD800 && cp <= 0xDFFF) && iconv(cd, &ip, &il, &op, &ol) == 0 &&
      iconv(cd, nullptr, nullptr, &op, &ol) == 0 && op != out)
    s.assign(out, static_cast<std::size_t>(op - out));
  memo.emplace(cp, s);
  return s;
}

inline int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1; // lower case is wrong too
}

// The TColor (red in the lowest byte) of the "#RRGGBB" that s starts with; -1 when s
// starts with no such code.
inline std::int64_t ColorCodeAt(std::string_view s) {
  if (s.size() < 7 || s[0] != '#') return -1;
  std::int64_t rgb = 0;
  for (std::size_t j = 1; j <= 6; ++j) {
    const int d = HexDigit(s[j]);
    if (d < 0) return -1;
    rgb = rgb * 16 + d;
  }
  return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

} // namespace tintora::fuzzing
