// SPDX-License-Identifier: MIT
// The desktop's services the window uses: the clipboard and the handler that opens an
// address in the user's browser.
#pragma once

#include <QString>

namespace tintora::ui {

// Replaces the clipboard's contents with plain text. Throws std::runtime_error when the
// clipboard does not take it (another program holds it and the display keeps that one).
void ClipboardSetText(const QString &text);
// Hands an address to the desktop's opener, xdg-open, which shows it in the user's
// browser, and returns once the opener runs, without waiting for it to end. When there
// is no xdg-open on the PATH, or it cannot be started, throws std::runtime_error; when
// it ends with a failure (no browser, no handler for the address) or crashes, the
// application's error box says so once it has ended. Both messages say that the page
// could not be opened and give its address, so the user can open it by hand.
void ShellOpen(const QString &address);

} // namespace tintora::ui
