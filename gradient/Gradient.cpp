#include "Gradient.h"
#include "Utf16.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace tintora {
namespace {

constexpr std::string_view kSpanOpen = "<span style=\"color: #";
constexpr std::string_view kSpanMid = ";\">";
constexpr std::string_view kSpanClose = "</span>";
constexpr std::string_view kBr = "<br />";
constexpr std::string_view kTagOpen = "[color=#";
constexpr std::string_view kTagMid = "]";
constexpr std::string_view kTagClose = "[/color]";
constexpr std::string_view kCrLf = "\r\n";

constexpr std::size_t kMarkupFixed = kSpanOpen.size() + 6 + kSpanMid.size() + kSpanClose.size();
constexpr std::size_t kForumFixed = kTagOpen.size() + 6 + kTagMid.size() + kTagClose.size();
static_assert(kMarkupFixed == 37 && kForumFixed == 23);

constexpr char16_t kCR = 13;

// Two upper-case hex digits for every byte value.
constexpr std::array<char, 512> MakeHexPairs() {
  std::array<char, 512> t{};
  constexpr char digits[] = "0123456789ABCDEF";
  for (int b = 0; b < 256; ++b) {
    t[2 * b] = digits[b >> 4];
    t[2 * b + 1] = digits[b & 15];
  }
  return t;
}
constexpr std::array<char, 512> kHexPairs = MakeHexPairs();

// The six hex digits of a colour, red first, in the low six bytes of a word
// (in memory order), so both outputs get them from a register.
inline std::uint64_t Hex6(std::uint32_t c) {
  std::uint16_t r, g, b;
  std::memcpy(&r, &kHexPairs[2 * (c & 0xFF)], 2);
  std::memcpy(&g, &kHexPairs[2 * ((c >> 8) & 0xFF)], 2);
  std::memcpy(&b, &kHexPairs[2 * ((c >> 16) & 0xFF)], 2);
  static_assert(std::endian::native == std::endian::little);
  return r | (std::uint64_t{g} << 16) | (std::uint64_t{b} << 32);
}

inline void WriteHex6(TColor color, char *out) {
  const std::uint64_t h = Hex6(static_cast<std::uint32_t>(color));
  std::memcpy(out, &h, 6);
}

inline char *Put(char *p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

// Gives s exactly n bytes, keeping its storage unless that is far larger than needed:
// after one huge text the next small one hands the memory back.
void SizeFor(std::string &s, std::size_t n) {
  constexpr std::size_t kKeepUpTo = std::size_t{1} << 20;
  if (s.capacity() > kKeepUpTo && s.capacity() / 4 > n) std::string().swap(s);
  s.resize(n);
}

// One character's bytes for the render loop: up to four of them packed in a
// word (memory order), so they reach both outputs from a register; longer ones
// (rare multi-byte forms of stateful charsets) by pointer.
struct CharCode {
  std::uint32_t word;
  std::size_t len;
  const char *longBytes; // set only when len > 4
};

// Character encoders: the character starting at text[i], and how many units it
// took (2 for a surrogate pair, else 1).
struct Utf8Encoder {
  static std::size_t Size(std::u16string_view text, std::size_t i, std::size_t &units) {
    const char16_t u = text[i];
    units = 1;
    if (u < 0x80) return 1;
    if (u < 0x800) return 2;
    if (!utf::IsSurrogate(u)) return 3;
    utf::CharAt(text, i, units);
    return units == 2 ? 4 : 1; // a lone surrogate is the one-byte default character
  }
  static CharCode Encode(std::u16string_view text, std::size_t i, std::size_t &units) {
    const char16_t u = text[i];
    units = 1;
    if (u < 0x80) return {u, 1, nullptr};
    if (u < 0x800) return {0xC0u | (u >> 6) | (0x80u | (u & 0x3Fu)) << 8, 2, nullptr};
    if (!utf::IsSurrogate(u))
      return {0xE0u | (u >> 12) | (0x80u | ((u >> 6) & 0x3Fu)) << 8 | (0x80u | (u & 0x3Fu)) << 16,
              3, nullptr};
    const char32_t cp = utf::CharAt(text, i, units);
    if (units == 1) return {static_cast<unsigned char>(TextCodec::kDefaultChar), 1, nullptr};
    return {0xF0u | (cp >> 18) | (0x80u | ((cp >> 12) & 0x3Fu)) << 8 |
                (0x80u | ((cp >> 6) & 0x3Fu)) << 16 | (0x80u | (cp & 0x3Fu)) << 24,
            4, nullptr};
  }
};

struct LegacyEncoder {
  const TextCodec &codec;
  bool ascii = codec.AsciiCompatible(); // ASCII is its own byte, no table look-up
  std::size_t Size(std::u16string_view text, std::size_t i, std::size_t &units) const {
    if (ascii && text[i] < 0x80) {
      units = 1;
      return 1;
    }
    char scratch[TextCodec::kMaxCharBytes];
    return codec.CharBytes(utf::CharAt(text, i, units), scratch).size();
  }
  CharCode Encode(std::u16string_view text, std::size_t i, std::size_t &units) const {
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

// Both outputs are sized exactly in a first pass and then filled in a second,
// so neither string ever grows while it is written.
template <class Encoder>
void Render(std::u16string_view text, TColor start, TColor end, const Encoder &enc,
            GradientOutput &out) {
  if (text.empty()) throw std::invalid_argument("BuildGradient: the text is empty");
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw std::length_error("BuildGradient: the text is longer than 2^31-1 code units");

  const auto n = static_cast<std::int64_t>(text.size());
  // Truncates toward zero; in 64 bits so that colours outside 0..0xFFFFFF cannot overflow.
  const auto step = static_cast<std::int32_t>((static_cast<std::int64_t>(end) - start) / n);

  std::size_t chars = 0, charBytes = 0, breaks = 0, units = 0;
  for (std::size_t i = 0; i < text.size(); i += units) {
    if (text[i] == kCR) {
      ++breaks;
      units = 2;
      continue;
    }
    charBytes += enc.Size(text, i, units);
    ++chars;
  }

  SizeFor(out.previewMarkup, chars * kMarkupFixed + charBytes + breaks * kBr.size());
  SizeFor(out.forumCode, chars * kForumFixed + charBytes + breaks * kCrLf.size());
  char *m = out.previewMarkup.data();
  char *f = out.forumCode.data();

  auto color = static_cast<std::uint32_t>(start); // wraps instead of overflowing
  for (std::size_t i = 0; i < text.size(); i += units, color += static_cast<std::uint32_t>(step)) {
    if (text[i] == kCR) {
      m = Put(m, kBr);
      f = Put(f, kCrLf);
      units = 2;
      continue;
    }
    const CharCode ch = enc.Encode(text, i, units);
    // Eight bytes are stored where six belong; the next piece overwrites the two spare.
    const std::uint64_t hex = Hex6(color);
    m = Put(m, kSpanOpen);
    std::memcpy(m, &hex, 8);
    std::memcpy(f, kTagOpen.data(), kTagOpen.size());
    std::memcpy(f + kTagOpen.size(), &hex, 8);
    m = Put(m + 6, kSpanMid);
    f = Put(f + kTagOpen.size() + 6, kTagMid);
    if (ch.len <= 4) { // four bytes stored; the closing tag overwrites the spare ones
      std::memcpy(m, &ch.word, 4);
      std::memcpy(f, &ch.word, 4);
    } else {
      std::memcpy(m, ch.longBytes, ch.len);
      std::memcpy(f, ch.longBytes, ch.len);
    }
    m = Put(m + ch.len, kSpanClose);
    f = Put(f + ch.len, kTagClose);
  }
}

} // namespace

std::string ColorToHexCode(TColor color) {
  std::string s(7, '#');
  WriteHex6(color, s.data() + 1);
  return s;
}

void BuildGradient(std::u16string_view text, TColor start, TColor end, const TextCodec &codec,
                   GradientOutput &out) {
  if (codec.IsUtf8())
    Render(text, start, end, Utf8Encoder{}, out);
  else
    Render(text, start, end, LegacyEncoder{codec}, out);
}

GradientOutput BuildGradient(std::u16string_view text, TColor start, TColor end,
                             const TextCodec &codec) {
  GradientOutput out;
  BuildGradient(text, start, end, codec, out);
  return out;
}

GradientOutput BuildGradient(std::u16string_view text, TColor start, TColor end) {
  static const TextCodec locale = TextCodec::ForLocale();
  return BuildGradient(text, start, end, locale);
}

} // namespace tintora
