// SPDX-License-Identifier: MIT
#include "RenderCli.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tintora;
using namespace tintora::render;
namespace fs = std::filesystem;
using tintora::testing::Slurp;

namespace {

// ---- colours --------------------------------------------------------------

struct ColorCase {
  const char *text;
  // std::nullopt marks text that must be refused. It differs from 0, which is the valid colour
  // black, so "#000000" and "" expect different results.
  std::optional<TColor> color;
};

class ParseColorTest : public ::testing::TestWithParam<ColorCase> {};

TEST_P(ParseColorTest, ReadsRedFirstIntoRedLowest) {
  // Comparing two optionals checks both at once: whether the text was accepted and, if so, which
  // value came out.
  EXPECT_EQ(ParseColor(GetParam().text), GetParam().color) << GetParam().text;
}

// A TColor holds red in its lowest byte, so the text's byte order is reversed: "#123456" has red
// 0x12, green 0x34 and blue 0x56 and gives 0x563412. The leading '#' may be left out, but exactly
// six hex digits must follow; a second '#', a space or a "0x" prefix makes the text invalid.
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
  // Becomes the last part of the test's name, so it must be unique in the list and hold only
  // characters that GoogleTest accepts in a name.
  const char *name;
  // The views own nothing; the cases below fill them from string literals, which live as long as
  // the program.
  std::vector<std::string_view> args;
  std::optional<Options> options; // set when the line is good
  const char *error = "";         // part of the message otherwise
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name where it
// would otherwise dump the bytes of the struct.
void PrintTo(const ArgsCase &c, std::ostream *os) { *os << c.name; }

// Builds the expected options from the values given. The blend and help fields keep the defaults
// of Options, so cases made with this also check that the parser leaves those two alone.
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
    // The streamed part is evaluated only when the assertion fails, which is when r holds the
    // message. On success r holds Options, and std::get<std::string> would throw.
    ASSERT_TRUE(std::holds_alternative<Options>(r)) << std::get<std::string>(r);
    const Options &o = std::get<Options>(r);
    // Fields are compared one by one so that a failure names the field. A field added to Options
    // is not checked until it gets a line here.
    EXPECT_EQ(o.from, c.options->from);
    EXPECT_EQ(o.to, c.options->to);
    EXPECT_EQ(o.blend, c.options->blend);
    EXPECT_EQ(o.htmlPath, c.options->htmlPath);
    EXPECT_EQ(o.charset, c.options->charset);
    EXPECT_EQ(o.inputPath, c.options->inputPath);
    EXPECT_EQ(o.help, c.options->help);
  } else {
    // This has to be an ASSERT: if the parser accepted the line, the std::get below would throw
    // std::bad_variant_access and hide the real failure.
    ASSERT_TRUE(std::holds_alternative<std::string>(r));
    EXPECT_NE(std::get<std::string>(r).find(c.error), std::string::npos)
        << std::get<std::string>(r);
  }
}

// The colours stay at the defaults of Options. The parser must return the same ones when the line
// names no colour.
Options WithBlend(Blend blend) {
  Options o;
  o.blend = blend;
  return o;
}

// An option read before -h keeps its effect: "from" is red, 0x0000FF, while "to" is still the
// default green.
Options HelpAfterRed() {
  Options o = With(0x0000FF, clGreen);
  o.help = true;
  return o;
}

// An empty {} in third place is an unset optional, so that case expects an error, and the text
// after it must occur in the message. An option's value may follow as the next argument or after
// '='; an empty value counts as missing in both forms. After "--" even "--from" is a file name.
// Arguments are judged from left to right, so "--bogus" before "--help" is reported and no help is
// given.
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
  // One object has to see the whole text, since it must remember between calls that the last unit
  // was a CR. A fresh object for each piece would turn a split CR LF into two breaks.
  LineBreaks breaks;
  std::u16string out;
  for (const char16_t u : GetParam().in) {
    // The view covers the loop variable itself, so it is valid only during this call.
    breaks.Append(std::u16string_view(&u, 1), out);
    // An empty piece must not clear the memory of a CR just seen.
    breaks.Append({}, out);
  }
  // No closing call comes after the last piece. For "A\r" the CR LF must therefore be written as
  // soon as the CR arrives, and an LF that follows is then dropped.
  EXPECT_EQ(out, GetParam().out);
}

// Only CR followed by LF is a pair. "\n\r" is two breaks, and so is "\r\n\r": one pair and one
// lone CR.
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
  // "\xE4\xB8" is the first two bytes of a three-byte character, and "\xFF" occurs in no valid
  // UTF-8.
  const std::vector<std::string> utf8 = {
      "a", "\r\n",     "\r",   "\n",      "\xE4\xB8\xAD", "\xF0\x9F\x98\x80",
      "<", "\xC3\xA9", "\xFF", "\xE4\xB8"};
  // "\x81" is a GBK lead byte, so how it decodes depends on the piece that happens to follow it.
  const std::vector<std::string> legacy = {"a",        "\r\n", "\r",   "\n",
                                           "\xD6\xD0", "<",    "\x81", "\xFF"};
  const std::vector<std::string> &pieces = gbk ? legacy : utf8;
  std::string s;
  // Whole pieces are added, so the result can pass len by up to three bytes, when a four-byte
  // character is added at len - 1.
  while (s.size() < len)
    s += pieces[rng() % pieces.size()];
  return s;
}

// Rendered piece by piece from windows of every size, the input gives exactly what the
// core gives for the whole decoded text with its line breaks made CR LF.
TEST(RenderPiecesTest, GiveTheWholeTextsOutputForEveryPieceSize) {
  // A fixed seed makes each run use the same inputs, so a failure can be repeated. The standard
  // fixes the numbers mt19937 gives, and they are reduced with % and & rather than by a library
  // distribution.
  std::mt19937 rng(2026);
  for (const char *charset : {"UTF-8", "GBK"}) {
    const TextCodec codec = CodecFor(std::string(charset));
    for (int round = 0; round < 60; ++round) {
      // The length asked for is 1 to 3000, never 0, because TextUnits throws on an empty text.
      const std::string bytes = RandomInput(rng, codec.Charset() == "GBK", 1 + rng() % 3000);
      // The reference result decodes everything in one go and only then changes the line breaks,
      // so no cut can affect it.
      const std::u16string text = NormaliseLineBreaks(codec.Decode(bytes));
      // The mask keeps the three colour bytes.
      const auto from = static_cast<TColor>(rng() & 0xFFFFFF);
      const auto to = static_cast<TColor>(rng() & 0xFFFFFF);
      const Blend blend = round % 2 == 0 ? Blend::Rgb : Blend::Packed;
      const GradientOutput whole = BuildGradient(text, from, to, codec, blend);
      // TextUnits must count the units after the line breaks are changed: "a\n" counts as 3, not
      // 2. RenderPieces takes this number as its total.
      ASSERT_EQ(TextUnits(bytes, codec), text.size());
      // Sizes 1, 2 and 3 are shorter than the longest character in the input, so cuts fall inside
      // characters as well as between CR and LF.
      for (const std::size_t pieceBytes : {std::size_t{1}, std::size_t{2}, std::size_t{3},
                                           std::size_t{7}, std::size_t{64}, kPieceBytes}) {
        GradientOutput joined;
        std::size_t calls = 0;
        // The total is passed in because a character's colour depends on its place in the whole
        // text, which a single piece cannot tell.
        RenderPieces(
            bytes, codec, text.size(), from, to, blend, GradientRenderer::Outputs::Both,
            [&](const GradientOutput &piece) {
              joined.previewMarkup += piece.previewMarkup;
              joined.forumCode += piece.forumCode;
              ++calls;
            },
            pieceBytes);
        ASSERT_EQ(joined.forumCode, whole.forumCode) << charset << " pieces of " << pieceBytes;
        ASSERT_EQ(joined.previewMarkup, whole.previewMarkup) << charset << " " << pieceBytes;
        // Shows that the work really is split, since a single call with everything would pass the
        // comparisons above. Sizes under 4 count as 4: 3000 bytes in pieces of 1 need at least 750
        // calls, and in pieces of 64 at least 46.
        EXPECT_GE(calls, bytes.size() / std::max<std::size_t>(pieceBytes, 4));
      }
    }
  }
}

TEST(RenderPiecesTest, AnEmptyTextIsRefusedBeforeRendering) {
  // The error comes from the counting step, before there is any total to divide the colours by.
  EXPECT_THROW(TextUnits("", TextCodec::Utf8()), Error);
}

// ---- the whole program, in process ---------------------------------------

// A memory file standing in for a standard stream.
struct MemFile {
  // The default initialiser runs before the constructor's body, so the descriptor is open when the
  // body writes to it.
  int fd = ::memfd_create("tintora-render-test", MFD_CLOEXEC);
  explicit MemFile(std::string_view bytes = {}) {
    // Writing leaves the file offset at the end. It is moved back to 0 so that the program reads
    // the bytes from the start.
    WriteAll(fd, bytes, "memfd");
    ::lseek(fd, 0, SEEK_SET);
  }
  // The descriptor belongs to this object. Main must leave it open, as the tests call Contents()
  // after Main has returned.
  ~MemFile() { ::close(fd); }
  std::string Contents() const {
    ::lseek(fd, 0, SEEK_SET);
    // The bytes are copied into the string while the temporary that ReadAll returns, and the view
    // into it, still exist.
    return std::string(ReadAll(fd, "memfd").View());
  }
};

struct RunCase {
  const char *name;
  std::vector<std::string_view> args;
  std::string input;
  // 0 is success, 1 a run that failed and 2 a command line that was refused.
  int status;
  std::string out;      // all of standard output
  const char *err = ""; // part of standard error
};

void PrintTo(const RunCase &c, std::ostream *os) { *os << c.name; }

class MainTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(MainTest, WritesTheForumCodeOrOnlyAMessage) {
  const RunCase &c = GetParam();
  MemFile in(c.input), out;
  std::ostringstream err;
  // Main takes descriptors and an error stream, so the test can run it without a new process and
  // without touching its own standard streams.
  EXPECT_EQ(Main(c.args, in.fd, out.fd, err), c.status) << err.str();
  EXPECT_EQ(out.Contents(), c.out);
  EXPECT_NE(err.str().find(c.err), std::string::npos) << err.str();
  // An empty c.err is found in any text, so the check above says nothing for a good run. A
  // successful run must also write no message.
  if (c.status == 0) {
    EXPECT_EQ(err.str(), "");
  }
}

// Character i of N gets from + (to - from) * i / N. For B that is 1/2: red 255 - 127 = 128 (80),
// blue 0 + 127 = 127 (7F). The end colour itself is not reached.
const std::string kAB = "[color=#FF0000]A[/color][color=#80007F]B[/color]";
// With its break as CR LF the text has 4 units, but the break takes one colour step, so B is at
// step 2 of 4: red and blue 192 - 96 = 96 (60), green 220 - 46 = 174 (AE). LF, CR and CR LF must
// all give this.
const std::string kABroken = "[color=#C0DCC0]A[/color]\r\n[color=#60AE60]B[/color]";

// The packed blend works on the whole number: red to blue is 0x0000FF + 0xFEFF01 / 2 = 0x7F807F,
// so a carry reaches green. In the other direction 0xFF0000 - 0x7F7F80 = 0x7F8080, written red
// first as #80807F. Breaks stay outside the colour tags, and an emoji gets one tag pair although
// it is two UTF-16 units. The failing cases expect an empty standard output: when the --html file
// cannot be written, no forum code goes out either.
INSTANTIATE_TEST_SUITE_P(
    Runs, MainTest,
    ::testing::Values(
        RunCase{"RedToBlue", {"--from", "#FF0000", "--to", "#0000FF"}, "AB", 0, kAB},
        RunCase{"BlueToRedTruncatesEachChannelTowardZero",
                {"--from", "#0000FF", "--to", "#FF0000"},
                "AB",
                0,
                "[color=#0000FF]A[/color][color=#7F0080]B[/color]"},
        RunCase{"RgbBlendIsTheDefault",
                {"--blend", "rgb", "--from", "#FF0000", "--to", "#0000FF"},
                "AB",
                0,
                kAB},
        RunCase{"PackedBlendCarriesBetweenChannels",
                {"--from", "#FF0000", "--to", "#0000FF", "--blend=packed"},
                "AB",
                0,
                "[color=#FF0000]A[/color][color=#7F807F]B[/color]"},
        RunCase{"PackedBlueToRedTruncatesTowardZero",
                {"--blend", "packed", "--from", "#0000FF", "--to", "#FF0000"},
                "AB",
                0,
                "[color=#0000FF]A[/color][color=#80807F]B[/color]"},
        RunCase{"LfIsOneLineBreak", {}, "A\nB", 0, kABroken},
        RunCase{"CrLfIsOneLineBreak", {}, "A\r\nB", 0, kABroken},
        RunCase{"LoneCrIsOneLineBreak", {}, "A\rB", 0, kABroken},
        RunCase{"TrailingBreakIsKept",
                {"--charset", "UTF-8"},
                "A\n",
                0,
                "[color=#C0DCC0]A[/color]\r\n"},
        RunCase{"NothingEscaped",
                {"--from", "#000000", "--to", "#000000"},
                "<&[]",
                0,
                "[color=#000000]<[/color][color=#000000]&[/color][color=#000000][[/color]"
                "[color=#000000]][/color]"},
        RunCase{"Utf8CharacterKeepsItsBytes",
                {"--charset", "utf-8", "--from", "#FF0000"},
                "\xC3\xA9",
                0,
                "[color=#FF0000]\xC3\xA9[/color]"},
        RunCase{"EmojiIsOneCharacter",
                {"--charset", "UTF-8", "--from", "#FF0000"},
                "\xF0\x9F\x98\x80",
                0,
                "[color=#FF0000]\xF0\x9F\x98\x80[/color]"},
        RunCase{"GbkDoubleByteCharactersAreOneStepEach",
                {"--charset", "GBK"},
                "\xD6\xD0\xCE\xC4",
                0,
                "[color=#C0DCC0]\xD6\xD0[/color][color=#60AE60]\xCE\xC4[/color]"},
        RunCase{"BadUtf8ByteBecomesReplacement",
                {"--charset", "UTF-8", "--from", "#FF0000", "--to", "#FF0000"},
                "\xFF",
                0,
                "[color=#FF0000]\xEF\xBF\xBD[/color]"},
        RunCase{"HelpGoesToStandardOutput", {"--help"}, "", 0, std::string(Usage())},
        RunCase{"EmptyText", {}, "", 1, "", "tintora-render: the text is empty"},
        RunCase{"BadColourIsUsageError", {"--to", "#12"}, "AB", 2, "", "bad colour '#12' for --to"},
        RunCase{"UnknownCharset",
                {"--charset", "NO-SUCH-CHARSET"},
                "AB",
                1,
                "",
                "unknown charset 'NO-SUCH-CHARSET'"},
        RunCase{"CharsetThatIsNotEightBit",
                {"--charset", "UTF-16"},
                "AB",
                1,
                "",
                "charset 'UTF-16' does not write ASCII as single bytes"},
        RunCase{
            "MissingFile",
            {"/nonexistent/in.txt"},
            "AB",
            1,
            "",
            "tintora-render: Cannot read file \"/nonexistent/in.txt\": No such file or directory"},
        RunCase{"FolderAsFile", {"/"}, "AB", 1, "", "Cannot read file \"/\": Is a directory"},
        RunCase{"HtmlInMissingFolder",
                {"--html", "/nonexistent/out.htm"},
                "AB",
                1,
                "",
                "Cannot write file \"/nonexistent/out.htm\": No such file or directory"},
        RunCase{"HtmlOnFullDevice",
                {"--html", "/dev/full"},
                "AB",
                1,
                "",
                "Cannot write file \"/dev/full\": No space left on device"}),
    [](const auto &tc) { return std::string(tc.param.name); });

TEST(MainTest, StandardOutputThatCannotBeWrittenFails) {
  MemFile in("AB");
  // On Linux this device opens normally and every write to it fails with ENOSPC, so the error
  // appears while writing, not while opening.
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  std::ostringstream err;
  EXPECT_EQ(Main({}, in.fd, full, err), 1);
  ::close(full);
  EXPECT_NE(err.str().find("tintora-render: Cannot write standard output: No space left on device"),
            std::string::npos)
      << err.str();
}

// A reader that goes away partway: the forum code written so far stays written, and the
// program ends with the message and a failure status.
TEST(MainTest, StandardOutputClosedPartwayEndsWithTheMessage) {
  MemFile in(std::string(400'000, 'a')); // 9.6 MB of forum code
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  // By default SIGPIPE would end the whole test process at the first write after the reader
  // closes. Ignored, it lets the write fail with EPIPE, which becomes the "Broken pipe" message.
  const auto oldPipe = std::signal(SIGPIPE, SIG_IGN);
  std::size_t received = 0;
  // The reader needs its own thread: a pipe holds far less than the forum code, so Main would
  // block for good if nothing read while it writes.
  std::thread reader([&] {
    char buf[65536];
    // Stopping after about 1 MB of 9.6 MB makes sure that Main still has much to write when the
    // read end closes.
    while (received < 1'000'000) {
      const ssize_t n = ::read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      received += static_cast<std::size_t>(n);
    }
    ::close(fds[0]);
  });
  std::ostringstream err;
  const int status = Main({}, in.fd, fds[1], err);
  // The count may be read only after the join, because until then the other thread may be changing
  // it.
  reader.join();
  ::close(fds[1]);
  std::signal(SIGPIPE, oldPipe);
  EXPECT_EQ(status, 1);
  EXPECT_GE(received, 1'000'000u);
  // The whole text is compared, so the message must come exactly once and with nothing around it.
  EXPECT_EQ(err.str(), "tintora-render: Cannot write standard output: Broken pipe\n");
}

// ---- the --html file --------------------------------------------------------

class HtmlFileTest : public tintora::testing::TempFolderTest {
protected:
  // Runs the whole program on "AB" (red to blue) with --html path.
  int Run(const std::string &path, std::string &out, std::string &err) {
    // The caller's path is only viewed by args, which is fine because it outlives the call to
    // Main. Both outputs are handed back even when the run fails, so tests can check that no forum
    // code was written.
    MemFile in("AB"), o;
    std::ostringstream e;
    const std::vector<std::string_view> args = {"--from",  "#FF0000", "--to",
                                                "#0000FF", "--html",  path};
    const int status = Main(args, in.fd, o.fd, e);
    out = o.Contents();
    err = e.str();
    return status;
  }

  // The same two colours as in kAB, as the preview writes them.
  const std::string markup =
      "<span style=\"color: #FF0000;\">A</span><span style=\"color: #80007F;\">B</span>";
};

TEST_F(HtmlFileTest, ReplacesAnOlderLongerFileWholeAndLeavesNothingElse) {
  const fs::path p = dir / "preview.htm";
  // The old file is much longer than the new markup, so writing over it without cutting it would
  // leave x's at the end. The unnamed stream closes at the end of the statement, so the file is
  // complete before the run.
  std::ofstream(p) << std::string(10000, 'x');
  // The umask belongs to the whole process. It is set to 022 so that the expected mode does not
  // depend on who runs the tests, and put back right after the run.
  const mode_t old = ::umask(022);
  std::string out, err;
  EXPECT_EQ(Run(p, out, err), 0) << err;
  ::umask(old);
  EXPECT_EQ(Slurp(p), markup);
  EXPECT_EQ(out, "[color=#FF0000]A[/color][color=#80007F]B[/color]");
  EXPECT_EQ(Entries(), std::vector<std::string>{"preview.htm"});
  // The expected mode is 0644, which is 0666 less the umask. A temporary file made with mode 0600
  // and renamed into place unchanged would fail here.
  EXPECT_EQ(fs::status(p).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
}

TEST_F(HtmlFileTest, AFolderOfThatNameIsAnErrorAndStaysAsItWas) {
  const fs::path p = dir / "preview.htm";
  fs::create_directory(p);
  std::ofstream(p / "inside") << "kept";
  std::string out, err;
  EXPECT_EQ(Run(p, out, err), 1);
  // The preview is written before the forum code, so its failure leaves standard output empty.
  EXPECT_EQ(out, "");
  EXPECT_NE(err.find("Cannot write file \"" + p.string() + "\": Is a directory"), std::string::npos)
      << err;
  EXPECT_EQ(Slurp(p / "inside"), "kept");
  EXPECT_EQ(Entries(), std::vector<std::string>{"preview.htm"});
}

TEST_F(HtmlFileTest, AFileAsFolderIsAnError) {
  std::ofstream(dir / "plain") << "kept";
  // "plain" is a file, so the path cannot be resolved through it and the system reports ENOTDIR.
  const std::string p = (dir / "plain" / "preview.htm").string();
  std::string out, err;
  EXPECT_EQ(Run(p, out, err), 1);
  EXPECT_EQ(out, "");
  EXPECT_NE(err.find("Cannot write file \"" + p + "\": Not a directory"), std::string::npos) << err;
  EXPECT_EQ(Slurp(dir / "plain"), "kept");
}

TEST_F(HtmlFileTest, ALinkKeepsPointingAtTheRewrittenFile) {
  fs::create_directory(dir / "site");
  std::ofstream(dir / "site" / "real.htm") << "old";
  // A relative link target is resolved from the folder that holds the link, not from the working
  // directory. The program has to follow it the same way.
  fs::create_symlink("site/real.htm", dir / "link.htm");
  std::string out, err;
  EXPECT_EQ(Run(dir / "link.htm", out, err), 0) << err;
  // A rename onto the link's own name would turn it into a plain file and leave real.htm with the
  // old text.
  EXPECT_TRUE(fs::is_symlink(dir / "link.htm"));
  EXPECT_EQ(Slurp(dir / "site" / "real.htm"), markup);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"link.htm", "site"}));
}

TEST_F(HtmlFileTest, APipeIsWrittenIntoNotReplaced) {
  // A rename over it would replace a pipe or a device (/dev/stdout, /dev/null) by a
  // plain file.
  const fs::path p = dir / "pipe";
  ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
  std::string received;
  // Opening a FIFO for writing blocks until a reader opens it, so the reader has to run beside the
  // program. It gets its end of file when the program closes the pipe.
  std::thread reader([&] { received = Slurp(p); });
  std::string out, err;
  EXPECT_EQ(Run(p, out, err), 0) << err;
  // The string belongs to the reader thread until this join.
  reader.join();
  EXPECT_EQ(received, markup);
  EXPECT_TRUE(fs::is_fifo(p));
  EXPECT_EQ(Entries(), std::vector<std::string>{"pipe"});
}

TEST_F(HtmlFileTest, AReadOnlyFolderIsAnError) {
  // Root passes the permission check, so the write would succeed and the expected error would not
  // come.
  if (::geteuid() == 0) GTEST_SKIP() << "running as root: a read-only folder does not stop root";
  fs::create_directory(dir / "ro");
  // Read and execute let the path be looked up, but without write permission no file can be
  // created in the folder.
  fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
  const std::string p = (dir / "ro" / "preview.htm").string();
  std::string out, err;
  EXPECT_EQ(Run(p, out, err), 1);
  EXPECT_EQ(out, "");
  EXPECT_NE(err.find("Cannot write file \"" + p + "\": Permission denied"), std::string::npos)
      << err;
  // Deleting an entry needs write permission on the folder that holds it, so the permission is
  // given back before the test ends.
  fs::permissions(dir / "ro", fs::perms::owner_all);
}

} // namespace
