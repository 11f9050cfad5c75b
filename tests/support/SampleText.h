// SPDX-License-Identifier: MIT
// The sample text the tests and benchmarks share: a forum post as people write them.
#pragma once

#include <cstddef>
#include <string>

namespace tintora::testing {

// A text of `units` UTF-16 units: English words, Chinese, forum markup, the characters
// markup would escape, digits and punctuation, with a CR LF after every lineLength
// characters (one line when 0). The same arguments give the same text.
inline std::u16string SampleText(std::size_t units, std::size_t lineLength) {
  static const std::u16string pieces[] = {u"Hello forum ",    u"\u4F60\u597D\u4E16\u754C",
                                          u"[b]bold[/b] ",    u"\u6E10\u53D8\u989C\u8272\uFF0C",
                                          u"<&> (x) \"q\" ",  u"Tintora 2026-05 ",
                                          u"50% $9.99 a/b; ", u"\u6D4B\u8BD5\u3002"};
  std::u16string s;
  s.reserve(units);
  std::size_t column = 0;
  for (std::size_t i = 0; s.size() < units; i = (i * 5 + 3) % 8) {
    for (const char16_t c : pieces[i]) {
      if (s.size() >= units) break;
      // A line break never comes cut in two at the end.
      if (lineLength > 0 && column == lineLength && s.size() + 2 <= units) {
        s += u"\r\n";
        column = 0;
        continue;
      }
      s += c;
      ++column;
    }
  }
  return s;
}

} // namespace tintora::testing
