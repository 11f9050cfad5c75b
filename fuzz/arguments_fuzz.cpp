// SPDX-License-Identifier: MIT
// Fuzzes tintora-render's command line over arbitrary arguments and checks:
//   - reading it never throws: the line gives options or a message, the message one line
//     with every control character of a value escaped;
//   - the options keep their rules: --max-length at least 1 and implying --merge, no --via
//     with --blend packed, --count bytes only with --max-length;
//   - the options written back as a line ("--name=value" for each, the input file after
//     "--") read as the same options.
// Input: the arguments, separated by NUL bytes.
#include "Arguments.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

using namespace tintora;
using namespace tintora::render;

namespace {

[[noreturn]] void Fail(const char *what, const std::string &detail = {}) {
  std::fprintf(stderr, "arguments_fuzz: %s %s\n", what, detail.c_str());
  std::abort();
}
#define CHECK(cond, what)                                                                          \
  do {                                                                                             \
    if (!(cond)) Fail(what, #cond);                                                                \
  } while (0)

std::string Hex(TColor c) {
  char s[8];
  std::snprintf(s, sizeof s, "#%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  return s;
}

// The options as a command line that names each of them.
std::vector<std::string> LineOf(const Options &o) {
  std::vector<std::string> line = {"--from=" + Hex(o.from), "--to=" + Hex(o.to)};
  for (const TColor c : o.via)
    line.push_back("--via=" + Hex(c));
  line.push_back(std::string("--blend=") + (o.blend == Blend::Rgb      ? "rgb"
                                            : o.blend == Blend::Packed ? "packed"
                                                                       : "oklab"));
  if (o.merge) line.push_back("--merge");
  if (o.maxLength) line.push_back("--max-length=" + std::to_string(*o.maxLength));
  if (o.maxLength)
    line.push_back(std::string("--count=") +
                   (o.count == LengthUnit::Characters ? "chars" : "bytes"));
  line.push_back(std::string("--format=") +
                 (o.format == OutputFormat::ForumCode ? "forum" : "ansi"));
  if (o.stats) line.push_back("--stats");
  if (o.htmlPath) line.push_back("--html=" + *o.htmlPath);
  if (o.charset) line.push_back("--charset=" + *o.charset);
  if (o.help) line.push_back("--help");
  if (o.version) line.push_back("--version");
  if (o.inputPath && !o.help && !o.version) line.insert(line.end(), {"--", *o.inputPath});
  return line;
}

bool Same(const Options &a, const Options &b) {
  return a.from == b.from && a.to == b.to && a.via == b.via && a.blend == b.blend &&
         a.merge == b.merge && a.maxLength == b.maxLength && a.count == b.count &&
         a.format == b.format && a.stats == b.stats && a.htmlPath == b.htmlPath &&
         a.charset == b.charset && a.help == b.help && a.version == b.version &&
         (a.help || a.version || a.inputPath == b.inputPath);
}

std::variant<Options, std::string> Parse(const std::vector<std::string> &line) {
  const std::vector<std::string_view> args(line.begin(), line.end());
  return ParseArguments(args);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::vector<std::string> line;
  const std::string_view input(reinterpret_cast<const char *>(data), size);
  for (std::size_t pos = 0; pos <= input.size();) {
    const std::size_t end = std::min(input.find('\0', pos), input.size());
    line.emplace_back(input.substr(pos, end - pos));
    pos = end + 1;
  }
  if (size == 0) line.clear();

  const auto read = Parse(line); // an exception ends the run as a finding
  if (const auto *message = std::get_if<std::string>(&read)) {
    CHECK(!message->empty(), "an empty message");
    CHECK(std::none_of(message->begin(), message->end(),
                       [](char c) { return (c >= 0 && c < 0x20) || c == 0x7F; }),
          "a control character in a message");
    return 0;
  }
  const Options &o = std::get<Options>(read);
  CHECK(!o.maxLength || (*o.maxLength >= 1 && o.merge), "--max-length below 1 or not merged");
  CHECK(o.blend != Blend::Packed || o.via.empty(), "--via with --blend packed");
  CHECK(o.maxLength || o.count == LengthUnit::Characters, "--count without --max-length");
  CHECK(!o.htmlPath || !o.htmlPath->empty(), "an empty --html path");
  CHECK(!o.charset || !o.charset->empty(), "an empty --charset");

  const auto again = Parse(LineOf(o));
  if (const auto *message = std::get_if<std::string>(&again))
    Fail("written back, refused:", *message);
  CHECK(Same(o, std::get<Options>(again)), "written back, read as other options");
  return 0;
}
