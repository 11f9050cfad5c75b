// SPDX-License-Identifier: MIT
// What tintora-render says about itself: the usage text (--help, and from it the man
// page) and the version (--version).
#pragma once

#include <string_view>

namespace tintora::render {

// The usage text --help prints: every option, the exit statuses and examples.
std::string_view Usage();

// The line --version prints: "tintora-render (Tintora) VERSION", the project's version.
std::string_view Version();

} // namespace tintora::render
