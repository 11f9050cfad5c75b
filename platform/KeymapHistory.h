// SPDX-License-Identifier: MIT
// The keyboard maps of an X display as they were at each moment, so that a key is read
// with the map that was in force when it was pressed.
//
// Tools that type any character (auto-type tools, on-screen keyboards) map a spare
// keycode to the character for one keystroke and take the mapping back a few
// milliseconds later. Qt reads the keyboard map when its main thread handles the
// server's notice of the change; when the program is busy at that moment it reads the
// map after the mapping was taken back, and the key arrives without text or key code.
// Here a thread of its own, on a connection of its own, reads the map at each change and
// keeps it with the server's time of the change; an application-wide event filter
// translates a key that Qt read with another map again with the map of the key's time.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

class QCoreApplication;
struct xkb_keymap;

namespace tintora::ui {

// What a key gives under one keyboard map: its keysym, its text and Qt's key code.
struct KeyTranslation {
  uint32_t keysym = 0; // 0 when the key has no symbol at that level
  QString text;
  int key = 0;
};

// A short, bounded list of keyboard maps, each with the X server time from which it was
// in force. Adding and translating may happen on different threads.
class KeymapHistory {
public:
  // The number of entries kept; the oldest goes when a new one comes.
  static constexpr std::size_t kCapacity = 256;

  // Keeps `keymap` as the map in force from server time `time` on; with no time, as the
  // map in force before every later one (the map found at start). A null keymap marks
  // a time from which the map is not known (changes that came too fast to be read).
  // Maps come in server order. The last copy of a map may be dropped on any thread that
  // adds or translates: its deleter must be safe there.
  void Add(std::optional<uint32_t> time, std::shared_ptr<xkb_keymap> keymap);

  // The translation of X keycode `keycode`, pressed at server time `time` with the core
  // modifier and group state `state` (an X key event's state field), with the map in
  // force at that time. The change of a map and a key may share one millisecond: among
  // the maps of the key's millisecond and the last one before it, the latest that gives
  // the key a symbol wins. Nothing when no map is known for that time (none kept from
  // so long ago, or the map was not known then).
  std::optional<KeyTranslation> Translate(uint32_t time, uint32_t keycode, uint32_t state) const;

  // The number of entries kept (maps and times of unknown maps).
  std::size_t Size() const;

private:
  struct Entry {
    std::optional<uint32_t> time;
    std::shared_ptr<xkb_keymap> keymap;
  };
  mutable std::mutex mutex_;
  std::deque<Entry> entries_;
};

// Replaces a key event that Qt translated with another keyboard map than the one in
// force at the key's time by the same key translated with that map, when that gives
// text: the new event goes to the same receiver and the old one stops there. Install on
// the application object; events without a server time or a keycode (synthetic ones)
// pass untouched.
class KeymapRepairFilter : public QObject {
  Q_OBJECT
public:
  KeymapRepairFilter(std::shared_ptr<const KeymapHistory> history, QObject *parent = nullptr);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  std::shared_ptr<const KeymapHistory> history_;
};

// On the X11 platform (xcb), starts keeping the display's keyboard maps and installs the
// filter that translates keys with them on `app`; both end with `app`. Elsewhere, or
// when the display has no keyboard extension, does nothing. True when installed.
bool InstallKeymapHistory(QCoreApplication &app);

} // namespace tintora::ui
