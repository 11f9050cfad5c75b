// SPDX-License-Identifier: MIT
// The failures of tintora-render that are not a file's: ones the user can act on, and
// how every message shows a value.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace tintora::render {

// A failure the user can act on; what() is the whole message, naming the path and
// the system's reason where there is one.
class Error : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A value (an argument, a path, a charset's name) as every message shows it: in single
// quotes, on one line, with every control character (C0, DEL, and C1 written in UTF-8)
// shown as \xHH for each of its bytes, so that no value breaks the line or drives the
// terminal.
std::string Quoted(std::string_view value);

// "cannot <action> <what>: <the system's reason for error>", what being a quoted path
// or a stream's name ("standard output").
std::string CannotMessage(std::string_view action, std::string_view what, int error);

} // namespace tintora::render
