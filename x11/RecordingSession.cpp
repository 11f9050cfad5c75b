// SPDX-License-Identifier: MIT
#include "RecordingSession.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/record.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <utility>

namespace tintora::ui {

namespace {
// The categories of a recorded block that start and end the data.
constexpr uint8_t kStartOfData = 4, kEndOfData = 5;
} // namespace

// Pure transition function: an event that doesn't fit the state leaves it unchanged, so
// DisableSent while Enabling stays Enabling. Only DataEnded applies everywhere.
SessionState After(SessionState state, SessionEvent event) {
  switch (event) {
  case SessionEvent::EnableSent:
    return state == SessionState::Idle ? SessionState::Enabling : state;
  case SessionEvent::DataBegan:
    return state == SessionState::Enabling ? SessionState::Recording : state;
  case SessionEvent::DisableSent:
    return state == SessionState::Recording ? SessionState::Disabling : state;
  case SessionEvent::DataEnded:
    return SessionState::Idle;
  }
  return state;
}

// Looks only at its arguments, so Run can ask again after each change. A context enabled for
// request 1 when the history wants 2 gives Disable; once the data ended the state is Idle, and the
// next answer is Enable for 2. Quitting takes the same path: Disable, Idle, then End.
SessionStep Due(SessionState state, uint64_t enabledFor, KeymapHistory::Wanted wanted, bool quit) {
  switch (state) {
  case SessionState::Idle:
    if (quit) return SessionStep::End;
    return wanted.open ? SessionStep::Enable : SessionStep::Wait;
  case SessionState::Recording:
    return quit || !wanted.open || wanted.request != enabledFor ? SessionStep::Disable
                                                                : SessionStep::Wait;
  // A change of mind waits here: a history closed or a quit asked for while Enabling is acted on
  // once the data begins and the state is Recording.
  case SessionState::Enabling:
  case SessionState::Disabling:
    return SessionStep::Wait;
  }
  return SessionStep::Wait;
}

RecordingSession::RecordingSession(std::shared_ptr<KeymapHistory> history, QCoreApplication *app)
    : QObject(app), history_(std::move(history)) {
  history_->SetAgeingNotice([this] { Wake(); });
  // The filter leaves the application by itself when it goes.
  app->installNativeEventFilter(&pointerFocus_);
}

RecordingSession::~RecordingSession() {
  // The notice captures `this`, while the history is shared and may outlive the session.
  history_->SetAgeingNotice({});
  if (thread_.joinable()) {
    // Set before the wake, so that the woken thread finds it. The join must come before the
    // connections close, as the thread uses two of them.
    quit_ = true;
    Wake();
    thread_.join();
  }
  if (control_ != nullptr) {
    if (context_ != 0) xcb_record_free_context(control_, context_);
    xcb_disconnect(control_);
  }
  if (data_ != nullptr) xcb_disconnect(data_);
  if (marker_ != nullptr) xcb_disconnect(marker_);
  if (wake_ >= 0) close(wake_);
}

uint32_t RecordingSession::SendMarker() {
  const xcb_get_input_focus_cookie_t marker = xcb_get_input_focus(marker_);
  // Nobody reads the reply; without this xcb would keep one for every marker sent.
  xcb_discard_reply(marker_, marker.sequence);
  xcb_flush(marker_);
  return marker.sequence;
}

void RecordingSession::FocusChanged() {
  if (QGuiApplication::focusWindow() != nullptr || pointerFocus_.Any())
    history_->Open();
  else
    history_->Close();
  // Comes after the history changed, because the thread reads the request anew when it wakes.
  Wake();
}

bool RecordingSession::Start(const char *display, uint32_t application) {
  control_ = xcb_connect(display, nullptr);
  data_ = xcb_connect(display, nullptr);
  marker_ = xcb_connect(display, nullptr);
  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // A failure here or below leaves what was opened to the destructor. xcb_connect returns a
  // connection object even when it fails, so it is checked for an error, not for null.
  if (xcb_connection_has_error(control_) || xcb_connection_has_error(data_) ||
      xcb_connection_has_error(marker_) || wake_ < 0)
    return false;
  const xcb_query_extension_reply_t *ext = xcb_get_extension_data(control_, &xcb_record_id);
  if (ext == nullptr || !ext->present) return false;
  if (xcb_record_query_version_reply_t *v = xcb_record_query_version_reply(
          control_, xcb_record_query_version(control_, 1, 13), nullptr))
    std::free(v);
  else
    return false;
  const xcb_record_context_t context = xcb_generate_id(control_);
  // All clients: their mapping changes. Registered after, so that their ranges replace the
  // first ones for them: the marker connection, its mapping changes and markers; the
  // application's connection, its mapping changes and the keys delivered to it.
  xcb_record_range_t markers[2]{}, keys[2]{};
  markers[0].core_requests = {kChangeKeyboardMapping, kChangeKeyboardMapping};
  markers[1].core_requests = {kGetInputFocus, kGetInputFocus};
  keys[0].core_requests = markers[0].core_requests;
  keys[1].delivered_events = {XCB_KEY_PRESS, XCB_KEY_RELEASE};
  const xcb_record_client_spec_t all = XCB_RECORD_CS_ALL_CLIENTS;
  // RECORD names a client by any resource id in its range; the base of the marker connection's
  // range serves for that.
  const xcb_record_client_spec_t self = xcb_get_setup(marker_)->resource_id_base;
  const auto headers = static_cast<xcb_record_element_header_t>(
      XCB_RECORD_H_TYPE_FROM_CLIENT_TIME | XCB_RECORD_H_TYPE_FROM_CLIENT_SEQUENCE);
  // The counts choose how much of the arrays is used: one range here, so only the mapping changes
  // of `markers`; two for the marker connection below, which adds GetInputFocus.
  const xcb_void_cookie_t created =
      xcb_record_create_context_checked(control_, context, headers, 1, 1, &all, markers);
  xcb_generic_error_t *error = xcb_request_check(control_, created);
  if (error == nullptr) {
    // Set only once the server accepted the context, so the destructor frees none that was never
    // made.
    context_ = context;
    error = xcb_request_check(control_, xcb_record_register_clients_checked(
                                            control_, context, headers, 1, 2, &self, markers));
  }
  if (error == nullptr)
    error = xcb_request_check(control_, xcb_record_register_clients_checked(
                                            control_, context, headers, 1, 2, &application, keys));
  if (error != nullptr) {
    std::free(error);
    return false;
  }
  // Started last: the thread reads the connections, the context and the eventfd without a lock,
  // and they don't change while it runs.
  thread_ = std::thread(&RecordingSession::Run, this);
  return true;
}

void RecordingSession::Wake() {
  const uint64_t one = 1;
  // The result can be ignored: a write that would block means the counter is already full, so the
  // eventfd is readable anyway.
  [[maybe_unused]] const ssize_t written = write(wake_, &one, sizeof one);
}

void RecordingSession::Run() {
  SessionState state = SessionState::Idle;
  uint64_t enabledFor = 0; // the request the enabled context records for
  xcb_record_enable_context_cookie_t cookie{};
  for (;;) {
    const KeymapHistory::Wanted wanted = history_->Request();
    switch (Due(state, enabledFor, wanted, quit_)) {
    case SessionStep::End:
      return;
    case SessionStep::Enable:
      cookie = xcb_record_enable_context(data_, context_);
      xcb_flush(data_);
      // Taken from the same snapshot that Due judged, so a request made meanwhile differs from it
      // and causes a Disable later.
      enabledFor = wanted.request;
      state = After(state, SessionEvent::EnableSent);
      break;
    case SessionStep::Disable:
      // The data ends with a last block once the server stopped recording.
      xcb_record_disable_context(control_, context_);
      xcb_flush(control_);
      state = After(state, SessionEvent::DisableSent);
      break;
    case SessionStep::Wait:
      break;
    }
    // Every block read so far; the enabling request has one reply per block.
    xcb_record_enable_context_reply_t *reply = nullptr;
    xcb_generic_error_t *error = nullptr;
    // Polling stops at Idle: before the first enabling the cookie names no request, and after the
    // last block no further reply belongs to it.
    while (state != SessionState::Idle &&
           xcb_poll_for_reply(data_, cookie.sequence, reinterpret_cast<void **>(&reply), &error) !=
               0) {
      if (reply == nullptr) {
        // Refused, or the connection broke: nothing more can be recorded.
        std::free(error);
        history_->Disable();
        return;
      }
      if (reply->category == kStartOfData) {
        state = After(state, SessionEvent::DataBegan);
        // Passes the request recorded for, so that a history closed or reopened meanwhile can tell
        // this beginning is stale.
        history_->Begin(enabledFor);
      } else if (reply->category == kEndOfData) {
        state = After(state, SessionEvent::DataEnded);
      } else {
        // The data pointer points into the reply, which is therefore freed only after this call.
        AddRecorded(*history_,
                    {reply->category, reply->element_header, reply->client_swapped != 0,
                     reply->server_time, xcb_record_enable_context_data(reply),
                     static_cast<std::size_t>(xcb_record_enable_context_data_length(reply))});
      }
      std::free(reply);
      reply = nullptr;
    }
    // Also catches a connection that broke while Idle, when the loop above reads nothing.
    if (xcb_connection_has_error(data_) || xcb_connection_has_error(control_)) {
      history_->Disable();
      return;
    }
    // The blocks just read may have made a step due, such as a Disable held back while Enabling.
    // Nothing else might wake the thread for it, so it is taken before sleeping.
    if (Due(state, enabledFor, history_->Request(), quit_) != SessionStep::Wait) continue;
    // Sleeps until data comes, the history opens or closes, changes start ageing, or the
    // oldest ageing one is due.
    int timeout = -1;
    const auto now = KeymapHistory::Clock::now();
    // Rounded up, plus one, since a change is still kept at its exact time: 2.3 ms left gives 3 +
    // 1 = 4 ms. Waking early would only mean another round.
    if (const auto expires = history_->Expire(now))
      timeout = static_cast<int>(
          std::chrono::ceil<std::chrono::milliseconds>(*expires - now).count() + 1);
    pollfd fds[2] = {{xcb_get_file_descriptor(data_), POLLIN, 0}, {wake_, POLLIN, 0}};
    poll(fds, 2, timeout);
    uint64_t wakes = 0;
    // Resets the counter, merging several wakes into one; it doesn't block when data or the
    // timeout ended the sleep. The request and `quit_` are read after this, so a later wake ends
    // the next poll at once.
    [[maybe_unused]] const ssize_t drained = read(wake_, &wakes, sizeof wakes);
  }
}

} // namespace tintora::ui
