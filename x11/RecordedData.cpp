// SPDX-License-Identifier: MIT
#include "RecordedData.h"

#include <xcb/record.h>
#include <xcb/xcb.h>

#include <cstring>
#include <utility>

namespace tintora::ui {

namespace {

// The categories of a recorded block that carry protocol elements.
constexpr uint8_t kFromServer = 0, kFromClient = 1;

// Reads recorded protocol data: 16- and 32-bit fields in the recording connection's byte
// order (this machine's), or the other one for a swapped client's elements.
struct Reader {
  const uint8_t *data;
  std::size_t size;
  bool swapped;

  uint32_t U32(std::size_t at, bool elementOrder = true) const {
    uint32_t v;
    std::memcpy(&v, data + at, 4);
    return elementOrder && swapped ? __builtin_bswap32(v) : v;
  }
  uint16_t U16(std::size_t at) const {
    uint16_t v;
    std::memcpy(&v, data + at, 2);
    return swapped ? __builtin_bswap16(v) : v;
  }
};

// The events the server delivered, in `block`: each preceded by its server time when the
// element header asks for it (FromServerTime), in the recording connection's byte order; the
// event itself is in its client's order. An event is 32 bytes; a generic event and a reply
// carry as many 4-byte units more as their length field says.
void ReadEvents(const RecordedBlock &block, std::vector<RecordedElement> &out) {
  const std::size_t prefix = (block.elementHeader & XCB_RECORD_H_TYPE_FROM_SERVER_TIME) ? 4 : 0;
  const Reader r{block.data, block.size, block.clientSwapped};
  std::size_t at = 0;
  while (r.size - at >= prefix + 32) {
    at += prefix;
    const uint8_t type = r.data[at] & 0x7f;
    std::size_t length = 32;
    if (type == XCB_GE_GENERIC || type == 1 /* a reply */) length += std::size_t(r.U32(at + 4)) * 4;
    if (length > r.size - at) return;
    // A key event: its keycode in the detail byte, then its sequence number and its time.
    if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE)
      out.emplace_back(DeliveredKey{type == XCB_KEY_PRESS, r.U32(at + 4), r.data[at + 1]});
    at += length;
  }
}

// The client requests in `block`: before each come, in this order and as the element header
// asks, its server time (FromClientTime), then its sequence number (FromClientSequence). These
// are in the recording connection's byte order; the request itself is in its client's order
// (`clientSwapped`).
void ReadRequests(const RecordedBlock &block, std::vector<RecordedElement> &out) {
  const uint8_t headers = block.elementHeader;
  const bool hasTime = headers & XCB_RECORD_H_TYPE_FROM_CLIENT_TIME;
  const bool hasSequence = headers & XCB_RECORD_H_TYPE_FROM_CLIENT_SEQUENCE;
  const Reader r{block.data, block.size, block.clientSwapped};
  std::size_t at = 0;
  while (at < r.size) {
    uint32_t time = block.serverTime;
    const std::size_t prefix = (hasTime ? 4 : 0) + (hasSequence ? 4 : 0);
    if (r.size - at < prefix + 4) return;
    if (hasTime) time = r.U32(at, false);
    const uint32_t sequence = hasSequence ? r.U32(at + prefix - 4, false) : 0;
    at += prefix;
    const std::size_t remaining = r.size - at;
    // A request: opcode, a data byte, its length in 4-byte units; a length of 0 is
    // followed by the real length (a big request), which also counts itself.
    std::size_t length = std::size_t(r.U16(at + 2)) * 4, body = at + 4;
    if (length == 0) {
      if (remaining < 8) return;
      length = std::size_t(r.U32(at + 4)) * 4;
      body = at + 8;
    }
    if (length < 4 || length > remaining) return;
    // ChangeKeyboardMapping: keycode count, then first keycode and keysyms per
    // keycode, two unused bytes, and count × per keysyms.
    const std::size_t end = at + length;
    if (r.data[at] == kChangeKeyboardMapping && end - body >= 4) {
      MappingChange change;
      change.time = time;
      change.firstKeycode = r.data[body];
      change.keysymsPerKeycode = r.data[body + 1];
      const std::size_t count = std::size_t(r.data[at + 1]) * change.keysymsPerKeycode;
      if (body + 4 + 4 * count > end) return;
      for (std::size_t i = 0; i < count; ++i)
        change.keysyms.push_back(r.U32(body + 4 + 4 * i));
      out.emplace_back(std::move(change));
    } else if (r.data[at] == kGetInputFocus && hasSequence) {
      out.emplace_back(Marker{sequence});
    }
    at = end;
  }
}

} // namespace

std::vector<RecordedElement> ReadRecorded(const RecordedBlock &block) {
  // A block holds whole protocol elements of one category.
  std::vector<RecordedElement> elements;
  if (block.category == kFromServer)
    ReadEvents(block, elements);
  else if (block.category == kFromClient)
    ReadRequests(block, elements);
  return elements;
}

} // namespace tintora::ui
