// SPDX-License-Identifier: MIT
#include "Error.h"

#include <cstring>

namespace tintora::render {

// Builds the wording of messages shown to the user. Quoted walks its value byte by byte, escaping
// control characters and copying the rest, so a letter a followed by LF becomes 'a\x0A'.
// CannotMessage quotes nothing itself, so a caller passes a path already quoted.
std::string Quoted(std::string_view value) {
  std::string quoted(1, '\'');
  quoted.reserve(value.size() + 2);
  auto escape = [&](unsigned char b) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    quoted += {'\\', 'x', kDigits[b >> 4], kDigits[b & 15]};
  };
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto b = static_cast<unsigned char>(value[i]);
    if (b < 0x20 || b == 0x7F) {
      escape(b);
    } else if (b == 0xC2 && i + 1 < value.size() &&
               static_cast<unsigned char>(value[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(value[i + 1]) <= 0x9F) {
      escape(b);
      // The increment steps over the second byte of the pair, which would otherwise be looked at
      // again and copied raw.
      escape(static_cast<unsigned char>(value[++i]));
    } else {
      quoted.push_back(value[i]);
    }
  }
  quoted.push_back('\'');
  return quoted;
}

std::string CannotMessage(std::string_view action, std::string_view what, int error) {
  return "cannot " + std::string(action) + " " + std::string(what) + ": " + std::strerror(error);
}

} // namespace tintora::render
