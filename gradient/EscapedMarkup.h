// SPDX-License-Identifier: MIT
// A text as HTML that a browser shows in the gradient's colours, with as few spans as the
// colours allow and every character shown as the character it is.
#pragma once

#include "ColorSteps.h"
#include "TColor.h"
#include "TextCodec.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tintora {

// Renders text (UTF-16 code units: 1 to 2^31 - 1 of them) in the colours BuildGradient
// gives its characters from start to end with blend, as HTML written in codec's charset
// into out, replacing what out held: neighbouring characters of one colour share one
// <span style="color: #RRGGBB;">, a line break is <br /> (a CR swallows the unit after
// it), and '<', '>', '&' and '"' are written as &lt; &gt; &amp; &quot;, so that no text
// forms markup. A browser shows it as it shows BuildGradient's preview markup, one span
// per character. Between two colours with Blend::Rgb it holds at most 1 + 3 x 255 spans,
// whatever the text's length. A text longer than mostUnits code units is written only up to
// there, in the colours its characters have in the whole text: the markup ends after the
// last character that ends within mostUnits units and is not a CR (so it never ends inside
// a line break or a surrogate pair). out's storage is reused, unless it ends over 1 MiB
// and more than four times what the markup needs. Throws std::invalid_argument for an
// empty text.
void BuildEscapedMarkup(std::u16string_view text, TColor start, TColor end, const TextCodec &codec,
                        std::string &out, std::size_t mostUnits = SIZE_MAX,
                        Blend blend = Blend::Rgb);

} // namespace tintora
