// SPDX-License-Identifier: MIT
// tintora-render's command line: colours read red first, the options or a message naming
// what is wrong, and options after a file under POSIXLY_CORRECT.
#include "Arguments.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include <optional>
#include <string>
#include <vector>

using namespace tintora;
using namespace tintora::render;

namespace {

// ---- colours --------------------------------------------------------------

struct ColorCase {
  // Also streamed into a failed check, since these cases carry no name.
  const char *text;
  // The colour as a number with red in the lowest byte; nullopt when the text must be refused.
  std::optional<TColor> color;
};

class ParseColorTest : public ::testing::TestWithParam<ColorCase> {};

// One comparison covers both kinds of case: two optionals are equal when both are empty or both
// hold the same colour, so a refused text needs no branch of its own.
TEST_P(ParseColorTest, ReadsRedFirstIntoRedLowest) {
  EXPECT_EQ(ParseColor(GetParam().text), GetParam().color) << GetParam().text;
}

// "#123456" has three different bytes and so shows any swapped channel: red 0x12 goes lowest,
// giving 0x563412. "C0DCC0" reads the same in both orders and checks the missing '#' instead.
// Several refused texts have the right length, so that the character alone must be what refuses
// them: "##FF000" and "#FF 000" leave six characters after the first '#', and "0xFF00" is six
// characters with an 'x' that a lenient number parser would take as a prefix.
INSTANTIATE_TEST_SUITE_P(
    Colors, ParseColorTest,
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
  // Becomes the end of the test's name through the lambda at the end of the table, so it must be
  // unique there and hold only characters that GoogleTest allows in a name.
  const char *name;
  // The arguments after the program's name, as main passes them; the views point at string
  // literals, which outlive the test.
  std::vector<std::string_view> args;
  // An empty pair of braces in the table leaves this unset, which turns the case into one that
  // expects a message.
  std::optional<Options> options; // set when the line is good
  // Looked for anywhere in the message, so a case may stop early: the one for 'hsv' ends at
  // 'packed', though the message goes on to name 'oklab'.
  const char *error = "";         // part of the message otherwise
};

// GoogleTest finds this overload by the argument's type, so it has to stay in the namespace of
// ArgsCase; without it a failure would show the struct's raw bytes.
void PrintTo(const ArgsCase &c, std::ostream *os) { *os << c.name; }

// Expected options for a good line. The optional arguments come in the order HTML file, charset,
// input file, and empty braces skip one; whatever is not passed here keeps the default of Options.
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

// Compares just the fields listed below. Stops, merging, length, unit, format and statistics are
// not among them, so a line here that holds --max-length or --stats shows only that they were
// accepted; StyleArgumentsTest checks their values.
TEST_P(ParseArgumentsTest, GivesOptionsOrSaysWhatIsWrong) {
  const ArgsCase &c = GetParam();
  const auto r = ParseArguments(c.args);
  if (c.options) {
    // ASSERT leaves the test on failure, which keeps the std::get below from throwing on the wrong
    // alternative. The message streamed here is fetched only when the check fails, that is, when
    // the parser gave a message in place of options.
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
    // A search rather than an equality, as the cases give only part of the message.
    EXPECT_NE(std::get<std::string>(r).find(c.error), std::string::npos)
        << std::get<std::string>(r);
  }
}

// Leaves both colours at their defaults, which the case without arguments pins to clMoneyGreen and
// clGreen.
Options WithBlend(Blend blend) {
  Options o;
  o.blend = blend;
  return o;
}

// The options read before the help switch are kept beside it: "--from #FF0000 -h" gives red,
// 0x0000FF, with help set. The bundle "-hh" has no colour before it, so that case passes
// clMoneyGreen.
Options HelpAfterRed(TColor from = 0x0000FF) {
  Options o = With(from, clGreen);
  o.help = true;
  return o;
}

// For "in.txt --version --bogus": the file read first is kept, and the unknown option behind
// --version is not reported.
Options VersionAfterFile() {
  Options o = With(clMoneyGreen, clGreen, {}, {}, "in.txt");
  o.version = true;
  return o;
}

// Arguments count from left to right: "--bogus --help" is an error, while "-hh --bogus" asks for
// help. An option that needs a value takes the next argument whatever it looks like, so "--html
// --from --charset -- -" means the HTML file "--from", the charset "--" and the input "-".
// Expected messages hold a doubled backslash because control characters are shown as codes: a tab
// comes out as the four characters \x09. The literal with \x9B is split in two, as the hex escape
// would otherwise swallow the "31" after it.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseArgumentsTest,
    ::testing::Values(
        ArgsCase{"NothingGivesTheWindowsColors", {}, With(clMoneyGreen, clGreen)},
        ArgsCase{"ColorsAsSeparateValues",
                 {"--from", "#FF0000", "--to", "#0000FF"},
                 With(0x0000FF, 0xFF0000)},
        ArgsCase{"ColorsAfterEquals", {"--from=#FF0000", "--to=0000ff"}, With(0x0000FF, 0xFF0000)},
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
        ArgsCase{"BadColor", {"--from", "red"}, {}, "bad colour 'red' for --from"},
        ArgsCase{"ShortColor", {"--to=#FFF"}, {}, "bad colour '#FFF' for --to"},
        ArgsCase{"ColorWithoutValue", {"--from"}, {}, "option '--from' needs a value"},
        ArgsCase{"EmptyHtmlName", {"--html="}, {}, "option '--html' needs a value"},
        ArgsCase{"EmptyCharset", {"--charset", ""}, {}, "option '--charset' needs a value"},
        ArgsCase{"UnknownOption", {"--colour", "#FF0000"}, {}, "unknown option '--colour'"},
        ArgsCase{"UnknownShortOption", {"-x"}, {}, "unknown option '-x'"},
        ArgsCase{"LineBreakInAFileNameStaysOnTheMessagesLine",
                 {"a\nb.txt", "c.txt"},
                 {},
                 "more than one input file ('a\\x0Ab.txt' and 'c.txt')"},
        ArgsCase{"ControlCharactersInAValueAreShownAsCodes",
                 {"--from", "#FF\t00\x7F"},
                 {},
                 "bad colour '#FF\\x0900\\x7F' for --from"},
        ArgsCase{
            "TwoFiles", {"a.txt", "b.txt"}, {}, "more than one input file ('a.txt' and 'b.txt')"},
        // A value after '=' is the value whatever it holds, a line break too.
        ArgsCase{"LineBreakInAValueAfterEquals",
                 {"--max-length", "10000", "in.txt", "--charset=GB-eh\n\xFF\xFF\xFFK", "--stats"},
                 With(clMoneyGreen, clGreen, {}, "GB-eh\n\xFF\xFF\xFFK", "in.txt")},
        ArgsCase{"ValueAfterEqualsHoldsEquals",
                 {"--html=a=b.htm"},
                 With(clMoneyGreen, clGreen, "a=b.htm")},
        ArgsCase{"NextArgumentIsTheValueWhateverItLooksLike",
                 {"--html", "--from", "--charset", "--", "-"},
                 With(clMoneyGreen, clGreen, "--from", "--", "-")},
        ArgsCase{"OptionAfterDoubleDashIsAFile",
                 {"--", "-h"},
                 With(clMoneyGreen, clGreen, {}, {}, "-h")},
        ArgsCase{"EmptyArgumentIsAFileName", {""}, With(clMoneyGreen, clGreen, {}, {}, "")},
        ArgsCase{"ColorWrittenOntoTheName",
                 {"--from#FF0000", "in.txt"},
                 {},
                 "unknown option '--from#FF0000'"},
        ArgsCase{"DashesAndADigit", {"--1"}, {}, "unknown option '--1'"},
        ArgsCase{"ThreeDashes", {"---x"}, {}, "unknown option '---x'"},
        ArgsCase{"AbbreviatedName", {"--fro", "#FF0000"}, {}, "unknown option '--fro'"},
        ArgsCase{"AbbreviatedNameAtTheEnd", {"--fro"}, {}, "unknown option '--fro'"},
        ArgsCase{"AmbiguousBeginning", {"--f=x"}, {}, "unknown option '--f'"},
        ArgsCase{"UnknownOptionWithValue", {"--bogus=1"}, {}, "unknown option '--bogus'"},
        ArgsCase{"FalseGivenToASwitch", {"--merge=false"}, {}, "option '--merge' takes no value"},
        ArgsCase{"NoGivenToASwitch", {"--merge=no"}, {}, "option '--merge' takes no value"},
        ArgsCase{"ZeroGivenToStats", {"--stats=0"}, {}, "option '--stats' takes no value"},
        ArgsCase{"ValueGivenToHelp", {"--help=1"}, {}, "option '--help' takes no value"},
        ArgsCase{
            "EmptyValueGivenToASwitch", {"--version="}, {}, "option '--version' takes no value"},
        ArgsCase{"BundleWithAnUnknownLetter", {"-hx"}, {}, "unknown option '-x' in '-hx'"},
        ArgsCase{"BundleOfHelps", {"-hh", "--bogus"}, HelpAfterRed(clMoneyGreen)},
        ArgsCase{"UnknownLetterThatIsNotAscii", {"-\xC3\xA9"}, {}, "unknown option '-\xC3\xA9'"},
        ArgsCase{"ControlCharactersInAnUnknownOption",
                 {"--a\x1B[31m"},
                 {},
                 "unknown option '--a\\x1B[31m'"},
        ArgsCase{"C1ControlInAValueIsShownAsCodes",
                 {"--from", "\xC2\x9B"
                            "31m"},
                 {},
                 "bad colour '\\xC2\\x9B31m' for --from"}),
    [](const auto &tc) { return std::string(tc.param.name); });

// ---- stops, blends, runs and outputs ------------------------------------------

struct StyleArgsCase {
  // Like the name in ArgsCase, it becomes part of the test's name and must be unique in its table.
  const char *name;
  std::vector<std::string_view> args;
  // Empty braces make an empty function, which marks a case that expects a message. A lambda that
  // changes nothing is not empty: "--format forum" uses one to say that the line is good and gives
  // the defaults.
  std::function<void(Options &)> want; // what the line changes from the defaults
  // Compared for equality, unlike the partial text in ArgsCase, so a change of wording in the
  // parser has to be made here too.
  const char *error = "";              // the whole message otherwise
};

// Keeps failures readable in the same way as the overload for ArgsCase.
void PrintTo(const StyleArgsCase &c, std::ostream *os) { *os << c.name; }

class StyleArgumentsTest : public ::testing::TestWithParam<StyleArgsCase> {};

// The expected options are built by letting the case change a default Options, so each case states
// only what its line sets. The HTML file, the charset, help and version are not compared; cases
// about those belong in ParseArgumentsTest.
TEST_P(StyleArgumentsTest, GivesTheOptionsOrSaysWhichIsBad) {
  const StyleArgsCase &c = GetParam();
  const auto r = ParseArguments(c.args);
  if (!c.want) {
    ASSERT_TRUE(std::holds_alternative<std::string>(r));
    EXPECT_EQ(std::get<std::string>(r), c.error);
    // Needed: calling the empty function below would throw std::bad_function_call.
    return;
  }
  ASSERT_TRUE(std::holds_alternative<Options>(r)) << std::get<std::string>(r);
  const Options &o = std::get<Options>(r);
  // Starts from the same defaults as the parser's result, so an option that wrongly touches
  // another compared field shows up as a difference.
  Options want;
  c.want(want);
  EXPECT_EQ(o.via, want.via);
  EXPECT_EQ(o.blend, want.blend);
  EXPECT_EQ(o.merge, want.merge);
  EXPECT_EQ(o.maxLength, want.maxLength);
  EXPECT_EQ(o.count, want.count);
  EXPECT_EQ(o.format, want.format);
  EXPECT_EQ(o.stats, want.stats);
  EXPECT_EQ(o.inputPath, want.inputPath);
  // Checks the list of stops as a whole, through the same function for both sides: an equal list
  // means that the colours and their order agree, not that StopsFor itself is right.
  EXPECT_EQ(StopsFor(o).colors, StopsFor(want).colors);
}

// "10k" makes sure that a number followed by other characters is refused rather than cut to 10,
// and "-5" that a value starting with a dash still goes to --max-length instead of being reported
// as an unknown option. The cases for --via with packed and for --count alone hold values that are
// good by themselves; only the combination is refused.
INSTANTIATE_TEST_SUITE_P(
    Styles, StyleArgumentsTest,
    ::testing::Values(
        StyleArgsCase{"ViaInOrder",
                      {"--via", "#FF0000", "--via=00ff00", "in.txt"},
                      [](Options &o) {
                        // In the order given, with both ways of writing a value mixed: "#FF0000"
                        // becomes 0x0000FF, while "00ff00" stays 0x00FF00, green being the middle
                        // byte.
                        o.via = {0x0000FF, 0x00FF00};
                        o.inputPath = "in.txt";
                      }},
        StyleArgsCase{"Oklab", {"--blend", "oklab"}, [](Options &o) { o.blend = Blend::Oklab; }},
        StyleArgsCase{"Merge", {"--merge"}, [](Options &o) { o.merge = true; }},
        StyleArgsCase{"MaxLengthImpliesMerge",
                      {"--max-length", "10000", "--count", "bytes"},
                      [](Options &o) {
                        o.maxLength = 10000;
                        // The line has no --merge; --max-length alone must switch it on.
                        o.merge = true;
                        o.count = LengthUnit::Bytes;
                      }},
        StyleArgsCase{"AnsiAndStats",
                      {"--format=ansi", "--stats"},
                      [](Options &o) {
                        // The command line's word "ansi" is the Terminal format in the code.
                        o.format = OutputFormat::Terminal;
                        o.stats = true;
                      }},
        StyleArgsCase{"ForumIsTheDefaultFormat", {"--format", "forum"}, [](Options &) {}},
        StyleArgsCase{"BadVia",
                      {"--via", "#12345G"},
                      {},
                      "bad colour '#12345G' for --via: expected '#RRGGBB', red first ('#FF0000' "
                      "is red)"},
        StyleArgsCase{"ViaWithoutValue", {"--via"}, {}, "option '--via' needs a value"},
        StyleArgsCase{"ViaWithPacked",
                      {"--via", "#000000", "--blend=packed"},
                      {},
                      "option '--via' does not go with '--blend packed', which steps between "
                      "two colours only"},
        StyleArgsCase{"UnknownBlendNamesAllThree",
                      {"--blend", "hsl"},
                      {},
                      "bad blend 'hsl' for --blend: expected 'rgb' or 'packed' or 'oklab'"},
        StyleArgsCase{"ZeroLength",
                      {"--max-length", "0"},
                      {},
                      "bad length '0' for --max-length: expected a whole number from 1"},
        StyleArgsCase{"LengthNotANumber",
                      {"--max-length=10k"},
                      {},
                      "bad length '10k' for --max-length: expected a whole number from 1"},
        StyleArgsCase{"NegativeLength",
                      {"--max-length", "-5"},
                      {},
                      "bad length '-5' for --max-length: expected a whole number from 1"},
        StyleArgsCase{
            "LengthWithoutValue", {"--max-length"}, {}, "option '--max-length' needs a value"},
        StyleArgsCase{"UnknownCount",
                      {"--count", "words"},
                      {},
                      "bad unit 'words' for --count: expected 'chars' or 'bytes'"},
        StyleArgsCase{"CountWithoutMaxLength",
                      {"--count", "bytes"},
                      {},
                      "option '--count' goes with '--max-length' only"},
        StyleArgsCase{"SwitchesAnywhere",
                      {"in.txt", "--merge", "--stats"},
                      [](Options &o) {
                        // Both switches stand after the file name and must still be read as
                        // options.
                        o.merge = o.stats = true;
                        o.inputPath = "in.txt";
                      }},
        StyleArgsCase{"UnknownFormat",
                      {"--format", "html"},
                      {},
                      "bad format 'html' for --format: expected 'forum' or 'ansi'"}),
    [](const auto &tc) { return std::string(tc.param.name); });

} // namespace

namespace {

// Files and options in any order, whatever the environment asks of getopt: POSIXLY_CORRECT
// would end the options at the first file.
TEST(ParseArgumentsEnvironment, OptionsAfterAFileWithPosixlyCorrect) {
  ::setenv("POSIXLY_CORRECT", "1", 1);
  // The file comes first on purpose: if parsing stopped there, "--merge" would be left over as
  // another file name instead of setting the switch.
  const std::vector<std::string_view> args = {"in.txt", "--merge"};
  const auto r = ParseArguments(args);
  ::unsetenv("POSIXLY_CORRECT");
  // The variable is already cleared at this point. ASSERT returns from the test on failure, so
  // clearing it any later could leave it set for the tests that follow in the same process.
  ASSERT_TRUE(std::holds_alternative<Options>(r)) << std::get<std::string>(r);
  EXPECT_TRUE(std::get<Options>(r).merge);
  // Together with the check before it, this shows that the option was read and that the file name
  // was not lost on the way.
  EXPECT_EQ(std::get<Options>(r).inputPath, "in.txt");
}

} // namespace
