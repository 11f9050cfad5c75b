// SPDX-License-Identifier: MIT
// The desktop's services the window uses: the clipboard and the handler that opens an
// address in the user's browser.
#pragma once

#include <QString>

namespace tintora::ui {

// Replaces the clipboard's contents with plain text. Throws std::runtime_error when the
// clipboard does not take it (another program holds it and the display keeps that one).
void ClipboardSetText(const QString &text);
// Hands an address to the desktop's default handler (the user's browser); the
// result is ignored.
void ShellOpen(const QString &address);

} // namespace tintora::ui
