// SPDX-License-Identifier: MIT
// Runs that fit a forum's length limit: the merged code when it fits, else as many runs as
// fit, else a refusal; runs grouped evenly, and random texts and limits against every
// property of the fitted code.
#include "Fitting.h"
#include "Gradient.h"
#include "RunRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace tintora;
using Format = RunRenderer::Format;
using Runs = RunRenderer::Runs;

namespace {

// ---- The plan ---------------------------------------------------------------------------

TextFigures Figures(std::uint64_t chars, std::uint64_t breaks, std::uint64_t bytes,
                    std::uint64_t markup, std::uint64_t stretches, std::uint64_t tags) {
  return {chars, breaks, bytes, markup, stretches, tags};
}

struct PlanCase {
  const char *name;
  TextFigures merged;
  LengthUnit unit;
  std::uint64_t limit;
  FitPlan want;
};

void PrintTo(const PlanCase &c, std::ostream *os) { *os << c.name; }

class Plan : public testing::TestWithParam<PlanCase> {};

TEST_P(Plan, TakesTheMergedCodeOrAsManyRunsAsFitOrRefuses) {
  const PlanCase &c = GetParam();
  const FitPlan got = PlanFit(c.merged, c.unit, c.limit);
  EXPECT_EQ(got.kind, c.want.kind);
  EXPECT_EQ(got.tags, c.want.tags);
  EXPECT_EQ(got.length, c.want.length);
}

using Kind = FitPlan::Kind;
// 2,000 characters and 20 line breaks (2,040 characters of text), 1,000 merged runs.
const TextFigures kPost = Figures(2000, 20, 6000, 0, 1, 1000);

const PlanCase kPlanCases[] = {
    {"MergedFitsExactly",
     kPost,
     LengthUnit::Characters,
     2040 + 23 * 1000,
     {Kind::Merged, 1000, 25040}},
    {"OneShortOfMergedGroups",
     kPost,
     LengthUnit::Characters,
     2040 + 23 * 1000 - 1,
     {Kind::Grouped, 999, 2040 + 23 * 999}},
    {"TenThousandCharacters",
     kPost,
     LengthUnit::Characters,
     10000,
     {Kind::Grouped, 346, 2040 + 23 * 346}},
    {"OneRunFits", kPost, LengthUnit::Characters, 2040 + 23, {Kind::Grouped, 1, 2063}},
    {"NotEvenOneRun", kPost, LengthUnit::Characters, 2040 + 22, {Kind::Refused, 1, 2063}},
    // In bytes three per character: 6,040 bytes of text.
    {"BytesCountTheCharset",
     kPost,
     LengthUnit::Bytes,
     10000,
     {Kind::Grouped, 172, 6040 + 23 * 172}},
    // 10 brackets and 11 stretches between them need 21 runs.
    {"MarkupCharactersNeedTheirOwn",
     Figures(100, 0, 100, 10, 11, 60),
     LengthUnit::Characters,
     100 + 23 * 21 - 1,
     {Kind::Refused, 21, 100 + 23 * 21}},
    {"FewestRunsFit",
     Figures(100, 0, 100, 10, 11, 60),
     LengthUnit::Characters,
     100 + 23 * 21,
     {Kind::Grouped, 21, 100 + 23 * 21}},
    {"OnlyLineBreaks", Figures(0, 3, 0, 0, 0, 0), LengthUnit::Characters, 6, {Kind::Merged, 0, 6}},
    {"OnlyLineBreaksTooLong",
     Figures(0, 3, 0, 0, 0, 0),
     LengthUnit::Characters,
     5,
     {Kind::Refused, 0, 6}},
};

INSTANTIATE_TEST_SUITE_P(Cases, Plan, testing::ValuesIn(kPlanCases),
                         [](const auto &p) { return std::string(p.param.name); });

// ---- The grouping -----------------------------------------------------------------------

// A random sequence of markup and other characters (one in markupOneIn is markup; 0: none),
// its figures, and a random number of runs between the fewest and one per character.
struct RandomGrouping {
  std::vector<bool> markup;
  TextFigures f;
  std::uint64_t runs = 0;
  RandomGrouping(std::mt19937 &rng, std::size_t len, std::size_t markupOneIn) : markup(len) {
    bool inStretch = false;
    for (std::size_t i = 0; i < len; ++i) {
      markup[i] = markupOneIn != 0 && rng() % markupOneIn == 0;
      ++f.chars;
      f.markupChars += markup[i];
      f.stretches += !markup[i] && !inStretch;
      inStretch = !markup[i];
    }
    const std::uint64_t fewest = f.markupChars + f.stretches;
    runs = fewest + rng() % (f.chars - fewest + 1);
  }
};

// Runs of random markup/other sequences: exactly the runs asked for, markup characters
// alone, and without markup the runs' lengths differ by one at most.
TEST(RunGrouping, GivesExactlyTheRunsAskedForSpreadEvenly) {
  std::mt19937 rng(12);
  for (int round = 0; round < 3000; ++round) {
    const std::size_t len = 1 + rng() % 300;
    const bool withMarkup = round % 2 == 0;
    const RandomGrouping g(rng, len, withMarkup ? 6 : 0);
    const std::vector<bool> &markup = g.markup;
    const std::uint64_t runs = g.runs;
    RunGrouping grouping(g.f, runs);
    std::vector<std::size_t> lengths;
    std::uint64_t count = 0;
    for (std::size_t i = 0; i < len; ++i) {
      const bool starts = grouping.Starts(markup[i]);
      const bool follows = i > 0 && markup[i - 1];
      ASSERT_TRUE(i == 0 || !(markup[i] || follows) || starts) << "markup alone, round " << round;
      if (starts) {
        ++count;
        lengths.push_back(0);
      }
      ++lengths.back();
    }
    ASSERT_EQ(count, runs) << "round " << round;
    if (!withMarkup) {
      const auto [lo, hi] = std::minmax_element(lengths.begin(), lengths.end());
      EXPECT_LE(*hi - *lo, 1u) << "round " << round;
    }
  }
}

// Quiet() counts exactly the characters before the next run starts, and Skip() over them
// leaves the grouping where calling Starts for each would: two groupings, one asked
// character by character and one that jumps, agree on every run start.
TEST(RunGrouping, JumpsOverTheCharactersThatContinueARun) {
  std::mt19937 rng(31);
  for (int round = 0; round < 2000; ++round) {
    const std::size_t len = 1 + rng() % (round % 100 == 0 ? 20'000 : 300);
    const std::size_t markupOneIn = round % 3 == 0 ? 0 : 2 + rng() % 30;
    const RandomGrouping g(rng, len, markupOneIn);
    const std::vector<bool> &markup = g.markup;
    RunGrouping each(g.f, g.runs), jumps(g.f, g.runs);
    for (std::size_t i = 0; i < len;) {
      if (markup[i]) {
        ASSERT_EQ(jumps.Starts(true), each.Starts(true));
        ++i;
        continue;
      }
      std::size_t stretch = 0; // other characters from i up to the next markup character
      while (i + stretch < len && !markup[i + stretch])
        ++stretch;
      const std::uint64_t quiet = jumps.Quiet();
      const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(quiet, stretch));
      for (std::size_t j = 0; j < k; ++j)
        ASSERT_FALSE(each.Starts(false)) << "round " << round << ": a run starts at " << i + j;
      jumps.Skip(k);
      i += k;
      if (k == stretch) continue;
      ASSERT_TRUE(each.Starts(false)) << "round " << round << ": no run starts at " << i;
      ASSERT_TRUE(jumps.Starts(false));
      ++i;
    }
  }
}

TEST(RunGrouping, RefusesACountOutsideTheFewestAndTheCharacters) {
  const TextFigures f = Figures(10, 0, 10, 2, 2, 0);
  EXPECT_THROW(RunGrouping(f, 3), std::invalid_argument);  // fewer than 2 + 2
  EXPECT_THROW(RunGrouping(f, 11), std::invalid_argument); // more than the characters
  EXPECT_NO_THROW(RunGrouping(f, 4));
  EXPECT_NO_THROW(RunGrouping(f, 10));
}

// ---- Fitting whole texts ---------------------------------------------------------------

// What the forum code holds: runs of (colour, text) and line breaks between them.
struct CodeRun {
  std::uint32_t color;
  std::string text; // the run's bytes, line breaks included
};

std::vector<CodeRun> ParseRuns(const std::string &code, std::string &readBack) {
  std::vector<CodeRun> runs;
  std::size_t i = 0;
  while (i < code.size()) {
    if (code.compare(i, 2, "\r\n") == 0) {
      readBack += "\r\n";
      i += 2;
      continue;
    }
    EXPECT_EQ(code.compare(i, 8, "[color=#"), 0) << "at " << i;
    const unsigned long rgb = std::stoul(code.substr(i + 8, 6), nullptr, 16);
    EXPECT_EQ(code[i + 14], ']');
    const std::size_t close = code.find("[/color]", i + 15);
    if (close == std::string::npos) {
      ADD_FAILURE() << "unclosed tag at " << i;
      break;
    }
    runs.push_back({static_cast<std::uint32_t>((rgb >> 16) | (rgb & 0xFF00) | (rgb & 0xFF) << 16),
                    code.substr(i + 15, close - i - 15)});
    readBack += runs.back().text;
    i = close + 8;
  }
  return runs;
}

// The text's characters with their per-character colours, bytes as the charset writes them.
struct Char {
  bool lineBreak;
  std::string bytes;
  std::uint32_t color;
};

std::vector<Char> Characters(std::u16string_view text, const GradientStops &stops,
                             const TextCodec &codec) {
  std::vector<Char> chars;
  // Every character its own run: the per-character form, one tag pair each.
  RunRenderer r(text.size(), stops, codec, Format::ForumCode, Runs::EachCharacter);
  std::string readBack;
  std::vector<CodeRun> runs = ParseRuns(std::string(r.Render(text, true)), readBack);
  std::size_t next = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r') {
      chars.push_back({true, "\r\n", 0});
      ++i;
      continue;
    }
    if (text[i] >= 0xD800 && text[i] < 0xDC00) ++i; // the texts hold only whole pairs
    chars.push_back({false, runs[next].text, runs[next].color});
    ++next;
  }
  return chars;
}

std::u16string RandomText(std::mt19937 &rng, std::size_t len) {
  const std::u16string alphabet = u"abcd  \u4E2D\u6587[]<&\r";
  std::u16string text;
  while (text.size() < len) {
    const std::size_t pick = rng() % (alphabet.size() + 1);
    if (pick == alphabet.size())
      text += u"\U0001F600";
    else if (alphabet[pick] == u'\r')
      text += u"\r\n";
    else
      text += alphabet[pick];
  }
  return text;
}

// Random texts, gradients and limits through the whole fitting: count the merged code,
// plan, render. Checks every property of the fitted code.
TEST(Fitting, RandomTextsAndLimitsKeepEveryProperty) {
  std::mt19937 rng(2026);
  int grouped = 0, merged = 0, refused = 0;
  for (int round = 0; round < 600; ++round) {
    const std::u16string text = RandomText(rng, 1 + rng() % (round % 50 == 0 ? 3000 : 150));
    GradientStops stops{{}, round % 3 == 0 ? Blend::Oklab : Blend::Rgb};
    for (std::size_t i = 0, n = 2 + rng() % 3; i < n; ++i)
      stops.colors.push_back(static_cast<TColor>(rng() & 0xFFFFFF));
    const TextCodec codec = TextCodec::ForCharset(round % 2 ? "UTF-8" : "GBK");
    const LengthUnit unit = round % 4 < 2 ? LengthUnit::Characters : LengthUnit::Bytes;

    RunRenderer counter(text.size(), stops, codec, Format::ForumCode, Runs::SameColor);
    counter.Count(text, true);
    const TextFigures &fig = counter.Figures();
    const std::uint64_t textLength = ForumCodeLength(fig, 0, unit);
    const std::uint64_t mergedLength = ForumCodeLength(fig, fig.tags, unit);
    // Limits from below the fewest runs to above the merged code.
    const std::uint64_t limit =
        textLength + rng() % (mergedLength - textLength + 2 * kTagPairLength + 1);
    const FitPlan plan = PlanFit(fig, unit, limit);
    const std::uint64_t fewest = fig.markupChars + fig.stretches;
    if (plan.kind == FitPlan::Kind::Refused) {
      ++refused;
      EXPECT_GT(ForumCodeLength(fig, fewest, unit), limit);
      EXPECT_EQ(plan.length, ForumCodeLength(fig, fewest, unit));
      continue;
    }
    std::optional<RunGrouping> grouping;
    if (plan.kind == FitPlan::Kind::Grouped) grouping.emplace(fig, plan.tags);
    RunRenderer r(text.size(), stops, codec, Format::ForumCode,
                  plan.kind == FitPlan::Kind::Grouped ? Runs::Grouped : Runs::SameColor, grouping);
    const std::string code(r.Render(text, true));
    EXPECT_EQ(r.Figures().tags, plan.tags);

    // The merged form exactly when it fits; otherwise as many runs as fit.
    RunRenderer m(text.size(), stops, codec, Format::ForumCode, Runs::SameColor);
    const std::string mergedCode(m.Render(text, true));
    if (mergedLength <= limit) {
      ++merged;
      ASSERT_EQ(code, mergedCode) << "round " << round;
    } else {
      ++grouped;
      ASSERT_EQ(plan.kind, FitPlan::Kind::Grouped);
      EXPECT_GT(ForumCodeLength(fig, plan.tags + 1, unit), limit);
    }
    // It fits, in the unit the limit counts.
    const std::uint64_t length =
        unit == LengthUnit::Bytes ? code.size() : codec.Decode(code).size() - [&] {
          std::size_t pairs = 0; // a pair is one character: count its units once
          for (const char16_t u : codec.Decode(code))
            pairs += u >= 0xDC00 && u < 0xE000;
          return pairs;
        }();
    ASSERT_LE(length, limit) << "round " << round;
    EXPECT_EQ(length, plan.length);

    // Read back without its tags it is the text; each run's colour is one of its
    // characters' own, and runs follow in order; markup characters are alone; a tag never
    // falls between CR and LF.
    std::string readBack;
    const std::vector<CodeRun> runs = ParseRuns(code, readBack);
    const std::vector<Char> chars = Characters(text, stops, codec);
    std::string want;
    for (const Char &c : chars)
      want += c.bytes;
    ASSERT_EQ(readBack, want) << "round " << round;
    EXPECT_EQ(code.find("\r["), std::string::npos);
    std::size_t next = 0;
    for (const CodeRun &run : runs) {
      std::set<std::uint32_t> colors;
      std::size_t taken = 0, characters = 0;
      bool markup = false;
      while (taken < run.text.size()) {
        while (next < chars.size() && chars[next].lineBreak &&
               run.text.compare(taken, 2, "\r\n") != 0)
          ++next; // a line break between two runs
        ASSERT_LT(next, chars.size());
        const Char &c = chars[next++];
        ASSERT_EQ(run.text.compare(taken, c.bytes.size(), c.bytes), 0) << "round " << round;
        taken += c.bytes.size();
        if (c.lineBreak) continue;
        ++characters;
        colors.insert(c.color);
        markup = markup || c.bytes == "[" || c.bytes == "]";
      }
      EXPECT_TRUE(colors.count(run.color)) << "round " << round << ": run \"" << run.text << "\"";
      EXPECT_TRUE(!markup || characters == 1) << "round " << round << ": \"" << run.text << "\"";
    }
  }
  // Each outcome came up often.
  EXPECT_GT(grouped, 100);
  EXPECT_GT(merged, 20);
  EXPECT_GT(refused, 20);
}

// The markup and the terminal follow the forum code's runs and colours.
TEST(Fitting, MarkupAndTerminalTakeTheGroupedColors) {
  const std::u16string text = u"abcd<ef";
  const GradientStops stops{{0x000000, 0x0000FF}, Blend::Rgb}; // red rising, a step per place
  const TextCodec codec = TextCodec::Utf8();                   // outlives the renderers
  RunRenderer counter(text.size(), stops, codec, Format::ForumCode, Runs::SameColor);
  counter.Count(text, true);
  ASSERT_EQ(counter.Figures().tags, 7u);
  auto render = [&](Format format) {
    RunRenderer r(text.size(), stops, codec, format, Runs::Grouped,
                  RunGrouping(counter.Figures(), 2));
    return std::string(r.Render(text, true));
  };
  // Two runs of 4 and 3 characters: "abcd" in a's colour, "<ef" in <'s (place 4: 4 * 255 / 7).
  EXPECT_EQ(render(Format::ForumCode), "[color=#000000]abcd[/color][color=#910000]<ef[/color]");
  EXPECT_EQ(render(Format::PreviewMarkup),
            "<span style=\"color: #000000;\">abcd</span><span style=\"color: #910000;\"><</span>"
            "<span style=\"color: #910000;\">ef</span>");
  EXPECT_EQ(render(Format::Terminal), "\x1b[38;2;0;0;0mabcd\x1b[38;2;145;0;0m<ef\x1b[0m");
}

} // namespace
