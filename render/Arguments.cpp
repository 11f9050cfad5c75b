// SPDX-License-Identifier: MIT
#include "Arguments.h"

#include "Error.h"

#include <getopt.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace tintora::render {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Every option of the command line, once: its name and whether it takes a value, and the
// code getopt_long gives for it: the next one above every character for each, so that no
// short option's code is one of them; 'h' for --help, which -h is too.
constexpr int kFirstCode = 256;
constexpr std::array kOptions = [] {
  const std::pair<const char *, int> options[] = {
      {"from", required_argument},
      {"to", required_argument},
      {"via", required_argument},
      {"blend", required_argument},
      {"html", required_argument},
      {"charset", required_argument},
      {"max-length", required_argument},
      {"count", required_argument},
      {"format", required_argument},
      {"merge", no_argument},
      {"stats", no_argument},
      {"help", no_argument},
      {"version", no_argument},
  };
  std::array<option, std::size(options) + 1> table{}; // ends with an empty entry
  int code = kFirstCode;
  for (std::size_t i = 0; i < std::size(options); ++i) {
    const auto [name, hasArg] = options[i];
    const bool help = std::string_view(name) == "help";
    table[i] = {name, hasArg, nullptr, help ? 'h' : code++};
  }
  return table;
}();

// The code of the option named `name`; a name not in kOptions stops the build.
consteval int Code(std::string_view name) {
  for (const option &o : kOptions)
    if (o.name != nullptr && name == o.name) return o.val;
  throw std::invalid_argument("not an option's name");
}

std::string LongName(int code) {
  for (const option &o : kOptions)
    if (o.name != nullptr && o.val == code) return std::string("--") + o.name;
  return "-" + std::string(1, static_cast<char>(code));
}

bool IsName(std::string_view name) {
  for (const option &o : kOptions)
    if (o.name != nullptr && name == o.name) return true;
  return false;
}

// "--name" of an argument "--name" or "--name=value".
std::string_view NameOf(std::string_view arg) { return arg.substr(0, arg.find('=')); }

// The values given on a line, as written: the last of each option, every --via, the files.
struct Given {
  std::optional<std::string> values[std::size(kOptions)];
  std::vector<std::string> via, files;
  bool merge = false, stats = false, help = false, version = false;

  std::optional<std::string> &operator[](int code) {
    return values[static_cast<std::size_t>(code - kFirstCode)];
  }
};

// The line read into what it gives, with getopt_long: options by their exact names only,
// "--name=value" or "--name value" (the next argument, whatever it looks like), -h alone
// or in a bundle, "--" ending the options, arguments that are not options taken as input
// files wherever they stand. --help and --version end the line after their argument.
// A message naming the option for anything else.
std::variant<Given, std::string> Scan(std::span<const std::string_view> args) {
  std::vector<std::string> strings{"tintora-render"};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char *> argv;
  argv.reserve(strings.size() + 1);
  for (std::string &s : strings)
    argv.push_back(s.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(strings.size());

  Given given;
  // "-": every argument in its order, files as code 1 (whatever POSIXLY_CORRECT says);
  // ":": a missing value is told apart from an unknown option; no message of getopt's own.
  opterr = 0;
  optind = 0; // from the start, all of getopt's state anew
  for (;;) {
    const int at = optind == 0 ? 1 : optind; // the argument being read
    int index = -1;
    const int code = getopt_long(argc, argv.data(), "-:h", kOptions.data(), &index);
    if (code == -1) break;
    const std::string_view arg = strings[static_cast<std::size_t>(at)];
    // getopt_long takes any unambiguous beginning of a name; only whole names are.
    if (code != 1 && arg.starts_with("--") && !IsName(NameOf(arg).substr(2)))
      return "unknown option " + Quoted(NameOf(arg));
    switch (code) {
    case 1:
      given.files.emplace_back(optarg);
      continue;
    case ':':
      return "option " + Quoted(LongName(optopt)) + " needs a value";
    case '?':
      if (arg.starts_with("--")) return "option " + Quoted(NameOf(arg)) + " takes no value";
      if (optopt > ' ' && optopt < 0x7F)
        return "unknown option " + Quoted("-" + std::string(1, static_cast<char>(optopt))) +
               (arg.size() > 2 ? " in " + Quoted(arg) : "");
      return "unknown option " + Quoted(arg);
    case Code("merge"):
      given.merge = true;
      continue;
    case Code("stats"):
      given.stats = true;
      continue;
    case Code("help"):
    case Code("version"):
      (code == Code("help") ? given.help : given.version) = true;
      // The rest of a bundle ("-hx") is still read.
      if (optind != at) return given;
      continue;
    case Code("via"):
      given.via.emplace_back(optarg);
      continue;
    default:
      given[code] = optarg;
    }
  }
  if (given.help || given.version) return given;
  for (int i = optind; i < argc; ++i)
    given.files.push_back(strings[static_cast<std::size_t>(i)]);
  return given;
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

std::string BadColor(std::string_view value, std::string_view option) {
  return "bad colour " + Quoted(value) + " for " + std::string(option) +
         ": expected '#RRGGBB', red first ('#FF0000' is red)";
}

// The values of a line as Options; a message for the first that is bad.
std::variant<Options, std::string> Read(Given &given) {
  Options o;
  for (const int code : {Code("from"), Code("to")})
    if (const auto &v = given[code]) {
      const std::optional<TColor> c = ParseColor(*v);
      if (!c) return BadColor(*v, LongName(code));
      (code == Code("from") ? o.from : o.to) = *c;
    }
  for (const std::string &v : given.via) {
    const std::optional<TColor> c = ParseColor(v);
    if (!c) return BadColor(v, "--via");
    o.via.push_back(*c);
  }
  if (const auto &v = given[Code("blend")]) {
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
  for (const int code : {Code("html"), Code("charset")})
    if (auto &v = given[code]) {
      if (v->empty()) return "option " + Quoted(LongName(code)) + " needs a value";
      (code == Code("html") ? o.htmlPath : o.charset) = std::move(*v);
    }
  if (const auto &v = given[Code("max-length")]) {
    o.maxLength = ParseLength(*v);
    if (!o.maxLength)
      return "bad length " + Quoted(*v) + " for --max-length: expected a whole number from 1";
    o.merge = true;
  }
  if (const auto &v = given[Code("count")]) {
    if (*v == "chars")
      o.count = LengthUnit::Characters;
    else if (*v == "bytes")
      o.count = LengthUnit::Bytes;
    else
      return "bad unit " + Quoted(*v) + " for --count: expected 'chars' or 'bytes'";
    if (!o.maxLength) return "option '--count' goes with '--max-length' only";
  }
  if (const auto &v = given[Code("format")]) {
    if (*v == "forum")
      o.format = OutputFormat::ForumCode;
    else if (*v == "ansi")
      o.format = OutputFormat::Terminal;
    else
      return "bad format " + Quoted(*v) + " for --format: expected 'forum' or 'ansi'";
  }
  o.merge = o.merge || given.merge;
  o.stats = given.stats;
  o.help = given.help;
  o.version = given.version;
  if (given.files.size() > 1)
    return "more than one input file (" + Quoted(given.files[0]) + " and " +
           Quoted(given.files[1]) + ")";
  if (!given.files.empty()) o.inputPath = std::move(given.files[0]);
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
  auto scanned = Scan(args);
  if (auto *message = std::get_if<std::string>(&scanned)) return std::move(*message);
  return Read(std::get<Given>(scanned));
}

GradientStops StopsFor(const Options &o) {
  GradientStops stops{{o.from}, o.blend};
  stops.colors.insert(stops.colors.end(), o.via.begin(), o.via.end());
  stops.colors.push_back(o.to);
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

std::optional<std::string> CharsetRefusal(const Options &o, const TextCodec &codec) {
  if (o.format != OutputFormat::Terminal || !codec.WritesControlBytes()) return std::nullopt;
  return "option '--format ansi' does not go with charset " + Quoted(codec.Charset()) +
         ", which writes characters with control bytes (escape or shift codes) that the "
         "terminal would act on";
}

} // namespace tintora::render
