// SPDX-License-Identifier: MIT
#include "TextPieces.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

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

// Where the next CR or LF at or after i lies in piece (its size if none): four units at a
// time while they hold neither.
std::size_t NextBreak(std::u16string_view piece, std::size_t i) {
  constexpr std::uint64_t kHigh = 0x8000800080008000u, kLow15 = 0x7FFF7FFF7FFF7FFFu;
  constexpr std::uint64_t kCrs = 0x000D000D000D000Du, kLfs = 0x000A000A000A000Au;
  // The high bit of every unit of w that is zero.
  auto zeros = [](std::uint64_t w) { return ~(((w & kLow15) + kLow15) | w) & kHigh; };
  const std::size_t n = piece.size();
  for (std::uint64_t w; i + 4 <= n; i += 4) {
    std::memcpy(&w, piece.data() + i, 8);
    if ((zeros(w ^ kCrs) | zeros(w ^ kLfs)) != 0) break;
  }
  while (i < n && piece[i] != kCR && piece[i] != kLF)
    ++i;
  return i;
}

} // namespace

void LineBreaks::Append(std::u16string_view piece, std::u16string &out) {
  if (piece.empty()) return;
  std::size_t i = afterCr_ && piece.front() == kLF ? 1 : 0;
  afterCr_ = false;
  const std::size_t base = out.size();
  out.resize(base + 2 * (piece.size() - i)); // every unit gives at most two
  char16_t *o = out.data() + base;
  for (const std::size_t n = piece.size(); i < n;) {
    const std::size_t next = NextBreak(piece, i);
    std::memcpy(o, piece.data() + i, (next - i) * sizeof(char16_t));
    o += next - i;
    if (next == n) break;
    *o++ = kCR;
    *o++ = kLF;
    i = next + 1;
    if (piece[next] == kCR) {
      if (i == n)
        afterCr_ = true; // an LF starting the next piece belongs to it
      else if (piece[i] == kLF)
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

// The UTF-16 units of valid UTF-8 once decoded with every line break as CR LF, counted
// from the bytes without decoding them: every character one unit (two outside the Basic
// Multilingual Plane), and one more for each lone CR or lone LF. Nothing when a byte is
// not valid UTF-8 (the decoder's replacement rules then decide). Eight ASCII bytes
// without a CR are taken at a time, their LFs counted as a word.
std::optional<std::size_t> Utf8TextUnits(std::string_view bytes) {
  const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
  const std::size_t n = bytes.size();
  constexpr std::uint64_t kHigh = 0x8080808080808080u, kLow7 = 0x7F7F7F7F7F7F7F7Fu;
  constexpr std::uint64_t kCrs = 0x0D0D0D0D0D0D0D0Du, kLfs = 0x0A0A0A0A0A0A0A0Au;
  // For ASCII bytes: the high bit of every byte of w that equals the byte in each.
  auto equal = [](std::uint64_t w, std::uint64_t each) { return ~((w ^ each) + kLow7) & kHigh; };
  std::size_t units = 0, crs = 0, lfs = 0, crLfs = 0, i = 0;
  while (i < n) {
    std::uint64_t w;
    if (i + 8 <= n && (std::memcpy(&w, p + i, 8), (w & kHigh) == 0) && equal(w, kCrs) == 0) {
      // One bit per LF at the top of its byte: their sum gathered in the top byte.
      lfs += static_cast<std::size_t>(((equal(w, kLfs) >> 7) * 0x0101010101010101u) >> 56);
      units += 8;
      i += 8;
      continue;
    }
    const unsigned char b = p[i];
    if (b < 0x80) {
      ++units;
      if (b == kCR) {
        ++crs;
        crLfs += i + 1 < n && p[i + 1] == kLF ? 1 : 0;
      }
      lfs += b == kLF ? 1 : 0;
      ++i;
      continue;
    }
    // Most characters of CJK text: a three-byte form with no range of its own to check.
    if (b >= 0xE1 && b <= 0xEF && b != 0xED && i + 2 < n && (p[i + 1] & 0xC0) == 0x80 &&
        (p[i + 2] & 0xC0) == 0x80) {
      ++units;
      i += 3;
      continue;
    }
    int need;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      lo = b == 0xE0 ? 0xA0 : 0x80;
      hi = b == 0xED ? 0x9F : 0xBF; // no encoded surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      lo = b == 0xF0 ? 0x90 : 0x80;
      hi = b == 0xF4 ? 0x8F : 0xBF;
    } else {
      return std::nullopt;
    }
    if (i + static_cast<std::size_t>(need) >= n) return std::nullopt;
    for (int k = 1; k <= need; ++k, lo = 0x80, hi = 0xBF)
      if (p[i + k] < lo || p[i + k] > hi) return std::nullopt;
    units += need == 3 ? 2 : 1;
    i += static_cast<std::size_t>(need) + 1;
  }
  return units + crs + lfs - 2 * crLfs;
}

void ForEachUtf8Piece(std::string_view bytes,
                      const std::function<void(std::string_view piece, bool last)> &take,
                      std::size_t pieceBytes) {
  const std::size_t n = bytes.size();
  std::size_t pos = 0;
  for (bool last = false; !last;) {
    std::size_t end = std::min(n, pos + std::max<std::size_t>(pieceBytes, 1));
    while (end < n && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
      ++end; // within a character
    if (end < n && bytes[end] == kLF && bytes[end - 1] == kCR) ++end;
    last = end == n;
    take(bytes.substr(pos, end - pos), last);
    pos = end;
  }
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
  if (codec.IsUtf8())
    if (const std::optional<std::size_t> units = Utf8TextUnits(bytes)) return *units;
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
