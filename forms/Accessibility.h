// SPDX-License-Identifier: MIT
// What a screen reader learns from the form library's own controls: the form is a
// window; a swatch is a colour chooser whose press opens its dialog; a label that
// reports clicks is a link, and names the control the window makes its buddy
// (QLabel::setBuddy). The memo tells its own (MemoAccessible.h).
#pragma once

class QObject;

namespace tintora::ui {

// Called by the constructor of each of these controls: registers the accessibility
// factory for them, and drops what accessibility made of the control so far (Qt may
// make it while a base class of the control is being built), so that the next query
// makes it anew, from the control as it is.
void AdoptAccessible(QObject *control);

} // namespace tintora::ui
