#include "Gradient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iconv.h>
#include <random>
#include <stdexcept>
#include <string>

using namespace tintora;

namespace {

struct RenderCase {
  const char *name;
  std::u16string text;
  TColor start, end;
  const char *charset;
  std::string forum;
  std::string markup;
};

std::string Span(const char *code, const std::string &ch) {
  return std::string("<span style=\"color: ") + code + ";\">" + ch + "</span>";
}
std::string Tag(const char *code, const std::string &ch) {
  return std::string("[color=") + code + "]" + ch + "[/color]";
}

void PrintTo(const RenderCase &c, std::ostream *os) { *os << c.name; }

class RenderTest : public testing::TestWithParam<RenderCase> {};

TEST_P(RenderTest, WritesBothOutputsByteForByte) {
  const RenderCase &c = GetParam();
  const TextCodec codec = TextCodec::ForCharset(c.charset);
  const GradientOutput out = BuildGradient(c.text, c.start, c.end, codec);
  EXPECT_EQ(out.forumCode, c.forum);
  EXPECT_EQ(out.previewMarkup, c.markup);
}

const RenderCase kRenderCases[] = {
    {"TwoCharsRedToBlueCarriesBetweenBytes", u"AB", 0x0000FF, 0xFF0000, "UTF-8",
     "[color=#FF0000]A[/color][color=#7F807F]B[/color]",
     "<span style=\"color: #FF0000;\">A</span><span style=\"color: #7F807F;\">B</span>"},
    {"TwoCharsBlueToRedTruncatesTowardZero", u"AB", 0xFF0000, 0x0000FF, "UTF-8",
     Tag("#0000FF", "A") + Tag("#80807F", "B"), Span("#0000FF", "A") + Span("#80807F", "B")},
    {"LineBreakUsesOneColourStep", u"A\r\nB", 0xC0DCC0, 0x008000, "UTF-8",
     Tag("#C0DCC0", "A") + "\r\n" + Tag("#60AE60", "B"),
     Span("#C0DCC0", "A") + "<br />" + Span("#60AE60", "B")},
    {"FourCharsNeverReachTheEndColour", u"ABCD", 0xC0DCC0, 0x008000, "UTF-8",
     Tag("#C0DCC0", "A") + Tag("#90C590", "B") + Tag("#60AE60", "C") + Tag("#309730", "D"),
     Span("#C0DCC0", "A") + Span("#90C590", "B") + Span("#60AE60", "C") + Span("#309730", "D")},
    {"OneCharGetsTheStartColour", u"x", 0xC0DCC0, 0x008000, "UTF-8", Tag("#C0DCC0", "x"),
     Span("#C0DCC0", "x")},
    {"EqualColoursGiveOneColour", u"ab", 0x563412, 0x563412, "UTF-8",
     Tag("#123456", "a") + Tag("#123456", "b"), Span("#123456", "a") + Span("#123456", "b")},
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
    {"EmojiIsOneCharacterInUtf8", u"a\U0001F600b", 0x000000, 0x0000FF, "UTF-8",
     Tag("#000000", "a") + Tag("#3F0000", "\xF0\x9F\x98\x80") + Tag("#7E0000", "b"),
     Span("#000000", "a") + Span("#3F0000", "\xF0\x9F\x98\x80") + Span("#7E0000", "b")},
    {"EmojiOutsideGbkIsOneDefaultChar", u"\U0001F600", 0x000000, 0x000000, "GBK",
     Tag("#000000", "?"), Span("#000000", "?")},
    {"LoneSurrogatesBecomeDefaultChar", std::u16string{0xDC00, 0xD800, u'b'}, 0x000000, 0x000000,
     "UTF-8", Tag("#000000", "?") + Tag("#000000", "?") + Tag("#000000", "b"),
     Span("#000000", "?") + Span("#000000", "?") + Span("#000000", "b")},
};

INSTANTIATE_TEST_SUITE_P(Cases, RenderTest, testing::ValuesIn(kRenderCases),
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

TEST(BuildGradient, RandomTextsKeepTheInvariants) {
  std::mt19937 rng(20261215);
  // Characters that both UTF-8 and GBK can hold, so iconv can serve as the reference.
  const std::u16string alphabet = u"aZ09 \t<>&[]\"\u4E2D\u6587\u8BD5\u00B7";
  for (const char *charset : {"UTF-8", "GBK"}) {
    const TextCodec codec = TextCodec::ForCharset(charset);
    for (int round = 0; round < 300; ++round) {
      std::u16string text, plain;
      const int len = 1 + static_cast<int>(rng() % 200);
      std::size_t breaks = 0;
      while (static_cast<int>(text.size()) < len) {
        if (rng() % 8 == 0) {
          text += u"\r\n";
          ++breaks;
        } else {
          const char16_t c = alphabet[rng() % alphabet.size()];
          text += c;
          plain += c;
        }
      }
      const TColor s = static_cast<TColor>(rng() & 0xFFFFFF);
      const TColor e = round % 10 == 0 ? s : static_cast<TColor>(rng() & 0xFFFFFF);
      const GradientOutput out = BuildGradient(text, s, e, codec);

      const std::vector<Token> tokens = ParseForum(out.forumCode);
      std::string joined;
      std::size_t chars = 0, seenBreaks = 0;
      TColor prev = s;
      for (const Token &t : tokens) {
        if (t.lineBreak) {
          ++seenBreaks;
          continue;
        }
        ++chars;
        joined += t.text;
        EXPECT_GE(t.color, std::min(s, e));
        EXPECT_LE(t.color, std::max(s, e));
        EXPECT_TRUE(s <= e ? t.color >= prev : t.color <= prev) << "colours must step one way";
        prev = t.color;
      }
      ASSERT_EQ(joined, IconvEncode(plain, charset));
      EXPECT_EQ(seenBreaks, breaks);
      if (!tokens.empty() && !tokens.front().lineBreak) {
        EXPECT_EQ(tokens.front().color, s);
      }
      EXPECT_EQ(out.forumCode.size(), 23 * chars + joined.size() + 2 * breaks);
      EXPECT_EQ(out.previewMarkup.size(), 37 * chars + joined.size() + 6 * breaks);
      std::size_t brs = 0;
      for (std::size_t p = out.previewMarkup.find("<br />"); p != std::string::npos;
           p = out.previewMarkup.find("<br />", p + 1))
        ++brs;
      EXPECT_EQ(brs, breaks);
    }
  }
}

} // namespace
