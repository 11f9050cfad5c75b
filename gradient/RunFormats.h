// SPDX-License-Identifier: MIT
// How each output writes the runs it is given: forum code, preview markup, the escaped
// markup and the terminal's colours, and the forum code counted without being written.
//
// Every format has one form. open is the colour of its open run (kNoColour: none), which a
// character goes on with Char() when nothing else begins a run there; OwnMarkup(u) names
// the characters that need more than that in this output. Run() writes a character that may
// begin a run: its Place, whether the rule gives every character its own run (own), whether
// the forum code begins a run there (forumStart). Break() writes a line break and End() what
// ends the output. kEnds names the bytes that end a stretch of UTF-8 written as it is.
#pragma once

#include "RenderParts.h"
#include "RunStarts.h"
#include "TerminalText.h"
#include "Utf8Stretch.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace tintora::run_walk {

using render_parts::CharCode;

inline bool IsHtmlMarkup(char16_t u) { return u == u'<' || u == u'>' || u == u'&'; }
// The characters the escaped markup writes as entities.
inline bool IsEscaped(char16_t u) { return IsHtmlMarkup(u) || u == u'"'; }

// The entity of a character IsEscaped names; returns the end.
inline char *PutEntity(char *out, char16_t u) {
  using render_parts::Put;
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

// The tag pairs of the forum code and the spans of the markup.
struct TagPair {
  static char *Open(char *out, std::uint64_t hex) { return render_parts::PutTagOpen(out, hex); }
  static char *Close(char *out) { return render_parts::PutTagClose(out); }
};
struct SpanPair {
  static char *Open(char *out, std::uint64_t hex) { return render_parts::PutSpanOpen(out, hex); }
  static char *Close(char *out) { return render_parts::PutSpanClose(out); }
};

// A pair of tags around each run: the one open is closed just before the next opens, or
// at once when no character after it can share it.
template <class Pair> struct OpenPair {
  [[gnu::always_inline]] char *Before(char *out, bool start, std::uint32_t color) {
    if (!start) return out;
    if (isOpen) out = Pair::Close(out);
    isOpen = true;
    return Pair::Open(out, render_parts::Hex6(color));
  }
  [[gnu::always_inline]] char *After(char *out, bool shut) {
    if (!isOpen || !shut) return out;
    isOpen = false;
    return Pair::Close(out);
  }
  char *End(char *out) { return After(out, true); }

  bool isOpen = false;
};

// [color=#RRGGBB]...[/color] per run, CR LF per line break.
struct ForumCode {
  static constexpr bool kWrites = true;
  static constexpr Ends kEnds = Ends::Forum;
  static bool OwnMarkup(char16_t) { return false; }
  template <class Text>
  [[gnu::always_inline]] char *Char(char *out, const CharCode &ch, Text, std::size_t) const {
    return render_parts::PutChar(out, ch);
  }
  template <class Text>
  [[gnu::always_inline]] char *Run(char *out, const Place &p, bool own, bool forumStart, char16_t u,
                                   const CharCode &ch, Text, std::size_t) {
    open = IsForumMarkup(u) ? kNoColor : p.color;
    if (own) return render_parts::PutOwnTag(out, render_parts::Hex6(p.color), ch);
    out = pair.Before(out, forumStart, p.color);
    return pair.After(render_parts::PutChar(out, ch), open == kNoColor);
  }
  char *Break(char *out) const { return render_parts::Put(out, render_parts::kCrLf); }
  char *End(char *out) { return pair.End(out); }

  std::uint32_t open = kNoColor;
  OpenPair<TagPair> pair;
};

// <span style="color: #RRGGBB;">...</span> per run, <br /> per line break; '<', '>' and
// '&' each alone in a span, so the text stays literal.
struct PreviewMarkup {
  static constexpr bool kWrites = true;
  static constexpr Ends kEnds = Ends::Html;
  static bool OwnMarkup(char16_t u) { return IsHtmlMarkup(u); }
  template <class Text>
  [[gnu::always_inline]] char *Char(char *out, const CharCode &ch, Text, std::size_t) const {
    return render_parts::PutChar(out, ch);
  }
  template <class Text>
  [[gnu::always_inline]] char *Run(char *out, const Place &p, bool own, bool, char16_t u,
                                   const CharCode &ch, Text, std::size_t) {
    const bool html = IsHtmlMarkup(u);
    const bool start = p.group || html || p.color != open;
    open = html ? kNoColor : p.color;
    if (own) return render_parts::PutOwnSpan(out, render_parts::Hex6(p.color), ch);
    out = pair.Before(out, start, p.color);
    return pair.After(render_parts::PutChar(out, ch), open == kNoColor);
  }
  char *Break(char *out) const { return render_parts::Put(out, render_parts::kBr); }
  char *End(char *out) { return pair.End(out); }

  std::uint32_t open = kNoColor;
  OpenPair<SpanPair> pair;
};

// As PreviewMarkup, with '<', '>', '&' and '"' written as entities inside the runs.
struct EscapedMarkup {
  static constexpr bool kWrites = true;
  static constexpr Ends kEnds = Ends::Escaped;
  static bool OwnMarkup(char16_t u) { return IsEscaped(u); }
  template <class Text>
  [[gnu::always_inline]] char *Char(char *out, const CharCode &ch, Text text, std::size_t i) const {
    if (const auto u = static_cast<char16_t>(text[i]); IsEscaped(u)) return PutEntity(out, u);
    return render_parts::PutChar(out, ch);
  }
  template <class Text>
  [[gnu::always_inline]] char *Run(char *out, const Place &p, bool own, bool, char16_t,
                                   const CharCode &ch, Text text, std::size_t i) {
    const bool start = p.group || p.color != open;
    open = p.color;
    out = pair.Before(out, start, p.color);
    return pair.After(Char(out, ch, text, i), own);
  }
  char *Break(char *out) const { return render_parts::Put(out, render_parts::kBr); }
  char *End(char *out) { return pair.End(out); }

  std::uint32_t open = kNoColor;
  OpenPair<SpanPair> pair;
};

// ESC[38;2;R;G;Bm before a run, ESC[0m LF per line break (the break ends the run),
// ESC[0m at the end; control characters shown, not acted on. A group of the fitted runs
// writes an escape only where the colour changes.
struct Terminal {
  static constexpr bool kWrites = true;
  static constexpr Ends kEnds = Ends::Terminal;
  static bool OwnMarkup(char16_t) { return false; }
  template <class Text>
  [[gnu::always_inline]] char *Char(char *out, const CharCode &ch, Text text, std::size_t i) const {
    if (const int control = TerminalControl(text, i); control >= 0) return PutVisible(out, control);
    return render_parts::PutChar(out, ch);
  }
  template <class Text>
  [[gnu::always_inline]] char *Run(char *out, const Place &p, bool own, bool, char16_t,
                                   const CharCode &ch, Text text, std::size_t i) {
    if (own || p.color != open) out = escape.Put(out, p.color);
    open = p.color;
    return Char(out, ch, text, i);
  }
  char *Break(char *out) {
    open = kNoColor;
    return render_parts::Put(out, kTerminalBreak);
  }
  static char *End(char *out) { return render_parts::Put(out, kTerminalReset); }

  std::uint32_t open = kNoColor;
  Escape escape;
};

// The forum code's runs, counted and not written: every writer leaves out alone.
struct ForumCount {
  static constexpr bool kWrites = false;
  static constexpr Ends kEnds = Ends::Forum;
  static bool OwnMarkup(char16_t) { return false; }
  template <class Text> char *Char(char *out, const CharCode &, Text, std::size_t) const {
    return out;
  }
  template <class Text>
  char *Run(char *out, const Place &p, bool, bool, char16_t u, const CharCode &, Text,
            std::size_t) {
    open = IsForumMarkup(u) ? kNoColor : p.color;
    return out;
  }
  static char *Break(char *out) { return out; }
  static char *End(char *out) { return out; }

  std::uint32_t open = kNoColor;
};

} // namespace tintora::run_walk
