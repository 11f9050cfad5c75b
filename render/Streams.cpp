// SPDX-License-Identifier: MIT
#include "Streams.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tintora::render {
namespace {

// Appends everything fd gives to out; 0 or the errno value of the read that failed.
int ReadInto(int fd, InputBytes &out) {
  struct stat st {};
  std::size_t chunk = std::size_t{64} * 1024;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    chunk = std::max(chunk, static_cast<std::size_t>(st.st_size) + 1); // one read to the end
  for (;;) {
    const ssize_t n = ::read(fd, out.Room(chunk), chunk);
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    out.Added(static_cast<std::size_t>(n));
  }
}

} // namespace

InputBytes::InputBytes(InputBytes &&other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

InputBytes &InputBytes::operator=(InputBytes &&other) noexcept {
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  std::swap(capacity_, other.capacity_);
  return *this;
}

InputBytes::~InputBytes() {
  if (data_ != nullptr) ::munmap(data_, capacity_);
}

char *InputBytes::Room(std::size_t more) {
  if (capacity_ - size_ >= more) return data_ + size_;
  // Whole huge pages: the input is walked more than once, and with small pages most of a
  // walk's first pass goes on mapping them.
  constexpr std::size_t kHuge = std::size_t{2} << 20;
  const std::size_t want =
      (std::max({size_ + more, 2 * capacity_, kHuge}) + kHuge - 1) / kHuge * kHuge;
  char *p;
  if (data_ == nullptr) {
    // Room for one huge page more than asked, cut back to an aligned stretch.
    void *m =
        ::mmap(nullptr, want + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) throw std::bad_alloc();
    const std::size_t skip = (kHuge - reinterpret_cast<std::uintptr_t>(m) % kHuge) % kHuge;
    p = static_cast<char *>(m) + skip;
    if (skip > 0) ::munmap(m, skip);
    ::munmap(p + want, kHuge - skip);
  } else {
    // mremap moves the pages written so far without copying; pages it adds cost nothing
    // until written.
    void *m = ::mremap(data_, capacity_, want, MREMAP_MAYMOVE);
    if (m == MAP_FAILED) throw std::bad_alloc();
    p = static_cast<char *>(m);
  }
  ::madvise(p, want, MADV_HUGEPAGE); // a hint: without it the pages are small
  data_ = p;
  capacity_ = want;
  return data_ + size_;
}

InputBytes ReadAll(int fd, std::string_view what) {
  InputBytes out;
  if (const int err = ReadInto(fd, out); err != 0) throw FileError::ForStream("read", what, err);
  return out;
}

InputBytes ReadFile(const std::string &path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw FileError::ForPath("read", path, errno);
  InputBytes out;
  const int err = ReadInto(fd, out);
  ::close(fd);
  if (err != 0) throw FileError::ForPath("read", path, err);
  return out;
}

void WriteAll(int fd, std::string_view bytes, std::string_view what) {
  if (const int err = WriteFully(fd, bytes); err != 0)
    throw FileError::ForStream("write", what, err);
}

} // namespace tintora::render
