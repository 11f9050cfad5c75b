// SPDX-License-Identifier: MIT
// Ending the program cleanly when the system or the user's session asks it to: a
// terminal's hang-up, a kill's SIGTERM, a Ctrl+C in the terminal that started it.
#pragma once

namespace tintora::ui {

// From now on SIGTERM, SIGHUP and SIGINT make the application's event loop quit, as
// closing the window does, so that the program ends by its ordinary path and removes
// what it keeps (the pane's pages). A signal that is ignored when this is called (nohup
// ignores SIGHUP, a shell's background job SIGINT) stays ignored. The signal handler only
// writes a byte to a pipe; the event loop reads it and quits, so nothing of Qt runs
// inside the handler. Call once, after the application object exists. Returns false,
// with the signals left as they were, when the pipe or a handler cannot be set up.
bool QuitOnTerminationSignals();

} // namespace tintora::ui
