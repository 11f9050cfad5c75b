// SPDX-License-Identifier: MIT
// The protocol data a RECORD context of an X display records, read into what the keyboard
// map history keeps: core keyboard mapping changes and marker requests from clients, and
// key events the server delivered.
#pragma once

#include "KeysymRules.h"

#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

namespace tintora::ui {

// The opcodes of the core requests recorded: keyboard mapping changes, and markers.
inline constexpr uint8_t kChangeKeyboardMapping = 100;
inline constexpr uint8_t kGetInputFocus = 43;

// A key the server delivered to the application's own connection: a press or a release of X
// keycode `keycode` at server time `time`.
struct DeliveredKey {
  bool press = true;
  uint32_t time = 0;
  uint8_t keycode = 0;
};

// A marker request (GetInputFocus) with sequence number `sequence` of its connection.
struct Marker {
  uint32_t sequence = 0;
};

// One block of recorded protocol data, as a RECORD enable-context reply carries it.
struct RecordedBlock {
  uint8_t category = 0;       // 0: from the server, 1: from a client; others carry nothing
  uint8_t elementHeader = 0;  // which times and sequence numbers precede each element
  bool clientSwapped = false; // the elements are in the other byte order
  uint32_t serverTime = 0;    // the block's time, for elements without one of their own
  const uint8_t *data = nullptr;
  std::size_t size = 0;
};

using RecordedElement = std::variant<MappingChange, DeliveredKey, Marker>;

// The core keyboard mapping changes and the marker requests (with their sequence numbers)
// of the client requests in `block`, and the key events of the events the server delivered
// in it, in their order; other elements, a marker without its sequence number and a
// truncated element (with what follows it) are skipped.
std::vector<RecordedElement> ReadRecorded(const RecordedBlock &block);

} // namespace tintora::ui
