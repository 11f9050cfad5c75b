// SPDX-License-Identifier: MIT
// The one write routine: a temporary file renamed over the target, written whole or
// not at all, with one message style; devices and pipes written in place on request.
#include "AtomicFile.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tintora;
namespace fs = std::filesystem;
using tintora::testing::Slurp;

namespace {

using Existing = AtomicFile::Existing;

using AtomicFileTest = tintora::testing::TempFolderTest;

TEST_F(AtomicFileTest, ReplacesALongerFileWholeWithTheModeOfANewFile) {
  const fs::path p = dir / "out.htm";
  std::ofstream(p) << std::string(10000, 'x');
  ASSERT_EQ(::chmod(p.c_str(), 0600), 0);
  const mode_t old = ::umask(027);
  WriteFileAtomically(p, "new");
  ::umask(old);
  EXPECT_EQ(Slurp(p), "new");
  EXPECT_EQ(Entries(), std::vector<std::string>{"out.htm"});
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u); // 0666 less the umask
}

TEST_F(AtomicFileTest, PiecesReachThePathOnlyWhole) {
  const fs::path p = dir / "out.htm";
  std::ofstream(p) << "old";
  {
    AtomicFile file(p);
    file.Write("first ");
    file.Write("");
    file.Write("second");
    EXPECT_EQ(Slurp(p), "old"); // a reader meanwhile sees the old file
    file.Commit();
  }
  EXPECT_EQ(Slurp(p), "first second");
  EXPECT_EQ(Entries(), std::vector<std::string>{"out.htm"});
}

TEST_F(AtomicFileTest, AReaderOfTheOldFileKeepsReadingItWhole) {
  const fs::path p = dir / "out.htm";
  const std::string old(100000, 'o');
  std::ofstream(p) << old;
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  WriteFileAtomically(p, "new");
  std::string seen(old.size() + 10, '\0');
  const ssize_t n = ::pread(fd, seen.data(), seen.size(), 0);
  ::close(fd);
  ASSERT_GE(n, 0);
  seen.resize(static_cast<std::size_t>(n));
  EXPECT_EQ(seen, old); // the old file was replaced, not cut and refilled
  EXPECT_EQ(Slurp(p), "new");
}

TEST_F(AtomicFileTest, WithoutCommitTheTargetStaysAndNoTemporaryFileRemains) {
  const fs::path p = dir / "out.htm";
  std::ofstream(p) << "old";
  {
    AtomicFile file(p);
    file.Write("never committed");
  }
  { AtomicFile file(dir / "new.htm"); }
  EXPECT_EQ(Slurp(p), "old");
  EXPECT_EQ(Entries(), std::vector<std::string>{"out.htm"});
}

TEST_F(AtomicFileTest, ALinkAtThePathIsReplacedAndNeverFollowed) {
  fs::create_directory(dir / "site");
  std::ofstream(dir / "site" / "victim") << "keep";
  fs::create_symlink("site/victim", dir / "out.htm");
  fs::create_symlink("site/not-there", dir / "dangling.htm");
  WriteFileAtomically(dir / "out.htm", "new");
  WriteFileAtomically(dir / "dangling.htm", "new too");
  EXPECT_FALSE(fs::is_symlink(dir / "out.htm"));
  EXPECT_EQ(Slurp(dir / "out.htm"), "new");
  EXPECT_EQ(Slurp(dir / "site" / "victim"), "keep");
  EXPECT_FALSE(fs::is_symlink(dir / "dangling.htm"));
  EXPECT_FALSE(fs::exists(dir / "site" / "not-there"));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"dangling.htm", "out.htm", "site"}));
}

TEST_F(AtomicFileTest, FollowLinkReplacesTheFileTheLinkNames) {
  fs::create_directory(dir / "site");
  std::ofstream(dir / "site" / "real.htm") << "old";
  fs::create_symlink("site/real.htm", dir / "link.htm");
  WriteFileAtomically(dir / "link.htm", "new", Existing::FollowLink);
  EXPECT_TRUE(fs::is_symlink(dir / "link.htm"));
  EXPECT_EQ(Slurp(dir / "site" / "real.htm"), "new");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"link.htm", "site"}));
  std::vector<std::string> site;
  for (const auto &e : fs::directory_iterator(dir / "site"))
    site.push_back(e.path().filename());
  EXPECT_EQ(site, std::vector<std::string>{"real.htm"});
}

TEST_F(AtomicFileTest, APipeIsWrittenIntoWithFollowLinkAndReplacedOtherwise) {
  const fs::path p = dir / "pipe";
  ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = Slurp(p); });
  WriteFileAtomically(p, "through the pipe", Existing::FollowLink);
  reader.join();
  EXPECT_EQ(received, "through the pipe");
  EXPECT_TRUE(fs::is_fifo(p));

  WriteFileAtomically(p, "a file now"); // Replace never opens the pipe, so never blocks
  EXPECT_TRUE(fs::is_regular_file(p));
  EXPECT_EQ(Slurp(p), "a file now");
  EXPECT_EQ(Entries(), std::vector<std::string>{"pipe"});
}

// ---- FollowLink: a replaced file keeps what the old one had --------------------------

struct KeepCase {
  const char *name;
  mode_t mode;
  uid_t uid; // the old file's owner and group, set as root (the tests run as root)
  gid_t gid;
};

void PrintTo(const KeepCase &c, std::ostream *os) { *os << c.name; }

class AtomicFileKeeps : public AtomicFileTest, public ::testing::WithParamInterface<KeepCase> {};

TEST_P(AtomicFileKeeps, TheModeOwnerAndGroupOfTheReplacedFile) {
  const KeepCase &c = GetParam();
  if (::geteuid() != 0 && c.uid != ::geteuid()) GTEST_SKIP() << "giving a file away needs root";
  if (::geteuid() != 0 && (c.mode & S_IWUSR) == 0)
    GTEST_SKIP() << "a file its owner may not write is refused to all but root";
  const fs::path p = dir / "out.htm";
  std::ofstream(p) << "old";
  ASSERT_EQ(::chown(p.c_str(), c.uid, c.gid), 0) << std::strerror(errno);
  ASSERT_EQ(::chmod(p.c_str(), c.mode), 0);
  const mode_t old = ::umask(022);
  WriteFileAtomically(p, "new", Existing::FollowLink);
  ::umask(old);
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(Slurp(p), "new");
  EXPECT_EQ(st.st_mode & 07777, c.mode);
  EXPECT_EQ(st.st_uid, c.uid);
  EXPECT_EQ(st.st_gid, c.gid);
  EXPECT_EQ(Entries(), std::vector<std::string>{"out.htm"});
}

INSTANTIATE_TEST_SUITE_P(Modes, AtomicFileKeeps,
                         ::testing::Values(KeepCase{"PrivateFile", 0600, ::geteuid(), ::getegid()},
                                           KeepCase{"GroupReadable", 0640, ::geteuid(),
                                                    ::getegid()},
                                           KeepCase{"ReadOnlyFile", 0444, ::geteuid(), ::getegid()},
                                           KeepCase{"Executable", 0755, ::geteuid(), ::getegid()},
                                           KeepCase{"AnotherUsersFile", 0600, 65534, 65534},
                                           KeepCase{"SetUserIdWithItsOwner", 04755, 65534, 65534}),
                         [](const auto &tc) { return std::string(tc.param.name); });

// A replaced file is a new file under the name given: other names of the old one keep the
// old text, as the man page says.
TEST_F(AtomicFileTest, AHardLinkKeepsTheOldText) {
  std::ofstream(dir / "out.htm") << "old";
  ASSERT_EQ(::link((dir / "out.htm").c_str(), (dir / "other.htm").c_str()), 0);
  WriteFileAtomically(dir / "out.htm", "new", Existing::FollowLink);
  EXPECT_EQ(Slurp(dir / "out.htm"), "new");
  EXPECT_EQ(Slurp(dir / "other.htm"), "old");
}

// A file the process has open for writing is written through that descriptor, where it
// stands: through any name, /dev/fd/N included, and with O_APPEND kept.
TEST_F(AtomicFileTest, AFileOpenForWritingIsWrittenThroughItsDescriptor) {
  const fs::path p = dir / "log.txt";
  std::ofstream(p) << "earlier\n";
  const int fd = ::open(p.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  WriteFileAtomically(p, "one ", Existing::FollowLink);
  WriteFileAtomically("/dev/fd/" + std::to_string(fd), "two ", Existing::FollowLink);
  WriteFileAtomically("/proc/self/fd/" + std::to_string(fd), "three", Existing::FollowLink);
  ASSERT_EQ(::write(fd, "!", 1), 1);
  ::close(fd);
  EXPECT_EQ(Slurp(p), "earlier\none two three!");
  EXPECT_EQ(Entries(), std::vector<std::string>{"log.txt"});
}

// Open only for reading, the file is no stream to write into: it is replaced.
TEST_F(AtomicFileTest, AFileOpenForReadingIsReplaced) {
  const fs::path p = dir / "in.txt";
  std::ofstream(p) << "old";
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  WriteFileAtomically(p, "new", Existing::FollowLink);
  char buf[8] = {};
  EXPECT_EQ(::read(fd, buf, sizeof buf), 3);
  ::close(fd);
  EXPECT_STREQ(buf, "old");
  EXPECT_EQ(Slurp(p), "new");
}

// What a signal handler calls: the temporary files of the files being written go, and
// those files then only fail.
TEST_F(AtomicFileTest, RemoveTemporaryFilesLeavesOnlyTheTargets) {
  std::ofstream(dir / "a.htm") << "old a";
  AtomicFile a(dir / "a.htm", Existing::FollowLink);
  AtomicFile b(dir / "b.htm");
  a.Write("new a");
  EXPECT_EQ(Entries().size(), 3u); // a.htm and two temporary files
  AtomicFile::RemoveTemporaryFiles();
  EXPECT_EQ(Entries(), std::vector<std::string>{"a.htm"});
  EXPECT_THROW(a.Commit(), FileError);
  EXPECT_EQ(Slurp(dir / "a.htm"), "old a");
}

TEST(AtomicFile, ADeviceIsWrittenInPlaceWithFollowLink) {
  EXPECT_NO_THROW(WriteFileAtomically("/dev/null", "gone", Existing::FollowLink));
  try {
    WriteFileAtomically("/dev/full", "no room", Existing::FollowLink);
    FAIL() << "writing /dev/full did not fail";
  } catch (const FileError &e) {
    EXPECT_EQ(e.Error(), ENOSPC);
    EXPECT_STREQ(e.what(), "Cannot write file \"/dev/full\": No space left on device");
  }
}

struct FailCase {
  const char *name;
  const char *blocker; // made in the folder first: "name/" a folder, "name" a file
  const char *file;    // the path written, relative to the folder ("" for an empty path)
  int error;
  const char *folder = ""; // the folder that refused the temporary file, as Folder() names it
};

void PrintTo(const FailCase &c, std::ostream *os) { *os << c.name; }

class AtomicFileFailure : public AtomicFileTest,
                          public ::testing::WithParamInterface<std::tuple<FailCase, Existing>> {};

TEST_P(AtomicFileFailure, NamesThePathAndTheReasonAndChangesNothing) {
  const auto &[c, existing] = GetParam();
  const std::string blocker = c.blocker;
  if (blocker.ends_with('/')) {
    fs::create_directory(dir / blocker.substr(0, blocker.size() - 1));
    std::ofstream(dir / blocker / "inside") << "kept";
  } else if (!blocker.empty()) {
    std::ofstream(dir / blocker) << "kept";
  }
  const std::vector<std::string> before = Entries();
  const std::string path = *c.file ? (dir / c.file).string() : "";
  try {
    WriteFileAtomically(path, "new", existing);
    FAIL() << "the write did not fail";
  } catch (const FileError &e) {
    EXPECT_EQ(e.Error(), c.error);
    EXPECT_EQ(std::string(e.what()),
              "Cannot write file \"" + path + "\": " + std::strerror(c.error));
    EXPECT_EQ(e.Folder(), *c.folder ? (dir / c.folder).string() : "");
  }
  EXPECT_EQ(Entries(), before);
  if (blocker.ends_with('/')) {
    EXPECT_EQ(Slurp(dir / blocker / "inside"), "kept");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AtomicFileFailure,
    ::testing::Combine(
        ::testing::Values(FailCase{"AFolderInPlaceOfTheFile", "out.htm/", "out.htm", EISDIR},
                          FailCase{"AFolderNamedWithASlash", "out/", "out/", EISDIR},
                          FailCase{"MissingFolder", "", "gone/out.htm", ENOENT, "gone"},
                          FailCase{"AFileAsFolder", "plain", "plain/out.htm", ENOTDIR, "plain"},
                          FailCase{"EmptyPath", "", "", ENOENT}),
        ::testing::Values(Existing::Replace, Existing::FollowLink)),
    [](const auto &p) {
      return std::string(std::get<0>(p.param).name) +
             (std::get<1>(p.param) == Existing::Replace ? "" : "FollowingLinks");
    });

// In a child process: writes 6000 bytes to path under a file size limit of 4096, which
// makes the write fail partway as a full disk does. Exits 0 when that gave the
// FileError it should.
[[noreturn]] void WritePastALimit(const std::string &path) {
  std::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead
  const rlimit lim{4096, 4096};
  ::setrlimit(RLIMIT_FSIZE, &lim);
  try {
    AtomicFile file(path);
    file.Write(std::string(3000, 'a'));
    file.Write(std::string(3000, 'b'));
    std::_Exit(2);
  } catch (const FileError &e) {
    const bool named =
        std::string(e.what()) == "Cannot write file \"" + path + "\": File too large";
    std::_Exit(e.Error() == EFBIG && named ? 0 : 1);
  }
}

TEST_F(AtomicFileTest, AFailedWriteLeavesTheOldFileWhole) {
  const fs::path p = dir / "out.htm";
  std::ofstream(p) << "old";
  EXPECT_EXIT(WritePastALimit(p), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(Slurp(p), "old");
  EXPECT_EQ(Entries(), std::vector<std::string>{"out.htm"});
}

// ---- WriteFully: every byte, through short writes and interrupting signals ----------

std::atomic<int> alarms{0};
void OnAlarm(int) { alarms.fetch_add(1, std::memory_order_relaxed); }

TEST(WriteFully, GoesOnThroughShortWritesAndSignals) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  std::string data(4 << 20, '\0');
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<char>(i * 7 + (i >> 13));

  // Only this thread takes the alarm, whose handler does not restart the write: a
  // write blocked on the full pipe returns early, with part of its bytes or EINTR.
  sigset_t alarm;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &alarm, nullptr), 0);
  std::string received;
  std::thread reader([&] {
    char buf[3000];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
      if (n > 0) received.append(buf, static_cast<std::size_t>(n));
      ::usleep(20);
    }
  });
  struct sigaction sa {
  }, old{};
  sa.sa_handler = OnAlarm; // no SA_RESTART
  ASSERT_EQ(::sigaction(SIGALRM, &sa, &old), 0);
  ASSERT_EQ(::pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr), 0);
  const itimerval every{{0, 300}, {0, 300}};
  ::setitimer(ITIMER_REAL, &every, nullptr);

  const int error = WriteFully(fds[1], data);

  const itimerval stop{};
  ::setitimer(ITIMER_REAL, &stop, nullptr);
  ::sigaction(SIGALRM, &old, nullptr);
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  EXPECT_EQ(error, 0) << std::strerror(error);
  EXPECT_GT(alarms.load(), 0) << "no signal came while writing";
  EXPECT_TRUE(received == data) << "received " << received.size() << " of " << data.size();
}

TEST(WriteFully, GivesTheReasonOfAFailedWrite) {
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(WriteFully(fd, "x"), ENOSPC);
  ::close(fd);
  EXPECT_EQ(WriteFully(-1, "x"), EBADF);
}

} // namespace
