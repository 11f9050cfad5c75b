// SPDX-License-Identifier: MIT
// Where the preview file goes when the executable's folder does not let the user write
// it. Each case runs in a child process; run by root, the child becomes nobody, so the
// program's folder (root's, 0755) refuses it for real and root's folders are "another
// user's". Run by another user, the program's folder is made read-only instead and the
// cases that need a second user are skipped.
#include "PreviewFile.h"
#include "TempFolder.h"
#include "Unprivileged.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using tintora::testing::IsRoot;
using tintora::testing::kNobody;
using tintora::testing::kNogroup;
using tintora::testing::Slurp;

namespace {

const std::string kMarkup = "<span style=\"color: #C0DCC0;\">x</span>";

void Write(const fs::path &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Hands a path to the user the child runs as (itself, unless the test runs as root).
void GiveToChild(const fs::path &path) {
  if (IsRoot()) {
    ASSERT_EQ(::lchown(path.c_str(), kNobody, kNogroup), 0) << std::strerror(errno);
  }
}

// What the write did in the child: the path it wrote, or its error.
struct Outcome {
  bool written = false;
  std::string path;    // when written
  int error = 0;       // FileError::Error(), when not written
  std::string message; // FileError's message, when not written
};

// A tree of folders:
//   bin/   the program's folder, which the child may not write to
//   run/   the runtime folder: the child's own, mode 0700
//   cache/ the cache folder: the child's own, mode 0700
//   home/  the child's home (no .cache yet)
class FallbackTest : public tintora::testing::TempFolderTest {
protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    if (HasFatalFailure()) return;
    root_ = dir;
    ::chmod(root_.c_str(), 0755); // the child (nobody) passes through
    for (const char *folder : {"bin", "run", "cache", "home"})
      fs::create_directory(root_ / folder);
    for (const char *folder : {"run", "cache", "home"}) {
      const fs::path p = root_ / folder;
      ::chmod(p.c_str(), 0700);
      GiveToChild(p);
    }
    // Root writes anywhere: its child is nobody, for whom root's 0755 folder is closed.
    // Another user closes the folder to itself.
    ::chmod(Bin().c_str(), IsRoot() ? 0755 : 0555);
    env_ = {{"XDG_RUNTIME_DIR", Run().string()},
            {"XDG_CACHE_HOME", Cache().string()},
            {"HOME", (root_ / "home").string()}};
  }

  void TearDown() override {
    ::chmod(Bin().c_str(), 0755);
    ::chmod(Run().c_str(), 0700);
    TempFolderTest::TearDown();
  }

  fs::path Bin() const { return root_ / "bin"; }
  fs::path Run() const { return root_ / "run"; }
  fs::path Cache() const { return root_ / "cache"; }
  fs::path Beside() const { return Bin() / "tintora.htm"; }

  // Writes kMarkup as the preview file of Bin()/tintora in a child process with env_ as
  // its XDG and HOME variables (an empty value unsets one), as nobody when the test runs
  // as root.
  Outcome WriteInChild() {
    int pipeFds[2];
    EXPECT_EQ(::pipe(pipeFds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(pipeFds[0]);
      std::string report;
      if (!tintora::testing::BecomeUnprivileged()) {
        report = "E0 cannot become nobody";
      } else {
        for (const auto &[name, value] : env_) {
          if (value.empty())
            ::unsetenv(name.c_str());
          else
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        try {
          report = "W" + tintora::preview::PreviewFile((Bin() / "tintora").string()).Write(kMarkup);
        } catch (const tintora::FileError &e) {
          report = "E" + std::to_string(e.Error()) + " " + e.what();
        }
      }
      const ssize_t n = ::write(pipeFds[1], report.data(), report.size());
      ::_exit(n == static_cast<ssize_t>(report.size()) ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string report;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
      report.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << report;
    Outcome out;
    if (report.starts_with("W")) {
      out.written = true;
      out.path = report.substr(1);
    } else if (report.starts_with("E")) {
      const std::size_t space = report.find(' ');
      out.error = std::atoi(report.substr(1, space - 1).c_str());
      out.message = report.substr(space + 1);
    }
    return out;
  }

  fs::path root_;
  std::vector<std::pair<std::string, std::string>> env_;
};

// The file landed at path, holds the markup and is the child's own regular file in a
// folder of the child's own with mode 0700.
void ExpectPrivateFile(const Outcome &out, const fs::path &path) {
  ASSERT_TRUE(out.written) << out.message;
  EXPECT_EQ(out.path, path.string());
  struct stat st {};
  ASSERT_EQ(::lstat(path.c_str(), &st), 0) << path;
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(Slurp(path), kMarkup);
  ASSERT_EQ(::lstat(path.parent_path().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(st.st_uid, IsRoot() ? kNobody : ::geteuid());
}

TEST_F(FallbackTest, BesideTheExecutableWheneverThatWorks) {
  GiveToChild(Bin());
  ::chmod(Bin().c_str(), 0755);
  const Outcome out = WriteInChild();
  ASSERT_TRUE(out.written) << out.message;
  EXPECT_EQ(out.path, Beside().string());
  EXPECT_EQ(Slurp(Beside()), kMarkup);
  EXPECT_FALSE(fs::exists(Run() / "tintora"));
}

TEST_F(FallbackTest, RuntimeFolderWhenTheExecutablesFolderRefuses) {
  const Outcome out = WriteInChild();
  ExpectPrivateFile(out, Run() / "tintora" / "tintora.htm");
  EXPECT_FALSE(fs::exists(Beside()));
  EXPECT_FALSE(fs::exists(Cache() / "tintora"));
}

// Each fault at the runtime folder sends the file to the cache folder.
struct RuntimeFault {
  const char *name;
  bool needsAnotherUser;
  // Makes the fault; leaves what must stay untouched (a link's target) in `untouched`.
  void (*make)(const fs::path &run, std::vector<std::pair<std::string, std::string>> &env,
               fs::path &untouched);
};

const RuntimeFault kRuntimeFaults[] = {
    {"unset", false, [](const fs::path &, auto &env, fs::path &) { env[0].second.clear(); }},
    {"not an absolute path", false,
     [](const fs::path &, auto &env, fs::path &) { env[0].second = "run"; }},
    {"not writable", false,
     [](const fs::path &run, auto &, fs::path &) { ::chmod(run.c_str(), 0500); }},
    {"owned by another user, open to all", true,
     [](const fs::path &run, auto &, fs::path &) {
       ASSERT_EQ(::chown(run.c_str(), 0, 0), 0);
       ::chmod(run.c_str(), 01777);
     }},
    {"its tintora folder owned by another user", true,
     [](const fs::path &run, auto &, fs::path &) {
       fs::create_directory(run / "tintora");
       ::chmod((run / "tintora").c_str(), 0777);
     }},
    {"its tintora folder writable by others", false,
     [](const fs::path &run, auto &, fs::path &) {
       fs::create_directory(run / "tintora");
       ::chmod((run / "tintora").c_str(), 0777);
       GiveToChild(run / "tintora");
     }},
    {"a symbolic link in place of its tintora folder", false,
     [](const fs::path &run, auto &, fs::path &untouched) {
       untouched = run.parent_path() / "elsewhere";
       fs::create_directory(untouched);
       ::chmod(untouched.c_str(), 0700);
       GiveToChild(untouched);
       fs::create_directory_symlink(untouched, run / "tintora");
       GiveToChild(run / "tintora");
     }},
};

void PrintTo(const RuntimeFault &fault, std::ostream *os) { *os << fault.name; }

class RuntimeFaultTest : public FallbackTest, public ::testing::WithParamInterface<RuntimeFault> {};

TEST_P(RuntimeFaultTest, FileGoesToTheCacheFolder) {
  const RuntimeFault &fault = GetParam();
  if (fault.needsAnotherUser && !IsRoot()) GTEST_SKIP() << "needs root to stand for another user";
  fs::path untouched;
  fault.make(Run(), env_, untouched);
  if (HasFatalFailure()) return;
  const Outcome out = WriteInChild();
  ExpectPrivateFile(out, Cache() / "tintora" / "tintora.htm");
  if (!untouched.empty()) {
    EXPECT_TRUE(fs::is_empty(untouched));
  }
  // Nothing was written into the refused runtime folder.
  EXPECT_FALSE(fs::exists(Run() / "tintora" / "tintora.htm"));
}

INSTANTIATE_TEST_SUITE_P(Faults, RuntimeFaultTest, ::testing::ValuesIn(kRuntimeFaults),
                         [](const ::testing::TestParamInfo<RuntimeFault> &row) {
                           std::string name = row.param.name;
                           for (char &c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// A link planted at the file's name, pointing at a file of the user's: the link is never
// written through. The file lands as a regular file in one of the user's folders.
TEST_F(FallbackTest, SymbolicLinkAtTheFileNameIsNotFollowed) {
  const fs::path folder = Run() / "tintora";
  fs::create_directory(folder);
  ::chmod(folder.c_str(), 0700);
  GiveToChild(folder);
  const fs::path target = root_ / "home" / "precious.txt";
  Write(target, "keep me");
  GiveToChild(target);
  fs::create_symlink(target, folder / "tintora.htm");
  GiveToChild(folder / "tintora.htm");

  const Outcome out = WriteInChild();
  ASSERT_TRUE(out.written) << out.message;
  EXPECT_EQ(Slurp(target), "keep me");
  struct stat st {};
  ASSERT_EQ(::lstat(out.path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode)) << out.path;
  EXPECT_EQ(Slurp(out.path), kMarkup);
  EXPECT_TRUE(out.path == (folder / "tintora.htm").string() ||
              out.path == (Cache() / "tintora" / "tintora.htm").string())
      << out.path;
}

TEST_F(FallbackTest, CacheFolderDefaultsToDotCacheInHome) {
  env_[0].second.clear();
  env_[1].second.clear();
  const Outcome out = WriteInChild();
  ExpectPrivateFile(out, root_ / "home" / ".cache" / "tintora" / "tintora.htm");
  struct stat st {};
  ASSERT_EQ(::stat((root_ / "home" / ".cache").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

// When every folder fails too, the error names the program's folder's path and reason
// first, then each folder tried with its own reason.
TEST_F(FallbackTest, EveryFolderFailingGivesOneErrorNamingEachPath) {
  ::chmod(Run().c_str(), 0500);
  env_[1].second = (Bin() / "cache").string(); // inside the refusing folder
  env_[2].second.clear();
  const Outcome out = WriteInChild();
  ASSERT_FALSE(out.written) << out.path;
  EXPECT_EQ(out.error, EACCES);
  const std::string reason = std::strerror(EACCES);
  const std::string lines[] = {
      "\"" + Beside().string() + "\": " + reason,
      "\"" + (Run() / "tintora").string() + "\": " + reason,
      "\"" + (Bin() / "cache").string() + "\": " + reason,
  };
  std::size_t at = 0;
  for (const std::string &line : lines) {
    const std::size_t found = out.message.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\nin:\n" << out.message;
    at = found + line.size();
  }
}

// Faults other than a refusal (a folder in the way of the file) are reported as they are:
// the file goes nowhere else.
TEST_F(FallbackTest, OtherFailuresDoNotFallBack) {
  fs::create_directory(Beside());
  GiveToChild(Bin());
  ::chmod(Bin().c_str(), 0755);
  const Outcome out = WriteInChild();
  ASSERT_FALSE(out.written) << out.path;
  EXPECT_EQ(out.error, EISDIR);
  EXPECT_NE(out.message.find("\"" + Beside().string() + "\""), std::string::npos) << out.message;
  EXPECT_EQ(out.message.find('\n'), std::string::npos) << out.message;
  EXPECT_FALSE(fs::exists(Run() / "tintora"));
}

TEST(UserPreviewFolders, RuntimeThenCacheIgnoringRelativePaths) {
  struct Case {
    const char *runtime, *cache, *home;
    std::vector<std::string> folders;
  };
  const Case cases[] = {
      {"/run/user/7", "/c", "/h", {"/run/user/7/tintora", "/c/tintora"}},
      {nullptr, "/c", "/h", {"/c/tintora"}},
      {"", "", "/h", {"/h/.cache/tintora"}},
      {"rel", "rel", "/h", {"/h/.cache/tintora"}},
      {nullptr, nullptr, nullptr, {}},
  };
  for (const Case &c : cases) {
    const std::pair<const char *, const char *> vars[] = {
        {"XDG_RUNTIME_DIR", c.runtime}, {"XDG_CACHE_HOME", c.cache}, {"HOME", c.home}};
    for (const auto &[name, value] : vars) {
      if (value == nullptr)
        ::unsetenv(name);
      else
        ::setenv(name, value, 1);
    }
    EXPECT_EQ(tintora::preview::PreviewFile::UserFolders(), c.folders)
        << (c.runtime ? c.runtime : "(unset)") << " " << (c.cache ? c.cache : "(unset)");
  }
}

} // namespace
