// SPDX-License-Identifier: MIT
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
  constexpr char digits[] = "0123456789ABCDEF";
  for (std::size_t b = 0; b < 256; ++b) {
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
  std::memcpy(&r, &kHexPairs[2 * std::size_t{c & 0xFF}], 2);
  std::memcpy(&g, &kHexPairs[2 * std::size_t{(c >> 8) & 0xFF}], 2);
  std::memcpy(&b, &kHexPairs[2 * std::size_t{(c >> 16) & 0xFF}], 2);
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
  // The byte counts and forms below avoid branching on the length: ASCII and two- or
  // three-byte characters alternate often in mixed texts, where a branch would mispredict.
  static std::size_t Size(std::u16string_view text, std::size_t i, std::size_t &units) {
    const char16_t u = text[i];
    units = 1;
    if (utf::IsSurrogate(u)) [[unlikely]] {
      utf::CharAt(text, i, units);
      return units == 2 ? 4 : 1; // a lone surrogate is the one-byte default character
    }
    return 1 + std::size_t{u >= 0x80} + std::size_t{u >= 0x800};
  }
  static CharCode Encode(std::u16string_view text, std::size_t i, std::size_t &units) {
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

// The two ways a colour steps, with the same face for the render loop: the six hex
// digits of the current colour, and a step to the next. Held by value in the render
// loop so that the compiler keeps them in registers (the loop's byte stores could alias
// them otherwise).
struct RgbColour {
  RgbStepper step;
  std::uint64_t Hex() const { return Hex6(step.Value()); }
  void Next() { step.Next(); }
};

struct PackedColour {
  std::uint32_t color; // wraps instead of overflowing
  std::uint32_t step;
  std::uint64_t Hex() const { return Hex6(color); }
  void Next() { color += step; }
};

} // namespace

// Walks one piece of text twice: a first pass sizes both outputs exactly, a second
// fills them, so neither string ever grows while it is written.
struct GradientWalk {
  struct Sizes {
    std::size_t chars = 0, charBytes = 0, breaks = 0;
  };

  // Counts text[i..stop): returns where the walk ended, stop or stop + 1 when a CR
  // at stop - 1 swallowed the unit after it. Surrogate pairs are whole within text.
  template <class Encoder>
  static std::size_t Size(std::u16string_view text, std::size_t stop, const Encoder &encoder,
                          Sizes &total) {
    const Encoder enc = encoder; // locals stay in registers, as in Fill
    Sizes n = total;
    std::size_t i = 0, units = 0;
    for (; i < stop; i += units) {
      if (text[i] == kCR) {
        ++n.breaks;
        units = 2;
        continue;
      }
      n.charBytes += enc.Size(text, i, units);
      ++n.chars;
    }
    total = n;
    return i;
  }

  // Writes text[i..stop) at m (preview markup) and f (forum code), each only when its
  // output is wanted.
  template <bool kMarkup, bool kForum, class Encoder, class Colour>
  static void Fill(std::u16string_view text, std::size_t stop, const Encoder &encoder,
                   Colour &colourInOut, char *&mInOut, char *&fInOut) {
    // Worked on in locals: the byte stores could alias whatever a reference reaches, which
    // would keep the pointers and the colour in memory rather than in registers.
    const Encoder enc = encoder;
    Colour colour = colourInOut;
    char *m = mInOut;
    char *f = fInOut;
    std::size_t units = 0;
    for (std::size_t i = 0; i < stop; i += units, colour.Next()) {
      if (text[i] == kCR) {
        if constexpr (kMarkup) m = Put(m, kBr);
        if constexpr (kForum) f = Put(f, kCrLf);
        units = 2;
        continue;
      }
      const CharCode ch = enc.Encode(text, i, units);
      const std::uint64_t hex = colour.Hex();
      // Each output's fixed text and the colour go out as whole words, a few stores per
      // character: bytes stored past a piece are spare and overwritten by the next store.
      if constexpr (kMarkup) {
        std::memcpy(m, kSpanHead.data(), 16);
        const std::uint64_t w1 = kSpanWord1 | hex << 40;
        const std::uint64_t w2 = (hex >> 24 & 0xFFFFFF) | kSpanWord2;
        std::memcpy(m + 16, &w1, 8);
        std::memcpy(m + 24, &w2, 8);
        m += kSpanOpen.size() + 6 + kSpanMid.size();
      }
      if constexpr (kForum) {
        std::memcpy(f, kTagOpen.data(), 8);
        const std::uint64_t w = hex | kTagWord;
        std::memcpy(f + 8, &w, 8);
        f += kTagOpen.size() + 6 + kTagMid.size();
      }
      if (ch.len <= 4) { // four bytes stored; the closing tag overwrites the spare ones
        if constexpr (kMarkup) std::memcpy(m, &ch.word, 4);
        if constexpr (kForum) std::memcpy(f, &ch.word, 4);
      } else {
        if constexpr (kMarkup) std::memcpy(m, ch.longBytes, ch.len);
        if constexpr (kForum) std::memcpy(f, ch.longBytes, ch.len);
      }
      if constexpr (kMarkup) {
        std::memcpy(m + ch.len, kSpanClose8.data(), 8);
        m += ch.len + kSpanClose.size();
      }
      if constexpr (kForum) {
        std::memcpy(f + ch.len, kTagClose.data(), 8);
        f += ch.len + kTagClose.size();
      }
    }
    colourInOut = colour;
    mInOut = m;
    fInOut = f;
  }

  // One piece: first what the previous piece left open (a high surrogate, completed
  // by a low one at the piece's start if there is one), then the piece's own units,
  // holding back a high surrogate at its end unless it is the last piece.
  template <bool kMarkup, bool kForum, class Encoder, class Colour>
  static void Render(GradientRenderer &r, std::u16string_view body, bool last, const Encoder &enc,
                     Colour &colour, GradientOutput &out) {
    if (r.skipNext_ && !body.empty()) {
      body.remove_prefix(1);
      r.skipNext_ = false;
    }
    char16_t headUnits[2];
    std::u16string_view head;
    if (r.pendingHigh_ != 0 && (!body.empty() || last)) {
      headUnits[0] = r.pendingHigh_;
      const bool pairs = !body.empty() && utf::IsLowSurrogate(body.front());
      if (pairs) {
        headUnits[1] = body.front();
        body.remove_prefix(1);
      }
      head = {headUnits, pairs ? 2u : 1u};
      r.pendingHigh_ = 0;
    }
    const bool hold = !last && !body.empty() && utf::IsHighSurrogate(body.back());
    const std::size_t stop = body.size() - (hold ? 1 : 0);

    Sizes n;
    Size(head, head.size(), enc, n);
    const std::size_t end = Size(body, stop, enc, n);
    const std::size_t markupSize =
        kMarkup ? n.chars * kMarkupFixed + n.charBytes + n.breaks * kBr.size() : 0;
    SizeFor(out.previewMarkup, markupSize + (kMarkup ? 1 : 0)); // room for a spare byte
    SizeFor(out.forumCode,
            kForum ? n.chars * kForumFixed + n.charBytes + n.breaks * kCrLf.size() : 0);
    char *m = out.previewMarkup.data();
    char *f = out.forumCode.data();
    Fill<kMarkup, kForum>(head, head.size(), enc, colour, m, f);
    Fill<kMarkup, kForum>(body, stop, enc, colour, m, f);
    out.previewMarkup.resize(markupSize);

    if (end > body.size())
      r.skipNext_ = !last; // the CR's swallowed unit is in the next piece
    else if (hold && end == stop)
      r.pendingHigh_ = body.back();
  }

  // The blend's colour, held in a local for the walk and stored back after it.
  template <bool kMarkup, bool kForum, class Encoder>
  static void Render(GradientRenderer &r, std::u16string_view piece, bool last, const Encoder &enc,
                     GradientOutput &out) {
    if (r.blend_ == Blend::Rgb) {
      RgbColour colour{r.rgb_};
      Render<kMarkup, kForum>(r, piece, last, enc, colour, out);
      r.rgb_ = colour.step;
    } else {
      PackedColour colour{r.packed_, r.packedStep_};
      Render<kMarkup, kForum>(r, piece, last, enc, colour, out);
      r.packed_ = colour.color;
    }
  }

  template <class Encoder>
  static void Render(GradientRenderer &r, std::u16string_view piece, bool last, const Encoder &enc,
                     GradientOutput &out) {
    switch (r.outputs_) {
    case GradientRenderer::Outputs::Both:
      return Render<true, true>(r, piece, last, enc, out);
    case GradientRenderer::Outputs::PreviewMarkup:
      return Render<true, false>(r, piece, last, enc, out);
    case GradientRenderer::Outputs::ForumCode:
      return Render<false, true>(r, piece, last, enc, out);
    }
  }
};

GradientRenderer::GradientRenderer(std::size_t totalUnits, TColor start, TColor end,
                                   const TextCodec &codec, Blend blend, Outputs outputs)
    : codec_(&codec), blend_(blend), outputs_(outputs), total_(totalUnits) {
  if (totalUnits == 0) throw std::invalid_argument("BuildGradient: the text is empty");
  if (totalUnits > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw std::length_error("BuildGradient: the text is longer than 2^31-1 code units");
  const auto n = static_cast<std::uint32_t>(totalUnits);
  rgb_ = RgbStepper(start, end, n);
  // Truncates toward zero; in 64 bits so that colours outside 0..0xFFFFFF cannot overflow.
  packedStep_ = static_cast<std::uint32_t>(
      static_cast<std::int32_t>((static_cast<std::int64_t>(end) - start) / n));
  packed_ = static_cast<std::uint32_t>(start);
}

void GradientRenderer::Render(std::u16string_view piece, bool last, GradientOutput &out) {
  if (done_) throw std::logic_error("GradientRenderer: a piece after the last");
  if (piece.size() > total_ - seen_)
    throw std::invalid_argument("GradientRenderer: the pieces hold more units than announced");
  seen_ += piece.size();
  if (last && seen_ != total_)
    throw std::invalid_argument("GradientRenderer: the pieces hold fewer units than announced");
  done_ = last;
  if (codec_->IsUtf8())
    GradientWalk::Render(*this, piece, last, Utf8Encoder{}, out);
  else
    GradientWalk::Render(*this, piece, last, LegacyEncoder{*codec_}, out);
}

std::string ColorToHexCode(TColor color) {
  std::string s(7, '#');
  WriteHex6(color, s.data() + 1);
  return s;
}

void BuildGradient(std::u16string_view text, TColor start, TColor end, const TextCodec &codec,
                   GradientOutput &out, Blend blend) {
  GradientRenderer(text.size(), start, end, codec, blend).Render(text, true, out);
}

GradientOutput BuildGradient(std::u16string_view text, TColor start, TColor end,
                             const TextCodec &codec, Blend blend) {
  GradientOutput out;
  BuildGradient(text, start, end, codec, out, blend);
  return out;
}

} // namespace tintora
