// SPDX-License-Identifier: MIT
// Where a stretch of valid UTF-8 bytes that go on the open run as they are ends: before a
// byte that each output stops at, or after a number of characters. Sixteen bytes at a time
// where SSE2 is there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tintora::run_walk {

// The bytes a stretch ends before: line breaks and the markup characters of the forum
// code, and of the output when it has its own (the escaped markup: the characters it
// writes as entities); in the terminal also every control character, and 0xC2, which
// starts the C1 controls.
enum class Ends { Forum, Html, Escaped, Terminal };

constexpr std::array<bool, 256> StretchEnds(Ends kind) {
  std::array<bool, 256> t{};
  t['\r'] = t['\n'] = t['['] = t[']'] = true;
  t['<'] = t['>'] = t['&'] = kind == Ends::Html || kind == Ends::Escaped;
  t['"'] = kind == Ends::Escaped;
  if (kind == Ends::Terminal) {
    for (int b = 0; b < 0x20; ++b)
      t[static_cast<std::size_t>(b)] = true;
    t[0x7F] = t[0xC2] = true;
  }
  return t;
}
inline constexpr auto kForumStretchEnds = StretchEnds(Ends::Forum);
inline constexpr auto kHtmlStretchEnds = StretchEnds(Ends::Html);
inline constexpr auto kEscapedStretchEnds = StretchEnds(Ends::Escaped);
inline constexpr auto kTerminalStretchEnds = StretchEnds(Ends::Terminal);

// Where the characters from t[j] on that go on the open run end: before the first byte
// that StretchEnds(kEnds) names, before the first byte of character limit + 1, or at stop
// (t[j] and stop lie where characters start). Adds the characters passed to k.
template <Ends kEnds>
[[gnu::always_inline]] inline std::size_t StretchEnd(const unsigned char *t, std::size_t j,
                                                     std::size_t stop, std::uint64_t limit,
                                                     std::uint64_t &k) {
#if defined(__SSE2__)
  // Sixteen bytes at a time while they hold no end and not more characters than allowed.
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), open = _mm_set1_epi8('['),
                close = _mm_set1_epi8(']'), lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>'),
                amp = _mm_set1_epi8('&'), lastControl = _mm_set1_epi8(0x1F),
                del = _mm_set1_epi8(0x7F), c1 = _mm_set1_epi8(static_cast<char>(0xC2)),
                quote = _mm_set1_epi8('"');
  const __m128i lastFollower = _mm_set1_epi8(static_cast<char>(0xBF)); // 10xxxxxx: -128..-65
  for (; j + 16 <= stop; j += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t + j));
    __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(v, open), _mm_cmpeq_epi8(v, close));
    if constexpr (kEnds == Ends::Terminal)
      ends = _mm_or_si128(
          ends, _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(v, lastControl), v),
                             _mm_or_si128(_mm_cmpeq_epi8(v, del), _mm_cmpeq_epi8(v, c1))));
    else
      ends = _mm_or_si128(ends, _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
    if constexpr (kEnds == Ends::Html || kEnds == Ends::Escaped)
      ends = _mm_or_si128(ends,
                          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, gt)),
                                       _mm_cmpeq_epi8(v, amp)));
    if constexpr (kEnds == Ends::Escaped) ends = _mm_or_si128(ends, _mm_cmpeq_epi8(v, quote));
    if (_mm_movemask_epi8(ends) != 0) break;
    // One per byte that starts a character, summed in each half.
    const __m128i starts = _mm_and_si128(_mm_cmpgt_epi8(v, lastFollower), _mm_set1_epi8(1));
    const __m128i sums = _mm_sad_epu8(starts, _mm_setzero_si128());
    const std::uint64_t chars = static_cast<std::uint64_t>(_mm_cvtsi128_si32(sums)) +
                                static_cast<std::uint64_t>(_mm_extract_epi16(sums, 4));
    if (k + chars > limit) break;
    k += chars;
  }
#endif
  const auto &ends = kEnds == Ends::Html       ? kHtmlStretchEnds
                     : kEnds == Ends::Escaped  ? kEscapedStretchEnds
                     : kEnds == Ends::Terminal ? kTerminalStretchEnds
                                               : kForumStretchEnds;
  for (; j < stop; ++j) {
    const unsigned char b = t[j];
    if (ends[b]) break;
    if ((b & 0xC0) != 0x80) { // the first byte of a character
      if (k == limit) break;
      ++k;
    }
  }
  return j;
}

} // namespace tintora::run_walk
