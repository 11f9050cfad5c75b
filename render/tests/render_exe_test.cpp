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
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Result {
  int status = -1; // exit status, or -1 when the program did not exit normally
  std::string out, err;
};

// Starts the program with args, feeds it input and collects both outputs at the
// same time, so no pipe fills up. fileSizeLimit (bytes), when set, caps the files
// the program may write, as a full disk would.
Result RunRender(const std::vector<std::string> &args, const std::string &input,
                 long fileSizeLimit = -1) {
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    if (fileSizeLimit >= 0) {
      std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG instead
      const rlimit lim{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
      ::setrlimit(RLIMIT_FSIZE, &lim);
    }
    std::vector<char *> argv{const_cast<char *>(TINTORA_RENDER_EXE)};
    for (const auto &a : args)
      argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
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
    if (::poll(fds, inFd >= 0 ? 3 : 2, 10000) <= 0) break; // stuck: give up, fail below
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
        ExeCase{"WindowColoursAndLineBreak",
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
        ExeCase{"BadColour", {"--from", "#FF00"}, "AB", 2, "", "bad colour '#FF00' for --from"}),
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
  const Result r = RunRender({"--html", html.string()}, std::string(2000, 'x'), 4096);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("cannot write '" + html.string() + "': File too large"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(Slurp(html), "old preview");
  EXPECT_EQ(Entries(), std::vector<std::string>{"out.htm"});
}

} // namespace
