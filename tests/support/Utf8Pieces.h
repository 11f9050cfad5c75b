// SPDX-License-Identifier: MIT
// The pieces random UTF-8 texts are made of, for the tests of what reads UTF-8 from its bytes.
#pragma once

#include <string>
#include <vector>

namespace tintora::testing {

// Valid UTF-8: single letters, ASCII words of three, eight and nine bytes (an eight-byte
// word has line breaks on every side in a long text), the characters markup and forum code
// set apart, line breaks of every kind, and characters of two, three and four bytes (the last
// before the surrogates and the last of Unicode among them).
inline const std::vector<std::string> &ValidUtf8Pieces() {
  static const std::vector<std::string> pieces = {"a",
                                                  "b",
                                                  "abc",
                                                  "abcdefgh",
                                                  "bcdefghij",
                                                  "[",
                                                  "]",
                                                  "[b]x",
                                                  "<",
                                                  "&",
                                                  "\"",
                                                  ">",
                                                  "\r\n",
                                                  "\r",
                                                  "\n",
                                                  "\xC3\xA9",
                                                  "\xE4\xB8\xAD",
                                                  "\xED\x9F\xBF",
                                                  "\xF0\x9F\x98\x80",
                                                  "\xF4\x8F\xBF\xBF"};
  return pieces;
}

// Bytes that are not UTF-8: a byte no character starts with, a character cut short, a
// surrogate, an overlong form, a code point past Unicode, a lone continuation byte.
inline const std::vector<std::string> &InvalidUtf8Pieces() {
  static const std::vector<std::string> pieces = {"\xFF",     "\xE4\xB8",         "\xED\xA0\x80",
                                                  "\xC0\xAF", "\xF4\x90\x80\x80", "\x80"};
  return pieces;
}

} // namespace tintora::testing
