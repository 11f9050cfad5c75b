// SPDX-License-Identifier: MIT
// The walk over one piece of text for the run renderer: each character's colour and
// bytes, handed to a rule that says where runs begin (RunStarts.h) and a format that writes
// them (RunFormats.h), with the figures of the forum code counted on the way.
#pragma once

#include "ColorSteps.h"
#include "Fitting.h"
#include "RenderParts.h"
#include "RunFormats.h"
#include "RunStarts.h"
#include "Utf8Stretch.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace tintora::run_walk {

// What the walk carries from one piece to the next besides the colour: the rule, the forum
// code's runs, the format, and the figures.
template <class Where, class How> struct WalkState {
  Where &where;
  ForumTally &tally;
  How &how;
  TextFigures &figures;
};
template <class Where, class How>
WalkState(Where &, ForumTally &, How &, TextFigures &) -> WalkState<Where, How>;

// Walks text[0, stop) of one piece (UTF-16 units, or UTF-8 bytes for Utf8BytesEncoder),
// writing at out when How writes: returns where the walk ended (stop, or stop + 1 when a
// CR at stop - 1 swallowed the unit after it). Works on locals, stored back at the end:
// the byte stores could alias whatever a reference reaches.
template <class Where, class How, class Encoder, class Color, class Text>
std::size_t WalkText(Text text, std::size_t stop, const Encoder &encoder, Color &colorInOut,
                     const WalkState<Where, How> &state, char *&outInOut) {
  using render_parts::CharCode;
  const Encoder enc = encoder;
  Color color = colorInOut;
  Where where = state.where;
  ForumTally tally = state.tally;
  How how = state.how;
  TextFigures fig = state.figures;
  char *out = outInOut;
  std::size_t i = 0, units = 0;
  for (; i < stop; i += units, color.Next(), where.Next()) {
    // UTF-8 bytes: the characters that go on the open run, up to the next line break,
    // markup character, change of colour or start of a group, are its bytes as they
    // are, found without looking at each character on its own.
    if constexpr (Where::kMerges && std::is_same_v<Encoder, render_parts::Utf8BytesEncoder>) {
      const std::uint32_t now = where.Current(color);
      if (now == how.open && now == tally.open) {
        const auto *t = reinterpret_cast<const unsigned char *>(text.data());
        std::uint64_t k = 0;
        const std::size_t j = StretchEnd<How::kEnds>(t, i, stop, where.Quiet(color), k);
        if (k > 0) {
          fig.chars += k;
          fig.charBytes += j - i;
          if constexpr (How::kWrites) {
            std::memcpy(out, t + i, j - i);
            out += j - i;
          }
          color.Skip(k);
          where.Skip(k);
          i = j;
          if (i == stop) break;
        }
      }
    }
    const auto u = static_cast<char16_t>(
        static_cast<std::make_unsigned_t<typename Text::value_type>>(text[i]));
    if (enc.Break(text, i, units)) {
      ++fig.lineBreaks;
      out = how.Break(out);
      continue;
    }
    CharCode ch{};
    if constexpr (How::kWrites)
      ch = enc.Encode(text, i, units);
    else
      ch.len = enc.Size(text, i, units);
    ++fig.chars;
    fig.charBytes += ch.len;
    const bool markup = IsForumMarkup(u);
    const Place place = where.At(color.Value(), markup);
    // Most characters go on the open run in every output: written, and nothing more.
    if constexpr (Where::kMerges) {
      if (!markup && !How::OwnMarkup(u) && !place.group && place.color == how.open &&
          place.color == tally.open) {
        out = how.Char(out, ch, text, i);
        continue;
      }
    }
    const bool forumStart = tally.Count(fig, place, markup);
    out = how.Run(out, place, !Where::kMerges, forumStart, u, ch, text, i);
  }
  colorInOut = color;
  state.where = where;
  state.tally = tally;
  state.how = how;
  state.figures = fig;
  outInOut = out;
  return i;
}

} // namespace tintora::run_walk
