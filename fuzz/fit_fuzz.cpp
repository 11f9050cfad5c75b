// SPDX-License-Identifier: MIT
// Fuzzes tintora-render's runs (--merge, --max-length) over arbitrary texts, stops, blends,
// charsets and limits, and checks the forum code against the per-character code of the
// same text and colours:
//   - --max-length: the code fits the limit in its unit (characters, a surrogate pair one,
//     or bytes of the charset), or the plan is refused exactly when even one tag pair for
//     each markup character and each stretch between them does not fit; the merged code
//     exactly when it fits, otherwise one tag pair more would not fit;
//   - read back without its tags, the code is the text (every line break CR LF), and no
//     tag falls between a CR and its LF or inside a character;
//   - every run's colour is the colour of one of its characters; '[' and ']' are alone in
//     their runs; the renderer's tag count is the number of runs;
//   - valid UTF-8 rendered from its bytes (in pieces of any size) gives the same forum
//     code, markup and terminal output as the decoded text.
// Input: a flags byte (bit 0 OKLab, bit 1 GBK, bit 2 --count bytes, bits 3-4 the number
// of --via stops), 3 bytes each for --from, --to and the --via stops (red first), 2 bytes
// placing the limit between the bare text's length and past the merged code's, 1 byte
// for the piece size, then the text's bytes in the charset.
#include "Arguments.h"
#include "Error.h"
#include "RunRenderer.h"
#include "Runs.h"
#include "TextPieces.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

using namespace tintora;
using namespace tintora::render;

namespace {

[[noreturn]] void Fail(const char *what, const std::string &detail = {}) {
  std::fprintf(stderr, "fit_fuzz: %s %s\n", what, detail.c_str());
  std::abort();
}
#define CHECK(cond, what)                                                                          \
  do {                                                                                             \
    if (!(cond)) Fail(what, #cond);                                                                \
  } while (0)

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The colour of "[color=#RRGGBB]" at code[pos] (red in the low byte); fails on anything else.
std::uint32_t TagAt(std::string_view code, std::size_t pos) {
  CHECK(code.substr(pos, 8) == "[color=#" && code.size() >= pos + 15 && code[pos + 14] == ']',
        "a tag pair opens");
  std::uint32_t rgb = 0;
  for (std::size_t j = pos + 8; j < pos + 14; ++j) {
    const int d = Hex(code[j]);
    CHECK(d >= 0, "upper-case hex digits");
    rgb = rgb * 16 + static_cast<std::uint32_t>(d);
  }
  return (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
}

// One character of the per-character code, or a line break.
struct Char {
  std::string bytes; // "\r\n" for a line break
  std::uint32_t color = 0;
  bool lineBreak = false;
};

// The per-character forum code read back: "[color=#RRGGBB]" c "[/color]" or CR LF.
std::vector<Char> ReadPerCharacter(std::string_view code) {
  std::vector<Char> chars;
  for (std::size_t pos = 0; pos < code.size();) {
    if (code.substr(pos, 2) == "\r\n") {
      chars.push_back({"\r\n", 0, true});
      pos += 2;
      continue;
    }
    const std::uint32_t color = TagAt(code, pos);
    const std::size_t end = code.find("[/color]", pos + 16); // the character is one byte or more
    CHECK(end != std::string_view::npos, "per-character tag pair closes");
    chars.push_back({std::string(code.substr(pos + 15, end - pos - 15)), color, false});
    pos = end + 8;
  }
  return chars;
}

// The code's length as a forum counts it: bytes, or characters with a pair as one.
std::uint64_t Length(std::string_view code, const TextCodec &codec, LengthUnit unit) {
  if (unit == LengthUnit::Bytes) return code.size();
  std::uint64_t n = 0;
  for (const char16_t u : codec.Decode(code))
    n += u >= 0xDC00 && u < 0xE000 ? 0 : 1;
  return n;
}

std::string Render(const InputText &text, const GradientStops &stops, const RunPlan &plan,
                   Output output, std::optional<TextFigures> *figures = nullptr) {
  std::string out;
  auto f = RenderOutput(text, stops, plan, output, [&](std::string_view p) { out += p; });
  if (figures != nullptr) *figures = f;
  return out;
}

// Reads the merged or fitted code's runs along the characters: every run holds whole
// characters of the text in order (line breaks too), and line breaks alone lie between
// runs. A run closes at the first "[/color]" after its first character: a '[' of the text
// is never inside a run with others, and no character of an ASCII-compatible charset
// starts with '[' but '[' itself.
void CheckRuns(std::string_view code, const std::vector<Char> &chars, std::uint64_t tags) {
  for (std::size_t pos = code.find('\r'); pos != std::string_view::npos;
       pos = code.find('\r', pos + 1))
    CHECK(pos + 1 < code.size() && code[pos + 1] == '\n', "a tag between CR and LF");
  std::size_t next = 0, pos = 0;
  std::uint64_t runs = 0;
  while (pos < code.size()) {
    if (code.substr(pos, 2) == "\r\n") {
      CHECK(next < chars.size() && chars[next].lineBreak, "a line break where the text has one");
      ++next;
      pos += 2;
      continue;
    }
    const std::uint32_t color = TagAt(code, pos);
    pos += 15;
    ++runs;
    std::set<std::uint32_t> colors;
    std::size_t characters = 0;
    bool markup = false;
    while (characters == 0 || code.substr(pos, 8) != "[/color]") {
      CHECK(next < chars.size(), "a run holds more than the text");
      const Char &c = chars[next++];
      CHECK(code.compare(pos, c.bytes.size(), c.bytes) == 0,
            "a run holds the text's characters, whole, in order");
      pos += c.bytes.size();
      CHECK(!c.lineBreak || characters > 0, "a run starts with a character");
      if (c.lineBreak) continue;
      ++characters;
      colors.insert(c.color);
      markup = markup || c.bytes == "[" || c.bytes == "]";
    }
    pos += 8;
    CHECK(colors.count(color) == 1, "a run's colour is one of its characters'");
    CHECK(!markup || characters == 1, "a markup character alone in its run");
  }
  CHECK(next == chars.size(), "the code holds every character");
  CHECK(runs == tags, "the tag count is the number of runs");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 10) return 0;
  const std::uint8_t flags = data[0];
  const std::size_t vias = (flags >> 3) & 3;
  const std::size_t head = 1 + 3 * (2 + vias) + 3;
  if (size < head) return 0;
  auto colorAt = [&](std::size_t at) {
    return static_cast<TColor>(data[at] | data[at + 1] << 8 | data[at + 2] << 16);
  };
  Options o;
  o.blend = flags & 1 ? Blend::Oklab : Blend::Rgb;
  o.count = flags & 4 ? LengthUnit::Bytes : LengthUnit::Characters;
  o.from = colorAt(1);
  o.to = colorAt(4);
  for (std::size_t v = 0; v < vias; ++v)
    o.via.push_back(colorAt(7 + 3 * v));
  const std::size_t at = 7 + 3 * vias;
  const unsigned place = data[at] | data[at + 1] << 8;
  const std::size_t pieceBytes = 1 + data[at + 2] % 64;
  const std::string_view bytes(reinterpret_cast<const char *>(data + head), size - head);

  static const TextCodec utf8 = TextCodec::Utf8();
  static const TextCodec gbk = TextCodec::ForCharset("GBK");
  const TextCodec &codec = flags & 2 ? gbk : utf8;
  const std::optional<std::size_t> utf8Units = codec.IsUtf8() ? Utf8TextUnits(bytes) : std::nullopt;
  const std::size_t units = utf8Units ? *utf8Units : TextUnits(bytes, codec);
  if (units == 0) return 0;
  const InputText text{bytes, codec, units, utf8Units.has_value()};
  const GradientStops stops = StopsFor(o);

  const std::vector<Char> chars =
      ReadPerCharacter(Render(text, stops, RunPlan{}, Output::ForumCode));
  std::uint64_t bare = 0, markup = 0, stretches = 0;
  bool inStretch = false;
  for (const Char &c : chars) {
    bare += o.count == LengthUnit::Bytes || c.lineBreak ? c.bytes.size()
                                                        : Length(c.bytes, codec, o.count);
    if (c.lineBreak) continue;
    const bool m = c.bytes == "[" || c.bytes == "]";
    markup += m;
    stretches += !m && !inStretch;
    inStretch = !m;
  }
  const std::uint64_t fewest = bare + kTagPairLength * (markup + stretches);

  Options merge = o;
  merge.merge = true;
  std::optional<TextFigures> mergedFigures;
  const std::string merged =
      Render(text, stops, PlanRuns(merge, text), Output::ForumCode, &mergedFigures);
  const std::uint64_t mergedLength = Length(merged, codec, o.count);
  CHECK(mergedFigures && mergedLength == bare + kTagPairLength * mergedFigures->tags,
        "the merged code's length from its figures");
  CheckRuns(merged, chars, mergedFigures->tags);

  // Limits from below the fewest runs to past the merged code.
  o.maxLength = bare + place * (mergedLength - bare + 2 * kTagPairLength) / 0xFFFF;
  if (*o.maxLength == 0) o.maxLength = 1;
  RunPlan plan;
  try {
    plan = PlanRuns(o, text);
  } catch (const Error &) {
    CHECK(fewest > *o.maxLength, "refused though the fewest runs fit");
    return 0;
  }
  CHECK(fewest <= *o.maxLength, "the fewest runs fit but were not taken");
  std::optional<TextFigures> figures;
  const std::string fitted = Render(text, stops, plan, Output::ForumCode, &figures);
  const std::uint64_t length = Length(fitted, codec, o.count);
  CHECK(length <= *o.maxLength, "the code does not fit");
  if (mergedLength <= *o.maxLength)
    CHECK(fitted == merged, "not the merged code though it fits");
  else
    CHECK(length + kTagPairLength > *o.maxLength, "one run more would have fitted");
  CheckRuns(fitted, chars, figures->tags);

  // The bytes as they are against the decoded text, whole and in small pieces.
  if (text.utf8Bytes) {
    const InputText decoded{bytes, codec, units, false};
    for (const Output output : {Output::ForumCode, Output::PreviewMarkup, Output::Terminal}) {
      const std::string want = Render(decoded, stops, plan, output);
      CHECK(Render(text, stops, plan, output) == want, "the bytes differ from the decoded text");
      const auto format = output == Output::ForumCode       ? RunRenderer::Format::ForumCode
                          : output == Output::PreviewMarkup ? RunRenderer::Format::PreviewMarkup
                                                            : RunRenderer::Format::Terminal;
      RunRenderer pieces(units, stops, codec, format, plan.runs, plan.grouping);
      std::string joined;
      ForEachUtf8Piece(
          bytes,
          [&](std::string_view piece, bool last) { joined += pieces.RenderUtf8(piece, last); },
          pieceBytes);
      CHECK(joined == want, "pieces of the bytes differ from the decoded text");
    }
  }
  return 0;
}
