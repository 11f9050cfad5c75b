// SPDX-License-Identifier: MIT
// Fuzzes BuildGradient over arbitrary UTF-16 text and colour pairs, in UTF-8 and
// GBK and with both blends, and checks both outputs piece by piece against the
// rendering rules:
//   - a CR becomes "<br />" / CR LF and swallows the unit after it unseen;
//   - any other character (a surrogate pair being one) becomes a span of 37 bytes
//     plus its own bytes, and a tag of 23 bytes plus its own bytes;
//   - the colour index k advances once per character and once per line break;
//   - Blend::Rgb: every channel c of character k is S_c + trunc((E_c-S_c)*(k-1)/N),
//     lies between S_c and E_c, moves one way from character to character and
//     reaches E_c only when S_c == E_c;
//   - Blend::Packed: character k has colour S + D*(k-1), D = (E-S)/N truncated toward
//     zero, which lies between S and E, moves one way and reaches E only when S == E;
//   - a character's bytes are its encoding in the charset, or "?" where it has none;
//   - rendered in three pieces (cut where the colours' bytes say), the joined outputs
//     are the one-call result.
// Input: 3 bytes start colour, 3 bytes end colour (red first byte, as a TColor),
// then the text as little-endian UTF-16 code units.
#include "ColorRule.h"
#include "Gradient.h"
#include "ReferenceBytes.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

using namespace tintora;
using tintora::fuzzing::ColorCodeAt;
using tintora::fuzzing::GbkOf;
using tintora::fuzzing::Utf8Of;
using tintora::testing::Channel;
using tintora::testing::PackedAt;
using tintora::testing::RgbChannel;

namespace {

[[noreturn]] void Fail(const char *what, std::size_t unit, const std::string &detail = {}) {
  std::fprintf(stderr, "gradient_fuzz: %s (at unit %zu) %s\n", what, unit, detail.c_str());
  std::abort();
}
#define CHECK(cond, what, unit)                                                                    \
  do {                                                                                             \
    if (!(cond)) Fail(what, unit, #cond);                                                          \
  } while (0)

// Consumes lit from s at pos, or fails.
void Expect(std::string_view s, std::size_t &pos, std::string_view lit, const char *what,
            std::size_t unit) {
  if (s.substr(pos, lit.size()) != lit) Fail(what, unit, "expected \"" + std::string(lit) + "\"");
  pos += lit.size();
}

// Checks colour c of character k (from 1) of a text of n units against the blend's rules,
// prev being the colour of the character before it (S for the first).
void CheckColor(Blend blend, std::int64_t c, std::int64_t prev, TColor s, TColor e, std::int64_t n,
                std::int64_t k, std::size_t unit) {
  if (blend == Blend::Packed) {
    CHECK(c == PackedAt(s, e, k - 1, n), "packed colour", unit);
    CHECK(c >= std::min(s, e) && c <= std::max(s, e), "colour outside the two colours", unit);
    CHECK(s <= e ? c >= prev : c <= prev, "colour turned back", unit);
    CHECK(c != e || s == e, "end colour reached", unit);
    return;
  }
  for (int ch = 0; ch < 3; ++ch) {
    const std::int64_t sc = Channel(s, ch), ec = Channel(e, ch), cc = Channel(c, ch),
                       pc = Channel(prev, ch);
    CHECK(cc == RgbChannel(s, e, ch, k - 1, n), "channel value", unit);
    CHECK(cc >= std::min(sc, ec) && cc <= std::max(sc, ec), "channel outside its two ends", unit);
    CHECK(sc <= ec ? cc >= pc : cc <= pc, "channel turned back", unit);
    CHECK(cc != ec || sc == ec, "channel reached its end value", unit);
  }
}

void Check(std::u16string_view text, TColor s, TColor e, const TextCodec &codec, bool utf8,
           Blend blend) {
  if (text.empty()) {
    try {
      BuildGradient(text, s, e, codec, blend);
    } catch (const std::invalid_argument &) {
      return;
    }
    Fail("an empty text did not throw", 0);
  }
  const GradientOutput out = BuildGradient(text, s, e, codec, blend);
  const std::string_view m = out.previewMarkup, f = out.forumCode;

  GradientRenderer renderer(text.size(), s, e, codec, blend);
  GradientOutput piece;
  std::string joinedMarkup, joinedForum;
  const std::size_t cut1 = static_cast<std::size_t>(s) % (text.size() + 1);
  const std::size_t cut2 = std::max(cut1, static_cast<std::size_t>(e) % (text.size() + 1));
  const std::size_t cuts[] = {0, cut1, cut2, text.size()};
  for (int p = 0; p < 3; ++p) {
    renderer.Render(text.substr(cuts[p], cuts[p + 1] - cuts[p]), p == 2, piece);
    joinedMarkup += piece.previewMarkup;
    joinedForum += piece.forumCode;
  }
  CHECK(joinedMarkup == m && joinedForum == f, "pieces differ from the whole", cut1);

  const auto n = static_cast<std::int64_t>(text.size());
  std::int64_t prev = s;
  std::size_t mp = 0, fp = 0, markupLen = 0, forumLen = 0;
  std::int64_t k = 1;
  for (std::size_t i = 0; i < text.size(); ++k) {
    if (text[i] == u'\r') {
      Expect(m, mp, "<br />", "markup line break", i);
      Expect(f, fp, "\r\n", "forum line break", i);
      markupLen += 6;
      forumLen += 2;
      i += 2; // the unit after a CR is swallowed unseen
      continue;
    }
    char32_t cp = text[i];
    std::size_t units = 1;
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
      units = 2;
    }
    const std::string bytes = utf8 ? Utf8Of(cp) : GbkOf(cp);
    Expect(m, mp, "<span style=\"color: ", "markup span", i);
    const std::int64_t c = ColorCodeAt(m.substr(mp));
    CHECK(c >= 0, "markup colour code", i);
    CheckColor(blend, c, prev, s, e, n, k, i);
    prev = c;
    mp += 7;
    Expect(m, mp, ";\">", "markup span middle", i);
    Expect(m, mp, bytes, "markup character bytes", i);
    Expect(m, mp, "</span>", "markup span close", i);

    Expect(f, fp, "[color=", "forum tag", i);
    CHECK(ColorCodeAt(f.substr(fp)) == c, "forum colour code", i);
    fp += 7;
    Expect(f, fp, "]", "forum tag middle", i);
    Expect(f, fp, bytes, "forum character bytes", i);
    Expect(f, fp, "[/color]", "forum tag close", i);

    markupLen += 37 + bytes.size();
    forumLen += 23 + bytes.size();
    i += units;
  }
  CHECK(m.size() == markupLen, "markup length", text.size());
  CHECK(f.size() == forumLen, "forum code length", text.size());
  CHECK(mp == m.size() && fp == f.size(), "trailing bytes", text.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 6) return 0;
  const TColor s = data[0] | data[1] << 8 | data[2] << 16; // 24 bits, as resolved colours are
  const TColor e = data[3] | data[4] << 8 | data[5] << 16;
  std::u16string text((size - 6) / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(data[6 + 2 * i] | data[7 + 2 * i] << 8);

  static const TextCodec utf8 = TextCodec::Utf8();
  static const TextCodec gbk = TextCodec::ForCharset("GBK");
  for (const Blend blend : {Blend::Rgb, Blend::Packed}) {
    Check(text, s, e, utf8, true, blend);
    Check(text, s, e, gbk, false, blend);
  }
  return 0;
}
