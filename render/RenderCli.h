// tintora-render: renders a text from a file or standard input into the forum code
// (standard output) and, on request, the preview markup (a file), without a window.
// The parsing and the program's steps live here; main.cpp only hands over the
// process's arguments and descriptors.
#pragma once

#include "AtomicFile.h"
#include "Gradient.h"
#include "TColor.h"
#include "TextCodec.h"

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

// Every line break of the text (CR LF, a lone LF, a lone CR) as CR LF, as the
// window holds a typed Enter.
std::u16string NormaliseLineBreaks(std::u16string_view text);

// The codec for --charset (or the locale's); throws Error for an unknown charset
// or one that does not keep ASCII as single bytes.
TextCodec CodecFor(const std::optional<std::string> &charset);

// Decodes the 8-bit input, normalises its line breaks and renders it; throws
// Error for an empty text.
GradientOutput RenderInput(std::string_view bytes, const TextCodec &codec, TColor from, TColor to,
                           Blend blend = Blend::Rgb);

// All bytes from a stream (what names it: "standard input") / a named file; throws
// FileError naming it with the system's reason.
std::string ReadAll(int fd, std::string_view what);
std::string ReadFile(const std::string &path);

// Writes bytes in full to a stream; throws FileError naming what on failure.
void WriteAll(int fd, std::string_view bytes, std::string_view what);

// The whole program: returns the exit status (0 success, 1 failure, 2 bad usage).
// Nothing reaches outFd unless the whole text was rendered and the --html file written.
int Main(std::span<const std::string_view> args, int inFd, int outFd, std::ostream &err);

} // namespace tintora::render
