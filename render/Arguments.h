// SPDX-License-Identifier: MIT
// tintora-render's command line: the options it takes, read from the arguments.
#pragma once

#include "Gradient.h"
#include "TColor.h"
#include "TextCodec.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace tintora::render {

struct Options {
  TColor from = clMoneyGreen; // the window's start colour
  TColor to = clGreen;        // the window's end colour
  Blend blend = Blend::Rgb;   // the window's blend
  std::optional<std::string> htmlPath;
  std::optional<std::string> charset;   // the locale's charset when unset
  std::optional<std::string> inputPath; // standard input when unset (or "-")
  bool help = false;                    // -h, --help: the rest of the line is not read
  bool version = false;                 // --version: the rest of the line is not read
};

// "#RRGGBB" or "RRGGBB" (hex digits in either case, red first) as a TColor (red in
// the lowest byte); nothing for anything else.
std::optional<TColor> ParseColor(std::string_view text);

// The command line without the program's name; a message saying what is wrong
// when it cannot be used.
std::variant<Options, std::string> ParseArguments(std::span<const std::string_view> args);

// The codec for --charset (or the locale's); throws Error for an unknown charset
// or one that does not keep ASCII as single bytes.
TextCodec CodecFor(const std::optional<std::string> &charset);

} // namespace tintora::render
