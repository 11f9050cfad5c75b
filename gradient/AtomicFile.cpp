// SPDX-License-Identifier: MIT
#include "AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tintora {
namespace {

// Six letters or digits for a temporary name, from the system's random source (or
// the clock and a counter when it has none to give).
std::string RandomSuffix() {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static unsigned counter = 0;
  unsigned char bytes[6];
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    auto x = static_cast<unsigned long long>(
                 std::chrono::steady_clock::now().time_since_epoch().count()) ^
             (static_cast<unsigned long long>(::getpid()) << 32) ^ ++counter;
    for (unsigned char &b : bytes) {
      b = static_cast<unsigned char>(x);
      x = x * 6364136223846793005ULL + 1442695040888963407ULL;
      b ^= static_cast<unsigned char>(x >> 56);
    }
  }
  std::string s(6, 'x');
  for (std::size_t i = 0; i < 6; ++i)
    s[i] = kChars[bytes[i] % (sizeof kChars - 1)];
  return s;
}

// The temporary files being written, for RemoveTemporaryFiles: lock-free slots, so that a
// signal handler reads them safely.
std::atomic<const char *> gTemporary[8];
static_assert(std::atomic<const char *>::is_always_lock_free);

// A descriptor of the process's own, open for writing, on the file st describes; -1 when
// there is none. Every open descriptor is looked at (/proc/self/fd lists them), or the
// three standard ones without /proc.
int OwnStreamOn(const struct stat &st) {
  auto matches = [&](int fd) {
    struct stat other {};
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && ::fstat(fd, &other) == 0 &&
           other.st_dev == st.st_dev && other.st_ino == st.st_ino;
  };
  if (DIR *dir = ::opendir("/proc/self/fd")) {
    int found = -1;
    while (const dirent *e = ::readdir(dir)) {
      char *end = nullptr;
      const long fd = std::strtol(e->d_name, &end, 10);
      if (end != e->d_name && *end == '\0' && fd != ::dirfd(dir) && matches(static_cast<int>(fd))) {
        found = static_cast<int>(fd);
        break;
      }
    }
    ::closedir(dir);
    return found;
  }
  for (int fd = 0; fd <= 2; ++fd)
    if (matches(fd)) return fd;
  return -1;
}

// Where the symbolic links at the end of path lead, followed one after another as
// open() with O_CREAT follows them: the name the last link holds (taken from that link's
// folder when it is relative), or path itself when it is no link. For a name whose
// links end at nothing; 0, or the errno value of a link that cannot be read (ELOOP after
// 40 links).
int FollowLinks(std::string &path) {
  for (int links = 0; links < 40; ++links) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
    char to[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), to, sizeof to);
    if (n < 0) return errno;
    if (static_cast<std::size_t>(n) == sizeof to) return ENAMETOOLONG;
    std::string next(to, static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    if (!next.starts_with('/') && slash != std::string::npos) next.insert(0, path, 0, slash + 1);
    path = std::move(next);
  }
  return ELOOP;
}

} // namespace

FileError FileError::ForPath(std::string_view action, std::string_view path, int error,
                             std::string folder) {
  return FileError("Cannot " + std::string(action) + " file \"" + std::string(path) +
                       "\": " + std::strerror(error),
                   error, std::move(folder));
}

FileError FileError::ForStream(std::string_view action, std::string_view what, int error) {
  return FileError("Cannot " + std::string(action) + " " + std::string(what) + ": " +
                       std::strerror(error),
                   error);
}

int WriteFully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO; // no progress and no reason: never loop forever
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

AtomicFile::AtomicFile(std::string path, Existing existing)
    : path_(std::move(path)), target_(path_) {
  if (path_.empty()) Fail(ENOENT);
  struct stat st {};
  if (existing == Existing::FollowLink) {
    if (::lstat(path_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      // The file the link names. A link the system follows to a name that is no path
      // (/proc/self/fd/N of a pipe) is left for stat and open to follow.
      if (char *real = ::realpath(path_.c_str(), nullptr)) {
        target_ = real;
        std::free(real);
      } else if (::stat(path_.c_str(), &st) != 0) {
        // A link to no file: the file is created where the last link points, as ">"
        // creates it; links that go round are refused.
        const int error = errno;
        if (error != ENOENT) Fail(error);
        if (const int unread = FollowLinks(target_); unread != 0) Fail(unread);
      }
    }
  }
  const int found = existing == Existing::FollowLink ? ::stat(target_.c_str(), &st)
                                                     : ::lstat(target_.c_str(), &st);
  const bool keep = found == 0 && existing == Existing::FollowLink && S_ISREG(st.st_mode);
  if (found == 0 && existing == Existing::FollowLink && !S_ISDIR(st.st_mode)) {
    if (const int own = OwnStreamOn(st); own >= 0) {
      fd_ = ::fcntl(own, F_DUPFD_CLOEXEC, 0);
      if (fd_ < 0) Fail(errno);
      return;
    }
    if (!S_ISREG(st.st_mode)) {
      fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd_ < 0) Fail(errno);
      return;
    }
  }
  // A folder cannot be replaced; found here, before anything is created or written.
  if (found == 0 && S_ISDIR(st.st_mode)) Fail(EISDIR);
  // A file the process may not write to is refused, as ">" refuses it, though the
  // folder would take its replacement.
  if (keep && ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) Fail(errno);

  const std::size_t slash = target_.rfind('/');
  const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  if (base.empty()) Fail(EISDIR);
  const std::string dir = slash == std::string::npos ? "./" : target_.substr(0, slash + 1);
  // No signal handler runs between the file's creation and its place in gTemporary (a
  // signal that comes meanwhile is handled after).
  sigset_t all, old;
  sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, &old);
  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && fd_ < 0 && error == EEXIST; ++attempt) {
    temp_.assign(dir).append(".").append(base).append(".").append(RandomSuffix());
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    error = fd_ < 0 ? errno : 0;
  }
  if (fd_ >= 0)
    for (int i = 0; i < static_cast<int>(std::size(gTemporary)) && slot_ < 0; ++i) {
      const char *none = nullptr;
      if (gTemporary[i].compare_exchange_strong(none, temp_.c_str())) slot_ = i;
    }
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (fd_ < 0) {
    temp_.clear();                                                     // nothing was created
    Fail(error, dir.size() > 1 ? dir.substr(0, dir.size() - 1) : dir); // the folder refused
  }
  if (keep) {
    // The owner first: a change of owner clears the set-user-ID and set-group-ID bits. Those
    // bits are kept only with the owner and group they came with.
    mode_t mode = st.st_mode & 07777;
    if (::fchown(fd_, st.st_uid, st.st_gid) != 0) mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    if (::fchmod(fd_, mode) != 0) Fail(errno);
  }
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
  Forget(); // after the unlink: a signal between them removes nothing that is there
}

void AtomicFile::Forget() noexcept {
  if (slot_ >= 0) gTemporary[slot_].store(nullptr);
  slot_ = -1;
}

void AtomicFile::RemoveTemporaryFiles() noexcept {
  for (std::atomic<const char *> &slot : gTemporary)
    if (const char *path = slot.exchange(nullptr)) ::unlink(path);
}

void AtomicFile::Fail(int error, std::string folder) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  Forget();
  temp_.clear();
  throw FileError::ForPath("write", path_, error, std::move(folder));
}

void AtomicFile::Write(std::string_view bytes) {
  if (fd_ < 0) Fail(EBADF); // after a failure or a commit
  if (const int error = WriteFully(fd_, bytes); error != 0) Fail(error);
}

void AtomicFile::Commit() {
  if (fd_ < 0) Fail(EBADF);
  const int closed = ::close(fd_);
  fd_ = -1;
  // Linux releases the descriptor even when close reports EINTR; the data is written.
  if (closed != 0 && errno != EINTR) Fail(errno);
  if (temp_.empty()) return; // written in place
  if (::rename(temp_.c_str(), target_.c_str()) != 0) Fail(errno);
  Forget();
  temp_.clear();
}

void WriteFileAtomically(const std::string &path, std::string_view bytes,
                         AtomicFile::Existing existing) {
  AtomicFile file(path, existing);
  file.Write(bytes);
  file.Commit();
}

} // namespace tintora
