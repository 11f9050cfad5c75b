// SPDX-License-Identifier: MIT
// What a screen reader learns from the form library's own controls: the form is a
// window; a memo is a multi-line text (read-only or editable) with its text, caret and
// selection; a swatch is a colour chooser whose press opens its dialog; a label that
// reports clicks is a link. Names come from the labels the window makes their buddies
// (QLabel::setBuddy).
#pragma once

class QObject;

namespace tintora::ui {

// Registers the accessibility factory for these controls; every call after the first
// does nothing. Their constructors call it.
void InstallAccessibility();

// Drops what accessibility made of a control so far (Qt may make it while a base class
// of the control is being built); the next query makes it anew, from the control as it is.
void ForgetAccessible(QObject *control);

} // namespace tintora::ui
