// SPDX-License-Identifier: MIT
// A text held as bytes and rendered a piece at a time: every line break becomes CR LF
// whatever the pieces, every piece size gives the whole text's output, and UTF-8 is
// counted as its decoded text.
#include "TextPieces.h"
#include "Utf8Pieces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace tintora;

namespace {

// ---- line breaks ----------------------------------------------------------

struct BreakCase {
  std::u16string in, out;
};

class LineBreakTest : public ::testing::TestWithParam<BreakCase> {};

TEST_P(LineBreakTest, EveryBreakBecomesCrLf) {
  EXPECT_EQ(NormaliseLineBreaks(GetParam().in), GetParam().out);
}

// The same text given one unit at a time, with empty pieces between: a CR and its LF in
// two pieces stay one break.
TEST_P(LineBreakTest, EveryBreakBecomesCrLfWhateverThePieces) {
  LineBreaks breaks;
  std::u16string out;
  for (const char16_t u : GetParam().in) {
    breaks.Append(std::u16string_view(&u, 1), out);
    breaks.Append({}, out);
  }
  EXPECT_EQ(out, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Breaks, LineBreakTest,
    ::testing::Values(BreakCase{u"A\nB", u"A\r\nB"}, BreakCase{u"A\r\nB", u"A\r\nB"},
                      BreakCase{u"A\rB", u"A\r\nB"}, BreakCase{u"\n\n", u"\r\n\r\n"},
                      BreakCase{u"\r\n\r", u"\r\n\r\n"}, BreakCase{u"\n\r", u"\r\n\r\n"},
                      BreakCase{u"A\r", u"A\r\n"}, BreakCase{u"no break", u"no break"}));

// ---- the input in pieces -----------------------------------------------------

// Input bytes full of what a cut can split: CR LF, lone CRs and LFs, multi-byte
// characters, bytes that are not valid, characters cut short.
std::string RandomInput(std::mt19937 &rng, bool gbk, std::size_t len) {
  const std::vector<std::string> utf8 = {
      "a", "\r\n",     "\r",   "\n",      "\xE4\xB8\xAD", "\xF0\x9F\x98\x80",
      "<", "\xC3\xA9", "\xFF", "\xE4\xB8"};
  const std::vector<std::string> legacy = {"a",        "\r\n", "\r",   "\n",
                                           "\xD6\xD0", "<",    "\x81", "\xFF"};
  const std::vector<std::string> &pieces = gbk ? legacy : utf8;
  std::string s;
  while (s.size() < len)
    s += pieces[rng() % pieces.size()];
  return s;
}

// Rendered piece by piece from windows of every size, the input gives exactly what the
// core gives for the whole decoded text with its line breaks made CR LF.
TEST(TextPiecesTest, GiveTheWholeTextsOutputForEveryPieceSize) {
  std::mt19937 rng(2026);
  for (const char *charset : {"UTF-8", "GBK"}) {
    const TextCodec codec = TextCodec::ForCharset(charset);
    for (int round = 0; round < 60; ++round) {
      const std::string bytes = RandomInput(rng, codec.Charset() == "GBK", 1 + rng() % 3000);
      const std::u16string text = NormaliseLineBreaks(codec.Decode(bytes));
      const auto from = static_cast<TColor>(rng() & 0xFFFFFF);
      const auto to = static_cast<TColor>(rng() & 0xFFFFFF);
      const Blend blend = round % 2 == 0 ? Blend::Rgb : Blend::Packed;
      const GradientOutput whole = BuildGradient(text, from, to, codec, blend);
      ASSERT_EQ(TextUnits(bytes, codec), text.size());
      for (const std::size_t pieceBytes : {std::size_t{1}, std::size_t{2}, std::size_t{3},
                                           std::size_t{7}, std::size_t{64}, kPieceBytes}) {
        GradientOutput joined;
        std::size_t calls = 0;
        RenderPieces(
            bytes, codec, text.size(), GradientStops{{from, to}, blend},
            GradientRenderer::Outputs::Both,
            [&](const GradientOutput &piece) {
              joined.previewMarkup += piece.previewMarkup;
              joined.forumCode += piece.forumCode;
              ++calls;
            },
            pieceBytes);
        ASSERT_EQ(joined.forumCode, whole.forumCode) << charset << " pieces of " << pieceBytes;
        ASSERT_EQ(joined.previewMarkup, whole.previewMarkup) << charset << " " << pieceBytes;
        EXPECT_GE(calls, bytes.size() / std::max<std::size_t>(pieceBytes, 4));
      }
    }
  }
}

// UTF-8 is counted from its bytes: the count is that of the decoded text with its
// line breaks made CR LF, for long ASCII stretches with breaks on every side of an
// eight-byte word, characters of every length, and bytes that are not valid.
TEST(TextUnitsTest, CountsUtf8AsTheDecodedText) {
  std::mt19937 rng(88);
  const std::vector<std::string> &valid = tintora::testing::ValidUtf8Pieces();
  const std::vector<std::string> &invalid = tintora::testing::InvalidUtf8Pieces();
  const TextCodec codec = TextCodec::Utf8();
  for (int round = 0; round < 2000; ++round) {
    std::string bytes;
    const std::size_t len = rng() % (round % 100 == 0 ? 5000 : 60);
    while (bytes.size() < len)
      bytes += round % 4 == 3 && rng() % 20 == 0 ? invalid[rng() % invalid.size()]
                                                 : valid[rng() % valid.size()];
    if (round % 7 == 0 && !bytes.empty()) bytes.pop_back(); // perhaps a character cut short
    ASSERT_EQ(TextUnits(bytes, codec), NormaliseLineBreaks(codec.Decode(bytes)).size())
        << "round " << round;
  }
}

} // namespace
