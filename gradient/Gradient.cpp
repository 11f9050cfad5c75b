// SPDX-License-Identifier: MIT
#include "Gradient.h"
#include "RenderParts.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace tintora {
namespace {

using namespace render_parts;

inline void WriteHex6(TColor color, char *out) {
  const std::uint64_t h = Hex6(static_cast<std::uint32_t>(color));
  std::memcpy(out, &h, 6);
}

// Gives s exactly n bytes, keeping its storage unless that is far larger than needed:
// after one huge text the next small one hands the memory back. Storage that is too
// small is let go before new storage is taken, with room for a sixteenth more, so that
// what s held is not copied over (every byte is written afresh) and a text that grows a
// character at a time takes new storage only now and then.
void SizeFor(std::string &s, std::size_t n) {
  constexpr std::size_t kKeepUpTo = std::size_t{1} << 20;
  if ((s.capacity() > kKeepUpTo && s.capacity() / 4 > n) || s.capacity() < n) {
    std::string().swap(s);
    s.reserve(n + n / 16);
  }
  s.resize(n);
}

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
  template <bool kMarkup, bool kForum, class Encoder, class Color>
  static void Fill(std::u16string_view text, std::size_t stop, const Encoder &encoder,
                   Color &colorInOut, char *&mInOut, char *&fInOut) {
    // Worked on in locals: the byte stores could alias whatever a reference reaches, which
    // would keep the pointers and the colour in memory rather than in registers.
    const Encoder enc = encoder;
    Color color = colorInOut;
    char *m = mInOut;
    char *f = fInOut;
    std::size_t units = 0;
    for (std::size_t i = 0; i < stop; i += units, color.Next()) {
      if (text[i] == kCR) {
        if constexpr (kMarkup) m = Put(m, kBr);
        if constexpr (kForum) f = Put(f, kCrLf);
        units = 2;
        continue;
      }
      const CharCode ch = enc.Encode(text, i, units);
      const std::uint64_t hex = Hex6(color.Value());
      if constexpr (kMarkup) m = PutOwnSpan(m, hex, ch);
      if constexpr (kForum) f = PutOwnTag(f, hex, ch);
    }
    colorInOut = color;
    mInOut = m;
    fInOut = f;
  }

  // One piece, as the join splits it; the colour is worked on in a local and stored back.
  template <bool kMarkup, bool kForum, class Encoder, class Color>
  static void Render(GradientRenderer &r, std::u16string_view piece, bool last, const Encoder &enc,
                     Color &colorInOut, GradientOutput &out) {
    char16_t headUnits[2];
    const PieceJoin::Parts p = r.join_.Open(piece, last, headUnits);
    Sizes n;
    Size(p.head, p.head.size(), enc, n);
    const std::size_t end = Size(p.body, p.stop, enc, n);
    const std::size_t markupSize =
        kMarkup ? n.chars * kMarkupFixed + n.charBytes + n.breaks * kBr.size() : 0;
    SizeFor(out.previewMarkup, markupSize + (kMarkup ? 1 : 0)); // room for a spare byte
    SizeFor(out.forumCode,
            kForum ? n.chars * kForumFixed + n.charBytes + n.breaks * kCrLf.size() : 0);
    char *m = out.previewMarkup.data();
    char *f = out.forumCode.data();
    Color color = colorInOut;
    Fill<kMarkup, kForum>(p.head, p.head.size(), enc, color, m, f);
    Fill<kMarkup, kForum>(p.body, p.stop, enc, color, m, f);
    colorInOut = color;
    out.previewMarkup.resize(markupSize);
    r.join_.Close(p, end, last);
  }

  template <bool kMarkup, bool kForum, class Encoder>
  static void Render(GradientRenderer &r, std::u16string_view piece, bool last, const Encoder &enc,
                     GradientOutput &out) {
    std::visit([&](auto &color) { Render<kMarkup, kForum>(r, piece, last, enc, color, out); },
               r.colors_.Current());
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
    : GradientRenderer(totalUnits, GradientStops{{start, end}, blend}, codec, outputs) {}

GradientRenderer::GradientRenderer(std::size_t totalUnits, const GradientStops &stops,
                                   const TextCodec &codec, Outputs outputs)
    : codec_(&codec), outputs_(outputs), join_(totalUnits), colors_(totalUnits, stops) {}

void GradientRenderer::Render(std::u16string_view piece, bool last, GradientOutput &out) {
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
