// SPDX-License-Identifier: MIT
// Where the word keys stop, as an edit box sets them: a row is made of words (runs of
// anything but spaces and the ASCII separators . , ? ! @ # $ : ; - < > [ ] ( ) { } = / +
// % & ^ * ' " ` ~ | \), runs of separators, and spaces. Only a few thousand units
// around the position are looked at; a line break is one step.
#pragma once

#include <QtGlobal>

#include <utility>

namespace tintora::ui {

class MemoLayout;

// The start of the next word or run of separators after the spaces that follow this
// one (or the end of the row; from the end, the next row's start).
qsizetype NextWordStart(const MemoLayout &layout, qsizetype position);
// The start of this or the previous word or run of separators, spaces skipped (or the
// start of the row; from the start, the previous row's end).
qsizetype PreviousWordStart(const MemoLayout &layout, qsizetype position);
// The word or run of separators under a caret position (a double-click there) as
// [first, second): it starts at the previous stop seen from just after the position
// and runs to the next space or change between word and separators; empty at the
// row's start when a space follows, and at the row's end after a space or a separator.
std::pair<qsizetype, qsizetype> WordAt(const MemoLayout &layout, qsizetype position);

} // namespace tintora::ui
