// SPDX-License-Identifier: MIT
#include "TextPieces.h"

#include <algorithm>

namespace tintora {
namespace {

constexpr char16_t kCR = 13;
constexpr char16_t kLF = 10;

// The text in bytes as the renderer takes it, decoded and with every line break as
// CR LF, in pieces decoded from at most pieceBytes bytes each (more only when one
// character needs them).
class TextPieces {
public:
  // bytes and codec must outlive the pieces.
  TextPieces(std::string_view bytes, const TextCodec &codec, std::size_t pieceBytes)
      : bytes_(bytes), pieceBytes_(std::max<std::size_t>(pieceBytes, 1)), decoder_(codec) {}

  // The next piece into piece (replacing what it held); true when it is the last one.
  bool Next(std::u16string &piece);

private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
  std::size_t pieceBytes_;
  TextDecoder decoder_;
  LineBreaks breaks_;
  std::u16string decoded_;
};

bool TextPieces::Next(std::u16string &piece) {
  decoded_.clear();
  bool last = false;
  // A window that holds only the start of a character grows until the character fits.
  for (std::size_t want = pieceBytes_;; want *= 2) {
    const std::size_t end = std::min(bytes_.size(), pos_ + want);
    last = end == bytes_.size();
    const std::size_t used = decoder_.Decode(bytes_.substr(pos_, end - pos_), last, decoded_);
    pos_ += used;
    if (used > 0 || last) break;
  }
  piece.clear();
  breaks_.Append(decoded_, piece);
  return last;
}

} // namespace

void LineBreaks::Append(std::u16string_view piece, std::u16string &out) {
  if (piece.empty()) return;
  std::size_t i = afterCr_ && piece.front() == kLF ? 1 : 0;
  afterCr_ = false;
  const std::size_t base = out.size();
  out.resize(base + 2 * (piece.size() - i)); // every unit gives at most two
  char16_t *o = out.data() + base;
  for (const std::size_t n = piece.size(); i < n; ++i) {
    const char16_t u = piece[i];
    if (u != kCR && u != kLF) {
      *o++ = u;
      continue;
    }
    *o++ = kCR;
    *o++ = kLF;
    if (u == kCR) {
      if (i + 1 == n)
        afterCr_ = true; // an LF starting the next piece belongs to it
      else if (piece[i + 1] == kLF)
        ++i;
    }
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
}

std::u16string NormaliseLineBreaks(std::u16string_view text) {
  std::u16string out;
  LineBreaks().Append(text, out);
  return out;
}

void ForEachPiece(std::string_view bytes, const TextCodec &codec,
                  const std::function<void(std::u16string_view piece, bool last)> &take,
                  std::size_t pieceBytes) {
  TextPieces pieces(bytes, codec, pieceBytes);
  std::u16string piece;
  for (bool last = false; !last;) {
    last = pieces.Next(piece);
    take(piece, last);
  }
}

std::size_t TextUnits(std::string_view bytes, const TextCodec &codec) {
  std::size_t units = 0;
  ForEachPiece(bytes, codec, [&](std::u16string_view piece, bool) { units += piece.size(); });
  return units;
}

void RenderPieces(std::string_view bytes, const TextCodec &codec, std::size_t units,
                  const GradientStops &stops, GradientRenderer::Outputs outputs,
                  const std::function<void(const GradientOutput &)> &sink, std::size_t pieceBytes) {
  GradientRenderer renderer(units, stops, codec, outputs);
  GradientOutput out;
  ForEachPiece(
      bytes, codec,
      [&](std::u16string_view piece, bool last) {
        renderer.Render(piece, last, out);
        sink(out);
      },
      pieceBytes);
}

} // namespace tintora
