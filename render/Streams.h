// SPDX-License-Identifier: MIT
// tintora-render's bytes in and out: the input read whole (from a descriptor or a named
// file) into memory that grows without copying, and bytes written in full to a
// descriptor. Failures throw Error naming the file or stream.
#pragma once

#include "TextCodec.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace tintora::render {

// The input's bytes, in memory that grows by moving pages rather than copying them,
// so holding N bytes read from a pipe costs N bytes, not twice that while it grows.
class InputBytes {
public:
  InputBytes() = default;
  InputBytes(InputBytes &&other) noexcept;
  InputBytes &operator=(InputBytes &&other) noexcept;
  ~InputBytes();

  std::string_view View() const { return {data_, size_}; }
  // Room for at least more bytes after the end; returns where they go (std::bad_alloc
  // when there is no memory for them).
  char *Room(std::size_t more);
  // Counts n bytes written into the room as part of the input.
  void Added(std::size_t n) { size_ += n; }

private:
  char *data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// The most UTF-16 code units the renderers take: 2^31 - 1.
inline constexpr std::size_t kMostUnits = 2147483647;

// All bytes from a stream (what names it: "standard input") / a named file; throws
// Error naming it with the system's reason. With a codec, the text's length is checked
// while it is read: once its bytes decoded by the codec, every line break as CR LF, hold
// more than kMostUnits units, reading stops with an Error that names the input and the
// limit, so endless input (/dev/zero) takes no more memory than the limit needs.
InputBytes ReadAll(int fd, std::string_view what, const TextCodec *codec = nullptr);
InputBytes ReadFile(const std::string &path, const TextCodec *codec = nullptr);

// "the text of <what> is too long: over 2147483647 UTF-16 code units, ...", what naming
// the input.
std::string TooLongMessage(std::string_view what);

// Writes bytes in full to a stream; throws Error naming what on failure.
void WriteAll(int fd, std::string_view bytes, std::string_view what);

} // namespace tintora::render
