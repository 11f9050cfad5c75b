// SPDX-License-Identifier: MIT
#include "EscapedMarkup.h"

#include "RunRenderer.h"
#include "Utf16.h"

#include <algorithm>
#include <cstddef>

namespace tintora {

void BuildEscapedMarkup(std::u16string_view text, TColor start, TColor end, const TextCodec &codec,
                        std::string &out, std::size_t mostUnits, Blend blend) {
  // Rendered a piece at a time, so that the renderer's room for the worst case (a span
  // and an entity for every unit) stays small whatever the text's length.
  constexpr std::size_t kPieceUnits = std::size_t{32} * 1024;
  RunRenderer renderer(text.size(), GradientStops{{start, end}, blend}, codec,
                       RunRenderer::Format::EscapedMarkup, RunRenderer::Runs::SameColor);
  // Where the markup ends: the whole text, or a place within mostUnits that no line break
  // or surrogate pair spans.
  std::size_t stop = text.size();
  if (stop > mostUnits) {
    stop = mostUnits;
    while (stop > 0 && (text[stop - 1] == u'\r' || utf::IsHighSurrogate(text[stop - 1])))
      --stop;
  }
  out.clear();
  for (std::size_t at = 0;;) {
    const std::size_t units = std::min(kPieceUnits, stop - at);
    const bool last = at + units == text.size();
    out += renderer.Render(text.substr(at, units), last);
    at += units;
    if (last) break;
    if (at == stop) {
      out += renderer.Close();
      break;
    }
  }
  constexpr std::size_t kKeepUpTo = std::size_t{1} << 20;
  if (out.capacity() > kKeepUpTo && out.capacity() / 4 > out.size()) out.shrink_to_fit();
}

} // namespace tintora
