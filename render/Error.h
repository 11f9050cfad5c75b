// SPDX-License-Identifier: MIT
// The failures of tintora-render that are not a file's: ones the user can act on.
#pragma once

#include <stdexcept>

namespace tintora::render {

// A failure the user can act on; what() is the whole message, naming the path and
// the system's reason where there is one.
class Error : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

} // namespace tintora::render
