// SPDX-License-Identifier: MIT
// A box that belongs to a window stays above that window, with or without a window manager.
#pragma once

class QWidget;

namespace tintora::ui {

// For as long as box (a dialog whose parent is owner) lives: whenever Qt gives owner a new
// native window, box is marked transient for the new one and raised over it once it is
// mapped. Qt makes a window's native window anew when the browser pane first draws through
// OpenGL, maps the new one over a box already open, and leaves the box transient for the
// old one; a display without a window manager stacks windows only in the order they are
// mapped, so the box would stay hidden under the window it blocks.
void KeepAboveOwner(QWidget *box, QWidget *owner);

} // namespace tintora::ui
