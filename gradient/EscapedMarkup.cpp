// SPDX-License-Identifier: MIT
#include "EscapedMarkup.h"

#include "RunRenderer.h"

#include <algorithm>
#include <cstddef>

namespace tintora {

void BuildEscapedMarkup(std::u16string_view text, TColor start, TColor end, const TextCodec &codec,
                        std::string &out, Blend blend) {
  // Rendered a piece at a time, so that the renderer's room for the worst case (a span
  // and an entity for every unit) stays small whatever the text's length.
  constexpr std::size_t kPieceUnits = 32 * 1024;
  RunRenderer renderer(text.size(), GradientStops{{start, end}, blend}, codec,
                       RunRenderer::Format::EscapedMarkup, RunRenderer::Runs::SameColour);
  out.clear();
  for (std::size_t at = 0;;) {
    const std::size_t units = std::min(kPieceUnits, text.size() - at);
    const bool last = at + units == text.size();
    out += renderer.Render(text.substr(at, units), last);
    at += units;
    if (last) break;
  }
  constexpr std::size_t kKeepUpTo = std::size_t{1} << 20;
  if (out.capacity() > kKeepUpTo && out.capacity() / 4 > out.size()) out.shrink_to_fit();
}

} // namespace tintora
