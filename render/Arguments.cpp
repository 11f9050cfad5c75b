// SPDX-License-Identifier: MIT
#include "Arguments.h"

#include "Error.h"

#include <cxxopts.hpp>

#include <algorithm>
#include <cstddef>
#include <iterator>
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

// The message on one line: a control character from an argument (a line break typed
// into a quoted value, say) is shown as \xHH.
std::string OneLine(std::string_view message) {
  std::string line;
  line.reserve(message.size());
  for (const char c : message) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b != 0x7F) {
      line.push_back(c);
      continue;
    }
    constexpr char kDigits[] = "0123456789ABCDEF";
    line += {'\\', 'x', kDigits[b >> 4], kDigits[b & 15]};
  }
  return line;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The options that take a value (the others are switches), as the parser knows them.
constexpr std::string_view kValued[] = {"from",    "to",         "via",   "blend", "html",
                                        "charset", "max-length", "count", "format"};
constexpr std::string_view kSwitches[] = {"merge", "stats"};

// "--name" or "--name=value": the name, if it is an option that takes a value.
bool TakesValue(std::string_view arg) {
  if (!arg.starts_with("--")) return false;
  arg.remove_prefix(2);
  arg = arg.substr(0, arg.find('='));
  return std::find(std::begin(kValued), std::end(kValued), arg) != std::end(kValued);
}

// A whole number from 1 up, digits only.
std::optional<std::uint64_t> ParseLength(std::string_view text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (n == 0) return std::nullopt;
  return n;
}

std::string BadColour(std::string_view value, std::string_view option) {
  return "bad colour " + Quoted(value) + " for " + std::string(option) +
         ": expected '#RRGGBB', red first ('#FF0000' is red)";
}

// The values of a parsed line as Options; a message for the first that is bad.
std::variant<Options, std::string> Read(const cxxopts::ParseResult &r) {
  Options o;
  if (!r.unmatched().empty()) return "unknown option " + Quoted(r.unmatched().front());
  auto last = [&](const char *name) -> std::optional<std::string> {
    if (r.count(name) == 0) return std::nullopt;
    return r[name].as<std::string>();
  };
  for (const char *name : {"from", "to"})
    if (const auto v = last(name)) {
      const std::optional<TColor> c = ParseColor(*v);
      if (!c) return BadColour(*v, std::string("--") + name);
      (name == std::string_view("from") ? o.from : o.to) = *c;
    }
  if (r.count("via"))
    for (const std::string &v : r["via"].as<std::vector<std::string>>()) {
      const std::optional<TColor> c = ParseColor(v);
      if (!c) return BadColour(v, "--via");
      o.via.push_back(*c);
    }
  if (const auto v = last("blend")) {
    if (*v == "rgb")
      o.blend = Blend::Rgb;
    else if (*v == "packed")
      o.blend = Blend::Packed;
    else if (*v == "oklab")
      o.blend = Blend::Oklab;
    else
      return "bad blend " + Quoted(*v) + " for --blend: expected 'rgb' or 'packed' or 'oklab'";
  }
  if (o.blend == Blend::Packed && !o.via.empty())
    return "option '--via' does not go with '--blend packed', which steps between two colours "
           "only";
  for (const char *name : {"html", "charset"})
    if (const auto v = last(name)) {
      if (v->empty()) return "option " + Quoted(std::string("--") + name) + " needs a value";
      (name == std::string_view("html") ? o.htmlPath : o.charset) = *v;
    }
  if (const auto v = last("max-length")) {
    o.maxLength = ParseLength(*v);
    if (!o.maxLength)
      return "bad length " + Quoted(*v) + " for --max-length: expected a whole number from 1";
    o.merge = true;
  }
  if (const auto v = last("count")) {
    if (*v == "chars")
      o.count = LengthUnit::Characters;
    else if (*v == "bytes")
      o.count = LengthUnit::Bytes;
    else
      return "bad unit " + Quoted(*v) + " for --count: expected 'chars' or 'bytes'";
  }
  if (const auto v = last("format")) {
    if (*v == "forum")
      o.format = OutputFormat::ForumCode;
    else if (*v == "ansi")
      o.format = OutputFormat::Terminal;
    else
      return "bad format " + Quoted(*v) + " for --format: expected 'forum' or 'ansi'";
  }
  o.merge = o.merge || r.count("merge") > 0;
  o.stats = r.count("stats") > 0;
  if (r.count("file")) {
    const auto &files = r["file"].as<std::vector<std::string>>();
    if (files.size() > 1)
      return "more than one input file (" + Quoted(files[0]) + " and " + Quoted(files[1]) + ")";
    o.inputPath = files[0];
  }
  return o;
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
  // The line up to --help or --version, which end it; "--" ends the options, and what
  // follows it is input files.
  std::vector<std::string> line{"tintora-render"};
  bool help = false, version = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--") {
      line.insert(line.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
      break;
    }
    if (arg == "--help" || arg == "-h" || arg == "--version") {
      (arg == "--version" ? version : help) = true;
      break;
    }
    line.emplace_back(arg);
    if (TakesValue(arg) && arg.find('=') == std::string_view::npos && i + 1 < args.size())
      line.emplace_back(args[++i]); // its value, whatever it looks like
  }

  cxxopts::Options parser("tintora-render");
  parser.allow_unrecognised_options();
  for (const std::string_view name : kValued)
    parser.add_options()(std::string(name), "",
                         name == "via" ? cxxopts::value<std::vector<std::string>>()
                                       : cxxopts::value<std::string>());
  for (const std::string_view name : kSwitches)
    parser.add_options()(std::string(name), "");
  parser.add_options()("file", "", cxxopts::value<std::vector<std::string>>());
  parser.parse_positional("file");
  std::vector<const char *> argv;
  argv.reserve(line.size());
  for (const std::string &arg : line)
    argv.push_back(arg.c_str());
  std::variant<Options, std::string> read;
  try {
    read = Read(parser.parse(static_cast<int>(argv.size()), argv.data()));
  } catch (const cxxopts::exceptions::missing_argument &) {
    // Only an option at the end of the line misses its value.
    return OneLine("option " + Quoted(line.back()) + " needs a value");
  } catch (const cxxopts::exceptions::exception &e) {
    return OneLine(e.what());
  }
  if (auto *o = std::get_if<Options>(&read)) {
    o->help = help;
    o->version = version;
    return read;
  }
  return OneLine(std::get<std::string>(read));
}

GradientStops StopsFor(const Options &o) {
  GradientStops stops{{o.from}, o.blend};
  stops.colours.insert(stops.colours.end(), o.via.begin(), o.via.end());
  stops.colours.push_back(o.to);
  return stops;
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
