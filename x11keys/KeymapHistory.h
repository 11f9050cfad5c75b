// SPDX-License-Identifier: MIT
// The keyboard mapping changes of an X display as the server made them, so that a key is
// read with the mapping that was in force when it was pressed.
//
// Tools that type any character (auto-type tools, on-screen keyboards) map a spare
// keycode to the character for one keystroke and take the mapping back a few
// milliseconds later. Qt reads the keyboard map when its main thread handles the
// server's notice of the change; when the program is busy at that moment it reads the
// map after the mapping was taken back, and the key arrives without text or key code.
// Here a thread of its own records, through the display's RECORD extension, the core
// keyboard mapping changes in the server's order, and between them the keys the server
// delivers to the application's own connection (their kind, time and keycode; nothing of the
// devices, nothing delivered to other programs), while a window of the application has the
// keyboard focus; each change is kept until a few seconds after the keys of its time were
// read, each key until it is read. An application-wide event filter reads such a key again
// with the mapping in force where the server delivered it: a server that handles a tool's
// key, the restoring of its keycode and the next character's mapping back to back gives
// them one millisecond, so the key's time alone cannot tell which mapping it was typed with.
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

// A key the server delivered to the application's own connection: a press or a release of X
// keycode `keycode` at server time `time`.
struct DeliveredKey {
  bool press = true;
  uint32_t time = 0;
  uint8_t keycode = 0;
};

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
// their sequence numbers) of the client requests in `block`, and the key events of the
// events the server delivered in it, to `history`; other elements, a marker without its
// sequence number and a truncated element are skipped.
void AddRecorded(KeymapHistory &history, const RecordedBlock &block);

// Replaces a key event from the server that Qt read with another mapping than the one in
// force where the server delivered it by the same key read with that mapping, when that
// gives text: the new event goes to the same window, which hands it to its focus widget (and
// Qt to that widget's parents while they ignore it), and Qt's stops there. Qt read another
// mapping when it gave no key code, or when the key's keycode was remapped after the key and
// Qt gave another symbol (it read the mapping of a later keystroke). Only a key that Qt read
// with no key code, or whose keycode a change kept covers, waits for a round trip to the
// server (a marker), and only while recording: that makes every change and key up to the
// key known, however far the recording thread lags. Every other key (those of a keyboard,
// whose keycodes no tool remapped) passes at once. Install on the application object: it
// reads keys where Qt delivers a key from the server, at a window; events without a server
// time or a keycode (synthetic ones) pass untouched.
class KeymapRepairFilter : public QObject {
  Q_OBJECT
public:
  // Sends a marker request on a connection whose requests are recorded into the history,
  // and returns its sequence number.
  using MarkerSender = std::function<uint32_t()>;

  // How long a key waits at most for the recording to begin, and for its marker.
  static constexpr std::chrono::milliseconds kWait{200};

  // Reads keys again with `history`, and tells it each key read (Read); before reading one
  // again, sends a marker with `sendMarker` and waits for the history to note it.
  KeymapRepairFilter(std::shared_ptr<KeymapHistory> history, MarkerSender sendMarker,
                     QObject *parent = nullptr);

  // The history keys are read with.
  const KeymapHistory &History() const { return *history_; }
  // The number of markers sent so far: the keys that waited for a round trip.
  std::size_t MarkersSent() const { return markersSent_; }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  std::shared_ptr<KeymapHistory> history_;
  MarkerSender sendMarker_;
  std::size_t markersSent_ = 0;
  const QKeyEvent *replacement_ = nullptr; // the event being sent in place of Qt's
};

// On the X11 platform (xcb), watches the display Qt is connected to: records its mapping
// changes while a window of `app` has the keyboard focus, and installs the filter that
// reads keys with them on `app`; both end with `app`. Elsewhere, or when the display
// cannot record, does nothing and says nothing. The filter, or null when not installed.
KeymapRepairFilter *InstallKeymapHistory(QCoreApplication &app);

} // namespace tintora::ui
