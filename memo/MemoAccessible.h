// SPDX-License-Identifier: MIT
// What a screen reader learns from a memo: a multi-line text, read-only or editable,
// with its text, caret and selection, which a reader may also select, move through and
// (unless read-only) edit. Its name comes from the label that makes it its buddy
// (QLabel::setBuddy).
#pragma once

class QAccessibleInterface;
class QObject;
class QString;

namespace tintora::ui {

class MemoView;

// What makes a control's interface: the interface for an object of the named class, or
// null for a class it does not know (QAccessible::InterfaceFactory).
using AccessibleFactory = QAccessibleInterface *(*)(const QString &className, QObject *object);

// Registers factory with accessibility (once, however often given), and drops what
// accessibility made of object so far (Qt may make it while a base class of the object
// is being built), so that the next query makes it anew, through the factory.
void AdoptAccessibleWith(QObject *object, AccessibleFactory factory);

// Called by the view's constructor: registers the memo's accessibility factory (once),
// and drops what accessibility made of the view so far (Qt may make it while the
// view's base class is being built), so that the next query makes it anew, from the
// memo as it is.
void AdoptMemoAccessible(MemoView *view);

} // namespace tintora::ui
