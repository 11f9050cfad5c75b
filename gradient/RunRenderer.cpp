// SPDX-License-Identifier: MIT
#include "RunRenderer.h"
#include "PieceJoin.h"
#include "RenderParts.h"
#include "RunFormats.h"
#include "RunStarts.h"
#include "RunWalk.h"

#include <stdexcept>
#include <type_traits>
#include <variant>

namespace tintora {
namespace {

using namespace run_walk;
using render_parts::LegacyEncoder;
using render_parts::Utf8BytesEncoder;
using render_parts::Utf8Encoder;

// The worst case per code unit of a piece: a one-unit character of the longest charset
// form, alone in a span.
constexpr std::size_t kMostPerUnit = render_parts::kMarkupFixed + TextCodec::kMaxCharBytes;

using AnyRuns = std::variant<EachCharacter, SameColor, Grouped>;
using AnyFormat = std::variant<ForumCode, PreviewMarkup, EscapedMarkup, Terminal>;

AnyRuns RunsFor(RunRenderer::Runs runs, const std::optional<RunGrouping> &grouping) {
  if ((runs == RunRenderer::Runs::Grouped) != grouping.has_value())
    throw std::invalid_argument("RunRenderer: a grouping goes with Runs::Grouped, and only there");
  switch (runs) {
  case RunRenderer::Runs::EachCharacter:
    return EachCharacter{};
  case RunRenderer::Runs::SameColor:
    return SameColor{};
  case RunRenderer::Runs::Grouped:
    break;
  }
  return Grouped(*grouping);
}

AnyFormat FormatFor(RunRenderer::Format format) {
  switch (format) {
  case RunRenderer::Format::ForumCode:
    return ForumCode{};
  case RunRenderer::Format::PreviewMarkup:
    return PreviewMarkup{};
  case RunRenderer::Format::EscapedMarkup:
    return EscapedMarkup{};
  case RunRenderer::Format::Terminal:
    break;
  }
  return Terminal{};
}

// One piece with one encoder: what the previous piece left open (head), then
// body[0, stop). Returns where the walk of body ended.
template <class Where, class How, class Encoder, class Color, class Text>
std::size_t WalkParts(Text head, Text body, std::size_t stop, const Encoder &enc, Color &color,
                      const WalkState<Where, How> &state, char *&out) {
  WalkText(head, head.size(), enc, color, state, out);
  return WalkText(body, stop, enc, color, state, out);
}

// The same with the encoder for the text and the codec: UTF-8 bytes as they are, or
// UTF-16 units into UTF-8 or into a legacy charset.
template <class Where, class How, class Color, class Text>
std::size_t WalkPiece(const TextCodec &codec, Text head, Text body, std::size_t stop, Color &color,
                      const WalkState<Where, How> &state, char *&out) {
  if constexpr (std::is_same_v<Text, std::string_view>)
    return WalkParts(head, body, stop, Utf8BytesEncoder{}, color, state, out);
  else if (codec.IsUtf8())
    return WalkParts(head, body, stop, Utf8Encoder{}, color, state, out);
  else
    return WalkParts(head, body, stop, LegacyEncoder{codec}, color, state, out);
}

} // namespace

struct RunRenderer::Walker {
  Walker(std::size_t totalUnits, const GradientStops &stops, const TextCodec &c, Format format,
         Runs runs, const std::optional<RunGrouping> &grouping)
      : codec(&c), join(totalUnits), colors(totalUnits, stops), where(RunsFor(runs, grouping)),
        how(FormatFor(format)) {}

  // Walks a piece (UTF-16 units, or UTF-8 bytes as std::string_view), writing its output
  // when kWrite and only counting otherwise.
  template <bool kWrite, class Piece> std::string_view Walk(Piece piece, bool last) {
    constexpr bool kBytes = std::is_same_v<Piece, std::string_view>;
    char16_t headUnits[2];
    PieceJoin::Parts p;
    Piece head, body = piece;
    std::size_t stop = piece.size();
    if constexpr (kBytes) {
      if (!codec->IsUtf8())
        throw std::logic_error("RunRenderer: UTF-8 bytes are rendered into UTF-8 only");
    } else {
      p = join.Open(piece, last, headUnits);
      head = p.head;
      body = p.body;
      stop = p.stop;
    }
    char *out = kWrite ? Room((head.size() + stop + 2) * kMostPerUnit + 16) : nullptr;
    char *const begin = out;
    std::size_t end = 0;
    if constexpr (kWrite)
      std::visit(
          [&](auto &color, auto &w, auto &h) {
            end = WalkPiece(*codec, head, body, stop, color, WalkState{w, tally, h, figures}, out);
          },
          colors.Current(), where, how);
    else
      std::visit(
          [&](auto &color, auto &w) {
            end = WalkPiece(*codec, head, body, stop, color, WalkState{w, tally, count, figures},
                            out);
          },
          colors.Current(), where);
    if constexpr (!kBytes) join.Close(p, end, last);
    if constexpr (kWrite) {
      if (last) out = PutEnd(out);
    }
    return {begin, static_cast<std::size_t>(out - begin)};
  }

  // Writes at out what ends the output (the terminal's reset, or the close of a colour
  // pair still open) and returns the end of what it wrote.
  char *PutEnd(char *out) {
    return std::visit([out](auto &h) { return h.End(out); }, how);
  }

  // A buffer of at least n bytes, kept for the next pieces; returns its start.
  char *Room(std::size_t n) {
    if (n > capacity) {
      buffer.reset();       // the old one is not kept while the new one is made
      capacity = n + n / 4; // pieces vary: room for somewhat larger ones
      buffer.reset(new char[capacity]);
    }
    return buffer.get();
  }

  const TextCodec *codec;
  PieceJoin join;
  ColorSteps colors;
  AnyRuns where;
  ForumTally tally;
  AnyFormat how;
  ForumCount count; // the format of Count and CountUtf8
  TextFigures figures;
  std::unique_ptr<char[]> buffer;
  std::size_t capacity = 0;
};

RunRenderer::RunRenderer(std::size_t totalUnits, const GradientStops &stops, const TextCodec &codec,
                         Format format, Runs runs, std::optional<RunGrouping> grouping)
    : walker_(std::make_unique<Walker>(totalUnits, stops, codec, format, runs, grouping)) {}

RunRenderer::~RunRenderer() = default;

std::string_view RunRenderer::Close() {
  // The longest closing text and the spare bytes of its store.
  char *const begin = walker_->Room(16);
  return {begin, static_cast<std::size_t>(walker_->PutEnd(begin) - begin)};
}

std::string_view RunRenderer::Render(std::u16string_view piece, bool last) {
  return walker_->Walk<true>(piece, last);
}

void RunRenderer::Count(std::u16string_view piece, bool last) { walker_->Walk<false>(piece, last); }

std::string_view RunRenderer::RenderUtf8(std::string_view piece, bool last) {
  return walker_->Walk<true>(piece, last);
}

void RunRenderer::CountUtf8(std::string_view piece, bool last) {
  walker_->Walk<false>(piece, last);
}

const TextFigures &RunRenderer::Figures() const { return walker_->figures; }

} // namespace tintora
