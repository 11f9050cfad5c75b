// SPDX-License-Identifier: MIT
// Runs the real tintora-render with pipes on its standard streams.
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Result {
  int status = -1; // exit status, or -1 when the program did not exit normally
  int signal = 0;  // the signal that ended it, if one did
  std::string out, err;
};

// In a forked child: becomes the program with args (exit status 127 if it cannot).
[[noreturn]] void ExecRender(const std::vector<std::string> &args) {
  std::vector<char *> argv{const_cast<char *>(TINTORA_RENDER_EXE)};
  for (const auto &a : args)
    argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

// Starts the program with args, feeds it input and collects both outputs at the
// same time, so no pipe fills up. inChild, when given, runs in the child just before the
// program starts (to redirect a stream or set a limit).
Result RunRender(const std::vector<std::string> &args, const std::string &input,
                 const std::function<void()> &inChild = {}) {
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    if (inChild) inChild();
    ExecRender(args);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  std::signal(SIGPIPE, SIG_IGN);

  Result r;
  std::size_t written = 0;
  int inFd = in[1];
  if (input.empty()) {
    ::close(inFd);
    inFd = -1;
  }
  bool outOpen = true, errOpen = true;
  char buf[65536];
  while (outOpen || errOpen) {
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {inFd, POLLOUT, 0}};
    // No time limit of its own: a renderer that reads for long on a busy machine is not
    // stuck, and one that hangs is ended by the test runner's timeout.
    if (::poll(fds, inFd >= 0 ? 3 : 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (inFd >= 0 && fds[2].revents != 0) {
      const ssize_t n = ::write(inFd, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      if (n < 0 || written == input.size()) {
        ::close(inFd);
        inFd = -1;
      }
    }
    for (int k = 0; k < 2; ++k) {
      if (fds[k].revents == 0) continue;
      const ssize_t n = ::read(fds[k].fd, buf, sizeof buf);
      if (n > 0) {
        (k == 0 ? r.out : r.err).append(buf, static_cast<std::size_t>(n));
      } else {
        (k == 0 ? outOpen : errOpen) = false;
      }
    }
  }
  if (inFd >= 0) ::close(inFd);
  ::close(out[0]);
  ::close(err[0]);
  int ws = 0;
  ::waitpid(pid, &ws, 0);
  r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
  r.signal = WIFSIGNALED(ws) ? WTERMSIG(ws) : 0;
  return r;
}

using tintora::testing::Slurp;

struct ExeCase {
  const char *name;
  std::vector<std::string> args;
  std::string input;
  int status;
  std::string out;
  const char *err;
};

void PrintTo(const ExeCase &c, std::ostream *os) { *os << c.name; }

class RenderExeTest : public ::testing::TestWithParam<ExeCase> {};

TEST_P(RenderExeTest, PipesInAndOut) {
  const ExeCase &c = GetParam();
  const Result r = RunRender(c.args, c.input);
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_EQ(r.out, c.out);
  EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderExeTest,
    ::testing::Values(
        ExeCase{"RedToBlue",
                {"--from", "#FF0000", "--to", "#0000FF"},
                "AB",
                0,
                "[color=#FF0000]A[/color][color=#80007F]B[/color]",
                ""},
        ExeCase{"RedToBluePacked",
                {"--from", "#FF0000", "--to", "#0000FF", "--blend", "packed"},
                "AB",
                0,
                "[color=#FF0000]A[/color][color=#7F807F]B[/color]",
                ""},
        ExeCase{"WindowColorsAndLineBreak",
                {"--charset", "UTF-8"},
                "A\nB",
                0,
                "[color=#C0DCC0]A[/color]\r\n[color=#60AE60]B[/color]",
                ""},
        ExeCase{"VersionIsTheProjects",
                {"--version"},
                "",
                0,
                "tintora-render (Tintora) " TINTORA_VERSION "\n",
                ""},
        ExeCase{"EmptyText", {}, "", 1, "", "tintora-render: the text is empty"},
        ExeCase{"UnknownCharset", {"--charset", "KLINGON"}, "AB", 1, "", "unknown charset"},
        ExeCase{"BadColor", {"--from", "#FF00"}, "AB", 2, "", "bad colour '#FF00' for --from"}),
    [](const auto &tc) { return std::string(tc.param.name); });

TEST(RenderExe, ABigTextGoesThroughThePipesWhole) {
  const std::string text(300000, 'a'); // several pipe buffers each way
  const Result r = RunRender({"--from", "#000000", "--to", "#000000"}, text);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.out.size(), text.size() * 24);
  EXPECT_EQ(r.out.substr(r.out.size() - 24), "[color=#000000]a[/color]");
}

using RenderExeFiles = tintora::testing::TempFolderTest;

TEST_F(RenderExeFiles, ReadsTheFileAndWritesThePreview) {
  std::ofstream(dir / "in.txt", std::ios::binary) << "\xD6\xD0\r\n<";
  const Result r = RunRender({"--charset", "GBK", "--from", "#FF0000", "--to", "#0000FF", "--html",
                              (dir / "out.htm").string(), (dir / "in.txt").string()},
                             "ignored");
  ASSERT_EQ(r.status, 0) << r.err;
  // N = 4 units (the double-byte character is one, the break two); the break takes
  // one colour step, so "<" has the third colour, halfway from red to blue.
  EXPECT_EQ(r.out, "[color=#FF0000]\xD6\xD0[/color]\r\n[color=#80007F]<[/color]");
  EXPECT_EQ(Slurp(dir / "out.htm"), "<span style=\"color: #FF0000;\">\xD6\xD0</span><br />"
                                    "<span style=\"color: #80007F;\"><</span>");
}

// A text of megabytes, read whole from a file and in pipe-sized parts from standard input
// into memory that grows as it comes, goes out whole: one colour throughout and no markup
// character, so the merged code is the text inside one tag pair.
TEST_F(RenderExeFiles, AFileAndAPipeOfMegabytesGiveTheTextWhole) {
  std::string text;
  while (text.size() < 5'000'000) // past the first few growths of the memory
    text += "Tintora \xE4\xBD\xA0\xE5\xA5\xBD <&> \xF0\x9F\x98\x80 caf\xC3\xA9 0123456789 ";
  std::ofstream(dir / "in.txt", std::ios::binary) << text;
  const std::string want = "[color=#123456]" + text + "[/color]";
  const std::vector<std::string> options = {"--from", "#123456", "--to", "#123456", "--merge"};
  const Result fromPipe = RunRender(options, text);
  std::vector<std::string> withFile = options;
  withFile.push_back((dir / "in.txt").string());
  const Result fromFile = RunRender(withFile, "ignored");
  ASSERT_EQ(fromPipe.status, 0) << fromPipe.err;
  ASSERT_EQ(fromFile.status, 0) << fromFile.err;
  EXPECT_TRUE(fromPipe.out == want) << "from a pipe: " << fromPipe.out.size() << " bytes";
  EXPECT_TRUE(fromFile.out == want) << "from a file: " << fromFile.out.size() << " bytes";
}

TEST_F(RenderExeFiles, AFullDiskKeepsTheOldPreviewAndLeavesNoTemporaryFile) {
  const fs::path html = dir / "out.htm";
  std::ofstream(html) << "old preview";
  // The preview of 2000 characters is over 76 kB; the limit lets 4 kB be written.
  const Result r = RunRender({"--html", html.string()}, std::string(2000, 'x'), [] {
    std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG instead
    const rlimit lim{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &lim);
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("cannot write '" + html.string() + "': File too large"), std::string::npos)
      << r.err;
  EXPECT_EQ(Slurp(html), "old preview");
  EXPECT_EQ(Entries(), std::vector<std::string>{"out.htm"});
}

// ---- targets that are the program's own streams ------------------------------------

const std::string kMarkup =
    "<span style=\"color: #FF0000;\">A</span><span style=\"color: #80007F;\">B</span>";
const std::string kForum = "[color=#FF0000]A[/color][color=#80007F]B[/color]";

// --html naming one of the program's own streams, with that stream sent to the file
// stream.txt in the test's folder as a shell's > or >> sends it.
struct StreamCase {
  const char *name;
  const char *html; // the --html path ("link.htm": a link in the folder to /dev/stdout)
  int stream;       // the descriptor sent to stream.txt (0: none, both are pipes)
  bool append;      // >> after "earlier\n" rather than >
  std::string file; // what stream.txt holds afterwards
  std::string out;  // what the pipe on standard output got
};

void PrintTo(const StreamCase &c, std::ostream *os) { *os << c.name; }

class RenderStreamTargets : public tintora::testing::TempFolderTest,
                            public ::testing::WithParamInterface<StreamCase> {};

TEST_P(RenderStreamTargets, AreWrittenWhereTheStreamStandsNeverReplaced) {
  const StreamCase &c = GetParam();
  const fs::path file = dir / "stream.txt";
  std::vector<std::string> entries = {"stream.txt"};
  if (c.append) std::ofstream(file) << "earlier\n";
  if (c.html == std::string_view("link.htm")) {
    fs::create_symlink("/dev/stdout", dir / "link.htm");
    entries.insert(entries.begin(), "link.htm");
  }
  const std::string html =
      c.html == std::string_view("link.htm") ? (dir / c.html).string() : c.html;
  const Result r = RunRender({"--from", "#FF0000", "--to", "#0000FF", "--html", html}, "AB", [&] {
    if (c.stream == 0) return;
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | (c.append ? O_APPEND : O_TRUNC), 0644);
    ::dup2(fd, c.stream);
  });
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, c.out);
  if (c.stream != 0) {
    EXPECT_EQ(Slurp(file), c.file);
  }
  EXPECT_EQ(Entries(), c.stream == 0 ? std::vector<std::string>{} : entries);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, RenderStreamTargets,
    ::testing::Values(
        StreamCase{"StdoutInAFile", "/dev/stdout", 1, false, kMarkup + kForum, ""},
        StreamCase{"StdoutAppendedToAFile", "/dev/stdout", 1, true, "earlier\n" + kMarkup + kForum,
                   ""},
        StreamCase{"ProcSelfFdInAFile", "/proc/self/fd/1", 1, false, kMarkup + kForum, ""},
        StreamCase{"DevFdInAFile", "/dev/fd/1", 1, false, kMarkup + kForum, ""},
        StreamCase{"ALinkToStdoutInAFile", "link.htm", 1, false, kMarkup + kForum, ""},
        StreamCase{"StderrAppendedToALog", "/dev/stderr", 2, true, "earlier\n" + kMarkup, kForum},
        StreamCase{"StdoutAPipe", "/dev/stdout", 0, false, "", kMarkup + kForum}),
    [](const auto &tc) { return std::string(tc.param.name); });

TEST(RenderExe, StatsThatCannotBeWrittenFailTheRun) {
  const Result r = RunRender({"--stats", "--from", "#FF0000", "--to", "#0000FF"}, "AB", [] {
    const int fd = ::open("/dev/full", O_WRONLY);
    ::dup2(fd, 2);
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kForum);
}

// ---- signals ------------------------------------------------------------------------

// Starts the program with args and standard output on /dev/null; its process id.
pid_t StartRender(const std::vector<std::string> &args) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ExecRender(args);
  }
  return pid;
}

class RenderSignals : public tintora::testing::TempFolderTest,
                      public ::testing::WithParamInterface<int> {};

// A signal while the --html file is being written: the program ends by it, and the folder
// holds what it held before, the old file whole and no temporary file.
TEST_P(RenderSignals, DuringTheHtmlWriteLeaveTheFolderAsItWas) {
  const int signal = GetParam();
  std::ofstream(dir / "in.txt") << std::string(3'000'000, 'a'); // over 100 MB of markup
  std::ofstream(dir / "out.htm") << "old";
  const pid_t pid = StartRender({"--html", dir / "out.htm", dir / "in.txt"});
  bool seen = false; // the temporary file
  for (int i = 0; i < 200'000 && !seen; ++i) {
    for (const std::string &name : Entries())
      seen = seen || name.starts_with(".out.htm.");
    if (!seen) ::usleep(50);
  }
  if (seen) ::kill(pid, signal);
  int ws = 0;
  ::waitpid(pid, &ws, 0);
  ASSERT_TRUE(seen) << "no temporary file appeared";
  ASSERT_TRUE(WIFSIGNALED(ws)) << "the program was done before the signal came";
  EXPECT_EQ(WTERMSIG(ws), signal);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"in.txt", "out.htm"}));
  EXPECT_EQ(Slurp(dir / "out.htm"), "old");
}

INSTANTIATE_TEST_SUITE_P(Signals, RenderSignals, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto &tc) { return std::string(sigabbrev_np(tc.param)); });

// Ctrl-C typed on the terminal the colours go to: the program ends by SIGINT, and the last
// thing the terminal gets after the colours is their reset.
TEST_F(RenderExeFiles, CtrlCOnATerminalResetsTheColors) {
  std::ofstream(dir / "in.txt") << std::string(2'000'000, 'a'); // 40 MB of escapes and text
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const std::string in = dir / "in.txt";
    ::execl(TINTORA_RENDER_EXE, TINTORA_RENDER_EXE, "--format", "ansi", in.c_str(), nullptr);
    ::_exit(127);
  }
  std::string got;
  bool interrupted = false;
  char buf[4096];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break; // EIO once the program has gone
    got.append(buf, static_cast<std::size_t>(n));
    if (!interrupted && got.size() > 65536) {
      ASSERT_EQ(::write(master, "\x03", 1), 1); // Ctrl-C
      interrupted = true;
    }
  }
  ::close(master);
  int ws = 0;
  ::waitpid(pid, &ws, 0);
  ASSERT_TRUE(interrupted);
  ASSERT_TRUE(WIFSIGNALED(ws)) << "the program was done before Ctrl-C";
  EXPECT_EQ(WTERMSIG(ws), SIGINT);
  const std::size_t color = got.rfind("\x1b[38;2;"), reset = got.rfind("\x1b[0m");
  ASSERT_NE(color, std::string::npos);
  EXPECT_NE(reset, std::string::npos);
  EXPECT_GT(reset, color) << "the terminal was left coloured: " << got.substr(got.size() - 40);
}

// ---- endless input --------------------------------------------------------------------

#if defined(__SANITIZE_ADDRESS__)
#define TINTORA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TINTORA_ASAN 1
#endif
#endif

struct EndlessCase {
  const char *name;
  std::vector<std::string> args;
  bool zeroOnStdin;
  const char *err;
};

void PrintTo(const EndlessCase &c, std::ostream *os) { *os << c.name; }

class RenderEndlessInput : public ::testing::TestWithParam<EndlessCase> {};

// Under an address-space limit that the renderer's largest text fits in but not twice it,
// endless input stops at the renderer's limit with a message naming the input, rather
// than running out of memory.
TEST_P(RenderEndlessInput, StopsAtTheLimitNamingTheInput) {
#ifdef TINTORA_ASAN
  GTEST_SKIP() << "AddressSanitizer's shadow memory does not run under an address-space limit";
#endif
  const EndlessCase &c = GetParam();
  const Result r = RunRender(c.args, "", [&] {
    const rlimit lim{std::size_t{3} << 30, std::size_t{3} << 30};
    ::setrlimit(RLIMIT_AS, &lim);
    if (c.zeroOnStdin) ::dup2(::open("/dev/zero", O_RDONLY), 0);
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, RenderEndlessInput,
    ::testing::Values(
        EndlessCase{"DevZeroAsTheFile",
                    {"--charset", "UTF-8", "/dev/zero"},
                    false,
                    "tintora-render: the text of '/dev/zero' is too long: over 2147483647 "
                    "UTF-16 code units, the most that are rendered\n"},
        EndlessCase{"DevZeroOnStandardInput",
                    {"--charset", "UTF-8"},
                    true,
                    "tintora-render: the text of standard input is too long: over 2147483647 "
                    "UTF-16 code units, the most that are rendered\n"}),
    [](const auto &tc) { return std::string(tc.param.name); });

} // namespace
