// SPDX-License-Identifier: MIT
// tintora-render: renders a text from a file or standard input into the forum code
// (standard output) and, on request, the preview markup (a file), without a window.
// The parsing and the program's steps live here; main.cpp only hands over the
// process's arguments and descriptors.
#pragma once

#include "AtomicFile.h"
#include "Gradient.h"
#include "TColor.h"
#include "TextCodec.h"

#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace tintora::render {

// A failure the user can act on; what() is the whole message, naming the path and
// the system's reason where there is one.
class Error : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct Options {
  TColor from = clMoneyGreen; // the window's start colour
  TColor to = clGreen;        // the window's end colour
  Blend blend = Blend::Rgb;   // the window's blend
  std::optional<std::string> htmlPath;
  std::optional<std::string> charset;   // the locale's charset when unset
  std::optional<std::string> inputPath; // standard input when unset (or "-")
  bool help = false;
};

// The usage text --help prints.
std::string_view Usage();

// "#RRGGBB" or "RRGGBB" (hex digits in either case, red first) as a TColor (red in
// the lowest byte); nothing for anything else.
std::optional<TColor> ParseColor(std::string_view text);

// The command line without the program's name; a message saying what is wrong
// when it cannot be used.
std::variant<Options, std::string> ParseArguments(std::span<const std::string_view> args);

// Every line break of a text given in pieces (CR LF, a lone LF, a lone CR) as CR LF,
// as the window holds a typed Enter. A CR at the end of one piece and an LF at the
// start of the next are one line break.
class LineBreaks {
public:
  // Appends piece to out with its line breaks made CR LF.
  void Append(std::u16string_view piece, std::u16string &out);

private:
  bool afterCr_ = false; // the last unit seen was a CR: an LF next belongs to it
};

// The same for a whole text.
std::u16string NormaliseLineBreaks(std::u16string_view text);

// The codec for --charset (or the locale's); throws Error for an unknown charset
// or one that does not keep ASCII as single bytes.
TextCodec CodecFor(const std::optional<std::string> &charset);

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

// Input bytes taken at a time when rendering: the outputs of one piece stay near a
// megabyte, whatever the length of the text.
inline constexpr std::size_t kPieceBytes = std::size_t{32} * 1024;

// The input's text as the renderer takes it, decoded and with every line break as
// CR LF, in pieces decoded from at most pieceBytes bytes each (more only when one
// character needs them), so the whole decoded text is never held at once.
class TextPieces {
public:
  // bytes and codec must outlive the pieces.
  TextPieces(std::string_view bytes, const TextCodec &codec, std::size_t pieceBytes = kPieceBytes);
  // The next piece into piece (replacing what it held); true when it is the last one.
  bool Next(std::u16string &piece);

private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
  std::size_t pieceBytes_;
  TextDecoder decoder_;
  LineBreaks breaks_;
  std::u16string decoded_;
};

// The number of UTF-16 code units of the input's text (one pass over its pieces);
// throws Error for an empty text or one longer than the renderer takes.
std::size_t TextUnits(std::string_view bytes, const TextCodec &codec);

// Renders the input's text of units code units piece by piece and hands each piece's
// outputs (those asked for) to sink, in storage reused from one piece to the next;
// joined, they are byte for byte what BuildGradient gives for the whole text.
void RenderPieces(std::string_view bytes, const TextCodec &codec, std::size_t units, TColor from,
                  TColor to, Blend blend, GradientRenderer::Outputs outputs,
                  const std::function<void(const GradientOutput &)> &sink,
                  std::size_t pieceBytes = kPieceBytes);

// The whole program: returns the exit status (0 success, 1 failure, 2 bad usage).
// The input is read and checked whole, and the --html file written, before the first
// byte reaches outFd; then the forum code is written piece by piece, and a write that
// fails partway ends the program with its message.
int Main(std::span<const std::string_view> args, int inFd, int outFd, std::ostream &err);

} // namespace tintora::render
