// SPDX-License-Identifier: MIT
// The 8-bit text codec: bytes decoded to UTF-16 with replacements for bad bytes (whole and
// in pieces, a cut character kept for the next piece), characters encoded one by one with
// `?` for what the charset lacks, round trips, unknown charsets refused, and the charset a
// locale names (C and POSIX mean UTF-8).
#include "TextCodec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <locale.h>
#include <optional>
#include <random>
#include <stdexcept>
#include <vector>

using namespace tintora;

namespace {

struct DecodeCase {
  const char *name;
  const char *charset;
  std::string bytes;
  std::u16string text;
};

void PrintTo(const DecodeCase &c, std::ostream *os) { *os << c.name; }

class DecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, GivesUtf16WithReplacementsForBadBytes) {
  const DecodeCase &c = GetParam();
  const TextCodec codec = TextCodec::ForCharset(c.charset);
  EXPECT_EQ(codec.Decode(c.bytes), c.text);
  // Into room for as many units as bytes: the same units, or refused when they need more.
  std::u16string into(c.bytes.size() + 1, u'#');
  const std::size_t units = codec.DecodeInto(c.bytes, into.data());
  if (c.text.size() > c.bytes.size()) {
    EXPECT_EQ(units, TextCodec::kDoesNotFit);
  } else {
    ASSERT_EQ(units, c.text.size());
    EXPECT_EQ(into.substr(0, units), c.text);
    EXPECT_EQ(into.substr(c.bytes.size()), u"#") << "wrote beyond its room";
  }
}

template <class Text> Text Repeated(const Text &s, int times) {
  Text out;
  for (int i = 0; i < times; ++i)
    out += s;
  return out;
}

constexpr char16_t R = 0xFFFD;

const DecodeCase kDecodeCases[] = {
    {"Utf8Ascii", "UTF-8", "Tintora\r\n", u"Tintora\r\n"},
    {"Utf8Chinese", "UTF-8", "\xE4\xB8\xAD\xE6\x96\x87", u"\u4E2D\u6587"},
    {"Utf8EmojiBecomesPair", "UTF-8", "\xF0\x9F\x98\x80", u"\U0001F600"},
    {"Utf8StrayContinuation",
     "UTF-8",
     "a\x80"
     "b",
     {u'a', R, u'b'}},
    {"Utf8CutOffAtEnd", "UTF-8", "a\xE4\xB8", {u'a', R}},
    {"Utf8CutBeforeAscii",
     "UTF-8",
     "\xE4\xB8"
     "A",
     {R, u'A'}},
    {"Utf8Overlong", "UTF-8", "\xC0\x80", {R, R}},
    {"Utf8EncodedSurrogate", "UTF-8", "\xED\xA0\x80", {R, R, R}},
    {"Utf8BeyondUnicode", "UTF-8", "\xF4\x90\x80\x80", {R, R, R, R}},
    {"Utf8InvalidLead",
     "UTF-8",
     "\xFF"
     "x",
     {R, u'x'}},
    // Long ASCII runs go sixteen bytes at a time: other bytes at every place of a block,
    // and a character cut off at the end of the last block.
    {"Utf8AsciiBlocksAroundAChinese", "UTF-8",
     std::string(20, 'a') + "\xE4\xB8\xAD" + std::string(17, 'b'),
     std::u16string(20, u'a') + u"\u4E2D" + std::u16string(17, u'b')},
    {"Utf8StrayByteInsideABlock", "UTF-8", std::string(5, 'a') + "\x80" + std::string(26, 'b'),
     std::u16string(5, u'a') + R + std::u16string(26, u'b')},
    {"Utf8EveryOtherByteAscii", "UTF-8", Repeated(std::string("a\xC3\xA9"), 12),
     Repeated(std::u16string(u"a\u00E9"), 12)},
    {"Utf8CutOffAfterBlocks", "UTF-8", std::string(32, 'a') + "\xF0\x9F\x98",
     std::u16string(32, u'a') + R},
    {"GbkChinese", "GBK",
     "a\xD6\xD0"
     "b",
     u"a\u4E2Db"},
    {"GbkLeadByteAtEnd", "GBK", "a\x81", {u'a', R}},
    {"GbkInvalidByte",
     "GBK",
     "\xFF"
     "a",
     {R, u'a'}},
    {"Cp1252Accent", "CP1252", "caf\xE9", u"caf\u00E9"},
    // One byte stands for four characters: the text is longer than its bytes.
    {"TsciiByteForASequence", "TSCII", "\x82\x82\x82\x82",
     Repeated(std::u16string(u"\u0BB8\u0BCD\u0BB0\u0BC0"), 4)},
};

INSTANTIATE_TEST_SUITE_P(Cases, DecodeTest, testing::ValuesIn(kDecodeCases),
                         [](const auto &p) { return std::string(p.param.name); });

TEST(TextCodec, EncodesCharacterByCharacterWithDefaultChar) {
  const struct {
    const char *charset;
    std::u16string text;
    std::string bytes;
  } cases[] = {
      {"UTF-8", u"a\u4E2D\U0001F600", "a\xE4\xB8\xAD\xF0\x9F\x98\x80"},
      {"UTF-8", {u'a', 0xD800}, "a?"},
      {"GBK", u"\u4E2D\u6587", "\xD6\xD0\xCE\xC4"},
      {"GBK", u"a\U0001F600\u0E01", "a??"},
      {"CP1252", u"\u00E9\u4E2D", "\xE9?"},
      {"GB18030", u"\U0001F600", "\x94\x39\xFC\x36"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(TextCodec::ForCharset(c.charset).Encode(c.text), c.bytes) << c.charset;
}

TEST(TextCodec, RoundTripsWhatTheCharsetHolds) {
  const TextCodec gbk = TextCodec::ForCharset("GBK");
  const std::u16string text = u"\u8BD5\u4E00\u4E0B Tintora \u6D4B\u8BD5\r\n";
  EXPECT_EQ(gbk.Decode(gbk.Encode(text)), text);
  EXPECT_EQ(gbk.Charset(), "GBK");
}

// The text as a charset holds it is the text encoded and decoded again, for UTF-8 (which
// holds every character but unpaired surrogates) and for a charset that lacks some.
TEST(TextCodec, RoundTripIsEncodingAndDecodingAgain) {
  const std::u16string texts[] = {
      u"Tintora \u4E2D\u6587\r\n\U0001F600",
      {u'a', 0xD800},                           // a high surrogate at the end
      {0xDC00, u'b', 0xD83D, u'c'},             // a low one alone, a high one before a letter
      {0xDE00, 0xD83D, 0xD83D, 0xDE00, 0xDBFF}, // a pair the wrong way round, then a pair
      {0xFFFE, 0xFFFF, 0x0000, 0x7F, 0x80, 0x7FF, 0x800},
      {},
  };
  for (const char *charset : {"UTF-8", "GBK"}) {
    const TextCodec codec = TextCodec::ForCharset(charset);
    for (const std::u16string &text : texts)
      EXPECT_EQ(codec.RoundTrip(text), codec.Decode(codec.Encode(text))) << charset;
  }
  EXPECT_EQ(TextCodec::Utf8().RoundTrip({u'a', 0xD800, 0xDC00, 0xDC00}),
            (std::u16string{u'a', 0xD800, 0xDC00, u'?'}));
}

// A charset that writes text it holds with control bytes: the stateful ones, which shift
// with ESC, SO and SI. Multibyte charsets whose trail bytes stay above the controls do
// not, nor does one that writes a picture in a control's place it never reads back.
TEST(TextCodec, TellsWhetherItWritesTextWithControlBytes) {
  const struct {
    const char *charset;
    bool writesControls;
  } cases[] = {
      {"ISO-2022-JP", true},     {"ISO-2022-JP-3", true}, {"ISO-2022-CN", true},
      {"ISO-2022-CN-EXT", true}, {"UTF-8", false},        {"GBK", false},
      {"GB18030", false},        {"BIG5-HKSCS", false},   {"SHIFT_JIS", false},
      {"EUC-JP", false},         {"CP1258", false},       {"ISO-8859-1", false},
      {"CP922", false}, // writes U+2190 as ESC, which reads back as ESC
  };
  for (const auto &c : cases)
    EXPECT_EQ(TextCodec::ForCharset(c.charset).WritesControlBytes(), c.writesControls) << c.charset;
}

TEST(TextCodec, UnknownCharsetIsRefused) {
  EXPECT_THROW(TextCodec::ForCharset("NO-SUCH-CHARSET"), std::invalid_argument);
}

TEST(TextCodec, NamesOfUtf8AreRecognised) {
  for (const char *name : {"UTF-8", "utf8", "Utf_8"}) {
    const TextCodec c = TextCodec::ForCharset(name);
    EXPECT_TRUE(c.IsUtf8()) << name;
    EXPECT_EQ(c.Charset(), "UTF-8");
  }
}

// The locale's charset is read from the environment each time; restore it afterwards.
class LocaleCodec : public testing::Test {
protected:
  void TearDown() override {
    if (saved_)
      setenv("LC_ALL", saved_->c_str(), 1);
    else
      unsetenv("LC_ALL");
  }
  void Use(const char *name) { setenv("LC_ALL", name, 1); }
  std::optional<std::string> saved_ =
      std::getenv("LC_ALL") ? std::optional<std::string>(std::getenv("LC_ALL")) : std::nullopt;
};

TEST_F(LocaleCodec, PlainCLocaleMeansUtf8NotAscii) {
  Use("C");
  EXPECT_TRUE(TextCodec::ForLocale().IsUtf8());
  EXPECT_EQ(TextCodec::ForLocale().Encode(u"\u4E2D"), "\xE4\xB8\xAD");
}

TEST_F(LocaleCodec, Utf8LocaleIsUtf8) {
  Use("C.UTF-8");
  EXPECT_TRUE(TextCodec::ForLocale().IsUtf8());
}

TEST_F(LocaleCodec, LegacyLocaleUsesItsCharset) {
  locale_t probe = newlocale(LC_CTYPE_MASK, "zh_CN.GBK", static_cast<locale_t>(nullptr));
  if (probe == static_cast<locale_t>(nullptr))
    GTEST_SKIP() << "the zh_CN.GBK locale is not installed on this machine";
  freelocale(probe);
  Use("zh_CN.GBK");
  const TextCodec c = TextCodec::ForLocale();
  EXPECT_EQ(c.Charset(), "GBK");
  EXPECT_EQ(c.Encode(u"\u4E2D"), "\xD6\xD0");
}

// ---- Decoding in pieces ----------------------------------------------------------------

// Decodes bytes through a TextDecoder given windows of the sizes in turn, as a reader
// of a long input does: bytes a call leaves unused start the next window, which grows
// while it holds only part of one character.
std::u16string DecodeInPieces(const TextCodec &codec, std::string_view bytes,
                              const std::vector<std::size_t> &sizes) {
  TextDecoder decoder(codec);
  std::u16string out;
  std::size_t pos = 0;
  for (std::size_t i = 0;; ++i) {
    for (std::size_t want = sizes[i % sizes.size()];; want *= 2) {
      const std::size_t end = std::min(bytes.size(), pos + want);
      const bool last = end == bytes.size();
      const std::size_t used = decoder.Decode(bytes.substr(pos, end - pos), last, out);
      EXPECT_LE(used, end - pos);
      if (last) {
        EXPECT_EQ(used, end - pos);
        return out;
      }
      pos += used;
      if (used > 0) break;
      if (want >= 4) {
        ADD_FAILURE() << "a window of " << want << " bytes held no whole character";
        return out;
      }
    }
  }
}

// Texts full of what a cut can split: multi-byte characters, bytes that start none,
// characters cut short; in windows of random sizes, against the whole text at once.
TEST(TextDecoder, PiecesDecodeAsTheWholeText) {
  std::mt19937 rng(9);
  const std::vector<std::pair<const char *, std::vector<std::string>>> charsets = {
      {"UTF-8",
       {"a", "\r\n", "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xE4\xB8", "\x80", "\xFF",
        "\xF4\x90", "\xED\xA0\x80", "\xC0"}},
      {"GBK", {"a", "\r\n", "\xD6\xD0", "\xCE\xC4", "\x81", "\x80", "\xFF", "\x81\x30"}},
      {"GB18030", {"a", "\xD6\xD0", "\x81\x30\x81\x30", "\x95\x32\x82\x36", "\x81\x30"}},
  };
  for (const auto &[charset, pieces] : charsets) {
    const TextCodec codec = TextCodec::ForCharset(charset);
    for (int round = 0; round < 300; ++round) {
      std::string bytes;
      const std::size_t len = 1 + rng() % (round % 10 == 0 ? 3000 : 40);
      while (bytes.size() < len)
        bytes += pieces[rng() % pieces.size()];
      std::vector<std::size_t> sizes(1 + rng() % 5);
      for (std::size_t &n : sizes)
        n = 1 + rng() % (round % 2 == 0 ? 5 : 64);
      ASSERT_EQ(DecodeInPieces(codec, bytes, sizes), codec.Decode(bytes))
          << charset << " round " << round;
    }
  }
}

TEST(TextDecoder, LeavesACutCharacterForTheNextPiece) {
  for (const auto &[charset, bytes] : {std::pair<const char *, std::string>{"UTF-8", "a\xE4\xB8"},
                                       std::pair<const char *, std::string>{"GBK", "a\xD6"}}) {
    TextDecoder decoder(TextCodec::ForCharset(charset));
    std::u16string out;
    EXPECT_EQ(decoder.Decode(bytes, false, out), 1u) << charset;
    EXPECT_EQ(out, u"a") << charset;
    EXPECT_EQ(decoder.Decode(std::string_view(bytes).substr(1), true, out), bytes.size() - 1);
    EXPECT_EQ(out, (std::u16string{u'a', 0xFFFD})) << charset;
  }
}

} // namespace
