// SPDX-License-Identifier: MIT
#include "Arguments.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace tintora;
using namespace tintora::render;

namespace {

// ---- colours --------------------------------------------------------------

struct ColorCase {
  const char *text;
  std::optional<TColor> color;
};

class ParseColorTest : public ::testing::TestWithParam<ColorCase> {};

TEST_P(ParseColorTest, ReadsRedFirstIntoRedLowest) {
  EXPECT_EQ(ParseColor(GetParam().text), GetParam().color) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Colours, ParseColorTest,
    ::testing::Values(ColorCase{"#FF0000", 0x0000FF}, ColorCase{"#0000ff", 0xFF0000},
                      ColorCase{"#123456", 0x563412}, ColorCase{"C0DCC0", clMoneyGreen},
                      ColorCase{"#008000", clGreen}, ColorCase{"#000000", 0},
                      ColorCase{"", std::nullopt}, ColorCase{"#", std::nullopt},
                      ColorCase{"#12345", std::nullopt}, ColorCase{"#1234567", std::nullopt},
                      ColorCase{"#GG0000", std::nullopt}, ColorCase{"##FF000", std::nullopt},
                      ColorCase{"#FF 000", std::nullopt}, ColorCase{"red", std::nullopt},
                      ColorCase{"0xFF00", std::nullopt}));

// ---- the command line -----------------------------------------------------

struct ArgsCase {
  const char *name;
  std::vector<std::string_view> args;
  std::optional<Options> options; // set when the line is good
  const char *error = "";         // part of the message otherwise
};

void PrintTo(const ArgsCase &c, std::ostream *os) { *os << c.name; }

Options With(TColor from, TColor to, std::optional<std::string> html = {},
             std::optional<std::string> charset = {}, std::optional<std::string> input = {}) {
  Options o;
  o.from = from;
  o.to = to;
  o.htmlPath = std::move(html);
  o.charset = std::move(charset);
  o.inputPath = std::move(input);
  return o;
}

class ParseArgumentsTest : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(ParseArgumentsTest, GivesOptionsOrSaysWhatIsWrong) {
  const ArgsCase &c = GetParam();
  const auto r = ParseArguments(c.args);
  if (c.options) {
    ASSERT_TRUE(std::holds_alternative<Options>(r)) << std::get<std::string>(r);
    const Options &o = std::get<Options>(r);
    EXPECT_EQ(o.from, c.options->from);
    EXPECT_EQ(o.to, c.options->to);
    EXPECT_EQ(o.blend, c.options->blend);
    EXPECT_EQ(o.htmlPath, c.options->htmlPath);
    EXPECT_EQ(o.charset, c.options->charset);
    EXPECT_EQ(o.inputPath, c.options->inputPath);
    EXPECT_EQ(o.help, c.options->help);
    EXPECT_EQ(o.version, c.options->version);
  } else {
    ASSERT_TRUE(std::holds_alternative<std::string>(r));
    EXPECT_NE(std::get<std::string>(r).find(c.error), std::string::npos)
        << std::get<std::string>(r);
  }
}

Options WithBlend(Blend blend) {
  Options o;
  o.blend = blend;
  return o;
}

Options HelpAfterRed() {
  Options o = With(0x0000FF, clGreen);
  o.help = true;
  return o;
}

Options VersionAfterFile() {
  Options o = With(clMoneyGreen, clGreen, {}, {}, "in.txt");
  o.version = true;
  return o;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ParseArgumentsTest,
    ::testing::Values(
        ArgsCase{"NothingGivesTheWindowsColours", {}, With(clMoneyGreen, clGreen)},
        ArgsCase{"ColoursAsSeparateValues",
                 {"--from", "#FF0000", "--to", "#0000FF"},
                 With(0x0000FF, 0xFF0000)},
        ArgsCase{"ColoursAfterEquals", {"--from=#FF0000", "--to=0000ff"}, With(0x0000FF, 0xFF0000)},
        ArgsCase{"EveryOption",
                 {"--html", "out.htm", "--charset=GBK", "in.txt"},
                 With(clMoneyGreen, clGreen, "out.htm", "GBK", "in.txt")},
        ArgsCase{"FileBeforeOptions",
                 {"in.txt", "--to", "#000000"},
                 With(clMoneyGreen, 0, {}, {}, "in.txt")},
        ArgsCase{"DashIsStandardInput", {"-"}, With(clMoneyGreen, clGreen, {}, {}, "-")},
        ArgsCase{"DoubleDashEndsOptions",
                 {"--", "--from"},
                 With(clMoneyGreen, clGreen, {}, {}, "--from")},
        ArgsCase{"UnknownOptionBeforeHelpIsReported",
                 {"--bogus", "--help"},
                 {},
                 "unknown option '--bogus'"},
        ArgsCase{"Help", {"--from", "#FF0000", "-h"}, HelpAfterRed()},
        ArgsCase{"VersionEndsTheLine", {"in.txt", "--version", "--bogus"}, VersionAfterFile()},
        ArgsCase{"PackedBlend", {"--blend", "packed"}, WithBlend(Blend::Packed)},
        ArgsCase{"RgbBlendAfterEquals", {"--blend=rgb"}, WithBlend(Blend::Rgb)},
        ArgsCase{"UnknownBlend",
                 {"--blend", "hsv"},
                 {},
                 "bad blend 'hsv' for --blend: expected 'rgb' or 'packed'"},
        ArgsCase{"BlendWithoutValue", {"--blend"}, {}, "option '--blend' needs a value"},
        ArgsCase{"BadColour", {"--from", "red"}, {}, "bad colour 'red' for --from"},
        ArgsCase{"ShortColour", {"--to=#FFF"}, {}, "bad colour '#FFF' for --to"},
        ArgsCase{"ColourWithoutValue", {"--from"}, {}, "option '--from' needs a value"},
        ArgsCase{"EmptyHtmlName", {"--html="}, {}, "option '--html' needs a value"},
        ArgsCase{"EmptyCharset", {"--charset", ""}, {}, "option '--charset' needs a value"},
        ArgsCase{"UnknownOption", {"--colour", "#FF0000"}, {}, "unknown option '--colour'"},
        ArgsCase{"UnknownShortOption", {"-x"}, {}, "unknown option '-x'"},
        ArgsCase{
            "TwoFiles", {"a.txt", "b.txt"}, {}, "more than one input file ('a.txt' and 'b.txt')"}),
    [](const auto &tc) { return std::string(tc.param.name); });

} // namespace
