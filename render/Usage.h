// SPDX-License-Identifier: MIT
// What tintora-render says about itself: the usage text (--help).
#pragma once

#include <string_view>

namespace tintora::render {

// The usage text --help prints.
std::string_view Usage();

} // namespace tintora::render
