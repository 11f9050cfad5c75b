// SPDX-License-Identifier: MIT
// Fuzzes BuildEscapedMarkup (the page the preview pane shows) over arbitrary UTF-16 text,
// colour pairs and limits, in UTF-8 and GBK and with both blends, reading the markup back
// with a reader of its own:
//   - the markup is only spans <span style="color: #RRGGBB;">...</span> (never nested,
//     never empty), <br /> and text; in the text, '<', '>', '&' and '"' appear only as
//     &lt; &gt; &amp; &quot; (and no other entity appears);
//   - read back (tags dropped, entities decoded, <br /> as a line break), it is the text:
//     every character in its charset's bytes ("?" where it has none), a CR and the unit it
//     swallows as one line break; a text longer than the limit up to the last character
//     that ends within the limit and whose last unit is neither a CR nor a high surrogate;
//   - every character lies in a span of the colour the colour rule (tests/support/
//     ColorRule.h) gives its place in the whole text, place k advancing once per
//     character and once per line break;
//   - a span opens only where the colour differs from the previous character's:
//     neighbours of one colour share their span; with the RGB blend that makes at most
//     1 + 3 x 255 spans.
// Input: 3 bytes start colour, 3 bytes end colour (red first byte, as a TColor), 2 bytes
// the limit in units (little-endian; 0xFFFF for none), then the text as little-endian
// UTF-16 code units.
#include "ColorRule.h"
#include "EscapedMarkup.h"
#include "ReferenceBytes.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

using namespace tintora;
using tintora::fuzzing::ColorCodeAt;
using tintora::fuzzing::GbkOf;
using tintora::fuzzing::Utf8Of;

namespace {

[[noreturn]] void Fail(const char *what, std::size_t at, const std::string &detail = {}) {
  std::fprintf(stderr, "escaped_fuzz: %s (at markup byte %zu) %s\n", what, at, detail.c_str());
  std::abort();
}
#define CHECK(cond, what, at)                                                                      \
  do {                                                                                             \
    if (!(cond)) Fail(what, at, #cond);                                                            \
  } while (0)

// One character of the text as the markup must show it: a line break, or the character's
// bytes with the four markup characters as entities; with the colour of its place.
struct Shown {
  bool lineBreak;
  std::string bytes;
  std::int64_t color;
};

// The characters of text the markup shows, cut at mostUnits as the pane cuts a long text.
std::vector<Shown> ShownCharacters(std::u16string_view text, TColor s, TColor e, Blend blend,
                                   bool utf8, std::size_t mostUnits) {
  const auto n = static_cast<std::int64_t>(text.size());
  std::vector<Shown> all;
  std::size_t shown = 0; // how many of all the markup holds
  std::int64_t place = 0;
  for (std::size_t i = 0; i < text.size(); ++place) {
    const std::int64_t color =
        blend == Blend::Packed ? testing::PackedAt(s, e, place, n) : testing::RgbAt(s, e, place, n);
    std::size_t units = 1;
    if (text[i] == u'\r') {
      units = i + 1 < text.size() ? 2 : 1;
      all.push_back({true, {}, color});
    } else {
      char32_t cp = text[i];
      if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
          text[i + 1] <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
        units = 2;
      }
      static const std::pair<char32_t, const char *> kEntities[] = {
          {U'<', "&lt;"}, {U'>', "&gt;"}, {U'&', "&amp;"}, {U'"', "&quot;"}};
      std::string bytes = utf8 ? Utf8Of(cp) : GbkOf(cp);
      for (const auto &[c, entity] : kEntities)
        if (cp == c) bytes = entity;
      all.push_back({false, bytes, color});
    }
    i += units;
    const char16_t lastUnit = text[i - 1];
    if (i <= mostUnits && lastUnit != u'\r' && !(lastUnit >= 0xD800 && lastUnit <= 0xDBFF))
      shown = all.size();
  }
  if (text.size() > mostUnits) all.resize(shown);
  return all;
}

void Check(std::u16string_view text, TColor s, TColor e, std::size_t mostUnits,
           const TextCodec &codec, bool utf8, Blend blend) {
  std::string markup = "left over from before";
  if (text.empty()) {
    try {
      BuildEscapedMarkup(text, s, e, codec, markup, mostUnits, blend);
    } catch (const std::invalid_argument &) {
      return;
    }
    Fail("an empty text did not throw", 0);
  }
  BuildEscapedMarkup(text, s, e, codec, markup, mostUnits, blend);
  const std::string_view m = markup;
  const std::vector<Shown> shown = ShownCharacters(text, s, e, blend, utf8, mostUnits);

  constexpr std::string_view kOpen = "<span style=\"color: ", kOpenEnd = ";\">", kClose = "</span>",
                             kBr = "<br />";
  std::size_t at = 0, next = 0, spans = 0;
  std::int64_t open = -1;     // the open span's colour
  std::int64_t previous = -1; // the colour of the last character (not line break) shown
  bool emptySpan = false;
  while (at < m.size()) {
    if (m.substr(at, kBr.size()) == kBr) {
      CHECK(next < shown.size() && shown[next].lineBreak, "a line break the text has not", at);
      at += kBr.size();
      ++next;
    } else if (m.substr(at, kOpen.size()) == kOpen) {
      CHECK(open < 0, "a span inside a span", at);
      open = ColorCodeAt(m.substr(at + kOpen.size()));
      CHECK(open >= 0, "a span without a colour code", at);
      at += kOpen.size() + 7;
      CHECK(m.substr(at, kOpenEnd.size()) == kOpenEnd, "a span's opening tag", at);
      at += kOpenEnd.size();
      CHECK(open != previous, "a span where the colour goes on", at);
      emptySpan = true;
      ++spans;
    } else if (m.substr(at, kClose.size()) == kClose) {
      CHECK(open >= 0, "a span closed that is not open", at);
      CHECK(!emptySpan, "an empty span", at);
      open = -1;
      at += kClose.size();
    } else {
      CHECK(next < shown.size(), "more text than the text has", at);
      const Shown &c = shown[next];
      CHECK(!c.lineBreak, "a character where the text has a line break", at);
      CHECK(open >= 0, "a character outside a span", at);
      CHECK(m.substr(at, c.bytes.size()) == c.bytes, "a character's bytes", at);
      CHECK(open == c.color, "a character in another colour than its place's", at);
      at += c.bytes.size();
      previous = c.color;
      emptySpan = false;
      ++next;
    }
  }
  CHECK(open < 0, "a span left open", at);
  CHECK(next == shown.size(), "the markup ends before the text", at);
  if (blend == Blend::Rgb) CHECK(spans <= 1 + 3 * 255, "more spans than colour steps", at);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 8) return 0;
  const TColor s = data[0] | data[1] << 8 | data[2] << 16; // 24 bits, as resolved colours are
  const TColor e = data[3] | data[4] << 8 | data[5] << 16;
  const unsigned limit = data[6] | data[7] << 8;
  const std::size_t mostUnits = limit == 0xFFFF ? SIZE_MAX : limit;
  std::u16string text((size - 8) / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(data[8 + 2 * i] | data[9 + 2 * i] << 8);

  static const TextCodec utf8 = TextCodec::Utf8();
  static const TextCodec gbk = TextCodec::ForCharset("GBK");
  for (const Blend blend : {Blend::Rgb, Blend::Packed}) {
    Check(text, s, e, mostUnits, utf8, true, blend);
    Check(text, s, e, mostUnits, gbk, false, blend);
  }
  return 0;
}
