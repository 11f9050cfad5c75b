// SPDX-License-Identifier: MIT
// tintora-render's command line: the options it takes, read from the arguments.
#pragma once

#include "ColorSteps.h"
#include "Fitting.h"
#include "TColor.h"
#include "TextCodec.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tintora::render {

// What goes to standard output.
enum class OutputFormat {
  ForumCode, // --format forum (the default)
  Terminal,  // --format ansi: the text in 24-bit terminal colours
};

struct Options {
  TColor from = clMoneyGreen;                // the window's start colour
  TColor to = clGreen;                       // the window's end colour
  std::vector<TColor> via;                   // --via: stops between from and to, in order
  Blend blend = Blend::Rgb;                  // the window's blend
  bool merge = false;                        // --merge, or implied by --max-length
  std::optional<std::uint64_t> maxLength;    // --max-length: at least 1
  LengthUnit count = LengthUnit::Characters; // --count: how --max-length counts
  OutputFormat format = OutputFormat::ForumCode;
  bool stats = false; // --stats
  std::optional<std::string> htmlPath;
  std::optional<std::string> charset;   // the locale's charset when unset
  std::optional<std::string> inputPath; // standard input when unset (or "-")
  bool help = false;                    // -h, --help: the rest of the line is not read
  bool version = false;                 // --version: the rest of the line is not read
};

// "#RRGGBB" or "RRGGBB" (hex digits in either case, red first) as a TColor (red in
// the lowest byte); nothing for anything else.
std::optional<TColor> ParseColor(std::string_view text);

// The command line without the program's name, read as GNU tools read theirs (options
// by their whole names, "--name=value" or "--name value", -h alone or bundled, "--"
// ending the options, input files anywhere); a one-line message saying what is wrong
// when it cannot be used: an unknown option, a missing or bad value, a value given to a
// switch, two input files, --via with --blend packed, --count without --max-length.
// --help and --version end the line: what follows their argument is not read. Not
// thread-safe (getopt_long's state is the process's).
std::variant<Options, std::string> ParseArguments(std::span<const std::string_view> args);

// The stops of the options' gradient: from, the --via colours, to.
GradientStops StopsFor(const Options &o);

// The codec for --charset (or the locale's); throws Error for an unknown charset
// or one that does not keep ASCII as single bytes.
TextCodec CodecFor(const std::optional<std::string> &charset);

// A one-line message when the output the options ask for cannot be written in the codec's
// charset: --format ansi with a charset that writes some character with control bytes
// (TextCodec::WritesControlBytes: the escape and shift bytes of ISO-2022-JP), which the
// terminal would act on; nothing otherwise.
std::optional<std::string> CharsetRefusal(const Options &o, const TextCodec &codec);

} // namespace tintora::render
