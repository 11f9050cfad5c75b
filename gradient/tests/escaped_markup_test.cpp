// SPDX-License-Identifier: MIT
// The escaped markup of a whole text: the escaped runs of the text, however long, with at
// most one span per colour step, and no character of the text as markup; of a text longer
// than a limit: its beginning, in the colours of the whole text.
#include "EscapedMarkup.h"
#include "RunRenderer.h"
#include "SampleText.h"

#include <gtest/gtest.h>

#include <string>

using namespace tintora;

namespace {

// The text a browser reads from markup of spans and line breaks: tags dropped, entities
// decoded, a line break as CR LF; "<markup>" for any other tag or entity.
std::u16string TextOf(const std::string &markup, const TextCodec &codec) {
  std::string bytes;
  for (std::size_t i = 0; i < markup.size();) {
    if (markup[i] == '<') {
      const std::size_t end = markup.find('>', i);
      const std::string tag = markup.substr(i, end + 1 - i);
      if (tag == "<br />")
        bytes += "\r\n";
      else if (tag != "</span>" && tag.rfind("<span style=\"color: #", 0) != 0)
        return u"<markup>";
      i = end + 1;
    } else if (markup[i] == '&') {
      const std::size_t end = markup.find(';', i);
      const std::string entity = markup.substr(i, end + 1 - i);
      if (entity == "&lt;")
        bytes += '<';
      else if (entity == "&gt;")
        bytes += '>';
      else if (entity == "&amp;")
        bytes += '&';
      else if (entity == "&quot;")
        bytes += '"';
      else
        return u"<markup>";
      i = end + 1;
    } else if (markup[i] == '>' || markup[i] == '"') {
      return u"<markup>";
    } else {
      bytes += markup[i++];
    }
  }
  return codec.Decode(bytes);
}

std::size_t Spans(const std::string &markup) {
  std::size_t n = 0;
  for (std::size_t at = markup.find("<span"); at != std::string::npos;
       at = markup.find("<span", at + 1))
    ++n;
  return n;
}

struct Long {
  const char *name;
  std::u16string text;
};

void PrintTo(const Long &c, std::ostream *os) { *os << c.name; }

class EscapedMarkupOfLongTexts : public ::testing::TestWithParam<Long> {};

// Rendered a piece at a time inside, the markup is the renderer's for the whole text in
// one call, also where a piece ends between a CR and its LF or inside a surrogate pair.
TEST_P(EscapedMarkupOfLongTexts, IsTheEscapedRunsOfTheWholeText) {
  const std::u16string &text = GetParam().text;
  for (const char *charset : {"UTF-8", "GBK"}) {
    const TextCodec codec = TextCodec::ForCharset(charset);
    for (const auto &[start, end] : {std::pair<TColor, TColor>{0xC0DCC0, 0x008000},
                                     std::pair<TColor, TColor>{0x000000, 0xFFFFFF}}) {
      std::string markup;
      BuildEscapedMarkup(text, start, end, codec, markup);
      RunRenderer whole(text.size(), GradientStops{{start, end}, Blend::Rgb}, codec,
                        RunRenderer::Format::EscapedMarkup, RunRenderer::Runs::SameColor);
      ASSERT_EQ(markup, std::string(whole.Render(text, true))) << charset;
    }
  }
}

const std::u16string kA(32767, u'a');

INSTANTIATE_TEST_SUITE_P(
    Cases, EscapedMarkupOfLongTexts,
    ::testing::Values(Long{"CrLfAcrossPieces", kA + u"\r\n" + kA + kA + u"<b>\r\n"},
                      Long{"PairAcrossPieces", kA + u"\U0001F44D\U0001F3FD" + kA + u"&"},
                      Long{"SampleInLines", tintora::testing::SampleText(200000, 72)}),
    [](const auto &p) { return std::string(p.param.name); });

// A text of 1,000,000 characters full of markup characters ('<', '&', '"', "[b]"): at most
// 1 + 3 x 255 spans between any two colours, the markup reads back as the text, and the
// room of the big markup goes back once a short text follows.
TEST(EscapedMarkup, OneSpanPerColorStepAndTheTextLiterally) {
  const std::u16string text = tintora::testing::SampleText(1000000, 72);
  const TextCodec codec = TextCodec::Utf8();
  std::string markup;
  for (const auto &[start, end] : {std::pair<TColor, TColor>{0xC0DCC0, 0x008000},
                                   std::pair<TColor, TColor>{0x000000, 0xFFFFFF},
                                   std::pair<TColor, TColor>{0xFF00FF, 0x00FF00}}) {
    BuildEscapedMarkup(text, start, end, codec, markup);
    EXPECT_LE(Spans(markup), 1u + 3 * 255);
    EXPECT_EQ(TextOf(markup, codec), text);
  }
  BuildEscapedMarkup(u"<x>", 0x0000FF, 0x0000FF, codec, markup);
  EXPECT_EQ(markup, "<span style=\"color: #FF0000;\">&lt;x&gt;</span>");
  EXPECT_LT(markup.capacity(), std::size_t{1} << 20);
  EXPECT_THROW(BuildEscapedMarkup(u"", 0, 0, codec, markup), std::invalid_argument);
}

struct Cut {
  const char *name;
  std::u16string text;
  std::size_t mostUnits;
  std::u16string shown; // the text the markup holds
};

void PrintTo(const Cut &c, std::ostream *os) { *os << c.name; }

class EscapedMarkupCut : public ::testing::TestWithParam<Cut> {};

// Cut at a limit, the markup is the whole text's markup up to the last character that
// ends within the limit, closed there: the same spans in the same colours.
TEST_P(EscapedMarkupCut, IsTheBeginningOfTheWholeMarkup) {
  const Cut &c = GetParam();
  const TextCodec codec = TextCodec::Utf8();
  for (const TColor end : {0xFF0000, 0x0000FF}) { // one colour a character, or one for all
    std::string whole, cut;
    BuildEscapedMarkup(c.text, 0x0000FF, end, codec, whole);
    BuildEscapedMarkup(c.text, 0x0000FF, end, codec, cut, c.mostUnits);
    EXPECT_EQ(TextOf(cut, codec), c.shown);
    if (c.shown == c.text) {
      EXPECT_EQ(cut, whole);
    } else if (!c.shown.empty()) {
      ASSERT_TRUE(cut.ends_with("</span>")) << cut;
      EXPECT_TRUE(whole.starts_with(cut.substr(0, cut.size() - 7))) << cut << "\n" << whole;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, EscapedMarkupCut,
                         ::testing::Values(Cut{"Within", u"a<b>", 4, u"a<b>"},
                                           Cut{"Letters", u"abcdefgh", 3, u"abc"},
                                           Cut{"AfterALineBreak", u"ab\r\ncd", 4, u"ab\r\n"},
                                           Cut{"InsideALineBreak", u"ab\r\ncd", 3, u"ab"},
                                           Cut{"InsideAPair", u"a\U0001F600b", 2, u"a"},
                                           Cut{"AfterAPair", u"a\U0001F600b", 3, u"a\U0001F600"},
                                           Cut{"Nothing", u"\r\nab", 1, u""},
                                           Cut{"LongText", std::u16string(100000, u'&'), 70000,
                                               std::u16string(70000, u'&')}),
                         [](const auto &p) { return std::string(p.param.name); });

} // namespace
