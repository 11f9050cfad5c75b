// SPDX-License-Identifier: MIT
// The keyboard mapping changes of an X display as the server made them, and the keys it
// delivered to the application between them, kept so that a key is read with the mapping
// that was in force when it was pressed.
//
// Tools that type any character (auto-type tools, on-screen keyboards) map a spare
// keycode to the character for one keystroke and take the mapping back a few
// milliseconds later. Qt reads the keyboard map when its main thread handles the
// server's notice of the change; when the program is busy at that moment it reads the
// map after the mapping was taken back, and the key arrives without text or key code.
// The recording session (RecordingSession.h) records, through the display's RECORD
// extension, the core keyboard mapping changes in the server's order, and between them the
// keys the server delivers to the application's own connection (their kind, time and
// keycode; nothing of the devices, nothing delivered to other programs), while a window of
// the application has the keyboard focus; this history keeps each change until a few
// seconds after the keys of its time were read, each key until it is read. The key filter
// (KeymapRepairFilter.h) reads such a key again with the mapping in force where the server
// delivered it: a server that handles a tool's key, the restoring of its keycode and the
// next character's mapping back to back gives them one millisecond, so the key's time alone
// cannot tell which mapping it was typed with.
#pragma once

#include "KeysymRules.h"
#include "RecordedData.h"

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

namespace tintora::ui {

// What a key gives under one mapping: its keysym, its text and Qt's key code.
struct KeyTranslation {
  uint32_t keysym = 0; // 0 when the key has no symbol at that level
  QString text;
  int key = 0;
  bool remappedLater = false; // a change after the key covers its keycode
};

// The mapping changes and the keys delivered to the application recorded while a window of
// the application has the keyboard focus, in the server's order: each change kept until kKeep
// after the window read a key typed after it, each key until the window read it or a later
// one; and the sequence number of the latest marker request recorded from our own
// connection. The main thread opens it when a window of the application takes the focus and
// closes it, dropping everything, when the focus leaves; the recording thread starts the
// recording on opening (Begin), adds and drops what has aged; keys wait and are translated
// on the main thread.
class KeymapHistory {
public:
  using Clock = std::chrono::steady_clock;

  // How long a change is kept once the window read a key typed after it (keys come in the
  // server's order: those of the change's time came before that key, or come soon after).
  // However long the main thread was busy, a change stays until the keys before it are read.
  static constexpr std::chrono::seconds kKeep{5};

  // Off: nothing is recorded or kept. Opened: the recording was asked for and has not
  // begun yet (changes from before it began are not known). Recording: changes and
  // markers are kept.
  enum class State { Off, Opened, Recording };

  // A window of the application took the focus: from Off, asks for the recording (a new
  // request, told apart from earlier ones by Request()); otherwise nothing changes.
  void Open();
  // The focus left the application: drops every change and marker, and keeps nothing
  // until the next Open; wakes the keys waiting.
  void Close();
  // The recording can never begin (the connection to the display failed): Close, and
  // Open does nothing from then on.
  void Disable();
  // The recording asked for by request `request` (a Request() value) began: from then on
  // every change the server makes is recorded. No effect unless that request is the latest
  // and not closed.
  void Begin(uint64_t request);

  // Whether the recording is asked for, and the number of the latest Open or Close.
  struct Wanted {
    bool open = false;
    uint64_t request = 0;
  };
  Wanted Request() const;
  State CurrentState() const;

  // Keeps `change`, the latest so far in the server's order; only while Recording.
  void AddChange(MappingChange change);
  // Keeps `key`, delivered after every change and key kept so far; only while Recording.
  void AddKey(DeliveredKey key);
  // Notes that the marker request with sequence number `sequence` of our own connection
  // was recorded, and wakes the threads waiting for it; only while Recording.
  void AddMarker(uint32_t sequence);
  // The window read a key of server time `time` at `now`: the changes made at or before
  // that time start ageing, and the keys delivered before that time, read already, are
  // dropped. Calls the ageing notice (SetAgeingNotice) when changes start ageing while none
  // was.
  void Read(uint32_t time, Clock::time_point now);
  // Drops the changes that started ageing before `now` - kKeep. Returns when the next one
  // ages; nothing when none kept is ageing.
  std::optional<Clock::time_point> Expire(Clock::time_point now);
  // What Read calls, outside the lock, when changes start ageing while none was (the
  // recording thread's wake-up: it drops them in time).
  void SetAgeingNotice(std::function<void()> notice);

  // Waits at most `timeout` while the recording was asked for and has not begun. True when
  // it is recording.
  bool WaitForRecording(std::chrono::milliseconds timeout) const;
  // Waits at most `timeout` until a marker request with sequence number `sequence` or a
  // later one was noted: then every change the server made before it handled that request
  // is known. True when it was; false at once when not recording, and when closed meanwhile.
  bool WaitForMarker(uint32_t sequence, std::chrono::milliseconds timeout) const;

  // The translation of `key`, read by the window with the core modifier and group state
  // `state` (an X key event's state field), with the mapping in force where the server
  // delivered it: the last change before it that covers its keycode. The key is the first
  // kept one of that kind, time and keycode (the window reads keys in the order they were
  // delivered); it and the keys before it are dropped. Nothing when no such key is kept, or
  // no change kept before it covers its keycode.
  std::optional<KeyTranslation> Translate(const DeliveredKey &key, uint32_t state);

  // Whether a change kept covers X keycode `keycode` (a tool remapped it in the last
  // seconds).
  bool Covers(uint32_t keycode) const;

  // The number of changes kept.
  std::size_t Size() const;
  // The number of delivered keys kept.
  std::size_t KeysKept() const;

private:
  struct Kept {
    MappingChange change;
    std::optional<Clock::time_point> ageing; // since when
  };
  struct KeptKey {
    DeliveredKey key;
    uint64_t changesBefore; // the number of changes recorded before it in the session
  };

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_; // a marker noted, or the state changed
  State state_ = State::Off;
  bool disabled_ = false;
  uint64_t request_ = 0;
  std::deque<Kept> changes_;
  uint64_t changesDropped_ = 0; // changes recorded in the session and dropped since
  std::size_t ageing_ = 0;      // how many of the first changes are ageing
  std::deque<KeptKey> keys_;
  std::optional<uint32_t> lastMarker_;
  std::function<void()> ageingNotice_;
};

// Adds what `block` holds (ReadRecorded) to `history`: its mapping changes, its markers and
// its delivered keys, in their order.
void AddRecorded(KeymapHistory &history, const RecordedBlock &block);

} // namespace tintora::ui
