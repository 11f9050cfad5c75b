// SPDX-License-Identifier: MIT
// The per-character renderings (forum code and preview markup) byte for byte on a table of
// texts, colours and charsets; random texts against the colour rule and iconv; the RGB
// stepper against the rule at every step; rendering in pieces joined to the one-call result.
#include "ColorRule.h"
#include "Gradient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iconv.h>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tintora;
using tintora::testing::Channel;
using tintora::testing::PackedAt;
using tintora::testing::RgbAt;
using tintora::testing::RgbChannel;

namespace {

struct RenderCase {
  const char *name;
  std::u16string text;
  TColor start, end;
  const char *charset;
  std::string forum;
  std::string markup;
  Blend blend = Blend::Rgb;
};

std::string Span(const char *code, const std::string &ch) {
  return std::string("<span style=\"color: ") + code + ";\">" + ch + "</span>";
}
std::string Tag(const char *code, const std::string &ch) {
  return std::string("[color=") + code + "]" + ch + "[/color]";
}

void PrintTo(const RenderCase &c, std::ostream *os) { *os << c.name; }

class RenderTest : public ::testing::TestWithParam<RenderCase> {};

TEST_P(RenderTest, WritesBothOutputsByteForByte) {
  const RenderCase &c = GetParam();
  const TextCodec codec = TextCodec::ForCharset(c.charset);
  const GradientOutput out = BuildGradient(c.text, c.start, c.end, codec, c.blend);
  EXPECT_EQ(out.forumCode, c.forum);
  EXPECT_EQ(out.previewMarkup, c.markup);
  // Blend::Rgb is the default.
  if (c.blend == Blend::Rgb) {
    EXPECT_EQ(BuildGradient(c.text, c.start, c.end, codec).forumCode, c.forum);
  }
}

// The same cases rendered with another blend.
std::vector<RenderCase> WithBlend(Blend blend, std::vector<RenderCase> cases) {
  for (RenderCase &c : cases)
    c.blend = blend;
  return cases;
}

// Both outputs of an ASCII text whose characters get the given colour codes in order
// (a CR LF in the text is a line break and takes no code).
RenderCase Ascii(const char *name, std::u16string text, TColor start, TColor end,
                 std::initializer_list<const char *> codes) {
  RenderCase c{name, text, start, end, "UTF-8", {}, {}};
  auto code = codes.begin();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r') {
      c.forum += "\r\n";
      c.markup += "<br />";
      ++i;
      continue;
    }
    const std::string ch(1, static_cast<char>(text[i]));
    c.forum += Tag(*code, ch);
    c.markup += Span(*code, ch);
    ++code;
  }
  return c;
}

// Each channel steps on its own.
const RenderCase kRenderCases[] = {
    {"TwoCharsRedToBlueStepEachChannel", u"AB", 0x0000FF, 0xFF0000, "UTF-8",
     "[color=#FF0000]A[/color][color=#80007F]B[/color]",
     "<span style=\"color: #FF0000;\">A</span><span style=\"color: #80007F;\">B</span>"},
    Ascii("TwoCharsBlueToRedTruncateEachChannelTowardZero", u"AB", 0xFF0000, 0x0000FF,
          {"#0000FF", "#7F0080"}),
    Ascii("LineBreakUsesOneColorStep", u"A\r\nB", 0xC0DCC0, 0x008000, {"#C0DCC0", "#60AE60"}),
    Ascii("FourCharsNeverReachTheEndColor", u"ABCD", 0xC0DCC0, 0x008000,
          {"#C0DCC0", "#90C590", "#60AE60", "#309730"}),
    Ascii("WindowSampleFadesFromPaleGreenTowardsGreen", u"Tintora\r\nTest\r\n", 0xC0DCC0, 0x008000,
          {"#C0DCC0", "#B4D6B4", "#A7D0A7", "#9ACA9A", "#8DC48D", "#80BE80", "#74B874", "#5AAB5A",
           "#4DA54D", "#409F40", "#349934"}),
    // A channel equal at both ends stays; the others reach their end value only then.
    Ascii("EqualChannelStaysTheOthersStopShort", u"abc", 0x00FF00, 0xFFFF30,
          {"#00FF00", "#10FF55", "#20FFAA"}),
    Ascii("OneCharGetsTheStartColor", u"x", 0xC0DCC0, 0x008000, {"#C0DCC0"}),
    Ascii("EqualColorsGiveOneColor", u"ab", 0x563412, 0x563412, {"#123456", "#123456"}),
    {"OnlyALineBreak", u"\r\n", 0xC0DCC0, 0x008000, "UTF-8", "\r\n", "<br />"},
    {"CrLastEndsTheWalk", u"A\r", 0x000000, 0x0000FF, "UTF-8", Tag("#000000", "A") + "\r\n",
     Span("#000000", "A") + "<br />"},
    {"CrSwallowsTheUnitAfterIt", u"A\rBC", 0xC0DCC0, 0x008000, "UTF-8",
     Tag("#C0DCC0", "A") + "\r\n" + Tag("#60AE60", "C"),
     Span("#C0DCC0", "A") + "<br />" + Span("#60AE60", "C")},
    {"LoneLfIsAnOrdinaryCharacter", u"\nA", 0x000000, 0x000000, "UTF-8",
     Tag("#000000", "\n") + Tag("#000000", "A"), Span("#000000", "\n") + Span("#000000", "A")},
    {"MarkupCharactersAreNotEscaped", u"<&[]", 0x0000FF, 0x0000FF, "UTF-8",
     Tag("#FF0000", "<") + Tag("#FF0000", "&") + Tag("#FF0000", "[") + Tag("#FF0000", "]"),
     Span("#FF0000", "<") + Span("#FF0000", "&") + Span("#FF0000", "[") + Span("#FF0000", "]")},
    {"GbkDoubleByteCharacterIsOneUnit", u"\u4E2Da", 0x000000, 0x0000FF, "GBK",
     Tag("#000000", "\xD6\xD0") + Tag("#7F0000", "a"),
     Span("#000000", "\xD6\xD0") + Span("#7F0000", "a")},
    {"ChineseInUtf8IsThreeBytes", u"\u4E2D", 0x0000FF, 0x0000FF, "UTF-8",
     Tag("#FF0000", "\xE4\xB8\xAD"), Span("#FF0000", "\xE4\xB8\xAD")},
    // The pair is one character: one tag, one colour step, and b is one step after it.
    // N = 4: b (k = 3) is 255 * 2 / 4 = 127 on its own, not twice 255 / 4.
    {"EmojiIsOneCharacterInUtf8", u"a\U0001F600b", 0x000000, 0x0000FF, "UTF-8",
     Tag("#000000", "a") + Tag("#3F0000", "\xF0\x9F\x98\x80") + Tag("#7F0000", "b"),
     Span("#000000", "a") + Span("#3F0000", "\xF0\x9F\x98\x80") + Span("#7F0000", "b")},
    {"EmojiOutsideGbkIsOneDefaultChar", u"\U0001F600", 0x000000, 0x000000, "GBK",
     Tag("#000000", "?"), Span("#000000", "?")},
    {"LoneSurrogatesBecomeDefaultChar", std::u16string{0xDC00, 0xD800, u'b'}, 0x000000, 0x000000,
     "UTF-8", Tag("#000000", "?") + Tag("#000000", "?") + Tag("#000000", "b"),
     Span("#000000", "?") + Span("#000000", "?") + Span("#000000", "b")},
};

INSTANTIATE_TEST_SUITE_P(Cases, RenderTest, ::testing::ValuesIn(kRenderCases),
                         [](const auto &p) { return std::string(p.param.name); });

// The colour as one 24-bit number: carries and borrows cross between channels.
const std::vector<RenderCase> kPackedCases = WithBlend(
    Blend::Packed,
    {
        {"TwoCharsRedToBlueCarriesBetweenBytes", u"AB", 0x0000FF, 0xFF0000, "UTF-8",
         "[color=#FF0000]A[/color][color=#7F807F]B[/color]",
         "<span style=\"color: #FF0000;\">A</span><span style=\"color: #7F807F;\">B</span>"},
        Ascii("TwoCharsBlueToRedTruncatesTowardZero", u"AB", 0xFF0000, 0x0000FF,
              {"#0000FF", "#80807F"}),
        Ascii("LineBreakUsesOneColorStep", u"A\r\nB", 0xC0DCC0, 0x008000, {"#C0DCC0", "#60AE60"}),
        Ascii("FourCharsNeverReachTheEndColor", u"ABCD", 0xC0DCC0, 0x008000,
              {"#C0DCC0", "#90C590", "#60AE60", "#309730"}),
        Ascii("WindowSampleBorrowsAcrossChannels", u"Tintora\r\nTest\r\n", 0xC0DCC0, 0x008000,
              {"#C0DCC0", "#C509B4", "#CA36A7", "#CF639A", "#D4908D", "#D9BD80", "#DEEA73",
               "#E8445A", "#ED714D", "#F29E40", "#F7CB33"}),
        Ascii("EqualColorsGiveOneColor", u"ab", 0x563412, 0x563412, {"#123456", "#123456"}),
        {"EmojiIsOneCharacterInUtf8", u"a\U0001F600b", 0x000000, 0x0000FF, "UTF-8",
         Tag("#000000", "a") + Tag("#3F0000", "\xF0\x9F\x98\x80") + Tag("#7E0000", "b"),
         Span("#000000", "a") + Span("#3F0000", "\xF0\x9F\x98\x80") + Span("#7E0000", "b")},
        {"GbkDoubleByteCharacterIsOneUnit", u"\u4E2Da", 0x000000, 0x0000FF, "GBK",
         Tag("#000000", "\xD6\xD0") + Tag("#7F0000", "a"),
         Span("#000000", "\xD6\xD0") + Span("#7F0000", "a")},
    });

INSTANTIATE_TEST_SUITE_P(Packed, RenderTest, ::testing::ValuesIn(kPackedCases),
                         [](const auto &p) { return std::string(p.param.name); });

TEST(ColorToHexCode, IsRedFirstUpperCaseAndIgnoresTheTopByte) {
  const std::pair<TColor, const char *> cases[] = {
      {0x0000FF, "#FF0000"},   {0xFF0000, "#0000FF"},
      {0xC0DCC0, "#C0DCC0"},   {0x000000, "#000000"},
      {0x12345678, "#785634"}, {static_cast<TColor>(0xFFFFFFFFu), "#FFFFFF"},
      {clBtnFace, "#0F0000"},
  };
  for (const auto &[color, code] : cases)
    EXPECT_EQ(ColorToHexCode(color), code) << std::hex << color;
}

TEST(BuildGradient, EmptyTextIsRefusedWithAClearError) {
  EXPECT_THROW(BuildGradient(u"", 0, 0xFFFFFF, TextCodec::Utf8()), std::invalid_argument);
}

TEST(BuildGradient, RenderingIntoUsedOutputsMatchesAFreshRender) {
  const TextCodec codec = TextCodec::ForCharset("GBK");
  GradientOutput reused;
  for (const std::u16string text : {u"\u4E2D\u6587 long text\r\nsecond line", u"ab", u"\r\n"}) {
    BuildGradient(text, 0x0000FF, 0xFF0000, codec, reused);
    const GradientOutput fresh = BuildGradient(text, 0x0000FF, 0xFF0000, codec);
    EXPECT_EQ(reused.previewMarkup, fresh.previewMarkup);
    EXPECT_EQ(reused.forumCode, fresh.forumCode);
  }
}

TEST(BuildGradient, ReusedOutputsGiveBackTheMemoryOfAHugeText) {
  GradientOutput out;
  BuildGradient(std::u16string(200'000, u'x'), 0, 0xFFFFFF, TextCodec::Utf8(), out);
  ASSERT_GT(out.previewMarkup.capacity(), 7'000'000u);
  BuildGradient(u"ab", 0, 0xFFFFFF, TextCodec::Utf8(), out);
  EXPECT_LT(out.previewMarkup.capacity(), 1000u);
  EXPECT_LT(out.forumCode.capacity(), 1000u);
  EXPECT_EQ(out.forumCode, BuildGradient(u"ab", 0, 0xFFFFFF, TextCodec::Utf8()).forumCode);
}

// ---- Property test: random texts and colours against the rendering's invariants ----

struct Token {
  bool lineBreak;
  TColor color;     // TColor value read back from the colour code
  std::string text; // the character's bytes
};

// Splits forum code into tokens; fails the test on anything malformed.
std::vector<Token> ParseForum(const std::string &s) {
  std::vector<Token> out;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s.compare(i, 2, "\r\n") == 0) {
      out.push_back({true, 0, {}});
      i += 2;
      continue;
    }
    EXPECT_EQ(s.compare(i, 8, "[color=#"), 0) << "at " << i;
    const std::string hex = s.substr(i + 8, 6);
    EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << hex;
    const unsigned long v = std::stoul(hex, nullptr, 16);
    EXPECT_EQ(s[i + 14], ']');
    const std::size_t close = s.find("[/color]", i + 15);
    if (close == std::string::npos) {
      ADD_FAILURE() << "unclosed tag at " << i;
      break;
    }
    out.push_back({false,
                   static_cast<TColor>(((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16)),
                   s.substr(i + 15, close - i - 15)});
    i = close + 8;
  }
  return out;
}

// An independent encoder for the expected character bytes.
std::string IconvEncode(const std::u16string &text, const char *charset) {
  iconv_t cd = iconv_open(charset, "UTF-16LE");
  std::string out(text.size() * 4 + 16, '\0');
  char *in = const_cast<char *>(reinterpret_cast<const char *>(text.data()));
  std::size_t inleft = text.size() * 2, outleft = out.size();
  char *o = out.data();
  EXPECT_NE(iconv(cd, &in, &inleft, &o, &outleft), static_cast<std::size_t>(-1));
  iconv_close(cd);
  out.resize(out.size() - outleft);
  return out;
}

// Colour k (from 1) of a text of n units by the rule, independent of the renderer's
// stepping.
TColor Expected(Blend blend, TColor s, TColor e, std::int64_t n, std::int64_t k) {
  return blend == Blend::Packed ? PackedAt(s, e, k - 1, n) : RgbAt(s, e, k - 1, n);
}

// A random text of len units or one more: characters both UTF-8 and GBK can hold (so
// iconv can serve as the reference) and CR LF line breaks; plain gets the characters.
std::u16string RandomText(std::mt19937 &rng, std::size_t len, std::u16string &plain,
                          std::size_t &breaks) {
  const std::u16string alphabet = u"aZ09 \t<>&[]\"\u4E2D\u6587\u8BD5\u00B7";
  std::u16string text;
  plain.clear();
  breaks = 0;
  while (text.size() < len) {
    if (rng() % 8 == 0) {
      text += u"\r\n";
      ++breaks;
    } else {
      const char16_t c = alphabet[rng() % alphabet.size()];
      text += c;
      plain += c;
    }
  }
  return text;
}

class RandomTexts : public ::testing::TestWithParam<Blend> {};

// Every colour is exactly the formula for its k; for Blend::Rgb each channel lies
// between its two ends, moves one way only and reaches its end value only when both
// ends are equal; for Blend::Packed the same holds for the colour as one number.
TEST_P(RandomTexts, KeepTheInvariants) {
  const Blend blend = GetParam();
  std::mt19937 rng(20261215);
  for (const char *charset : {"UTF-8", "GBK"}) {
    const TextCodec codec = TextCodec::ForCharset(charset);
    for (int round = 0; round < 300; ++round) {
      std::u16string plain;
      std::size_t breaks = 0;
      const std::size_t len = 1 + (round % 30 == 29 ? rng() % 20000 : rng() % 200);
      const std::u16string text = RandomText(rng, len, plain, breaks);
      const TColor s = static_cast<TColor>(rng() & 0xFFFFFF);
      TColor e = static_cast<TColor>(rng() & 0xFFFFFF);
      if (round % 10 == 0) e = s;
      if (round % 10 == 1) e = (e & 0xFF00FF) | (s & 0x00FF00); // green equal at both ends
      const GradientOutput out = BuildGradient(text, s, e, codec, blend);

      const std::vector<Token> tokens = ParseForum(out.forumCode);
      std::string joined;
      std::size_t chars = 0, seenBreaks = 0;
      std::int64_t k = 0;
      TColor prev = s;
      for (const Token &t : tokens) {
        ++k;
        if (t.lineBreak) {
          ++seenBreaks;
          continue;
        }
        ++chars;
        joined += t.text;
        ASSERT_EQ(t.color, Expected(blend, s, e, static_cast<std::int64_t>(text.size()), k))
            << "k " << k << " of N " << text.size();
        if (blend == Blend::Packed) {
          EXPECT_GE(t.color, std::min(s, e));
          EXPECT_LE(t.color, std::max(s, e));
          EXPECT_TRUE(s <= e ? t.color >= prev : t.color <= prev) << "colours must step one way";
          EXPECT_TRUE(t.color != e || s == e);
        }
        for (int ch = 0; ch < 3 && blend == Blend::Rgb; ++ch) {
          const int sc = Channel(s, ch), ec = Channel(e, ch), c = Channel(t.color, ch);
          const int before = Channel(prev, ch);
          EXPECT_GE(c, std::min(sc, ec)) << "channel " << ch;
          EXPECT_LE(c, std::max(sc, ec)) << "channel " << ch;
          EXPECT_TRUE(sc <= ec ? c >= before : c <= before) << "channel " << ch << " turned";
          EXPECT_TRUE(c != ec || sc == ec) << "channel " << ch << " reached its end";
        }
        prev = t.color;
      }
      ASSERT_EQ(joined, IconvEncode(plain, charset));
      EXPECT_EQ(seenBreaks, breaks);
      if (!tokens.empty() && !tokens.front().lineBreak) {
        EXPECT_EQ(tokens.front().color, s);
      }
      EXPECT_EQ(out.forumCode.size(), 23 * chars + joined.size() + 2 * breaks);
      // The preview markup holds the same characters and colours, built here with printf.
      std::string markup;
      for (const Token &t : tokens) {
        if (t.lineBreak) {
          markup += "<br />";
          continue;
        }
        char open[32];
        std::snprintf(open, sizeof open, "<span style=\"color: #%02X%02X%02X;\">",
                      Channel(t.color, 0), Channel(t.color, 1), Channel(t.color, 2));
        markup += open + t.text + "</span>";
      }
      ASSERT_EQ(out.previewMarkup, markup);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Blends, RandomTexts, ::testing::Values(Blend::Rgb, Blend::Packed),
                         [](const auto &p) {
                           return std::string(p.param == Blend::Rgb ? "Rgb" : "Packed");
                         });

// ---- The colour stepper: additions only, exactly the formula -------------------------

// Steps from m0 for count steps and compares every channel of every value with the
// formula.
void ExpectSteps(TColor s, TColor e, std::uint32_t n, std::uint64_t m0, std::uint64_t count) {
  RgbStepper step(s, e, n, m0);
  for (std::uint64_t m = m0; m < m0 + count; ++m, step.Next()) {
    const auto v = static_cast<TColor>(step.Value());
    for (int c = 0; c < 3; ++c) {
      const int want = RgbChannel(s, e, c, static_cast<std::int64_t>(m), n);
      if (Channel(v, c) != want || (v >> 24) != 0) {
        ADD_FAILURE() << std::hex << "s " << s << " e " << e << std::dec << " n " << n << " m0 "
                      << m0 << ": at m " << m << " channel " << c << " stepped " << Channel(v, c)
                      << ", formula " << want << std::hex << " (colour " << v << ")";
        return;
      }
    }
  }
}

// Channel value pairs that test the edges: full range both ways, equal, one apart.
const std::pair<int, int> kEnds[] = {{0, 255}, {255, 0}, {0, 0}, {255, 255},
                                     {192, 0}, {0, 1},   {1, 0}, {200, 17}};

TColor Color(int r, int g, int b) { return r | g << 8 | b << 16; }

TEST(RgbStepper, EqualsTheFormulaAtEveryStep) {
  std::mt19937 rng(7);
  for (std::uint32_t n : {1u, 2u, 3u, 4u, 15u, 254u, 255u, 256u, 257u, 511u, 1000u, 65537u}) {
    for (const auto &[a, b] : kEnds) // the pair in each channel, the others random
      for (int c = 0; c < 3; ++c) {
        int s[3] = {static_cast<int>(rng() & 0xFF), static_cast<int>(rng() & 0xFF),
                    static_cast<int>(rng() & 0xFF)};
        int e[3] = {static_cast<int>(rng() & 0xFF), static_cast<int>(rng() & 0xFF),
                    static_cast<int>(rng() & 0xFF)};
        s[c] = a;
        e[c] = b;
        ExpectSteps(Color(s[0], s[1], s[2]), Color(e[0], e[1], e[2]), n, 0, n + 1);
      }
    for (int i = 0; i < 20; ++i)
      ExpectSteps(static_cast<TColor>(rng() & 0xFFFFFF), static_cast<TColor>(rng() & 0xFFFFFF), n,
                  0, n + 1);
  }
  for (int i = 0; i < 200; ++i) { // random lengths, every step up to m = n
    const auto n = static_cast<std::uint32_t>(1 + rng() % 5000);
    ExpectSteps(static_cast<TColor>(rng() & 0xFFFFFF), static_cast<TColor>(rng() & 0xFFFFFF), n, 0,
                n + 1);
  }
  // The top bytes (a system colour's flag) are ignored.
  ExpectSteps(static_cast<TColor>(0xFF123456u), 0x00ABCDEF, 77, 0, 78);
}

// Texts of up to 2^31 - 1 units: the remainders come close to 2^32 before they carry
// into the colour. Stepping all the way is too long for a test, so each length is
// stepped for a long stretch from its start and from places further on (up to its last
// step), every channel of every value against the formula.
TEST(RgbStepper, EqualsTheFormulaForLengthsNear2To31) {
  std::mt19937 rng(31);
  const std::uint32_t top = 0x7FFFFFFF;
  for (std::uint32_t n : {top, top - 1, top - 254, top - 255, 0x7FFFFF01u, 0x40000000u, 0x40000001u,
                          static_cast<std::uint32_t>(0x70000000u + rng() % 0x0FFFFFFF)}) {
    for (const auto &[a, b] : kEnds) {
      const TColor s = Color(a, b, static_cast<int>(rng() & 0xFF));
      const TColor e = Color(b, a, static_cast<int>(rng() & 0xFF));
      ExpectSteps(s, e, n, 0, 100'000);
      ExpectSteps(s, e, n, n / 2 - 50'000, 100'000);
      ExpectSteps(s, e, n, n - 100'000, 100'001);
      ExpectSteps(s, e, n, rng() % (n - 10'000), 10'000);
    }
  }
}

TEST(RgbStepper, RefusesAnEmptyText) {
  EXPECT_THROW(RgbStepper(0, 0xFFFFFF, 0), std::invalid_argument);
}

// ---- The resumable renderer: pieces of any size give the one-call result ----------------

// Renders text in pieces of the given sizes (cycled; 0 gives an empty piece) and joins
// what each call gives.
GradientOutput RenderInPieces(std::u16string_view text, TColor s, TColor e, const TextCodec &codec,
                              Blend blend, const std::vector<std::size_t> &sizes,
                              GradientRenderer::Outputs outputs = GradientRenderer::Outputs::Both) {
  GradientRenderer renderer(text.size(), s, e, codec, blend, outputs);
  GradientOutput joined, piece;
  std::size_t pos = 0;
  for (std::size_t i = 0;; ++i) {
    const std::size_t len = std::min(sizes[i % sizes.size()], text.size() - pos);
    const bool last = pos + len == text.size();
    renderer.Render(text.substr(pos, len), last, piece);
    joined.previewMarkup += piece.previewMarkup;
    joined.forumCode += piece.forumCode;
    pos += len;
    if (last) break;
  }
  EXPECT_EQ(renderer.UnitsLeft(), 0u);
  return joined;
}

struct PieceCase {
  const char *name;
  std::u16string text;
  std::vector<std::size_t> sizes;
};

void PrintTo(const PieceCase &c, std::ostream *os) { *os << c.name; }

class RenderPieces : public ::testing::TestWithParam<std::tuple<PieceCase, Blend, const char *>> {};

TEST_P(RenderPieces, JoinToTheOneCallResult) {
  const auto &[c, blend, charset] = GetParam();
  const TextCodec codec = TextCodec::ForCharset(charset);
  const GradientOutput whole = BuildGradient(c.text, 0x0000FF, 0xC0DCC0, codec, blend);
  const GradientOutput joined = RenderInPieces(c.text, 0x0000FF, 0xC0DCC0, codec, blend, c.sizes);
  EXPECT_EQ(joined.forumCode, whole.forumCode);
  EXPECT_EQ(joined.previewMarkup, whole.previewMarkup);
  // Each output on its own: the other stays empty.
  using Outputs = GradientRenderer::Outputs;
  const GradientOutput forum =
      RenderInPieces(c.text, 0x0000FF, 0xC0DCC0, codec, blend, c.sizes, Outputs::ForumCode);
  EXPECT_EQ(forum.forumCode, whole.forumCode);
  EXPECT_EQ(forum.previewMarkup, "");
  const GradientOutput markup =
      RenderInPieces(c.text, 0x0000FF, 0xC0DCC0, codec, blend, c.sizes, Outputs::PreviewMarkup);
  EXPECT_EQ(markup.forumCode, "");
  EXPECT_EQ(markup.previewMarkup, whole.previewMarkup);
}

const std::u16string kEmoji = u"\U0001F600"; // a surrogate pair
const char16_t kHigh = 0xD83D, kLow = 0xDE00;

const PieceCase kPieceCases[] = {
    {"BetweenCrAndLf", u"ab\r\ncd", {3}},
    {"CrEndsAPieceAndSwallowsANonLf", u"ab\rxcd", {3}},
    {"CrEndsAPieceBeforeAnEmptyOne", u"ab\r\ncd", {3, 0, 0, 1}},
    {"CrIsTheLastUnit", u"abc\r", {2, 2}},
    {"InsideASurrogatePair", u"a" + kEmoji + u"b", {2}},
    {"PairSplitByEmptyPieces", u"a" + kEmoji + u"b", {2, 0, 0, 2}},
    {"HighSurrogateEndsTheText", std::u16string{u'a', kHigh}, {1, 1}},
    {"HighSurrogateBeforeAnotherHigh", std::u16string{u'a', kHigh, kHigh, kLow, u'b'}, {2}},
    {"HighSurrogateBeforeANonSurrogate", std::u16string{u'a', kHigh, u'b', u'c'}, {2}},
    {"HighSurrogateBeforeACr", std::u16string{u'a', kHigh, u'\r', u'\n', u'b'}, {2}},
    {"CrSwallowsAHighSurrogateAtTheEndOfAPiece",
     std::u16string{u'a', u'\r', kHigh, kLow, u'b'},
     {3}},
    {"LoneLowSurrogateStartsAPiece", std::u16string{u'a', kLow, u'b'}, {1}},
    {"OneUnitAtATime", u"Tintora\r\nTest\r\n\u4E2D" + kEmoji + u"\r\r\n\n<&>", {1}},
    {"UnevenPieces", u"Tintora\r\nTest\r\n\u4E2D" + kEmoji + u"\r\r\n\n<&>", {3, 1, 4, 1, 5, 9}},
    {"OnePiece", u"Tintora\r\nTest\r\n", {1000}},
};

INSTANTIATE_TEST_SUITE_P(Cases, RenderPieces,
                         ::testing::Combine(::testing::ValuesIn(kPieceCases),
                                            ::testing::Values(Blend::Rgb, Blend::Packed),
                                            ::testing::Values("UTF-8", "GBK")),
                         [](const auto &p) {
                           std::string name =
                               std::string(std::get<0>(p.param).name) +
                               (std::get<1>(p.param) == Blend::Rgb ? "Rgb" : "Packed") +
                               std::get<2>(p.param);
                           std::erase(name, '-');
                           return name;
                         });

// Random texts full of what a cut can split (CR, LF, surrogates, pairs), cut at random.
TEST(RenderPieces, RandomCutsJoinToTheOneCallResult) {
  std::mt19937 rng(10);
  const std::u16string alphabet = {u'a', u'\r', u'\n', kHigh, kLow, u'\u4E2D', u'<', u'\r'};
  for (const char *charset : {"UTF-8", "GBK"}) {
    const TextCodec codec = TextCodec::ForCharset(charset);
    for (int round = 0; round < 400; ++round) {
      std::u16string text;
      const std::size_t len = 1 + rng() % (round % 20 == 0 ? 5000 : 60);
      while (text.size() < len)
        text += rng() % 4 == 0 ? kEmoji : std::u16string(1, alphabet[rng() % alphabet.size()]);
      std::vector<std::size_t> sizes(1 + rng() % 6);
      for (std::size_t &n : sizes)
        n = rng() % (round % 3 == 0 ? 4 : 40);
      if (std::all_of(sizes.begin(), sizes.end(), [](std::size_t n) { return n == 0; }))
        sizes.push_back(1);
      const auto s = static_cast<TColor>(rng() & 0xFFFFFF),
                 e = static_cast<TColor>(rng() & 0xFFFFFF);
      for (const Blend blend : {Blend::Rgb, Blend::Packed}) {
        const GradientOutput whole = BuildGradient(text, s, e, codec, blend);
        const GradientOutput joined = RenderInPieces(text, s, e, codec, blend, sizes);
        ASSERT_EQ(joined.forumCode, whole.forumCode) << "round " << round;
        ASSERT_EQ(joined.previewMarkup, whole.previewMarkup) << "round " << round;
      }
    }
  }
}

TEST(RenderPieces, PiecesMustHoldTheAnnouncedUnits) {
  const TextCodec codec = TextCodec::Utf8();
  GradientOutput out;
  GradientRenderer more(3, 0, 0xFFFFFF, codec);
  more.Render(u"ab", false, out);
  EXPECT_THROW(more.Render(u"cd", false, out), std::invalid_argument);
  GradientRenderer fewer(3, 0, 0xFFFFFF, codec);
  EXPECT_THROW(fewer.Render(u"ab", true, out), std::invalid_argument);
  GradientRenderer done(2, 0, 0xFFFFFF, codec);
  done.Render(u"ab", true, out);
  EXPECT_THROW(done.Render(u"", true, out), std::logic_error);
  EXPECT_THROW(GradientRenderer(0, 0, 0xFFFFFF, codec), std::invalid_argument);
  EXPECT_THROW(GradientRenderer(std::size_t{1} << 31, 0, 0xFFFFFF, codec), std::length_error);
}

} // namespace
