// SPDX-License-Identifier: MIT
// Where the runs of colour begin, whatever the output: every character its own run,
// neighbouring characters of one colour in one run, or the runs of a RunGrouping that fit a
// length limit; and the forum code's runs with those rules, counted into TextFigures.
#pragma once

#include "Fitting.h"

#include <cstdint>

namespace tintora::run_walk {

// No colour: a run must begin before the next character.
inline constexpr std::uint32_t kNoColor = 0xFFFFFFFF;

// The forum code's markup characters: each is a run of its own there.
inline bool IsForumMarkup(char16_t u) { return u == u'[' || u == u']'; }

// One character's place among the runs.
struct Place {
  std::uint32_t color; // the colour of its run
  bool group;          // a run begins here whatever the colour before
};

// The rules below share one form. At(colour, markup) takes the next character (its own
// colour, whether it is forum markup) and gives its Place; Next() steps past one place (a
// character or a line break). Those that merge characters (kMerges) also tell, for the
// stretches of UTF-8 bytes written as they are: the colour of the run a character with no
// place of its own goes on (Current), how many characters from here are sure to go on it
// when nothing else ends it (Quiet), and Skip(k) for k such characters at once.

// Every character its own run.
struct EachCharacter {
  static constexpr bool kMerges = false;
  [[gnu::always_inline]] Place At(std::uint32_t color, bool) const { return {color, true}; }
  void Next() {}
};

// Neighbouring characters of one colour share a run.
struct SameColor {
  static constexpr bool kMerges = true;
  [[gnu::always_inline]] Place At(std::uint32_t color, bool) const { return {color, false}; }
  void Next() { same -= same != 0; }
  template <class Color> std::uint32_t Current(const Color &color) const { return color.Value(); }
  template <class Color> std::uint64_t Quiet(const Color &color) {
    if (same == 0) same = color.Same();
    return same;
  }
  void Skip(std::uint64_t k) { same -= k; }

  std::uint64_t same = 0; // the places from the current one that keep its colour (0: not known)
};

// The runs of a RunGrouping, each in the colour of its first character.
struct Grouped {
  static constexpr bool kMerges = true;
  explicit Grouped(const RunGrouping &g) : grouping(g) {}
  [[gnu::always_inline]] Place At(std::uint32_t c, bool markup) {
    const bool starts = grouping.Starts(markup);
    if (starts) color = c;
    return {color, starts};
  }
  void Next() {}
  template <class Color> std::uint32_t Current(const Color &) const { return color; }
  template <class Color> std::uint64_t Quiet(const Color &) const { return grouping.Quiet(); }
  void Skip(std::uint64_t k) { grouping.Skip(k); }

  RunGrouping grouping;
  std::uint32_t color = 0; // the current group's colour
};

// The forum code's runs under a rule, whatever output is written: its figures, the ones a
// length limit is planned from.
struct ForumTally {
  // Counts a character at place p (markup: '[' or ']') into fig; returns whether the
  // forum code begins a run there.
  [[gnu::always_inline]] bool Count(TextFigures &fig, const Place &p, bool markup) {
    fig.markupChars += markup ? 1 : 0;
    fig.stretches += !markup && !inStretch ? 1 : 0;
    inStretch = !markup;
    const bool start = p.group || markup || p.color != open;
    fig.tags += start ? 1 : 0;
    open = markup ? kNoColor : p.color;
    return start;
  }

  std::uint32_t open = kNoColor; // the colour of the forum code's open run
  bool inStretch = false;        // the last character was not a markup character
};

} // namespace tintora::run_walk
