// SPDX-License-Identifier: MIT
// A text given to a renderer in pieces of any size: what one piece leaves open for the
// next, so that the characters walked are those of the whole text.
#pragma once

#include "Utf16.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string_view>

namespace tintora {

// The pieces together hold the text's N code units, announced up front. A piece may end
// between a CR and the unit it swallows, or inside a surrogate pair. The join carries both
// over: the swallowed unit is dropped from the next piece, and a high surrogate at a
// piece's end is held back until the next unit shows whether it pairs.
class PieceJoin {
public:
  // totalUnits is N: 1 to 2^31 - 1 (std::invalid_argument for 0, std::length_error above).
  explicit PieceJoin(std::size_t totalUnits) : total_(totalUnits) {
    if (totalUnits == 0) throw std::invalid_argument("rendering: the text is empty");
    if (totalUnits > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
      throw std::length_error("rendering: the text is longer than 2^31-1 code units");
  }

  // What to walk of one piece: first head (what the previous piece left open, completed
  // by the piece's first unit when that pairs with it), then body[0, stop). A walk over
  // body returns where it ended: stop, or stop + 1 when a CR at stop - 1 swallowed the
  // unit after it.
  struct Parts {
    std::u16string_view head, body;
    std::size_t stop = 0;
    bool hold = false; // body's last unit is a high surrogate held back for the next piece
  };

  // Splits piece (last: the text's final piece); head's units live in headUnits. Throws
  // std::invalid_argument when the pieces hold more units than N, or fewer once last is
  // given, and std::logic_error for a piece after the last.
  Parts Open(std::u16string_view piece, bool last, char16_t (&headUnits)[2]) {
    if (done_) throw std::logic_error("rendering: a piece after the last");
    if (piece.size() > total_ - seen_)
      throw std::invalid_argument("rendering: the pieces hold more units than announced");
    seen_ += piece.size();
    if (last && seen_ != total_)
      throw std::invalid_argument("rendering: the pieces hold fewer units than announced");
    done_ = last;
    if (skipNext_ && !piece.empty()) {
      piece.remove_prefix(1);
      skipNext_ = false;
    }
    Parts p;
    if (pendingHigh_ != 0 && (!piece.empty() || last)) {
      headUnits[0] = pendingHigh_;
      const bool pairs = !piece.empty() && utf::IsLowSurrogate(piece.front());
      if (pairs) {
        headUnits[1] = piece.front();
        piece.remove_prefix(1);
      }
      p.head = {headUnits, pairs ? 2u : 1u};
      pendingHigh_ = 0;
    }
    p.body = piece;
    p.hold = !last && !piece.empty() && utf::IsHighSurrogate(piece.back());
    p.stop = piece.size() - (p.hold ? 1 : 0);
    return p;
  }

  // Records what the walk of p.body, ended at end, leaves open.
  void Close(const Parts &p, std::size_t end, bool last) {
    if (end > p.body.size())
      skipNext_ = !last; // the CR's swallowed unit is in the next piece
    else if (p.hold && end == p.stop)
      pendingHigh_ = p.body.back();
  }

  // Units of the text not yet given.
  std::size_t UnitsLeft() const { return total_ - seen_; }

private:
  std::size_t total_;
  std::size_t seen_ = 0;
  bool done_ = false;
  bool skipNext_ = false;    // a CR ended the last piece: its swallowed unit comes next
  char16_t pendingHigh_ = 0; // a high surrogate that ended the last piece
};

} // namespace tintora
