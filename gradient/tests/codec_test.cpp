#include "TextCodec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <locale.h>
#include <optional>
#include <stdexcept>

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
  EXPECT_EQ(TextCodec::ForCharset(c.charset).Decode(c.bytes), c.text);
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

} // namespace
