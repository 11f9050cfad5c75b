// SPDX-License-Identifier: MIT
// tintora-render's bytes in and out: the input read whole (from a descriptor or a named
// file) into memory that grows without copying, and bytes written in full to a
// descriptor. Failures throw FileError naming the file or stream.
#pragma once

#include "AtomicFile.h"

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

// All bytes from a stream (what names it: "standard input") / a named file; throws
// FileError naming it with the system's reason.
InputBytes ReadAll(int fd, std::string_view what);
InputBytes ReadFile(const std::string &path);

// Writes bytes in full to a stream; throws FileError naming what on failure.
void WriteAll(int fd, std::string_view bytes, std::string_view what);

} // namespace tintora::render
