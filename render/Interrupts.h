// SPDX-License-Identifier: MIT
// What tintora-render leaves when SIGINT, SIGTERM or SIGHUP ends it: no temporary file of
// an --html file being written, and a terminal it writes colours to back in its own.
#pragma once

namespace tintora::render {

// Installs the handlers: on SIGINT, SIGTERM or SIGHUP the temporary files being written
// are removed (AtomicFile::RemoveTemporaryFiles), the colours reset where asked, and the
// program then ends by the same signal. A signal ignored when the program starts (nohup,
// a background job) stays ignored.
void CleanUpOnInterrupt();

// From now on an interrupt writes ESC[0m to fd (a terminal being written colours) before
// the program ends; -1 for none.
void ResetColorsOnInterrupt(int fd);

} // namespace tintora::render
