// SPDX-License-Identifier: MIT
// The colour of every place stepped through colour stops against the rule written with a
// division at every place (tests/support/ColorRule.h), for every blend and skips; the
// OKLab stepper and mix; stops placed in a text.
#include "ColorRule.h"
#include "ColorSteps.h"
#include "Gradient.h"
#include "Oklab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace tintora;

namespace {

// Steps through places 0 .. count - 1 and compares each with the reference.
void ExpectSteps(std::size_t n, const GradientStops &stops, std::size_t count) {
  ColorSteps steps(n, stops);
  std::visit(
      [&](auto stepper) {
        for (std::size_t i = 0; i < count; ++i, stepper.Next()) {
          const TColor want = tintora::testing::ColorAt(stops, n, i);
          if (static_cast<TColor>(stepper.Value()) != want) {
            ADD_FAILURE() << "n " << n << ", " << stops.colors.size() << " stops, place " << i
                          << ": stepped " << ColorToHexCode(static_cast<TColor>(stepper.Value()))
                          << ", rule " << ColorToHexCode(want);
            return;
          }
        }
      },
      steps.Current());
}

TColor RandomColor(std::mt19937 &rng) { return static_cast<TColor>(rng() & 0xFFFFFF); }

GradientStops RandomStops(std::mt19937 &rng, Blend blend, std::size_t count) {
  GradientStops stops{{}, blend};
  for (std::size_t i = 0; i < count; ++i)
    stops.colors.push_back(RandomColor(rng));
  return stops;
}

class StopsAgainstTheRule : public ::testing::TestWithParam<Blend> {};

// Every place of texts of many lengths, with 2 to 9 stops: more segments than places,
// segments of one place, and long ones.
TEST_P(StopsAgainstTheRule, EveryPlace) {
  const Blend blend = GetParam();
  std::mt19937 rng(1912);
  for (int round = 0; round < 400; ++round) {
    const std::size_t n = 1 + (round % 50 == 49 ? rng() % 200'000 : rng() % 300);
    const std::size_t count = blend == Blend::Packed ? 2 : 2 + rng() % 8;
    ExpectSteps(n, RandomStops(rng, blend, count), n);
  }
}

// Same() never promises more places of one colour than the rule gives, and Skip(k) lands
// on the rule's colour of the place k on, for jumps within a run of one colour, onto its
// end and across segments and many colour changes.
TEST_P(StopsAgainstTheRule, SkipsLandOnTheRulesColor) {
  const Blend blend = GetParam();
  std::mt19937 rng(77);
  for (int round = 0; round < 300; ++round) {
    const std::size_t n = 1 + (round % 30 == 29 ? rng() % 100'000 : rng() % 2000);
    GradientStops stops = RandomStops(rng, blend, blend == Blend::Packed ? 2 : 2 + rng() % 5);
    if (round % 3 == 0) // colours close together: long runs of one colour
      for (std::size_t i = 1; i < stops.colors.size(); ++i)
        stops.colors[i] = stops.colors[0] ^ static_cast<TColor>(rng() % 4);
    ColorSteps steps(n, stops);
    std::visit(
        [&](auto stepper) {
          for (std::size_t i = 0; i < n;) {
            const TColor now = tintora::testing::ColorAt(stops, n, i);
            ASSERT_EQ(static_cast<TColor>(stepper.Value()), now) << "n " << n << ", place " << i;
            const std::uint64_t same = stepper.Same();
            ASSERT_GE(same, 1u);
            for (std::size_t p = i + 1; p < n && p < i + same; p += 1 + p / 64)
              ASSERT_EQ(tintora::testing::ColorAt(stops, n, p), now)
                  << "n " << n << ", run from " << i;
            const std::uint64_t k =
                rng() % 3 == 0 ? 1 + rng() % 300 : std::min<std::uint64_t>(same, n);
            stepper.Skip(k);
            i += k;
          }
        },
        steps.Current());
  }
}

INSTANTIATE_TEST_SUITE_P(Blends, StopsAgainstTheRule,
                         ::testing::Values(Blend::Rgb, Blend::Packed, Blend::Oklab),
                         [](const auto &p) {
                           return std::string(p.param == Blend::Rgb      ? "Rgb"
                                              : p.param == Blend::Packed ? "Packed"
                                                                         : "Oklab");
                         });

// The OKLab stepper skips evaluations along long segments and still gives every
// colour of the rule: a few colour pairs, 2,000,000 places each.
TEST(OklabStepper, LongSegmentsGiveEveryColorOfTheRuleFromFewEvaluations) {
  const std::pair<TColor, TColor> pairs[] = {{0x0000FF, 0xFF0000}, // red to blue
                                             {0x000000, 0xFFFFFF},
                                             {0xC0DCC0, 0x008000},
                                             {0x00FFFF, 0xFF00FF}};
  const std::uint32_t n = 2'000'000;
  for (const auto &[s, e] : pairs) {
    const OklabColor a = ToOklab(s), b = ToOklab(e);
    OklabStepper step(a, b, n);
    std::uint32_t changes = 0, last = step.Value();
    for (std::uint32_t m = 0; m < n; ++m, step.Next()) {
      if (step.Value() != last) ++changes;
      last = step.Value();
      if (static_cast<TColor>(step.Value()) != MixOklab(a, b, m, n)) {
        ADD_FAILURE() << ColorToHexCode(s) << " to " << ColorToHexCode(e) << " at " << m;
        break;
      }
    }
    // A colour change costs a few dozen evaluations at most, not thousands of places.
    EXPECT_LT(step.Evaluations(), 100u * (changes + 1)) << ColorToHexCode(s);
    EXPECT_LT(step.Evaluations(), n / 20) << ColorToHexCode(s);
  }
}

TEST(OklabStepper, ShortSegmentsStartAtTheStartColor) {
  for (std::uint32_t n : {1u, 2u, 3u, 7u}) {
    OklabStepper step(ToOklab(0x0000FF), ToOklab(0xFF0000), n);
    EXPECT_EQ(step.Value(), 0x0000FFu) << n;
  }
  EXPECT_THROW(OklabStepper(ToOklab(0), ToOklab(0), 0), std::invalid_argument);
}

TEST(MixOklab, EndsRoundTripAndRedToBlueGoesThroughPurpleNotMud) {
  std::mt19937 rng(5);
  for (int i = 0; i < 2000; ++i) {
    const TColor c = RandomColor(rng);
    const OklabColor lab = ToOklab(c);
    EXPECT_EQ(MixOklab(lab, lab, 0, 1), c) << ColorToHexCode(c);
    EXPECT_EQ(MixOklab(ToOklab(0), lab, 1, 1), c) << ColorToHexCode(c);
  }
  // Halfway from red to blue: OKLab's purple, where each channel on its own gives #80007F.
  EXPECT_EQ(ColorToHexCode(MixOklab(ToOklab(0x0000FF), ToOklab(0xFF0000), 1, 2)), "#8C53A2");
}

TEST(ColorSteps, RefusesWhatHasNoGradient) {
  EXPECT_THROW(ColorSteps(4, GradientStops{{0x0000FF}, Blend::Rgb}), std::invalid_argument);
  EXPECT_THROW(ColorSteps(4, GradientStops{{0, 1, 2}, Blend::Packed}), std::invalid_argument);
  EXPECT_THROW(ColorSteps(0, GradientStops{{0, 1}, Blend::Rgb}), std::invalid_argument);
}

// ---- Texts: places counted as the renderer counts them --------------------------------

struct StopsCase {
  const char *name;
  std::u16string text;
  std::vector<TColor> stops;
  Blend blend;
  std::vector<const char *> codes; // per character (line breaks take none)
};

void PrintTo(const StopsCase &c, std::ostream *os) { *os << c.name; }

class StopsInText : public ::testing::TestWithParam<StopsCase> {};

// A character takes one place and so does a line break (CR LF) or a surrogate pair,
// while N counts their units.
TEST_P(StopsInText, GiveEachCharacterItsSegmentsColor) {
  const StopsCase &c = GetParam();
  const TextCodec codec = TextCodec::Utf8();
  GradientOutput got;
  GradientRenderer(c.text.size(), GradientStops{c.stops, c.blend}, codec).Render(c.text, true, got);
  std::string want;
  auto code = c.codes.begin();
  for (std::size_t i = 0; i < c.text.size(); ++i) {
    if (c.text[i] == u'\r') {
      want += "\r\n";
      ++i;
      continue;
    }
    const std::size_t units = c.text[i] >= 0xD800 && c.text[i] < 0xDC00 ? 2 : 1;
    ASSERT_NE(code, c.codes.end());
    want +=
        std::string("[color=") + *code++ + "]" + codec.Encode(c.text.substr(i, units)) + "[/color]";
    i += units - 1;
  }
  EXPECT_EQ(got.forumCode, want);
}

const StopsCase kStopsCases[] = {
    // N = 4, two segments [0, 2) and [2, 4): black to red to blue.
    {"TwoSegments",
     u"ABCD",
     {0x000000, 0x0000FF, 0xFF0000},
     Blend::Rgb,
     {"#000000", "#7F0000", "#FF0000", "#80007F"}},
    // N = 2 with three segments: [0, 0) is empty, A starts [0, 1) and B [1, 2).
    {"FewerPlacesThanSegments",
     u"AB",
     {0x000000, 0x111111, 0x222222, 0x333333},
     Blend::Rgb,
     {"#111111", "#222222"}},
    {"OneCharacterManyStops", u"x", {0x000000, 0x0000FF, 0xFF0000}, Blend::Rgb, {"#FF0000"}},
    // N = 4: the line break is place 1, so b (place 2) starts the second segment.
    {"LineBreakBeforeABoundary",
     u"a\r\nb",
     {0x000000, 0x0000FF, 0xFF0000},
     Blend::Rgb,
     {"#000000", "#FF0000"}},
    // N = 4: the pair is place 1, halfway along the first segment.
    {"PairBeforeABoundary",
     u"a\U0001F600b",
     {0x000000, 0x0000FF, 0xFF0000},
     Blend::Rgb,
     {"#000000", "#7F0000", "#FF0000"}},
    // N = 6, segments [0, 3) and [3, 6): the break at place 2 ends the first one.
    {"LineBreakEndsASegment",
     u"ab\r\ncd",
     {0x000000, 0x0000FF, 0xFF0000},
     Blend::Rgb,
     {"#000000", "#550000", "#FF0000", "#AA0055"}},
    {"OklabRedToBlue", u"ab", {0x0000FF, 0xFF0000}, Blend::Oklab, {"#FF0000", "#8C53A2"}},
    {"OklabThroughAStop",
     u"abcd",
     {0x0000FF, 0xFF0000, 0x0000FF},
     Blend::Oklab,
     {"#FF0000", "#8C53A2", "#0000FF", "#8C53A2"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, StopsInText, ::testing::ValuesIn(kStopsCases),
                         [](const auto &p) { return std::string(p.param.name); });

} // namespace
