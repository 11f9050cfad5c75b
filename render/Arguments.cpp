// SPDX-License-Identifier: MIT
#include "Arguments.h"

#include "Error.h"

#include <stdexcept>

namespace tintora::render {
namespace {

// s in single quotes, appended in place: GCC 12 at -O3 reports a false -Wrestrict on
// "'" + std::string(s).
std::string Quoted(std::string_view s) {
  std::string quoted(1, '\'');
  quoted.append(s).push_back('\'');
  return quoted;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

} // namespace

std::optional<TColor> ParseColor(std::string_view text) {
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() != 6) return std::nullopt;
  int rgb = 0;
  for (char c : text) {
    const int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    rgb = rgb * 16 + d;
  }
  // #RRGGBB holds red highest; a TColor holds red lowest.
  const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  return static_cast<TColor>(r | (g << 8) | (b << 16));
}

std::variant<Options, std::string> ParseArguments(std::span<const std::string_view> args) {
  Options o;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
      if (o.inputPath)
        return "more than one input file (" + Quoted(*o.inputPath) + " and " + Quoted(arg) + ")";
      o.inputPath = std::string(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      o.help = true;
      return o;
    }
    if (arg == "--version") {
      o.version = true;
      return o;
    }
    std::string_view name = arg;
    std::optional<std::string_view> value;
    if (const auto eq = arg.find('='); eq != std::string_view::npos && arg.starts_with("--")) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    if (name != "--from" && name != "--to" && name != "--blend" && name != "--html" &&
        name != "--charset")
      return "unknown option " + Quoted(arg);
    if (!value) {
      if (i + 1 >= args.size()) return "option " + Quoted(name) + " needs a value";
      value = args[++i];
    }
    if (name == "--from" || name == "--to") {
      const std::optional<TColor> c = ParseColor(*value);
      if (!c)
        return "bad colour " + Quoted(*value) + " for " + std::string(name) +
               ": expected '#RRGGBB', red first ('#FF0000' is red)";
      (name == "--from" ? o.from : o.to) = *c;
    } else if (name == "--blend") {
      if (*value == "rgb")
        o.blend = Blend::Rgb;
      else if (*value == "packed")
        o.blend = Blend::Packed;
      else
        return "bad blend " + Quoted(*value) + " for --blend: expected 'rgb' or 'packed'";
    } else if (value->empty()) {
      return "option " + Quoted(name) + " needs a value";
    } else if (name == "--html") {
      o.htmlPath = std::string(*value);
    } else {
      o.charset = std::string(*value);
    }
  }
  return o;
}

TextCodec CodecFor(const std::optional<std::string> &charset) {
  if (!charset) return TextCodec::ForLocale();
  std::optional<TextCodec> codec;
  try {
    codec = TextCodec::ForCharset(*charset);
  } catch (const std::invalid_argument &) {
    throw Error("unknown charset " + Quoted(*charset) + " (iconv -l lists the known names)");
  }
  // The markup around every character is ASCII bytes, so the charset must write
  // ASCII as itself (UTF-16, UTF-32 or EBCDIC would give a mix of two encodings).
  if (!codec->AsciiCompatible())
    throw Error("charset " + Quoted(*charset) +
                " does not write ASCII as single bytes; an 8-bit charset is needed");
  return *codec;
}

} // namespace tintora::render
