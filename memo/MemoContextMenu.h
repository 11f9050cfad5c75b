// SPDX-License-Identifier: MIT
// The memo's context menu, as Qt's own edit box builds it: Undo, Redo, Cut, Copy,
// Paste, Delete and Select All (only Copy and Select All while read-only), each enabled
// when it would do something, in Qt's own words in the user's language with its
// shortcut shown as Qt shows it.
#pragma once

#include <memory>

class QMenu;
class QWidget;

namespace tintora::ui {

class MemoControl;

// The menu for the box that control edits, a child of parent; its entries run the
// control's commands.
std::unique_ptr<QMenu> CreateMemoContextMenu(MemoControl &control, QWidget *parent);

} // namespace tintora::ui
