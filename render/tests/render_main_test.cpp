// SPDX-License-Identifier: MIT
// tintora-render's Main on files and streams: the forum code or only a message, what each
// option asks for, write errors (also standard output closed partway) leaving the folder as
// it was, the --html file replaced whole (links, pipes, control characters kept), and the
// --help text within eighty columns.
#include "RenderMain.h"

#include "Error.h"
#include "Streams.h"
#include "TempFolder.h"
#include "Unprivileged.h"
#include "Usage.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tintora;
using namespace tintora::render;
namespace fs = std::filesystem;
using tintora::testing::Slurp;

namespace {

// ---- the text's length ------------------------------------------------------

TEST(UnitsToRenderTest, AnEmptyTextIsRefusedBeforeRendering) {
  EXPECT_THROW(UnitsToRender("", TextCodec::Utf8()), Error);
}

// ---- the whole program, in process ---------------------------------------

// A memory file standing in for a standard stream.
struct MemFile {
  int fd = ::memfd_create("tintora-render-test", MFD_CLOEXEC);
  explicit MemFile(std::string_view bytes = {}) {
    WriteAll(fd, bytes, "memfd");
    ::lseek(fd, 0, SEEK_SET);
  }
  ~MemFile() { ::close(fd); }
  std::string Contents() const {
    ::lseek(fd, 0, SEEK_SET);
    return std::string(ReadAll(fd, "memfd").View());
  }
};

struct RunCase {
  const char *name;
  std::vector<std::string_view> args;
  std::string input;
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
  EXPECT_EQ(Main(c.args, in.fd, out.fd, err), c.status) << err.str();
  EXPECT_EQ(out.Contents(), c.out);
  EXPECT_NE(err.str().find(c.err), std::string::npos) << err.str();
  if (c.status == 0) {
    EXPECT_EQ(err.str(), "");
  }
}

const std::string kAB = "[color=#FF0000]A[/color][color=#80007F]B[/color]";
const std::string kABroken = "[color=#C0DCC0]A[/color]\r\n[color=#60AE60]B[/color]";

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
        RunCase{"BadColorIsUsageError", {"--to", "#12"}, "AB", 2, "", "bad colour '#12' for --to"},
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
        RunCase{"MissingFile",
                {"/nonexistent/in.txt"},
                "AB",
                1,
                "",
                "tintora-render: cannot read '/nonexistent/in.txt': No such file or directory\n"},
        RunCase{"FolderAsFile", {"/"}, "AB", 1, "", "cannot read '/': Is a directory"},
        RunCase{"ControlCharactersInAPathAreEscaped",
                {"/nonexistent/a\nb\x1b[31m"},
                "AB",
                1,
                "",
                "tintora-render: cannot read '/nonexistent/a\\x0Ab\\x1B[31m': No such file or "
                "directory\n"},
        RunCase{"ControlCharactersInACharsetAreEscaped",
                {"--charset=GB-eh\n\xFF\xFF\xFFK"},
                "AB",
                1,
                "",
                "tintora-render: unknown charset 'GB-eh\\x0A\xFF\xFF\xFFK' (iconv -l lists the "
                "known names)\n"},
        RunCase{"ByteOrderMarkIsNoCharacter",
                {"--from", "#FF0000", "--to", "#0000FF", "--charset", "UTF-8"},
                "\xEF\xBB\xBF"
                "AB",
                0,
                kAB},
        RunCase{"ByteOrderMarkInADecodedUtf8Text",
                {"--from", "#FF0000", "--to", "#0000FF", "--charset", "UTF-8"},
                "\xEF\xBB\xBF"
                "A\xFF",
                0,
                "[color=#FF0000]A[/color][color=#80007F]\xEF\xBF\xBD[/color]"},
        RunCase{"ByteOrderMarkAloneIsAnEmptyText",
                {"--charset", "UTF-8"},
                "\xEF\xBB\xBF",
                1,
                "",
                "tintora-render: the text is empty"},
        RunCase{"ByteOrderMarkAfterTheStartIsACharacter",
                {"--from", "#FF0000", "--to", "#0000FF", "--charset", "UTF-8"},
                "A\xEF\xBB\xBF",
                0,
                "[color=#FF0000]A[/color][color=#80007F]\xEF\xBB\xBF[/color]"},
        RunCase{"ByteOrderMarkBytesInGbkAreText",
                {"--from", "#FF0000", "--to", "#FF0000", "--charset", "GBK", "--merge"},
                "\xEF\xBB\xBF",
                0,
                "[color=#FF0000]\xEF\xBB?[/color]"}),
    [](const auto &tc) { return std::string(tc.param.name); });

// ---- colour stops, blends, runs, terminal colours, figures ------------------------

// The same with standard error whole: the --stats line, or a refusal's message.
struct StyleCase {
  const char *name;
  std::vector<std::string_view> args;
  std::string input;
  int status;
  std::string out;
  std::string err; // all of standard error
};

void PrintTo(const StyleCase &c, std::ostream *os) { *os << c.name; }

class StyleTest : public ::testing::TestWithParam<StyleCase> {};

TEST_P(StyleTest, WritesWhatTheOptionsAskFor) {
  const StyleCase &c = GetParam();
  MemFile in(c.input), out;
  std::ostringstream err;
  EXPECT_EQ(Main(c.args, in.fd, out.fd, err), c.status);
  EXPECT_EQ(out.Contents(), c.out);
  EXPECT_EQ(err.str(), c.err);
}

#define RED "[color=#FF0000]"
#define ESC_RED "\x1b[38;2;255;0;0m"
const std::string kAlphabet = "abcdefghijklmnopqrstuvwxyz";

INSTANTIATE_TEST_SUITE_P(
    Styles, StyleTest,
    ::testing::Values(
        // N = 4 in two segments: black to red over A and B, red to blue over C and D.
        StyleCase{"ViaSplitsTheTextIntoSegments",
                  {"--from", "#000000", "--via", "#FF0000", "--to", "#0000FF"},
                  "ABCD",
                  0,
                  "[color=#000000]A[/color][color=#7F0000]B[/color][color=#FF0000]C[/color]"
                  "[color=#80007F]D[/color]",
                  ""},
        StyleCase{"OklabRedToBlueGoesThroughPurple",
                  {"--blend", "oklab", "--from", "#FF0000", "--to", "#0000FF"},
                  "AB",
                  0,
                  "[color=#FF0000]A[/color][color=#8C53A2]B[/color]",
                  ""},
        StyleCase{"MergeSharesAPairButNotWithBrackets",
                  {"--merge", "--from", "#FF0000", "--to", "#FF0000"},
                  "ab[c]\nd",
                  0,
                  RED "ab[/color]" RED "[[/color]" RED "c[/color]" RED "][/color]\r\n" RED
                      "d[/color]",
                  ""},
        StyleCase{"AnsiColorBeforeEachCharacter",
                  {"--format", "ansi", "--from", "#FF0000", "--to", "#FF0000"},
                  "ab\n",
                  0,
                  ESC_RED "a" ESC_RED "b\x1b[0m\n\x1b[0m",
                  ""},
        StyleCase{"AnsiMergedSetsTheColorAgainAfterABreak",
                  {"--format=ansi", "--merge", "--from", "#FF0000", "--to", "#FF0000"},
                  "ab\nc",
                  0,
                  ESC_RED "ab\x1b[0m\n" ESC_RED "c\x1b[0m",
                  ""},
        // 26 characters, 80 allowed: (80 - 26) / 23 = 2 runs of 13, in the colours of
        // places 0 and 13 of 26.
        StyleCase{"MaxLengthGroupsIntoTheRunsThatFit",
                  {"--max-length", "80"},
                  kAlphabet,
                  0,
                  "[color=#C0DCC0]abcdefghijklm[/color][color=#60AE60]nopqrstuvwxyz[/color]",
                  ""},
        StyleCase{"MaxLengthKeepsTheMergedCodeWhenItFits",
                  {"--max-length=26", "--from", "#FF0000", "--to", "#FF0000"},
                  "abc",
                  0,
                  RED "abc[/color]",
                  ""},
        // Two brackets and three stretches around them: five pairs, 120 characters.
        StyleCase{"MaxLengthRefusesWhatCannotFit",
                  {"--max-length", "119"},
                  "a[b]c",
                  1,
                  "",
                  "tintora-render: the forum code cannot be made to fit --max-length 119: the "
                  "text needs at least 120 characters (its own 5 characters and 5 colour tags: "
                  "one for each '[' and ']', one for each stretch between them)\n"},
        StyleCase{
            "MaxLengthCountsCharacters",
            {"--max-length", "28", "--charset", "UTF-8", "--from", "#FF0000", "--to", "#FF0000"},
            "\xE4\xB8\xAD\xE6\x96\x87",
            0,
            RED "\xE4\xB8\xAD\xE6\x96\x87[/color]",
            ""},
        StyleCase{"MaxLengthCountsBytesOfTheCharset",
                  {"--max-length", "28", "--count", "bytes", "--charset", "UTF-8"},
                  "\xE4\xB8\xAD\xE6\x96\x87",
                  1,
                  "",
                  "tintora-render: the forum code cannot be made to fit --max-length 28: the "
                  "text needs at least 29 bytes (UTF-8) (its own 6 bytes (UTF-8) and 1 colour "
                  "tag: one for each '[' and ']', one for each stretch between them)\n"},
        StyleCase{"StatsAfterThePerCharacterCode",
                  {"--stats", "--charset", "UTF-8"},
                  "A\nB",
                  0,
                  kABroken,
                  "tintora-render: 3 characters; forum code 50 characters, 50 bytes (UTF-8), 2 "
                  "colour tags\n"},
        // The terminal's figures are those of the merged forum code: 'a', '[' and 'b'
        // each in a pair of their own.
        StyleCase{"StatsOfTheForumCodeBesideTheTerminal",
                  {"--stats", "--merge", "--format", "ansi", "--charset", "UTF-8", "--from",
                   "#FF0000", "--to", "#FF0000"},
                  "a[b",
                  0,
                  ESC_RED "a[b\x1b[0m",
                  "tintora-render: 3 characters; forum code 72 characters, 72 bytes (UTF-8), 3 "
                  "colour tags\n"},
        StyleCase{"StatsOfOneCharacterInTheSingular",
                  {"--stats", "--max-length", "100", "--charset", "UTF-8", "--from", "#FF0000"},
                  "A",
                  0,
                  RED "A[/color]",
                  "tintora-render: 1 character; forum code 24 characters, 24 bytes (UTF-8), 1 "
                  "colour tag\n"},
        // Escape sequences and other control characters of the text reach the terminal
        // shown, never acting; a tab and line breaks act as they should.
        StyleCase{"AnsiShowsAnEscapeSequence",
                  {"--format", "ansi", "--merge", "--from", "#FF0000", "--to", "#FF0000"},
                  "a\x1b[?25lb",
                  0,
                  ESC_RED "a^[[?25lb\x1b[0m",
                  ""},
        StyleCase{"AnsiShowsControlsOfEachCharacter",
                  {"--format", "ansi", "--from", "#FF0000", "--to", "#FF0000"},
                  std::string("\0\a\t\x7f", 4),
                  0,
                  ESC_RED "^@" ESC_RED "^G" ESC_RED "\t" ESC_RED "^?\x1b[0m",
                  ""},
        StyleCase{"AnsiShowsAUtf8C1Control",
                  {"--format", "ansi", "--merge", "--charset", "UTF-8", "--from", "#FF0000", "--to",
                   "#FF0000"},
                  "x\xC2\x9B"
                  "31m\xC2\xA9",
                  0,
                  ESC_RED "xM-^[31m\xC2\xA9\x1b[0m",
                  ""},
        StyleCase{"AnsiShowsALatin1C1Control",
                  {"--format", "ansi", "--merge", "--charset", "ISO-8859-1", "--from", "#FF0000",
                   "--to", "#FF0000"},
                  "x\x9B"
                  "31m\xA9",
                  0,
                  ESC_RED "xM-^[31m\xA9\x1b[0m",
                  ""},
        StyleCase{"AnsiShowsControlsInALongStretch",
                  {"--format", "ansi", "--merge", "--charset", "UTF-8", "--from", "#FF0000", "--to",
                   "#FF0000"},
                  "0123456789abcdef0123456789\x1b]0;title\x07"
                  "ABCDEFGHIJKLMNOP\x08\x0c",
                  0,
                  ESC_RED "0123456789abcdef0123456789^[]0;title^GABCDEFGHIJKLMNOP^H^L\x1b[0m",
                  ""},
        StyleCase{"AnsiShowsAControlInAGroupedRun",
                  {"--format", "ansi", "--max-length", "30", "--charset", "UTF-8", "--from",
                   "#FF0000", "--to", "#FF0000"},
                  "ab\x1b"
                  "c",
                  0,
                  ESC_RED "ab^[c\x1b[0m",
                  ""},
        // A stateful charset shifts with ESC, SO and SI, which the terminal would act on:
        // refused with a usage message before anything is read or written.
        StyleCase{"AnsiRefusesACharsetThatShiftsWithSoAndSi",
                  {"--format", "ansi", "--charset", "ISO-2022-CN"},
                  "a\x1b$)A\x0eHU\x0f"
                  "b",
                  2,
                  "",
                  "tintora-render: option '--format ansi' does not go with charset "
                  "'ISO-2022-CN', which writes characters with control bytes (escape or shift "
                  "codes) that the terminal would act on\nTry 'tintora-render --help' for "
                  "more.\n"},
        StyleCase{"AnsiRefusesACharsetThatShiftsWithEscapes",
                  {"--format", "ansi", "--merge", "--charset", "ISO-2022-JP"},
                  "a\x1b$BF|\x1b(Bb",
                  2,
                  "",
                  "tintora-render: option '--format ansi' does not go with charset "
                  "'ISO-2022-JP', which writes characters with control bytes (escape or shift "
                  "codes) that the terminal would act on\nTry 'tintora-render --help' for "
                  "more.\n"},
        StyleCase{"ForumCodeKeepsControlCharacters",
                  {"--merge", "--from", "#FF0000", "--to", "#FF0000"},
                  "a\x1b[31m\x7f",
                  0,
                  RED "a\x1b[/color]" RED "[[/color]" RED "31m\x7f[/color]",
                  ""},
        StyleCase{"ViaWithPackedIsAUsageError",
                  {"--blend", "packed", "--via", "#000000"},
                  "AB",
                  2,
                  "",
                  "tintora-render: option '--via' does not go with '--blend packed', which "
                  "steps between two colours only\nTry 'tintora-render --help' for more.\n"},
        StyleCase{"ZeroLengthIsAUsageError",
                  {"--max-length", "0"},
                  "AB",
                  2,
                  "",
                  "tintora-render: bad length '0' for --max-length: expected a whole number "
                  "from 1\nTry 'tintora-render --help' for more.\n"}),
    [](const auto &tc) { return std::string(tc.param.name); });

// ---- writes that fail ---------------------------------------------------------

// A write that fails: what stands in its way in the test's folder, where it goes, and
// the system's reason that the message gives, with the folder it names when the folder
// refused the temporary file.
struct WriteErrorCase {
  const char *name;
  void (*prepare)(const fs::path &dir); // fills the folder first; may be null
  const char *html;                     // the --html path (in the folder unless absolute)
  const char *stdoutPath;               // standard output: this file, else a memory file
  const char *reason;
  const char *folder = nullptr; // the folder named (in the folder unless absolute), if any
  bool unprivileged = false;    // run by a user whom permissions stop (nobody under root)
};

void PrintTo(const WriteErrorCase &c, std::ostream *os) { *os << c.name; }

// Every entry under dir with its content ("/" for a folder, "-> name" for a symbolic
// link), to compare before and after.
std::map<std::string, std::string> Tree(const fs::path &dir) {
  std::map<std::string, std::string> tree;
  for (const auto &e : fs::recursive_directory_iterator(dir))
    tree[e.path().lexically_relative(dir)] = e.is_symlink() ? "-> " + fs::read_symlink(e).string()
                                             : e.is_directory() ? "/"
                                                                : Slurp(e.path());
  return tree;
}

class WriteErrorTest : public tintora::testing::TempFolderTest,
                       public ::testing::WithParamInterface<WriteErrorCase> {
protected:
  void TearDown() override {
    // A folder made read-only by a case is removed with the rest.
    for (const auto &e : fs::recursive_directory_iterator(dir))
      if (!e.is_symlink() && e.is_directory())
        fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add);
    TempFolderTest::TearDown();
  }

  // Main(args) on inFd and outFd in a child process of a user whom permissions stop:
  // nobody when the test runs as root, who is then given the folder and all in it. Its
  // exit status, and its standard error in err.
  int MainAsUser(std::span<const std::string_view> args, int inFd, int outFd, std::string &err) {
    using tintora::testing::kNobody, tintora::testing::kNogroup;
    if (tintora::testing::IsRoot()) {
      EXPECT_EQ(::lchown(dir.c_str(), kNobody, kNogroup), 0);
      for (const auto &e : fs::recursive_directory_iterator(dir))
        EXPECT_EQ(::lchown(e.path().c_str(), kNobody, kNogroup), 0);
    }
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      std::ostringstream e;
      const int status = tintora::testing::BecomeUnprivileged() ? Main(args, inFd, outFd, e) : 127;
      try {
        WriteAll(fds[1], e.str(), "the pipe");
      } catch (const Error &) {
        ::_exit(126);
      }
      ::_exit(status);
    }
    ::close(fds[1]);
    err = ReadAll(fds[0], "the pipe").View();
    ::close(fds[0]);
    int ws = 0;
    ::waitpid(pid, &ws, 0);
    return WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
  }
};

// The program ends with status 1 and one message naming what could not be written (the
// file, or the folder that refused its temporary file), writes nothing to standard
// output, and leaves the folder as it was: no temporary file, nothing in the way changed.
TEST_P(WriteErrorTest, EndsWithTheMessageAndLeavesTheFolderAsItWas) {
  const WriteErrorCase &c = GetParam();
  if (c.prepare != nullptr) c.prepare(dir);

  std::vector<std::string_view> args;
  std::string html, what = "standard output";
  if (c.html != nullptr) {
    html = fs::path(c.html).is_absolute() ? c.html : (dir / c.html).string();
    args = {"--html", html};
    what = "'" + html + "'";
  }
  std::string message = "tintora-render: cannot write " + what + ": " + c.reason + "\n";
  if (c.folder != nullptr) {
    const std::string folder = fs::path(c.folder).is_absolute() ? c.folder : dir / c.folder;
    message = "tintora-render: cannot create a temporary file in folder '" + folder + "' for " +
              what + ": " + c.reason + "\n";
  }
  MemFile in("AB"), out;
  const int outFd = c.stdoutPath != nullptr ? ::open(c.stdoutPath, O_WRONLY | O_CLOEXEC) : out.fd;
  ASSERT_GE(outFd, 0);
  const auto before = Tree(dir);
  std::string err;
  int status = 0;
  if (c.unprivileged) {
    status = MainAsUser(args, in.fd, outFd, err);
  } else {
    std::ostringstream e;
    status = Main(args, in.fd, outFd, e);
    err = e.str();
  }
  if (outFd != out.fd) ::close(outFd);

  EXPECT_EQ(status, 1);
  EXPECT_EQ(err, message);
  EXPECT_EQ(out.Contents(), "");
  EXPECT_EQ(Tree(dir), before);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, WriteErrorTest,
    ::testing::Values(
        WriteErrorCase{"HtmlInMissingFolder", nullptr, "/nonexistent/out.htm", nullptr,
                       "No such file or directory", "/nonexistent"},
        WriteErrorCase{"HtmlOnFullDevice", nullptr, "/dev/full", nullptr,
                       "No space left on device"},
        WriteErrorCase{"HtmlIsAFolder",
                       [](const fs::path &dir) {
                         fs::create_directory(dir / "preview.htm");
                         std::ofstream(dir / "preview.htm" / "inside") << "kept";
                       },
                       "preview.htm", nullptr, "Is a directory"},
        WriteErrorCase{"HtmlUnderAFile",
                       [](const fs::path &dir) { std::ofstream(dir / "plain") << "kept"; },
                       "plain/preview.htm", nullptr, "Not a directory", "plain"},
        WriteErrorCase{"HtmlInAReadOnlyFolder",
                       [](const fs::path &dir) {
                         fs::create_directory(dir / "ro");
                         fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
                       },
                       "ro/preview.htm", nullptr, "Permission denied", "ro", true},
        // The file would let the user write it; its folder does not take the
        // temporary file.
        WriteErrorCase{"HtmlWritableFileInAReadOnlyFolder",
                       [](const fs::path &dir) {
                         fs::create_directory(dir / "ro");
                         std::ofstream(dir / "ro" / "preview.htm") << "kept";
                         fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
                       },
                       "ro/preview.htm", nullptr, "Permission denied", "ro", true},
        // A file the user protected is refused as the shell's > refuses it,
        // though its folder would take the replacement.
        WriteErrorCase{"HtmlReadOnlyFileOfTheUser",
                       [](const fs::path &dir) {
                         std::ofstream(dir / "preview.htm") << "kept";
                         fs::permissions(dir / "preview.htm", fs::perms::owner_read |
                                                                  fs::perms::group_read |
                                                                  fs::perms::others_read);
                       },
                       "preview.htm", nullptr, "Permission denied", nullptr, true},
        WriteErrorCase{
            "HtmlLinkIntoAMissingFolder",
            [](const fs::path &dir) { fs::create_symlink("gone/preview.htm", dir / "link.htm"); },
            "link.htm", nullptr, "No such file or directory", "gone"},
        WriteErrorCase{"HtmlLinksGoingRound",
                       [](const fs::path &dir) {
                         fs::create_symlink("b.htm", dir / "a.htm");
                         fs::create_symlink("a.htm", dir / "b.htm");
                       },
                       "a.htm", nullptr, "Too many levels of symbolic links"},
        WriteErrorCase{"StandardOutputOnFullDevice", nullptr, nullptr, "/dev/full",
                       "No space left on device"}),
    [](const auto &tc) { return std::string(tc.param.name); });

// A reader that goes away partway: the forum code written so far stays written, and the
// program ends with the message and a failure status.
TEST(MainTest, StandardOutputClosedPartwayEndsWithTheMessage) {
  MemFile in(std::string(400'000, 'a')); // 9.6 MB of forum code
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  const auto oldPipe = std::signal(SIGPIPE, SIG_IGN);
  std::size_t received = 0;
  std::thread reader([&] {
    char buf[65536];
    while (received < 1'000'000) {
      const ssize_t n = ::read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      received += static_cast<std::size_t>(n);
    }
    ::close(fds[0]);
  });
  std::ostringstream err;
  const int status = Main({}, in.fd, fds[1], err);
  reader.join();
  ::close(fds[1]);
  std::signal(SIGPIPE, oldPipe);
  EXPECT_EQ(status, 1);
  EXPECT_GE(received, 1'000'000u);
  EXPECT_EQ(err.str(), "tintora-render: cannot write standard output: Broken pipe\n");
}

// ---- the --html file --------------------------------------------------------

class HtmlFileTest : public tintora::testing::TempFolderTest {
protected:
  // Runs the whole program on "AB" (red to blue) with --html path.
  int Run(const std::string &path, std::string &out, std::string &err) {
    MemFile in("AB"), o;
    std::ostringstream e;
    const std::vector<std::string_view> args = {"--from",  "#FF0000", "--to",
                                                "#0000FF", "--html",  path};
    const int status = Main(args, in.fd, o.fd, e);
    out = o.Contents();
    err = e.str();
    return status;
  }

  const std::string markup =
      "<span style=\"color: #FF0000;\">A</span><span style=\"color: #80007F;\">B</span>";
};

TEST_F(HtmlFileTest, ReplacesAnOlderLongerFileWholeAndLeavesNothingElse) {
  const fs::path p = dir / "preview.htm";
  std::ofstream(p) << std::string(10000, 'x');
  const mode_t old = ::umask(022);
  std::string out, err;
  EXPECT_EQ(Run(p, out, err), 0) << err;
  ::umask(old);
  EXPECT_EQ(Slurp(p), markup);
  EXPECT_EQ(out, "[color=#FF0000]A[/color][color=#80007F]B[/color]");
  EXPECT_EQ(Entries(), std::vector<std::string>{"preview.htm"});
  EXPECT_EQ(fs::status(p).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
}

TEST_F(HtmlFileTest, ALinkKeepsPointingAtTheRewrittenFile) {
  fs::create_directory(dir / "site");
  std::ofstream(dir / "site" / "real.htm") << "old";
  fs::create_symlink("site/real.htm", dir / "link.htm");
  std::string out, err;
  EXPECT_EQ(Run(dir / "link.htm", out, err), 0) << err;
  EXPECT_TRUE(fs::is_symlink(dir / "link.htm"));
  EXPECT_EQ(Slurp(dir / "site" / "real.htm"), markup);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"link.htm", "site"}));
}

// A link to no file yet, through another link: the file is made where the last link
// points, as the shell's > makes it, and both links stay.
TEST_F(HtmlFileTest, ALinkToNoFileGetsTheFileWhereItPoints) {
  fs::create_directory(dir / "site");
  fs::create_symlink("site/new.htm", dir / "link.htm");
  fs::create_symlink("link.htm", dir / "alias.htm");
  std::string out, err;
  EXPECT_EQ(Run(dir / "alias.htm", out, err), 0) << err;
  EXPECT_TRUE(fs::is_symlink(dir / "alias.htm"));
  EXPECT_TRUE(fs::is_symlink(dir / "link.htm"));
  EXPECT_EQ(Slurp(dir / "site" / "new.htm"), markup);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"alias.htm", "link.htm", "site"}));
  std::vector<std::string> site;
  for (const auto &e : fs::directory_iterator(dir / "site"))
    site.push_back(e.path().filename());
  EXPECT_EQ(site, std::vector<std::string>{"new.htm"});
}

TEST_F(HtmlFileTest, APipeIsWrittenIntoNotReplaced) {
  // A rename over it would replace a pipe or a device (/dev/stdout, /dev/null) by a
  // plain file.
  const fs::path p = dir / "pipe";
  ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = Slurp(p); });
  std::string out, err;
  EXPECT_EQ(Run(p, out, err), 0) << err;
  reader.join();
  EXPECT_EQ(received, markup);
  EXPECT_TRUE(fs::is_fifo(p));
  EXPECT_EQ(Entries(), std::vector<std::string>{"pipe"});
}

// The markup follows the runs of the forum code: one span per run, '<', '>' and '&'
// alone, brackets inside.
TEST_F(HtmlFileTest, TakesTheRunsOfTheForumCode) {
  const std::string path = dir / "preview.htm";
  MemFile in("a<b[c"), out;
  std::ostringstream err;
  const std::vector<std::string_view> args = {"--merge", "--from", "#FF0000", "--to",
                                              "#FF0000", "--html", path};
  ASSERT_EQ(Main(args, in.fd, out.fd, err), 0) << err.str();
#define SPAN "<span style=\"color: #FF0000;\">"
  EXPECT_EQ(Slurp(path), SPAN "a</span>" SPAN "<</span>" SPAN "b[c</span>");
  EXPECT_EQ(out.Contents(), RED "a<b[/color]" RED "[[/color]" RED "c[/color]");
}

// The markup keeps control characters byte for byte, as the forum code does.
TEST_F(HtmlFileTest, KeepsControlCharactersByteForByte) {
  const std::string path = dir / "preview.htm";
  MemFile in("\x1b[1m\x07"), out;
  std::ostringstream err;
  const std::vector<std::string_view> args = {"--merge", "--from", "#FF0000",   "--to", "#FF0000",
                                              "--html",  path,     "--charset", "UTF-8"};
  ASSERT_EQ(Main(args, in.fd, out.fd, err), 0) << err.str();
  EXPECT_EQ(Slurp(path), SPAN "\x1b[1m\x07</span>");
  EXPECT_EQ(out.Contents(), RED "\x1b[/color]" RED "[[/color]" RED "1m\x07[/color]");
}

// Help fits a terminal of 80 columns (79 characters: a full line makes some terminals
// wrap an empty one).
TEST(UsageTest, EveryLineFitsEightyColumns) {
  std::istringstream lines{std::string(Usage())};
  for (std::string line; std::getline(lines, line);)
    EXPECT_LE(line.size(), 79u) << line;
}

} // namespace
