// SPDX-License-Identifier: MIT
// What the renderers share inside the core: the hex digits of a colour, the tags and the
// bytes of one character in the output charset, all as whole words for the render loops,
// and the per-character forms (a character in a tag pair or span of its own).
#pragma once

#include "TextCodec.h"
#include "Utf16.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tintora::render_parts {

constexpr char16_t kCR = 13;

constexpr std::string_view kSpanOpen = "<span style=\"color: #";
constexpr std::string_view kSpanMid = ";\">";
constexpr std::string_view kSpanClose = "</span>";
constexpr std::string_view kBr = "<br />";
constexpr std::string_view kTagOpen = "[color=#";
constexpr std::string_view kTagMid = "]";
constexpr std::string_view kTagClose = "[/color]";
constexpr std::string_view kCrLf = "\r\n";

// Per character of the per-character forms: the fixed text around it.
constexpr std::size_t kMarkupFixed = kSpanOpen.size() + 6 + kSpanMid.size() + kSpanClose.size();
constexpr std::size_t kForumFixed = kTagOpen.size() + 6 + kTagMid.size() + kTagClose.size();
static_assert(kMarkupFixed == 37 && kForumFixed == 23);

// The fixed texts as the render loop stores them, in whole words (little-endian, memory
// order): the span's opening up to "col", then "or: #" followed by the first three hex
// digits, then the last three digits followed by ";\">"; the tag's "]" after the six digits.
constexpr std::string_view kSpanHead = kSpanOpen.substr(0, 16);
constexpr std::uint64_t LittleEndianWord(std::string_view s) {
  std::uint64_t w = 0;
  for (std::size_t i = s.size(); i-- > 0;)
    w = w << 8 | static_cast<unsigned char>(s[i]);
  return w;
}
constexpr std::uint64_t kSpanWord1 = LittleEndianWord(kSpanOpen.substr(16));
constexpr std::uint64_t kSpanWord2 = LittleEndianWord(kSpanMid) << 24;
constexpr std::uint64_t kTagWord = LittleEndianWord(kTagMid) << 48;
static_assert(kSpanOpen.size() == 21 && kSpanMid.size() == 3 && kTagOpen.size() == 8 &&
              kTagMid.size() == 1 && kTagClose.size() == 8);
// The span's closing tag and one spare byte, stored as one word; the markup keeps one byte
// of room past its end for the spare byte of the last character.
constexpr std::string_view kSpanClose8 = "</span> ";
static_assert(kSpanClose8.substr(0, 7) == kSpanClose);

// Two upper-case hex digits for every byte value.
constexpr std::array<char, 512> MakeHexPairs() {
  std::array<char, 512> t{};
  constexpr char kDigits[] = "0123456789ABCDEF";
  for (std::size_t b = 0; b < 256; ++b) {
    t[2 * b] = kDigits[b >> 4];
    t[2 * b + 1] = kDigits[b & 15];
  }
  return t;
}
constexpr std::array<char, 512> kHexPairs = MakeHexPairs();

// The six hex digits of a colour, red first, in the low six bytes of a word
// (in memory order), so both outputs get them from a register.
inline std::uint64_t Hex6(std::uint32_t c) {
  std::uint16_t r, g, b;
  std::memcpy(&r, &kHexPairs[2 * std::size_t{c & 0xFF}], 2);
  std::memcpy(&g, &kHexPairs[2 * std::size_t{(c >> 8) & 0xFF}], 2);
  std::memcpy(&b, &kHexPairs[2 * std::size_t{(c >> 16) & 0xFF}], 2);
  static_assert(std::endian::native == std::endian::little);
  return r | (std::uint64_t{g} << 16) | (std::uint64_t{b} << 32);
}

// The writers below store whole words: each may store up to 8 bytes past what it writes,
// spare bytes that the next store overwrites, so the output keeps room for them.

// "[color=#RRGGBB]" with the digits of Hex6; returns the end.
inline char *PutTagOpen(char *f, std::uint64_t hex) {
  std::memcpy(f, kTagOpen.data(), 8);
  const std::uint64_t w = hex | kTagWord;
  std::memcpy(f + 8, &w, 8);
  return f + kTagOpen.size() + 6 + kTagMid.size();
}

inline char *PutTagClose(char *f) {
  std::memcpy(f, kTagClose.data(), 8);
  return f + kTagClose.size();
}

// "<span style=\"color: #RRGGBB;\">"; returns the end.
inline char *PutSpanOpen(char *m, std::uint64_t hex) {
  std::memcpy(m, kSpanHead.data(), 16);
  const std::uint64_t w1 = kSpanWord1 | hex << 40;
  const std::uint64_t w2 = (hex >> 24 & 0xFFFFFF) | kSpanWord2;
  std::memcpy(m + 16, &w1, 8);
  std::memcpy(m + 24, &w2, 8);
  return m + kSpanOpen.size() + 6 + kSpanMid.size();
}

inline char *PutSpanClose(char *m) {
  std::memcpy(m, kSpanClose8.data(), 8);
  return m + kSpanClose.size();
}

inline char *Put(char *p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

// One character's bytes for the render loop: up to four of them packed in a
// word (memory order), so they reach both outputs from a register; longer ones
// (rare multi-byte forms of stateful charsets) by pointer.
struct CharCode {
  std::uint32_t word;
  std::size_t len;
  const char *longBytes; // set only when len > 4
};

// The character's bytes; up to four are stored as one word, and the spare bytes are
// overwritten by the next store. Returns the end.
[[gnu::always_inline]] inline char *PutChar(char *out, const CharCode &ch) {
  if (ch.len <= 4) {
    std::memcpy(out, &ch.word, 4);
    return out + ch.len;
  }
  std::memcpy(out, ch.longBytes, ch.len);
  return out + ch.len;
}

// The per-character forms, one character with its colour (the digits of Hex6):
// "[color=#RRGGBB]x[/color]" and "<span style=\"color: #RRGGBB;\">x</span>". Return the end.
[[gnu::always_inline]] inline char *PutOwnTag(char *f, std::uint64_t hex, const CharCode &ch) {
  return PutTagClose(PutChar(PutTagOpen(f, hex), ch));
}
[[gnu::always_inline]] inline char *PutOwnSpan(char *m, std::uint64_t hex, const CharCode &ch) {
  return PutSpanClose(PutChar(PutSpanOpen(m, hex), ch));
}

// Character encoders: the character starting at text[i], and how many units it
// took (2 for a surrogate pair, else 1). Always inlined: the render loops call them for
// every character, and a call would cost as much as the rest of the loop.
// A CR is a line break and swallows the unit after it unseen (two units).
[[gnu::always_inline]] inline bool Utf16Break(std::u16string_view text, std::size_t i,
                                              std::size_t &units) {
  if (text[i] != kCR) return false;
  units = 2;
  return true;
}

struct Utf8Encoder {
  static bool Break(std::u16string_view text, std::size_t i, std::size_t &units) {
    return Utf16Break(text, i, units);
  }
  // The byte counts and forms below avoid branching on the length: ASCII and two- or
  // three-byte characters alternate often in mixed texts, where a branch would mispredict.
  [[gnu::always_inline]] static std::size_t Size(std::u16string_view text, std::size_t i,
                                                 std::size_t &units) {
    const char16_t u = text[i];
    units = 1;
    if (utf::IsSurrogate(u)) [[unlikely]] {
      utf::CharAt(text, i, units);
      return units == 2 ? 4 : 1; // a lone surrogate is the one-byte default character
    }
    return 1 + std::size_t{u >= 0x80} + std::size_t{u >= 0x800};
  }
  [[gnu::always_inline]] static CharCode Encode(std::u16string_view text, std::size_t i,
                                                std::size_t &units) {
    const std::uint32_t u = text[i];
    units = 1;
    if (utf::IsSurrogate(static_cast<char16_t>(u))) [[unlikely]] {
      const char32_t cp = utf::CharAt(text, i, units);
      if (units == 1) return {static_cast<unsigned char>(TextCodec::kDefaultChar), 1, nullptr};
      return {0xF0u | (cp >> 18) | (0x80u | ((cp >> 12) & 0x3Fu)) << 8 |
                  (0x80u | ((cp >> 6) & 0x3Fu)) << 16 | (0x80u | (cp & 0x3Fu)) << 24,
              4, nullptr};
    }
    const std::uint32_t two = 0xC0u | (u >> 6) | (0x80u | (u & 0x3Fu)) << 8;
    const std::uint32_t three =
        0xE0u | (u >> 12) | (0x80u | ((u >> 6) & 0x3Fu)) << 8 | (0x80u | (u & 0x3Fu)) << 16;
    const std::size_t len = 1 + std::size_t{u >= 0x80} + std::size_t{u >= 0x800};
    return {len == 1 ? u : len == 2 ? two : three, len, nullptr};
  }
};

struct LegacyEncoder {
  static bool Break(std::u16string_view text, std::size_t i, std::size_t &units) {
    return Utf16Break(text, i, units);
  }
  const TextCodec &codec;
  bool ascii = codec.AsciiCompatible(); // ASCII is its own byte, no table look-up
  [[gnu::always_inline]] std::size_t Size(std::u16string_view text, std::size_t i,
                                          std::size_t &units) const {
    if (ascii && text[i] < 0x80) {
      units = 1;
      return 1;
    }
    char scratch[TextCodec::kMaxCharBytes];
    return codec.CharBytes(utf::CharAt(text, i, units), scratch).size();
  }
  [[gnu::always_inline]] CharCode Encode(std::u16string_view text, std::size_t i,
                                         std::size_t &units) const {
    if (ascii && text[i] < 0x80) {
      units = 1;
      return {text[i], 1, nullptr};
    }
    char scratch[TextCodec::kMaxCharBytes];
    const std::string_view b = codec.CharBytes(utf::CharAt(text, i, units), scratch);
    std::uint32_t word; // the table always holds kMaxCharBytes bytes behind the view
    std::memcpy(&word, b.data(), 4);
    return {word, b.size(), b.size() > 4 ? b.data() : nullptr};
  }
};

// Valid UTF-8 rendered into UTF-8 as it is, without decoding: the character starting at
// text[i] is its own bytes, and units counts the bytes it took. Every line break (CR LF,
// a lone CR, a lone LF) is one break.
struct Utf8BytesEncoder {
  [[gnu::always_inline]] static bool Break(std::string_view text, std::size_t i,
                                           std::size_t &units) {
    const char b = text[i];
    if (b == '\n') {
      units = 1;
      return true;
    }
    if (b != '\r') return false;
    units = i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    return true;
  }
  [[gnu::always_inline]] static std::size_t Size(std::string_view text, std::size_t i,
                                                 std::size_t &units) {
    const auto b = static_cast<unsigned char>(text[i]);
    units = 1 + std::size_t{b >= 0xC0} + std::size_t{b >= 0xE0} + std::size_t{b >= 0xF0};
    return units;
  }
  [[gnu::always_inline]] static CharCode Encode(std::string_view text, std::size_t i,
                                                std::size_t &units) {
    const std::size_t len = Size(text, i, units);
    std::uint32_t word = 0;
    if (i + 4 <= text.size()) // four bytes stored, the spare ones overwritten next
      std::memcpy(&word, text.data() + i, 4);
    else
      for (std::size_t k = 0; k < len; ++k)
        word |= std::uint32_t{static_cast<unsigned char>(text[i + k])} << (8 * k);
    return {word, len, nullptr};
  }
};

} // namespace tintora::render_parts
