// Renders a text in colours stepping from a start colour towards an end colour,
// as an HTML fragment (one span per character) and as forum colour tags.
#pragma once

#include "TColor.h"
#include "TextCodec.h"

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
// Colour k (from 1) is start + D*(k-1) with D = (end-start)/N, N the number of code
// units, computed on whole 24-bit integers so carries cross channels. k advances
// once per character and once per line break. A CR becomes a line break and
// swallows the unit after it unseen (normally its LF); a surrogate pair is one
// character. Nothing is escaped.
//
// The text must not be empty: an empty text throws std::invalid_argument.
GradientOutput BuildGradient(std::u16string_view text, TColor start, TColor end,
                             const TextCodec &codec);

// The same, rendering into out and reusing the storage it already holds, so a
// caller that renders often does not fault in fresh pages for every call. Storage
// of over 1 MiB that is more than four times the need is released, not kept.
void BuildGradient(std::u16string_view text, TColor start, TColor end, const TextCodec &codec,
                   GradientOutput &out);

// The same in the charset of the user's locale.
GradientOutput BuildGradient(std::u16string_view text, TColor start, TColor end);

} // namespace tintora
