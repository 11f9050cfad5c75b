// SPDX-License-Identifier: MIT
// 8-bit text decoded into a QString that is used again and again: the units the codec
// gives, written into the string's own storage when it is its alone, never into storage
// another string shares, and a long text's storage let go once a short text follows.
#include "Utf16Text.h"

#include <gtest/gtest.h>

#include <string>

using namespace tintora;

namespace {

struct Decoded {
  const char *name;
  const char *charset;
  std::string bytes;
};

void PrintTo(const Decoded &c, std::ostream *os) { *os << c.name; }

class DecodeIntoQString : public testing::TestWithParam<Decoded> {};

// Into a string that is empty, that holds a longer text of its own, or that shares its
// text with another string: the codec's units, and the other string as it was.
TEST_P(DecodeIntoQString, GivesTheCodecsUnitsAndLeavesSharersAlone) {
  const Decoded &c = GetParam();
  const TextCodec codec = TextCodec::ForCharset(c.charset);
  const QString expected = ui::FromU16(codec.Decode(c.bytes));

  QString fresh;
  ui::DecodeInto(codec, c.bytes, fresh);
  EXPECT_EQ(fresh, expected);

  QString own(300, QLatin1Char('z'));
  const QChar *storage = own.constData();
  ui::DecodeInto(codec, c.bytes, own);
  EXPECT_EQ(own, expected);
  if (static_cast<std::size_t>(expected.size()) <= c.bytes.size()) {
    EXPECT_EQ(own.constData(), storage) << "storage not reused";
  }

  QString shown(300, QLatin1Char('z'));
  QString mine = shown; // as Memo2 holds the string the window decoded last
  ui::DecodeInto(codec, c.bytes, mine);
  EXPECT_EQ(mine, expected);
  EXPECT_EQ(shown, QString(300, QLatin1Char('z')));
  EXPECT_EQ(ui::FromBytes(codec, c.bytes), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeIntoQString,
    testing::Values(Decoded{"Utf8ForumCode", "UTF-8",
                            "[color=#C0DCC0]\xE4\xB8\xAD[/color][color=#BFDBBF]A[/color]\r\n"},
                    Decoded{"Utf8BadBytes", "UTF-8", "a\x80\xE4\xB8"},
                    Decoded{"Gbk", "GBK", "[color=#C0DCC0]\xD6\xD0[/color]"},
                    // One byte stands for four characters: decoded through a string of its own.
                    Decoded{"MoreUnitsThanBytes", "TSCII", "\x82\x82\x82\x82"}),
    [](const auto &p) { return std::string(p.param.name); });

// A short text after a long one: the long text's storage (over 1 MiB, more than four
// times the need) goes; one a little longer than the need stays.
TEST(DecodeIntoQString, LetsGoOfALongTextsStorage) {
  const TextCodec codec = TextCodec::Utf8();
  QString s;
  ui::DecodeInto(codec, std::string(2000000, 'a'), s);
  ASSERT_EQ(s.size(), 2000000);
  ui::DecodeInto(codec, std::string(1000, 'b'), s);
  EXPECT_EQ(s, QString(1000, QLatin1Char('b')));
  EXPECT_LT(s.capacity(), 4000);

  ui::DecodeInto(codec, std::string(2000000, 'a'), s);
  const QChar *storage = s.constData();
  ui::DecodeInto(codec, std::string(1999999, 'c'), s);
  EXPECT_EQ(s.constData(), storage);
  EXPECT_EQ(s, QString(1999999, QLatin1Char('c')));
}

} // namespace
