// SPDX-License-Identifier: MIT
// Which windows of the application get the keys because the pointer is in them, read from
// the X server's focus and crossing events.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>

#include <cstdint>
#include <functional>
#include <set>
#include <utility>

struct xcb_connection_t;

namespace tintora::ui {

// The application's windows that get the keys because the pointer is in them: while the
// server's keyboard focus is PointerRoot (no window manager, or one whose focus follows
// the pointer), the top-level window under the pointer gets the keys. The server says so
// with the focus flag of the pointer's crossing events, and with focus events of the
// detail Pointer when the focus changes; the window loses the keys when the focus leaves
// it for another window; Qt counts a window focused only when the focus
// was set to that window itself. Reads these events from Qt's connection to the display
// before Qt handles them. Qt takes a window's enter event out of the queue when it handles
// the leave event before it, and hands it to no filter: a window left is therefore counted
// out only when the server says the pointer is not in it (any more) when the leave is read.
class PointerFocus : public QAbstractNativeEventFilter {
public:
  // Calls `changed`, inside Application().Guard, whenever a window comes in or goes out.
  explicit PointerFocus(std::function<void()> changed) : changed_(std::move(changed)) {}

  // Reads the pointer's place on `connection`, the connection whose events come here.
  void SetConnection(xcb_connection_t *connection) { connection_ = connection; }

  // Whether a window of the application gets the keys because the pointer is in it.
  bool Any() const { return !windows_.empty(); }

  // Notes the focus and crossing events of Qt's connection; passes every event on.
  bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override;

private:
  // Whether the pointer is in `window` or a window inside it, below `root`: the windows
  // under the pointer from the root down, one round trip each.
  bool PointerIn(uint32_t root, uint32_t window) const;

  std::function<void()> changed_;
  std::set<uint32_t> windows_;
  xcb_connection_t *connection_ = nullptr;
};

} // namespace tintora::ui
