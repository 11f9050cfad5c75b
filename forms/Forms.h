// SPDX-License-Identifier: MIT
// The form library over Qt Widgets, as one include for the window: colours and fonts,
// the application object, the form and its controls (the memo over memo/'s view). Code
// that needs only one of these includes its own header.
#pragma once

#include "Application.h"
#include "Colors.h"
#include "Controls.h"
