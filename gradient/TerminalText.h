// SPDX-License-Identifier: MIT
// Text for a terminal: the 24-bit colour escape, and control characters shown as cat -v
// shows them rather than acted on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace tintora::run_walk {

inline constexpr std::string_view kTerminalBreak = "\x1b[0m\n";
inline constexpr std::string_view kTerminalReset = "\x1b[0m";
inline constexpr std::string_view kTerminalColor = "\x1b[38;2;";

// "ddd;" for every byte value, with its length in the last byte.
constexpr std::array<std::array<char, 4>, 256> MakeDecimals() {
  std::array<std::array<char, 4>, 256> t{};
  for (int v = 0; v < 256; ++v) {
    int n = 0;
    if (v >= 100) t[v][n++] = static_cast<char>('0' + v / 100);
    if (v >= 10) t[v][n++] = static_cast<char>('0' + v / 10 % 10);
    t[v][n++] = static_cast<char>('0' + v % 10);
    t[v][3] = static_cast<char>(n);
  }
  return t;
}
inline constexpr auto kDecimals = MakeDecimals();

// ESC[38;2;R;G;Bm for a colour (red in bits 0-7), kept while the colour stays.
struct Escape {
  std::uint32_t color = 0xFFFFFFFF; // none yet
  std::size_t length = 0;
  char bytes[24] = {};

  // Writes the escape of c at out (24 bytes stored; the spare ones are overwritten next)
  // and returns its end.
  char *Put(char *out, std::uint32_t c) {
    if (c != color) {
      color = c;
      std::memcpy(bytes, kTerminalColor.data(), kTerminalColor.size());
      std::size_t n = kTerminalColor.size();
      for (int channel = 0; channel < 3; ++channel) {
        const auto &d = kDecimals[(c >> (8 * channel)) & 0xFF];
        std::memcpy(bytes + n, d.data(), 3);
        n += static_cast<std::size_t>(d[3]);
        bytes[n++] = channel < 2 ? ';' : 'm';
      }
      length = n;
    }
    std::memcpy(out, bytes, sizeof bytes);
    return out + length;
  }
};

// The control character that starts at text[i] (its code: C0, DEL, or C1 in UTF-16 or in
// UTF-8 bytes), for the terminal to show rather than act on; -1 for any other character,
// and for a tab, which the terminal only moves over.
template <class Text> [[gnu::always_inline]] inline int TerminalControl(Text text, std::size_t i) {
  const auto u = static_cast<std::uint32_t>(
      static_cast<std::make_unsigned_t<typename Text::value_type>>(text[i]));
  if (u < 0x20) return u == '\t' ? -1 : static_cast<int>(u);
  if (u == 0x7F) return 0x7F;
  if constexpr (sizeof(typename Text::value_type) == 1) {
    if (u != 0xC2 || i + 1 >= text.size()) return -1;
    const auto next = static_cast<unsigned char>(text[i + 1]);
    return next <= 0x9F ? next : -1; // a follower: 0x80 at least
  } else {
    return u >= 0x80 && u <= 0x9F ? static_cast<int>(u) : -1;
  }
}

// A control character as cat -v shows it: ^@ to ^_, ^? for DEL, M-^@ to M-^_ for C1.
// Returns the end.
inline char *PutVisible(char *out, int c) {
  if (c >= 0x80) {
    *out++ = 'M';
    *out++ = '-';
    c -= 0x80;
  }
  *out++ = '^';
  *out++ = c == 0x7F ? '?' : static_cast<char>(c + 0x40);
  return out;
}

} // namespace tintora::run_walk
