// SPDX-License-Identifier: MIT
// The run renderer: each format (forum, HTML, terminal) byte for byte on a table of runs,
// the merged forms against a reference built from each character's colour, pieces and
// UTF-8 bytes rendered as the decoded text, and the per-character form.
#include "Gradient.h"
#include "RunRenderer.h"
#include "TextPieces.h"
#include "Utf8Pieces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace tintora;
using Format = RunRenderer::Format;
using Runs = RunRenderer::Runs;

namespace {

std::string Render(std::u16string_view text, const GradientStops &stops, Format format, Runs runs,
                   const char *charset = "UTF-8") {
  const TextCodec codec = TextCodec::ForCharset(charset);
  RunRenderer r(text.size(), stops, codec, format, runs);
  return std::string(r.Render(text, true));
}

// ---- Tables: what each format writes ---------------------------------------------------

struct RunCase {
  const char *name;
  std::u16string text;
  GradientStops stops;
  Runs runs;
  std::string forum, markup, terminal, escaped;
};

void PrintTo(const RunCase &c, std::ostream *os) { *os << c.name; }

class RunTable : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunTable, WritesEachFormatByteForByte) {
  const RunCase &c = GetParam();
  EXPECT_EQ(Render(c.text, c.stops, Format::ForumCode, c.runs), c.forum);
  EXPECT_EQ(Render(c.text, c.stops, Format::PreviewMarkup, c.runs), c.markup);
  EXPECT_EQ(Render(c.text, c.stops, Format::Terminal, c.runs), c.terminal);
  EXPECT_EQ(Render(c.text, c.stops, Format::EscapedMarkup, c.runs), c.escaped);
}

const Format kFormats[] = {Format::ForumCode, Format::PreviewMarkup, Format::Terminal,
                           Format::EscapedMarkup};
const GradientStops kRed{{0x0000FF, 0x0000FF}, Blend::Rgb};     // every character #FF0000
const GradientStops kRedBlue{{0x0000FF, 0xFF0000}, Blend::Rgb}; // "AB": #FF0000, #80007F
#define RED_TAG "[color=#FF0000]"
#define RED_SPAN "<span style=\"color: #FF0000;\">"
#define RED_ESC "\x1b[38;2;255;0;0m"

const RunCase kRunCases[] = {
    {"OneColorOneRun", u"aab", kRed, Runs::SameColor, RED_TAG "aab[/color]", RED_SPAN "aab</span>",
     RED_ESC "aab\x1b[0m", RED_SPAN "aab</span>"},
    {"ForumBracketsAlone", u"a[b]c", kRed, Runs::SameColor,
     RED_TAG "a[/color]" RED_TAG "[[/color]" RED_TAG "b[/color]" RED_TAG "][/color]" RED_TAG
             "c[/color]",
     RED_SPAN "a[b]c</span>", RED_ESC "a[b]c\x1b[0m", RED_SPAN "a[b]c</span>"},
    // The escaped markup keeps them in the run, written as entities.
    {"HtmlMarkupAlone", u"a<b&c>\"", kRed, Runs::SameColor, RED_TAG "a<b&c>\"[/color]",
     RED_SPAN "a</span>" RED_SPAN "<</span>" RED_SPAN "b</span>" RED_SPAN "&</span>" RED_SPAN
              "c</span>" RED_SPAN "></span>" RED_SPAN "\"</span>",
     RED_ESC "a<b&c>\"\x1b[0m", RED_SPAN "a&lt;b&amp;c&gt;&quot;</span>"},
    {"EntityTyped", u"&amp;<br />", kRed, Runs::SameColor, RED_TAG "&amp;<br />[/color]",
     RED_SPAN "&</span>" RED_SPAN "amp;</span>" RED_SPAN "<</span>" RED_SPAN "br /</span>" RED_SPAN
              "></span>",
     RED_ESC "&amp;<br />\x1b[0m", RED_SPAN "&amp;amp;&lt;br /&gt;</span>"},
    // A run spans a line break; the terminal resets at the break and sets the colour again.
    {"RunSpansALineBreak", u"ab\r\ncd", kRed, Runs::SameColor, RED_TAG "ab\r\ncd[/color]",
     RED_SPAN "ab<br />cd</span>", RED_ESC "ab\x1b[0m\n" RED_ESC "cd\x1b[0m",
     RED_SPAN "ab<br />cd</span>"},
    {"ColorChangeEndsARun", u"AB", kRedBlue, Runs::SameColor,
     RED_TAG "A[/color][color=#80007F]B[/color]",
     RED_SPAN "A</span><span style=\"color: #80007F;\">B</span>",
     RED_ESC "A\x1b[38;2;128;0;127mB\x1b[0m",
     RED_SPAN "A</span><span style=\"color: #80007F;\">B</span>"},
    // N = 4: b is place 2, #80007F. The break goes out inside a's pair.
    {"LineBreakInsideTheRunBeforeIt", u"a\r\nb", kRedBlue, Runs::SameColor,
     RED_TAG "a\r\n[/color][color=#80007F]b[/color]",
     RED_SPAN "a<br /></span><span style=\"color: #80007F;\">b</span>",
     RED_ESC "a\x1b[0m\n\x1b[38;2;128;0;127mb\x1b[0m",
     RED_SPAN "a<br /></span><span style=\"color: #80007F;\">b</span>"},
    {"OnlyALineBreak", u"\r\n", kRedBlue, Runs::SameColor, "\r\n", "<br />", "\x1b[0m\n\x1b[0m",
     "<br />"},
    {"EachCharacter", u"a<", kRed, Runs::EachCharacter, RED_TAG "a[/color]" RED_TAG "<[/color]",
     RED_SPAN "a</span>" RED_SPAN "<</span>", RED_ESC "a" RED_ESC "<\x1b[0m",
     RED_SPAN "a</span>" RED_SPAN "&lt;</span>"},
    {"PairIsOneCharacter", u"\U0001F600\U0001F600", kRed, Runs::SameColor,
     RED_TAG "\xF0\x9F\x98\x80\xF0\x9F\x98\x80[/color]",
     RED_SPAN "\xF0\x9F\x98\x80\xF0\x9F\x98\x80</span>",
     RED_ESC "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\x1b[0m",
     RED_SPAN "\xF0\x9F\x98\x80\xF0\x9F\x98\x80</span>"},
};

INSTANTIATE_TEST_SUITE_P(Cases, RunTable, ::testing::ValuesIn(kRunCases),
                         [](const auto &p) { return std::string(p.param.name); });

TEST(RunRenderer, WritesCharactersInTheCharset) {
  EXPECT_EQ(Render(u"\u4E2D\u6587", kRed, Format::ForumCode, Runs::SameColor, "GBK"),
            RED_TAG "\xD6\xD0\xCE\xC4[/color]");
  EXPECT_EQ(Render(u"\u4E2D\U0001F600", kRed, Format::Terminal, Runs::SameColor, "GBK"),
            RED_ESC "\xD6\xD0?\x1b[0m");
}

// ---- Against a reference built from each character's colour -----------------------------

struct Char {
  bool lineBreak;
  std::u16string units;
  std::uint32_t color; // the per-character form's colour
};

// The characters of text with their colours, read from the per-character forum code.
std::vector<Char> PerCharacter(std::u16string_view text, const GradientStops &stops) {
  GradientOutput out;
  GradientRenderer(text.size(), stops, TextCodec::Utf8(), GradientRenderer::Outputs::ForumCode)
      .Render(text, true, out);
  std::vector<Char> chars;
  std::size_t at = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r') {
      chars.push_back({true, {}, 0});
      at += 2;
      ++i;
      continue;
    }
    const std::size_t units = text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size() &&
                                      text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000
                                  ? 2
                                  : 1;
    const unsigned long rgb = std::stoul(out.forumCode.substr(at + 8, 6), nullptr, 16);
    chars.push_back(
        {false, std::u16string(text.substr(i, units)),
         static_cast<std::uint32_t>((rgb >> 16) | (rgb & 0xFF00) | (rgb & 0xFF) << 16)});
    at = out.forumCode.find("[/color]", at) + 8;
    i += units - 1;
  }
  return chars;
}

std::string Hex(std::uint32_t c) {
  char s[8];
  std::snprintf(s, sizeof s, "%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  return s;
}

// The merged forms, built one character at a time from the rule in plain words: a new run
// where the colour differs from the previous character's, at a markup character, after
// one, and in the terminal after a line break. The escaped markup has no markup
// characters: it writes '<', '>', '&' and '"' as entities.
std::string Merged(const std::vector<Char> &chars, Format format) {
  const TextCodec codec = TextCodec::Utf8();
  std::string out;
  bool open = false, restart = true;
  std::uint32_t color = 0;
  for (const Char &c : chars) {
    if (c.lineBreak) {
      out += format == Format::ForumCode  ? "\r\n"
             : format == Format::Terminal ? "\x1b[0m\n"
                                          : "<br />";
      if (format == Format::Terminal) restart = true;
      continue;
    }
    const char16_t u = c.units[0];
    const bool markup = format == Format::ForumCode       ? u == u'[' || u == u']'
                        : format == Format::PreviewMarkup ? u == u'<' || u == u'>' || u == u'&'
                                                          : false;
    if (restart || markup || c.color != color) {
      const std::string hex = Hex(c.color);
      if (format == Format::ForumCode) out += (open ? "[/color]" : "") + ("[color=#" + hex + "]");
      if (format == Format::PreviewMarkup || format == Format::EscapedMarkup)
        out += (open ? "</span>" : "") + ("<span style=\"color: #" + hex + ";\">");
      if (format == Format::Terminal)
        out += "\x1b[38;2;" + std::to_string(c.color & 0xFF) + ";" +
               std::to_string((c.color >> 8) & 0xFF) + ";" + std::to_string(c.color >> 16) + "m";
      open = true;
    }
    const std::string entity = u == u'<'   ? "&lt;"
                               : u == u'>' ? "&gt;"
                               : u == u'&' ? "&amp;"
                                           : "&quot;";
    const bool escaped =
        format == Format::EscapedMarkup && (u == u'<' || u == u'>' || u == u'&' || u == u'"');
    out += escaped ? entity : codec.Encode(c.units);
    color = c.color;
    restart = markup;
    if (markup) { // its pair holds it alone
      out += format == Format::ForumCode ? "[/color]" : "</span>";
      open = false;
    }
  }
  if (format == Format::Terminal) return out + "\x1b[0m";
  if (open) out += format == Format::ForumCode ? "[/color]" : "</span>";
  return out;
}

// Texts of characters that markup, line breaks and pairs, in gradients slow enough that
// neighbours often share a colour.
std::u16string RandomText(std::mt19937 &rng, std::size_t len) {
  const std::u16string alphabet = u"aaab \u4E2D<>&\"[]\r\n";
  std::u16string text;
  while (text.size() < len) {
    const std::size_t pick = rng() % (alphabet.size() + 1);
    if (pick == alphabet.size())
      text += u"\U0001F600";
    else if (alphabet[pick] == u'\r' || alphabet[pick] == u'\n')
      text += u"\r\n";
    else
      text += alphabet[pick];
  }
  return text;
}

GradientStops SlowStops(std::mt19937 &rng) {
  GradientStops stops{{}, rng() % 3 == 0 ? Blend::Oklab : Blend::Rgb};
  const std::size_t count = 2 + rng() % 3;
  TColor c = static_cast<TColor>(rng() & 0xFFFFFF);
  for (std::size_t i = 0; i < count; ++i) {
    stops.colors.push_back(c);
    c ^= static_cast<TColor>(rng() % 8) << (8 * (rng() % 3)); // a small change of one channel
  }
  return stops;
}

TEST(RunRenderer, MergedFormsMatchTheReferenceAndCountTheirFigures) {
  std::mt19937 rng(404);
  for (int round = 0; round < 300; ++round) {
    const std::u16string text = RandomText(rng, 1 + rng() % (round % 25 == 0 ? 5000 : 120));
    const GradientStops stops = SlowStops(rng);
    const std::vector<Char> chars = PerCharacter(text, stops);
    const TextCodec codec = TextCodec::Utf8();
    for (const Format format : kFormats) {
      RunRenderer r(text.size(), stops, codec, format, Runs::SameColor);
      ASSERT_EQ(std::string(r.Render(text, true)), Merged(chars, format)) << "round " << round;
      // Whatever the format, the figures are those of the merged forum code.
      const std::string forum = Merged(chars, Format::ForumCode);
      TextFigures want;
      bool inStretch = false;
      for (const Char &c : chars) {
        if (c.lineBreak) {
          ++want.lineBreaks;
          continue;
        }
        ++want.chars;
        want.charBytes += codec.Encode(c.units).size();
        const bool markup = c.units[0] == u'[' || c.units[0] == u']';
        want.markupChars += markup ? 1 : 0;
        want.stretches += !markup && !inStretch ? 1 : 0;
        inStretch = !markup;
      }
      for (std::size_t at = forum.find("[color="); at != std::string::npos;
           at = forum.find("[color=", at + 1))
        ++want.tags;
      const TextFigures &got = r.Figures();
      EXPECT_EQ(got.chars, want.chars);
      EXPECT_EQ(got.lineBreaks, want.lineBreaks);
      EXPECT_EQ(got.charBytes, want.charBytes);
      EXPECT_EQ(got.markupChars, want.markupChars);
      EXPECT_EQ(got.stretches, want.stretches);
      ASSERT_EQ(got.tags, want.tags) << "round " << round;
      EXPECT_EQ(ForumCodeLength(got, got.tags, LengthUnit::Bytes), forum.size());
    }
  }
}

// Rendered in pieces cut anywhere (between CR and LF, inside pairs, empty pieces), every
// format and kind of run joins to the one-call result, and counting gives its figures.
TEST(RunRenderer, PiecesJoinToTheOneCallResult) {
  std::mt19937 rng(8);
  for (int round = 0; round < 200; ++round) {
    const std::u16string text = RandomText(rng, 1 + rng() % 400);
    const GradientStops stops = SlowStops(rng);
    const TextCodec codec = TextCodec::ForCharset(round % 2 ? "UTF-8" : "GBK");
    for (const Format format : kFormats)
      for (const Runs runs : {Runs::EachCharacter, Runs::SameColor}) {
        RunRenderer whole(text.size(), stops, codec, format, runs);
        const std::string want(whole.Render(text, true));
        RunRenderer pieces(text.size(), stops, codec, format, runs);
        RunRenderer counter(text.size(), stops, codec, format, runs);
        std::string joined;
        for (std::size_t pos = 0; pos < text.size() || pos == 0;) {
          const std::size_t len = std::min<std::size_t>(rng() % 7, text.size() - pos);
          const bool last = pos + len == text.size();
          joined += pieces.Render(text.substr(pos, len), last);
          counter.Count(text.substr(pos, len), last);
          pos += len;
          if (last) break;
        }
        ASSERT_EQ(joined, want) << "round " << round;
        EXPECT_EQ(counter.Figures().tags, whole.Figures().tags);
        EXPECT_EQ(counter.Figures().charBytes, whole.Figures().charBytes);
      }
  }
}

// One tag pair per character is the per-character renderer's output.
TEST(RunRenderer, EachCharacterIsThePerCharacterForm) {
  std::mt19937 rng(3);
  for (int round = 0; round < 100; ++round) {
    const std::u16string text = RandomText(rng, 1 + rng() % 300);
    const GradientStops stops{
        {static_cast<TColor>(rng() & 0xFFFFFF), static_cast<TColor>(rng() & 0xFFFFFF)}, Blend::Rgb};
    const GradientOutput out =
        BuildGradient(text, stops.colors[0], stops.colors[1], TextCodec::Utf8());
    EXPECT_EQ(Render(text, stops, Format::ForumCode, Runs::EachCharacter), out.forumCode);
    EXPECT_EQ(Render(text, stops, Format::PreviewMarkup, Runs::EachCharacter), out.previewMarkup);
  }
}

// UTF-8 rendered from its bytes, in the pieces ForEachUtf8Piece cuts, is the rendering of
// the decoded text with its line breaks as CR LF, whatever the line breaks, the lengths of
// the characters and the size of the pieces.
TEST(RunRenderer, Utf8BytesRenderAsTheDecodedText) {
  std::mt19937 rng(61);
  const std::vector<std::string> &parts = tintora::testing::ValidUtf8Pieces();
  const TextCodec codec = TextCodec::Utf8();
  for (int round = 0; round < 150; ++round) {
    std::string bytes;
    const std::size_t len = 1 + rng() % (round % 15 == 0 ? 4000 : 80);
    while (bytes.size() < len)
      bytes += parts[rng() % parts.size()];
    const std::u16string text = NormaliseLineBreaks(codec.Decode(bytes));
    ASSERT_EQ(Utf8TextUnits(bytes), text.size());
    // Mostly colours that stay for a while; now and then one that changes at every place.
    const GradientStops stops = round % 4 != 3
                                    ? SlowStops(rng)
                                    : GradientStops{{static_cast<TColor>(rng() & 0xFFFFFF),
                                                     static_cast<TColor>(rng() & 0xFFFFFF)},
                                                    round % 8 == 3 ? Blend::Packed : Blend::Rgb};
    const std::size_t pieceBytes = 1 + rng() % (round % 3 == 0 ? 64 : 16);
    RunRenderer counter(text.size(), stops, codec, Format::ForumCode, Runs::SameColor);
    counter.Count(text, true);
    const TextFigures &fig = counter.Figures();
    const std::uint64_t fewest = fig.markupChars + fig.stretches;
    // Grouped into the fewest runs, and into some number between those and one a character.
    std::vector<std::optional<RunGrouping>> groupings = {
        std::nullopt, std::nullopt, RunGrouping(fig, fewest),
        RunGrouping(fig, fewest + rng() % (fig.chars - fewest + 1))};
    const Runs kinds[] = {Runs::EachCharacter, Runs::SameColor, Runs::Grouped, Runs::Grouped};
    for (const Format format : kFormats)
      for (int k = 0; k < 4; ++k) {
        RunRenderer decoded(text.size(), stops, codec, format, kinds[k], groupings[k]);
        const std::string want(decoded.Render(text, true));
        RunRenderer fromBytes(text.size(), stops, codec, format, kinds[k], groupings[k]);
        RunRenderer counted(text.size(), stops, codec, format, kinds[k], groupings[k]);
        std::string joined, pieces;
        ForEachUtf8Piece(
            bytes,
            [&](std::string_view piece, bool last) {
              pieces += piece;
              ASSERT_TRUE(last || !piece.empty());
              ASSERT_NE(piece.empty() ? 0 : (static_cast<unsigned char>(piece.back()) & 0xC0),
                        0xC0u)
                  << "a piece ends inside a character";
              joined += fromBytes.RenderUtf8(piece, last);
              counted.CountUtf8(piece, last);
            },
            pieceBytes);
        ASSERT_EQ(pieces, bytes);
        ASSERT_EQ(joined, want) << "round " << round << ", pieces of " << pieceBytes;
        EXPECT_EQ(counted.Figures().tags, decoded.Figures().tags);
        EXPECT_EQ(counted.Figures().charBytes, decoded.Figures().charBytes);
        EXPECT_EQ(counted.Figures().lineBreaks, decoded.Figures().lineBreaks);
      }
  }
  EXPECT_EQ(Utf8TextUnits("a\xFF"), std::nullopt);
  const TextCodec gbkCodec = TextCodec::ForCharset("GBK"); // outlives the renderer
  RunRenderer gbk(2, kRed, gbkCodec, Format::ForumCode, Runs::SameColor);
  EXPECT_THROW(gbk.RenderUtf8("ab", true), std::logic_error);
}

TEST(RunRenderer, GroupingGoesWithGroupedRunsOnly) {
  const TextCodec codec = TextCodec::Utf8();
  EXPECT_THROW(RunRenderer(2, kRed, codec, Format::ForumCode, Runs::Grouped),
               std::invalid_argument);
  TextFigures f;
  f.chars = 2;
  f.stretches = 1;
  EXPECT_THROW(RunRenderer(2, kRed, codec, Format::ForumCode, Runs::SameColor, RunGrouping(f, 1)),
               std::invalid_argument);
}

} // namespace
