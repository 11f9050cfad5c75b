// SPDX-License-Identifier: MIT
#include "RunRenderer.h"
#include "RenderParts.h"

#include <array>
#include <cstring>
#include <stdexcept>
#include <type_traits>
#include <variant>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tintora {
namespace {

using namespace render_parts;

constexpr std::string_view kTerminalBreak = "\x1b[0m\n";
constexpr std::string_view kTerminalReset = "\x1b[0m";
constexpr std::string_view kTerminalColour = "\x1b[38;2;";

// No colour: a run must open before the next character.
constexpr std::uint32_t kNone = 0xFFFFFFFF;

// The worst case per code unit of a piece: a one-unit character of the longest charset
// form, alone in a span.
constexpr std::size_t kMostPerUnit = kMarkupFixed + TextCodec::kMaxCharBytes;

// "ddd;" for every byte value, with its length in the last byte.
constexpr std::array<std::array<char, 4>, 256> MakeDecimals() {
  std::array<std::array<char, 4>, 256> t{};
  for (int v = 0; v < 256; ++v) {
    int n = 0;
    if (v >= 100) t[v][n++] = static_cast<char>('0' + v / 100);
    if (v >= 10) t[v][n++] = static_cast<char>('0' + v / 10 % 10);
    t[v][n++] = static_cast<char>('0' + v % 10);
    t[v][3] = static_cast<char>(n);
  }
  return t;
}
constexpr auto kDecimals = MakeDecimals();

// The terminal escape of the last colour written, kept while the colour stays.
struct Escape {
  std::uint32_t colour = kNone;
  std::size_t length = 0;
  char bytes[24] = {};

  char *Put(char *out, std::uint32_t c) {
    if (c != colour) {
      colour = c;
      std::memcpy(bytes, kTerminalColour.data(), kTerminalColour.size());
      std::size_t n = kTerminalColour.size();
      for (int channel = 0; channel < 3; ++channel) {
        const auto &d = kDecimals[(c >> (8 * channel)) & 0xFF];
        std::memcpy(bytes + n, d.data(), 3);
        n += static_cast<std::size_t>(d[3]);
        bytes[n++] = channel < 2 ? ';' : 'm';
      }
      length = n;
    }
    std::memcpy(out, bytes, sizeof bytes); // whole; the spare bytes are overwritten next
    return out + length;
  }
};

bool IsForumMarkup(char16_t u) { return u == u'[' || u == u']'; }
bool IsHtmlMarkup(char16_t u) { return u == u'<' || u == u'>' || u == u'&'; }
// The characters the escaped markup writes as entities.
bool IsEscaped(char16_t u) { return IsHtmlMarkup(u) || u == u'"'; }

// The entity of a character IsEscaped names.
inline char *PutEntity(char *out, char16_t u) {
  switch (u) {
  case u'<':
    return Put(out, "&lt;");
  case u'>':
    return Put(out, "&gt;");
  case u'&':
    return Put(out, "&amp;");
  default:
    return Put(out, "&quot;");
  }
}

// The control character that starts at text[i] (its code: C0, DEL, or C1 in UTF-16 or in
// UTF-8 bytes), for the terminal to show rather than act on; -1 for any other character,
// and for a tab, which the terminal only moves over.
template <class Text> [[gnu::always_inline]] inline int TerminalControl(Text text, std::size_t i) {
  const auto u = static_cast<std::uint32_t>(
      static_cast<std::make_unsigned_t<typename Text::value_type>>(text[i]));
  if (u < 0x20) return u == '\t' ? -1 : static_cast<int>(u);
  if (u == 0x7F) return 0x7F;
  if constexpr (sizeof(typename Text::value_type) == 1) {
    if (u != 0xC2 || i + 1 >= text.size()) return -1;
    const auto next = static_cast<unsigned char>(text[i + 1]);
    return next <= 0x9F ? next : -1; // a follower: 0x80 at least
  } else {
    return u >= 0x80 && u <= 0x9F ? static_cast<int>(u) : -1;
  }
}

// A control character as cat -v shows it: ^@ to ^_, ^? for DEL, M-^@ to M-^_ for C1.
inline char *PutVisible(char *out, int c) {
  if (c >= 0x80) {
    *out++ = 'M';
    *out++ = '-';
    c -= 0x80;
  }
  *out++ = '^';
  *out++ = c == 0x7F ? '?' : static_cast<char>(c + 0x40);
  return out;
}

// What ends a stretch of characters going on the open run, in UTF-8: line breaks and the
// markup characters of the forum code, and of the output when it has its own (the escaped
// markup: the characters it writes as entities); in the terminal also every control
// character, and 0xC2, which starts the C1 controls.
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
constexpr auto kForumStretchEnds = StretchEnds(Ends::Forum);
constexpr auto kHtmlStretchEnds = StretchEnds(Ends::Html);
constexpr auto kEscapedStretchEnds = StretchEnds(Ends::Escaped);
constexpr auto kTerminalStretchEnds = StretchEnds(Ends::Terminal);

// Where the characters from t[j] on that go on the open run end: before the first byte
// that StretchEnds names, before the first byte of character limit + 1, or at stop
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

} // namespace

struct RunRenderer::State {
  std::optional<RunGrouping> grouping;
  std::uint32_t open = kNone;      // the colour of the output's open run
  std::uint32_t forumOpen = kNone; // the same for the forum code's runs
  std::uint32_t groupColour = 0;   // Runs::Grouped: the current group's colour
  bool pairOpen = false;           // a tag pair or span waits for its closing tag
  bool inStretch = false;          // the last character was not a markup character
  Escape escape;
};

namespace {

// Walks text[0, stop) of one piece (UTF-16 units, or UTF-8 bytes for Utf8BytesEncoder):
// returns where the walk ended (stop, or stop + 1 when a CR at stop - 1 swallowed the unit
// after it). Works on locals, stored back at the end:
// the byte stores could alias whatever a reference reaches.
template <RunRenderer::Format kFormat, RunRenderer::Runs runs, bool kWrite, class Encoder,
          class Colour, class Text>
std::size_t WalkText(Text text, std::size_t stop, const Encoder &encoder, Colour &colourInOut,
                     RunRenderer::State &stateInOut, TextFigures &figuresInOut, char *&outInOut) {
  using Format = RunRenderer::Format;
  using Runs = RunRenderer::Runs;
  const Encoder enc = encoder;
  Colour colour = colourInOut;
  RunRenderer::State st = stateInOut;
  TextFigures fig = figuresInOut;
  char *out = outInOut;
  std::size_t i = 0, units = 0;
  // Runs::SameColour: the places from the current one that keep its colour (0: not known).
  std::uint64_t same = 0;
  // The character at i: its bytes, in the terminal a control character made visible, in
  // the escaped markup an entity for a character that would be markup.
  auto putChar = [&](const CharCode &ch) {
    if constexpr (kFormat == Format::Terminal)
      if (const int control = TerminalControl(text, i); control >= 0)
        return PutVisible(out, control);
    if constexpr (kFormat == Format::EscapedMarkup)
      if (const auto u = static_cast<char16_t>(text[i]); IsEscaped(u)) return PutEntity(out, u);
    if (ch.len <= 4) {
      std::memcpy(out, &ch.word, 4); // the spare bytes are overwritten next
      return out + ch.len;
    }
    return Put(out, {ch.longBytes, ch.len});
  };
  for (; i < stop; i += units, colour.Next(), same -= same != 0) {
    // UTF-8 bytes: the characters that go on the open run, up to the next line break,
    // markup character, change of colour or start of a group, are its bytes as they
    // are, found without looking at each character on its own.
    if constexpr (runs != Runs::EachCharacter && std::is_same_v<Encoder, Utf8BytesEncoder>) {
      const std::uint32_t now = runs == Runs::Grouped ? st.groupColour : colour.Value();
      if (now == st.open && now == st.forumOpen) {
        std::uint64_t limit;
        if constexpr (runs == Runs::Grouped) {
          limit = st.grouping->Quiet();
        } else {
          if (same == 0) same = colour.Same();
          limit = same;
        }
        const auto *t = reinterpret_cast<const unsigned char *>(text.data());
        std::uint64_t k = 0;
        constexpr Ends kEnds = kFormat == Format::PreviewMarkup   ? Ends::Html
                               : kFormat == Format::EscapedMarkup ? Ends::Escaped
                               : kFormat == Format::Terminal      ? Ends::Terminal
                                                                  : Ends::Forum;
        const std::size_t j = StretchEnd<kEnds>(t, i, stop, limit, k);
        if (k > 0) {
          fig.chars += k;
          fig.charBytes += j - i;
          if constexpr (kWrite) {
            std::memcpy(out, t + i, j - i);
            out += j - i;
          }
          colour.Skip(k);
          if constexpr (runs == Runs::Grouped)
            st.grouping->Skip(k);
          else
            same -= k;
          i = j;
          if (i == stop) break;
        }
      }
    }
    const auto u = static_cast<char16_t>(
        static_cast<std::make_unsigned_t<typename Text::value_type>>(text[i]));
    if (enc.Break(text, i, units)) {
      ++fig.lineBreaks;
      if constexpr (kFormat == Format::Terminal) st.open = kNone;
      if constexpr (kWrite)
        out = Put(out, kFormat == Format::ForumCode  ? kCrLf
                       : kFormat == Format::Terminal ? kTerminalBreak
                                                     : kBr);
      continue;
    }
    CharCode ch{};
    if constexpr (kWrite)
      ch = enc.Encode(text, i, units);
    else
      ch.len = enc.Size(text, i, units);
    ++fig.chars;
    fig.charBytes += ch.len;
    const bool forumMarkup = IsForumMarkup(u);
    std::uint32_t runColour = colour.Value();
    bool groupStart = runs == Runs::EachCharacter;
    if constexpr (runs == Runs::Grouped) {
      groupStart = st.grouping->Starts(forumMarkup);
      if (groupStart) st.groupColour = runColour;
      runColour = st.groupColour;
    }
    // Most characters go on the open run in every output: written, and nothing more.
    if constexpr (runs != Runs::EachCharacter) {
      const bool ownMarkup = (kFormat == Format::PreviewMarkup && IsHtmlMarkup(u)) ||
                             (kFormat == Format::EscapedMarkup && IsEscaped(u));
      if (!forumMarkup && !ownMarkup && !groupStart && runColour == st.open &&
          runColour == st.forumOpen) {
        if constexpr (kWrite) out = putChar(ch);
        continue;
      }
    }
    fig.markupChars += forumMarkup ? 1 : 0;
    fig.stretches += !forumMarkup && !st.inStretch ? 1 : 0;
    st.inStretch = !forumMarkup;
    const bool forumStart = groupStart || forumMarkup || runColour != st.forumOpen;
    fig.tags += forumStart ? 1 : 0;
    st.forumOpen = forumMarkup ? kNone : runColour;

    bool start;
    if constexpr (kFormat == Format::ForumCode) {
      start = forumStart;
      st.open = st.forumOpen;
    } else if constexpr (kFormat == Format::PreviewMarkup) {
      const bool htmlMarkup = IsHtmlMarkup(u);
      start = groupStart || htmlMarkup || runColour != st.open;
      st.open = htmlMarkup ? kNone : runColour;
    } else if constexpr (kFormat == Format::EscapedMarkup) {
      start = groupStart || runColour != st.open;
      st.open = runColour;
    } else {
      start = runs == Runs::EachCharacter || runColour != st.open;
      st.open = runColour;
    }
    if constexpr (kWrite) {
      if (start) {
        if constexpr (kFormat == Format::Terminal) {
          out = st.escape.Put(out, runColour);
        } else {
          const std::uint64_t hex = Hex6(runColour);
          if constexpr (kFormat == Format::ForumCode) {
            if (st.pairOpen) out = PutTagClose(out);
            out = PutTagOpen(out, hex);
          } else {
            if (st.pairOpen) out = PutSpanClose(out);
            out = PutSpanOpen(out, hex);
          }
          st.pairOpen = true;
        }
      }
      out = putChar(ch);
      // A pair that no following character can share closes at once, as in the
      // per-character form.
      if constexpr (kFormat != Format::Terminal) {
        if (st.pairOpen && (runs == Runs::EachCharacter || st.open == kNone)) {
          out = kFormat == Format::ForumCode ? PutTagClose(out) : PutSpanClose(out);
          st.pairOpen = false;
        }
      }
    }
  }
  colourInOut = colour;
  stateInOut = st;
  figuresInOut = fig;
  outInOut = out;
  return i;
}

} // namespace

RunRenderer::RunRenderer(std::size_t totalUnits, const GradientStops &stops, const TextCodec &codec,
                         Format format, Runs runs, std::optional<RunGrouping> grouping)
    : codec_(&codec), format_(format), runs_(runs), join_(totalUnits), colours_(totalUnits, stops),
      state_(std::make_unique<State>()) {
  if ((runs == Runs::Grouped) != grouping.has_value())
    throw std::invalid_argument("RunRenderer: a grouping goes with Runs::Grouped, and only there");
  state_->grouping = grouping;
}

RunRenderer::~RunRenderer() = default;

template <bool kWrite, class Piece> std::string_view RunRenderer::Walk(Piece piece, bool last) {
  constexpr bool kBytes = std::is_same_v<Piece, std::string_view>;
  char16_t headUnits[2];
  PieceJoin::Parts p;
  Piece head, body = piece;
  std::size_t stop = piece.size();
  if constexpr (kBytes) {
    if (!codec_->IsUtf8())
      throw std::logic_error("RunRenderer: UTF-8 bytes are rendered into UTF-8 only");
  } else {
    p = join_.Open(piece, last, headUnits);
    head = p.head;
    body = p.body;
    stop = p.stop;
  }
  char *out = nullptr;
  if constexpr (kWrite) {
    const std::size_t need = (head.size() + stop + 2) * kMostPerUnit + 16;
    if (need > capacity_) {
      buffer_.reset();             // the old one is not kept while the new one is made
      capacity_ = need + need / 4; // pieces vary: room for somewhat larger ones
      buffer_.reset(new char[capacity_]);
    }
    out = buffer_.get();
  }
  char *const begin = out;
  std::size_t end = 0;
  auto walk = [&](auto fmt, auto &colour, const auto &enc) {
    constexpr Format kFormat = decltype(fmt)::value;
    auto walkRuns = [&](auto runs) {
      constexpr Runs kRuns = decltype(runs)::value;
      WalkText<kFormat, kRuns, kWrite>(head, head.size(), enc, colour, *state_, figures_, out);
      end = WalkText<kFormat, kRuns, kWrite>(body, stop, enc, colour, *state_, figures_, out);
    };
    switch (runs_) {
    case Runs::EachCharacter:
      return walkRuns(std::integral_constant<Runs, Runs::EachCharacter>{});
    case Runs::SameColour:
      return walkRuns(std::integral_constant<Runs, Runs::SameColour>{});
    case Runs::Grouped:
      return walkRuns(std::integral_constant<Runs, Runs::Grouped>{});
    }
  };
  auto byFormat = [&](auto &colour, const auto &enc) {
    if constexpr (!kWrite) {
      walk(std::integral_constant<Format, Format::ForumCode>{}, colour, enc);
    } else {
      switch (format_) {
      case Format::ForumCode:
        return walk(std::integral_constant<Format, Format::ForumCode>{}, colour, enc);
      case Format::PreviewMarkup:
        return walk(std::integral_constant<Format, Format::PreviewMarkup>{}, colour, enc);
      case Format::EscapedMarkup:
        return walk(std::integral_constant<Format, Format::EscapedMarkup>{}, colour, enc);
      case Format::Terminal:
        return walk(std::integral_constant<Format, Format::Terminal>{}, colour, enc);
      }
    }
  };
  std::visit(
      [&](auto &colour) {
        if constexpr (kBytes)
          byFormat(colour, Utf8BytesEncoder{});
        else if (codec_->IsUtf8())
          byFormat(colour, Utf8Encoder{});
        else
          byFormat(colour, LegacyEncoder{*codec_});
      },
      colours_.Current());
  if constexpr (!kBytes) join_.Close(p, end, last);
  if constexpr (kWrite) {
    if (last) out = PutEnd(out);
  }
  return {begin, static_cast<std::size_t>(out - begin)};
}

char *RunRenderer::PutEnd(char *out) {
  if (format_ == Format::Terminal) return Put(out, kTerminalReset);
  if (!state_->pairOpen) return out;
  state_->pairOpen = false;
  return format_ == Format::ForumCode ? PutTagClose(out) : PutSpanClose(out);
}

std::string_view RunRenderer::Close() {
  constexpr std::size_t kRoom = 16; // the longest closing text and the spare bytes of its store
  if (capacity_ < kRoom) {
    buffer_.reset(new char[kRoom]);
    capacity_ = kRoom;
  }
  char *const begin = buffer_.get();
  return {begin, static_cast<std::size_t>(PutEnd(begin) - begin)};
}

std::string_view RunRenderer::Render(std::u16string_view piece, bool last) {
  return Walk<true>(piece, last);
}

void RunRenderer::Count(std::u16string_view piece, bool last) { Walk<false>(piece, last); }

std::string_view RunRenderer::RenderUtf8(std::string_view piece, bool last) {
  return Walk<true>(piece, last);
}

void RunRenderer::CountUtf8(std::string_view piece, bool last) { Walk<false>(piece, last); }

} // namespace tintora
