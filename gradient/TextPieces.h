// SPDX-License-Identifier: MIT
// A text held as bytes in an 8-bit charset, rendered a piece at a time: decoded in
// pieces, every line break made CR LF as the window holds a typed Enter, and handed to
// a renderer, so the whole decoded text is never held at once.
#pragma once

#include "Gradient.h"
#include "TColor.h"
#include "TextCodec.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tintora {

// Every line break of a text given in pieces (CR LF, a lone LF, a lone CR) as CR LF,
// as the window holds a typed Enter. A CR at the end of one piece and an LF at the
// start of the next are one line break.
class LineBreaks {
public:
  // Appends piece to out with its line breaks made CR LF.
  void Append(std::u16string_view piece, std::u16string &out);

private:
  bool afterCr_ = false; // the last unit seen was a CR: an LF next belongs to it
};

// The same for a whole text.
std::u16string NormaliseLineBreaks(std::u16string_view text);

// Input bytes taken at a time when rendering: the outputs of one piece stay near a
// megabyte, whatever the length of the text.
inline constexpr std::size_t kPieceBytes = std::size_t{32} * 1024;

// Decodes the text in bytes piece by piece, each from at most pieceBytes bytes (more
// only when one character needs them), every line break made CR LF, and hands each
// piece to take with last set for the final one. The pieces are cut anywhere, as the
// renderers take them; the view is valid for the call.
void ForEachPiece(std::string_view bytes, const TextCodec &codec,
                  const std::function<void(std::u16string_view piece, bool last)> &take,
                  std::size_t pieceBytes = kPieceBytes);

// The UTF-16 code units of valid UTF-8 decoded with every line break as CR LF, counted
// from its bytes; nothing when a byte is not valid UTF-8.
std::optional<std::size_t> Utf8TextUnits(std::string_view bytes);

// Hands valid UTF-8 to take as it is, in pieces of about pieceBytes bytes that end where a
// character ends and never between a CR and its LF (RunRenderer::RenderUtf8 takes them),
// last set for the final one; at least one piece, empty for an empty text.
void ForEachUtf8Piece(std::string_view bytes,
                      const std::function<void(std::string_view piece, bool last)> &take,
                      std::size_t pieceBytes = kPieceBytes);

// The number of UTF-16 code units of the text in bytes, decoded by codec with every
// line break as CR LF: N for the renderers. Valid UTF-8 is counted from its bytes;
// anything else in one pass over its decoded pieces.
std::size_t TextUnits(std::string_view bytes, const TextCodec &codec);

// Renders the text in bytes, of units code units (TextUnits), piece by piece
// (ForEachPiece) in the colours of stops. Hands each piece's outputs (those asked for)
// to sink, in storage reused from one piece to the next; joined, they are byte for byte
// what GradientRenderer gives for the whole decoded text. Throws as GradientRenderer
// does for a units of 0 or over 2^31 - 1.
void RenderPieces(std::string_view bytes, const TextCodec &codec, std::size_t units,
                  const GradientStops &stops, GradientRenderer::Outputs outputs,
                  const std::function<void(const GradientOutput &)> &sink,
                  std::size_t pieceBytes = kPieceBytes);

} // namespace tintora
