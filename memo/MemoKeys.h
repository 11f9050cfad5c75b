// SPDX-License-Identifier: MIT
// The memo's key table: what a key press asks of an edit box, as Qt's own box reads
// the platform's standard keys (QKeySequence::StandardKey), with Ctrl+Y also redoing.
#pragma once

#include "MemoDocument.h"

class QKeyEvent;

namespace tintora::ui {

struct MemoKey {
  enum class Command {
    None, // not a key of the box
    SelectAll,
    Copy,
    Undo,
    Redo,
    Cut,
    Paste,
    DeleteWordBack,
    DeleteWordForward,
    DeleteBack,    // Backspace
    DeleteForward, // Delete
    LineBreak,     // Enter
    Type,          // the event's text
    Move,          // the caret: step, forward, select
  };
  Command command = Command::None;
  MemoDocument::Step step = MemoDocument::Step::Character;
  bool forward = false;
  bool select = false;
};

// What a key does in a box, read-only or not (where the keys that edit are none of
// its). A key whose command is not None is the box's own: it claims it before a
// shortcut of the window would take it.
MemoKey ReadKey(const QKeyEvent *event, bool readOnly);

} // namespace tintora::ui
