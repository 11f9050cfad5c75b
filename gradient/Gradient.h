// SPDX-License-Identifier: MIT
// Renders a text in colours stepping from a start colour towards an end colour,
// as an HTML fragment (one span per character) and as forum colour tags.
#pragma once

#include "ColorSteps.h"
#include "PieceJoin.h"
#include "TColor.h"
#include "TextCodec.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tintora {

// "#RRGGBB" (upper-case hex, red first) from the colour's lowest three bytes.
std::string ColorToHexCode(TColor color);

struct GradientOutput {
  std::string
      previewMarkup; // <span style="color: #RRGGBB;">x</span> per character, <br /> per line break
  std::string forumCode; // [color=#RRGGBB]x[/color] per character, CR LF per line break
};

// Renders text (UTF-16 code units) from start to end, both plain RGB colours
// (0..0xFFFFFF), writing every character in codec's 8-bit charset.
//
// N is the number of code units. Colour index k starts at 1 and advances once per
// character and once per line break. A CR becomes a line break and swallows the unit
// after it unseen (normally its LF); a surrogate pair is one character. Nothing is
// escaped.
//
// The text must not be empty (std::invalid_argument) and holds at most 2^31 - 1 units
// (std::length_error).
GradientOutput BuildGradient(std::u16string_view text, TColor start, TColor end,
                             const TextCodec &codec, Blend blend = Blend::Rgb);

// The same, rendering into out and reusing the storage it already holds, so a
// caller that renders often does not fault in fresh pages for every call. Storage
// of over 1 MiB that is more than four times the need is released, not kept.
void BuildGradient(std::u16string_view text, TColor start, TColor end, const TextCodec &codec,
                   GradientOutput &out, Blend blend = Blend::Rgb);

// The same rendering, resumable: the text arrives in pieces of any size (a piece may
// end between a CR and its LF or inside a surrogate pair), and each call renders what
// its piece completes. Joining the outputs of all calls gives byte for byte what
// BuildGradient gives for the whole text, for either blend. The renderer carries the
// colour index and what the previous piece left open: a CR whose swallowed unit is in
// the next piece, or a high surrogate held back until the next unit shows whether it
// pairs.
class GradientRenderer {
public:
  // Which outputs Render() writes; one that is left out stays empty.
  enum class Outputs { Both, PreviewMarkup, ForumCode };

  // totalUnits is N, the length of the whole text: 1 to 2^31 - 1 (std::invalid_argument
  // for 0, std::length_error above). The codec must outlive the renderer.
  GradientRenderer(std::size_t totalUnits, TColor start, TColor end, const TextCodec &codec,
                   Blend blend = Blend::Rgb, Outputs outputs = Outputs::Both);
  // The same with any colour stops (ColorSteps.h): the colour of place k - 1 of the
  // stops' gradient, which for two stops is the colour above.
  GradientRenderer(std::size_t totalUnits, const GradientStops &stops, const TextCodec &codec,
                   Outputs outputs = Outputs::Both);

  // Renders the next piece into out, replacing what out held (its storage is reused
  // as in BuildGradient). last marks the final piece. Throws std::invalid_argument
  // when the pieces hold more units than N, or fewer once last is given, and
  // std::logic_error for a piece after the last.
  void Render(std::u16string_view piece, bool last, GradientOutput &out);

  // Units of the text not yet given.
  std::size_t UnitsLeft() const { return join_.UnitsLeft(); }

private:
  friend struct GradientWalk;

  const TextCodec *codec_;
  Outputs outputs_;
  PieceJoin join_;
  ColorSteps colors_; // the colour of the next character
};

} // namespace tintora
