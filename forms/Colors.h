// SPDX-License-Identifier: MIT
// Colours and fonts of the form library: system colour references resolved against
// the application's palette, TColor to and from QColor, fonts by family and height.
#pragma once

#include "TColor.h"

#include <QColor>
#include <QFont>
#include <QString>

namespace tintora::ui {

// A colour with system colour references replaced by the application palette's
// current colour (15 button face, 8 window text, ...); plain colours unchanged.
TColor ColorToRGB(TColor color);
QColor ToQColor(TColor color); // resolved, then red/green/blue from the low three bytes
TColor FromQColor(const QColor &color);

// A font by family and height: a negative height is the character height in pixels
// (-11 is 8 points at 96 pixels per inch), a positive one the cell height.
QFont MakeFont(const QString &family, int height, bool underline = false);

} // namespace tintora::ui
