// SPDX-License-Identifier: MIT
// A key from the X server read again with the keyboard mapping in force where the server
// delivered it (KeymapHistory.h), and the installation of the history, its recording and
// this filter on the application.
#pragma once

#include "KeymapHistory.h"

#include <QObject>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class QCoreApplication;
class QKeyEvent;

namespace tintora::ui {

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
