// SPDX-License-Identifier: MIT
// The keyboard mapping changes of an X display as the server made them, so that a key is
// read with the mapping that was in force when it was pressed.
//
// Tools that type any character (auto-type tools, on-screen keyboards) map a spare
// keycode to the character for one keystroke and take the mapping back a few
// milliseconds later. Qt reads the keyboard map when its main thread handles the
// server's notice of the change; when the program is busy at that moment it reads the
// map after the mapping was taken back, and the key arrives without text or key code.
// Here a thread of its own records, through the display's RECORD extension, every core
// keyboard mapping change in the server's order, and nothing of the devices; an
// application-wide event filter reads such a key again with the mapping of its time.
#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QCoreApplication;
class QKeyEvent;

namespace tintora::ui {

// One core keyboard mapping change: from server time `time` on, the keycodes from
// `firstKeycode` on have `keysymsPerKeycode` keysyms each, in `keysyms`.
struct MappingChange {
  uint32_t time = 0;
  uint8_t firstKeycode = 0;
  uint8_t keysymsPerKeycode = 0;
  std::vector<uint32_t> keysyms;
};

// What a key gives under one mapping: its keysym, its text and Qt's key code.
struct KeyTranslation {
  uint32_t keysym = 0; // 0 when the key has no symbol at that level
  QString text;
  int key = 0;
  bool remappedLater = false; // a change after the key's time covers the key
};

// A short, bounded list of mapping changes and the sequence number of the latest marker
// request recorded from our own connection. The recording thread adds; the main thread
// waits and translates.
class KeymapHistory {
public:
  // The number of changes kept; the oldest goes when a new one comes.
  static constexpr std::size_t kCapacity = 256;

  // Keeps `change`, the latest so far in the server's order.
  void AddChange(MappingChange change);
  // Notes that the marker request with sequence number `sequence` of our own connection
  // was recorded, and wakes the threads waiting for it.
  void AddMarker(uint32_t sequence);

  // Waits at most `timeout` until a marker request with sequence number `sequence` or a
  // later one was noted: then every change the server made before it handled that request
  // is known. True when it was.
  bool WaitForMarker(uint32_t sequence, std::chrono::milliseconds timeout) const;

  // The translation of X keycode `keycode`, pressed at server time `time` with the core
  // modifier and group state `state` (an X key event's state field), with the mapping in
  // force at that time: the last change before the key's millisecond that covers the
  // keycode and those of its millisecond, of which the latest that gives the key a
  // symbol wins (a change and a key may share one millisecond). Nothing when no change
  // kept covers the keycode by that time.
  std::optional<KeyTranslation> Translate(uint32_t time, uint32_t keycode, uint32_t state) const;

  // Whether a change kept covers X keycode `keycode`.
  bool Covers(uint32_t keycode) const;

  // The number of changes kept.
  std::size_t Size() const;

private:
  mutable std::mutex mutex_;
  mutable std::condition_variable markerSeen_;
  std::deque<MappingChange> changes_;
  std::optional<uint32_t> lastMarker_;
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

// Adds the core keyboard mapping changes and the marker requests (GetInputFocus, with
// their sequence numbers) of the client requests in `block` to `history`; other
// elements, a marker without its sequence number and a truncated element are skipped.
void AddRecorded(KeymapHistory &history, const RecordedBlock &block);

// Replaces a key event from the server that Qt read with another mapping than the one of
// its time by the same key read with that mapping, when that gives text: the new event
// goes to the same receiver and Qt's stops there. Qt read another mapping when it gave
// no text, or when it gave another symbol and the key was remapped after its time (Qt
// read the mapping of a later keystroke). Install on the application object; events
// without a server time or a keycode (synthetic ones) pass untouched.
class KeymapRepairFilter : public QObject {
  Q_OBJECT
public:
  // Sends a marker request on a connection whose requests are recorded into the history,
  // and returns its sequence number.
  using MarkerSender = std::function<uint32_t()>;

  // How long a key waits at most for its marker to be recorded.
  static constexpr std::chrono::milliseconds kWait{200};

  // Reads keys again with `history`; before reading one, sends a marker with `sendMarker`
  // and waits for the history to note it.
  KeymapRepairFilter(std::shared_ptr<const KeymapHistory> history, MarkerSender sendMarker,
                     QObject *parent = nullptr);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  std::shared_ptr<const KeymapHistory> history_;
  MarkerSender sendMarker_;
  const QKeyEvent *replacement_ = nullptr; // the event being sent in place of Qt's
};

// On the X11 platform (xcb), starts recording the display's mapping changes and installs
// the filter that reads keys with them on `app`; both end with `app`.
// Elsewhere, or when the display cannot record, does nothing. True when installed.
bool InstallKeymapHistory(QCoreApplication &app);

} // namespace tintora::ui
