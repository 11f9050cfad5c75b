// SPDX-License-Identifier: MIT
// What the Qt tests and the window benchmark share: text conversions, the core's
// renderings of a memo text, the sample text as a QString, and reading a file.
#pragma once

#include "Gradient.h"
#include "SampleText.h"
#include "TColor.h"
#include "Utf16Text.h"

#include <QByteArray>
#include <QString>

#include <string>

namespace tintora::testing {

using ui::FromU16;
using ui::ToU16;

// SampleText as a QString.
QString SampleQString(int units, int lineLength);

// What the core renders for a memo text between two colours (system colour
// references resolved, as the window does) in the locale's charset.
GradientOutput Render(const QString &memoText, TColor start = clMoneyGreen, TColor end = clGreen);
// The page the window hands its pane for a memo text: the core's escaped markup, in the
// locale's charset.
std::string PaneMarkup(const QString &memoText, TColor start = clMoneyGreen, TColor end = clGreen);
// The forum code of a rendering as Memo2 shows it: decoded from the locale's charset.
QString ForumText(const GradientOutput &out);

// A file's bytes; "<unreadable>" when it cannot be read.
QByteArray ReadFile(const QString &path);

} // namespace tintora::testing
