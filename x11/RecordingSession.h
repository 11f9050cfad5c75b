// SPDX-License-Identifier: MIT
// The recording of an X display's keyboard mapping changes into a keyboard map history,
// through the display's RECORD extension, on a thread of its own.
#pragma once

#include "KeymapHistory.h"
#include "PointerFocus.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

class QCoreApplication;
struct xcb_connection_t;

namespace tintora::ui {

// Where the recording stands with the server. The context is disabled only once its data
// began: the enabling and the disabling go on two connections, and a disabling the server
// handled first would do nothing, the context then recording with no end.
enum class SessionState {
  Idle,      // no context enabled: the server records nothing
  Enabling,  // the enabling request sent, its data not begun
  Recording, // the data began: every change the server makes is recorded
  Disabling, // the disabling request sent: the data ends with a last block
};

// What happened to the session: a request sent, or a block of the data read.
enum class SessionEvent { EnableSent, DataBegan, DisableSent, DataEnded };

// What the session asks of the server next.
enum class SessionStep {
  Wait,    // nothing: it waits for data, the history, or the ageing of a change
  Enable,  // enable the context, recording for the history's latest request
  Disable, // disable the context
  End,     // the thread ends (quitting, with nothing enabled)
};

// The state after `event` in `state`. DataEnded leaves every state for Idle; DataBegan
// makes an enabling context record; the requests sent start enabling or disabling.
SessionState After(SessionState state, SessionEvent event);

// What is due in `state`, with the context enabled for request `enabledFor`, when the
// history wants `wanted` and `quit` asks the thread to end: enabling when idle and the
// history is open, disabling a recording context when the history closed, was opened anew
// or the thread ends, ending when idle and quitting; otherwise waiting.
SessionStep Due(SessionState state, uint64_t enabledFor, KeymapHistory::Wanted wanted, bool quit);

// Records the core keyboard mapping changes of all clients of a display into a history, the
// key events the server delivers to the application's own connection (in the server's order
// between the changes), and the markers (GetInputFocus requests) sent on a connection of its
// own, while the history is open; no device events, nothing delivered to another client and
// no other request. RECORD needs a connection that makes the context, enables and disables
// it, and one whose enabling request answers with the recorded data until the context is
// disabled; the markers go on a third one, the only client whose GetInputFocus requests the
// context records (the server does not record NoOperation, the cheapest request). A thread
// of its own owns the first two: it enables the context when the history opens, disables it
// when it closes (the server then records nothing), reads the data and drops the changes as
// they age.
class RecordingSession : public QObject {
public:
  // A session for `history`, owned by `app`; watches the pointer's windows on `app`.
  RecordingSession(std::shared_ptr<KeymapHistory> history, QCoreApplication *app);
  // Ends the thread, once the context it enabled was disabled, and the connections.
  ~RecordingSession() override;
  RecordingSession(const RecordingSession &) = delete;
  RecordingSession &operator=(const RecordingSession &) = delete;

  // Reads the pointer's place on Qt's connection to the display.
  void SetConnection(xcb_connection_t *connection) { pointerFocus_.SetConnection(connection); }

  // Sends a marker request and returns its sequence number; its arrival in the recorded
  // data shows that every request the server handled before it was recorded.
  uint32_t SendMarker();

  // Opens the history when a window of the application has the keyboard focus (the
  // thread then starts recording) and closes it otherwise (dropping what it kept; the
  // thread stops recording): the window Qt has focused, or one under the pointer while
  // the server gives the keys to the pointer's window.
  void FocusChanged();

  // Connects to display `display`, makes the context and starts the thread, which records
  // while the history is open; `application`: a resource id of the application's own
  // connection, whose delivered keys are recorded. False on any failure (no RECORD
  // extension, no display, a refused context).
  bool Start(const char *display, uint32_t application);

private:
  void Wake();
  // The thread: follows the history with the context (Due) and reads the data.
  void Run();

  std::shared_ptr<KeymapHistory> history_;
  PointerFocus pointerFocus_{[this] { FocusChanged(); }};
  xcb_connection_t *control_ = nullptr;
  xcb_connection_t *data_ = nullptr;
  xcb_connection_t *marker_ = nullptr;
  uint32_t context_ = 0;
  int wake_ = -1; // an eventfd that wakes the thread
  std::atomic<bool> quit_{false};
  std::thread thread_;
};

} // namespace tintora::ui
