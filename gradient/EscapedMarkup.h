// SPDX-License-Identifier: MIT
// A text as HTML that a browser shows in the gradient's colours, with as few spans as the
// colours allow and every character shown as the character it is.
#pragma once

#include "ColourSteps.h"
#include "TColor.h"
#include "TextCodec.h"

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
// whatever the text's length. out's storage is reused, unless it ends over 1 MiB and more
// than four times what the markup needs. Throws std::invalid_argument for an empty text.
void BuildEscapedMarkup(std::u16string_view text, TColor start, TColor end, const TextCodec &codec,
                        std::string &out, Blend blend = Blend::Rgb);

} // namespace tintora
