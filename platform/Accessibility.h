// SPDX-License-Identifier: MIT
// What a screen reader learns from the form library's own controls: the form is a
// window; a memo is a multi-line text (read-only or editable) with its text, caret and
// selection; a swatch is a colour chooser whose press opens its dialog; a label that
// reports clicks is a link. Names come from the labels the window makes their buddies
// (QLabel::setBuddy).
#pragma once

class QObject;

namespace tintora::ui {

// Called by the constructor of each of these controls: registers the accessibility
// factory for them (once), and drops what accessibility made of the control so far (Qt
// may make it while a base class of the control is being built), so that the next query
// makes it anew, from the control as it is.
void AdoptAccessible(QObject *control);

} // namespace tintora::ui
