// SPDX-License-Identifier: MIT
#include "PointerFocus.h"

#include "Application.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>

namespace tintora::ui {

bool PointerFocus::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto *event = static_cast<const xcb_generic_event_t *>(message);
  std::optional<bool> in;
  xcb_window_t window = 0;
  switch (event->response_type & 0x7f) {
  case XCB_FOCUS_IN: {
    const auto *focus = reinterpret_cast<const xcb_focus_in_event_t *>(event);
    if (focus->detail == XCB_NOTIFY_DETAIL_POINTER) in = true;
    window = focus->event;
    break;
  }
  case XCB_FOCUS_OUT: {
    // The focus left for another window (not one inside this one): the keys go there,
    // wherever the pointer is.
    const auto *focus = reinterpret_cast<const xcb_focus_out_event_t *>(event);
    if (focus->detail != XCB_NOTIFY_DETAIL_INFERIOR) in = false;
    window = focus->event;
    break;
  }
  case XCB_ENTER_NOTIFY:
  case XCB_LEAVE_NOTIFY: {
    // Crossings into and out of the window's own children do not move the keys.
    const auto *crossing = reinterpret_cast<const xcb_enter_notify_event_t *>(event);
    constexpr uint8_t kFocusFlag = 1; // the window is, or is inside, the focus
    if (crossing->detail != XCB_NOTIFY_DETAIL_INFERIOR &&
        (crossing->same_screen_focus & kFocusFlag) != 0) {
      window = crossing->event;
      in = (event->response_type & 0x7f) == XCB_ENTER_NOTIFY || PointerIn(crossing->root, window);
    }
    break;
  }
  default:
    break;
  }
  if (!in) return false;
  if (*in)
    windows_.insert(window);
  else
    windows_.erase(window);
  Application().Guard(changed_);
  return false;
}

bool PointerFocus::PointerIn(uint32_t root, uint32_t window) const {
  if (connection_ == nullptr) return false;
  constexpr int kDepth = 16; // deeper than any window manager's frames
  xcb_window_t under = root;
  for (int i = 0; i < kDepth && under != XCB_WINDOW_NONE; ++i) {
    xcb_query_pointer_reply_t *reply =
        xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, under), nullptr);
    if (reply == nullptr) return false;
    const bool sameScreen = reply->same_screen != 0;
    under = reply->child;
    std::free(reply);
    if (!sameScreen) return false;
    if (under == window) return true;
  }
  return false;
}

} // namespace tintora::ui
