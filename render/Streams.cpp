// SPDX-License-Identifier: MIT
#include "Streams.h"

#include "AtomicFile.h"
#include "Error.h"
#include "TextPieces.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <new>
#include <optional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tintora::render {
namespace {

// Below this many bytes no text can be too long: a byte gives at most two units (an LF
// becomes CR LF).
constexpr std::size_t kBytesAlwaysShort = kMostUnits / 2;

// The units of a text read so far, counted in stretches that end where decoding starts
// afresh: after an ASCII byte other than CR in UTF-8, after an LF or a NUL in the other
// charsets (bytes that no character of theirs continues), so that the stretches' units
// add up to the whole text's.
class UnitCount {
public:
  explicit UnitCount(const TextCodec &codec) : codec_(codec) {}

  // Counts what the bytes read so far allow; returns the units counted.
  std::size_t Update(std::string_view bytes) {
    if (bytes.size() <= kBytesAlwaysShort) return 0;
    std::size_t cut = bytes.size();
    while (cut > std::max(counted_, looked_) && !EndsStretch(bytes[cut - 1]))
      --cut;
    looked_ = bytes.size();
    if (cut > counted_ && EndsStretch(bytes[cut - 1])) {
      units_ += TextUnits(bytes.substr(counted_, cut - counted_), codec_);
      counted_ = cut;
    }
    return units_;
  }

private:
  bool EndsStretch(char c) const {
    const auto b = static_cast<unsigned char>(c);
    return codec_.IsUtf8() ? b < 0x80 && b != '\r' : b == '\n' || b == 0;
  }

  const TextCodec &codec_;
  std::size_t counted_ = 0, looked_ = 0, units_ = 0;
};

// Appends everything fd gives to out; 0 or the errno value of the read that failed.
// Throws Error when a codec is given and the text grows too long.
int ReadInto(int fd, InputBytes &out, std::string_view what, const TextCodec *codec) {
  struct stat st {};
  std::size_t chunk = std::size_t{64} * 1024;
  // One read to the end of a file, in parts of a gigabyte at most so that the length is
  // checked before a file far too long is read whole.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    chunk = std::clamp(static_cast<std::size_t>(st.st_size) + 1, chunk, std::size_t{1} << 30);
  std::optional<UnitCount> units;
  if (codec != nullptr) units.emplace(*codec);
  for (;;) {
    const ssize_t n = ::read(fd, out.Room(chunk), chunk);
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    out.Added(static_cast<std::size_t>(n));
    if (units) {
      if (const std::size_t counted = units->Update(out.View()); counted > kMostUnits)
        throw Error(TooLongMessage(what));
    }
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

InputBytes ReadAll(int fd, std::string_view what, const TextCodec *codec) {
  InputBytes out;
  if (const int err = ReadInto(fd, out, what, codec); err != 0)
    throw Error(CannotMessage("read", what, err));
  return out;
}

InputBytes ReadFile(const std::string &path, const TextCodec *codec) {
  const std::string what = Quoted(path);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Error(CannotMessage("read", what, errno));
  InputBytes out;
  int err = 0;
  try {
    err = ReadInto(fd, out, what, codec);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  if (err != 0) throw Error(CannotMessage("read", what, err));
  return out;
}

std::string TooLongMessage(std::string_view what) {
  return "the text of " + std::string(what) + " is too long: over " + std::to_string(kMostUnits) +
         " UTF-16 code units, the most that are rendered";
}

void WriteAll(int fd, std::string_view bytes, std::string_view what) {
  if (const int err = WriteFully(fd, bytes); err != 0)
    throw Error(CannotMessage("write", what, err));
}

} // namespace tintora::render
