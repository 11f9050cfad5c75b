// SPDX-License-Identifier: MIT
// Forum code that fits a length limit: how long the code is for a number of colour tags,
// how many tags the limit allows, and which characters begin a run of one colour so that
// that many runs are spread evenly over the text.
#pragma once

#include <cstdint>

namespace tintora {

// What a walk of a text counts (RunRenderer fills it in).
struct TextFigures {
  std::uint64_t chars = 0;       // characters, a surrogate pair one (line breaks not included)
  std::uint64_t lineBreaks = 0;  // each written as CR LF
  std::uint64_t charBytes = 0;   // the characters' bytes in the output charset
  std::uint64_t markupChars = 0; // '[' and ']': each keeps a tag pair of its own
  std::uint64_t stretches = 0;   // maximal runs of other characters, line breaks not ending one
  std::uint64_t tags = 0;        // [color= tags of the forum code the walk wrote or counted
};

// How a forum counts a post's length: in characters (a surrogate pair is one, CR and LF
// two) or in bytes of the charset.
enum class LengthUnit { Characters, Bytes };

// One tag pair: "[color=#RRGGBB]" and "[/color]", ASCII in every charset that is used.
inline constexpr std::uint64_t kTagPairLength = 23;

// The length of the text's forum code with the given number of tag pairs.
std::uint64_t ForumCodeLength(const TextFigures &text, std::uint64_t tags, LengthUnit unit);

// What fits a limit, from the figures of the merged forum code (every run of neighbouring
// characters of one colour in one tag pair).
struct FitPlan {
  enum class Kind {
    Merged,  // the merged code fits
    Grouped, // tags runs fit, fewer than the merged code has
    Refused, // even the fewest runs (markupChars + stretches) do not fit
  };
  Kind kind = Kind::Merged;
  std::uint64_t tags = 0;   // the runs to write (Grouped), the fewest possible (Refused)
  std::uint64_t length = 0; // the code's length with that many: at most the limit unless Refused
};

FitPlan PlanFit(const TextFigures &merged, LengthUnit unit, std::uint64_t limit);

// Groups the characters of a text into a given number of runs of neighbouring characters,
// spread as evenly as the markup characters allow, one character at a time.
//
// Every markup character is a run of its own; the other characters (C of them, in S
// stretches between markup characters) form the rest, R = runs - markupChars, with
// S <= R <= C. Evenly spread, other character p (from 0) would lie in run floor(p * R / C),
// so a run would begin at each p where that grows. Of the C - 1 gaps between consecutive
// other characters, the S - 1 that a markup character sits in always begin a run; another
// gap does when the runs begun so far fall behind that even share, keeping enough back for
// the forced gaps still to come. The share grows by at most one per gap and reaches R - 1
// at the last, so the count ends at exactly R; without markup characters the runs' lengths
// differ by one at most. No division per character.
class RunGrouping {
public:
  // text: the figures of the whole text (chars, markupChars, stretches); runs: as above
  // (std::invalid_argument otherwise).
  RunGrouping(const TextFigures &text, std::uint64_t runs);

  // The next character in the text's order (line breaks are not given): true when it
  // begins a run.
  bool Starts(bool markup) {
    if (markup) {
      markupSince_ = true;
      return true;
    }
    if (seen_++ == 0) {
      markupSince_ = false;
      return true;
    }
    share_ += otherRuns_;
    if (share_ >= others_) {
      share_ -= others_;
      ++due_;
    }
    bool cut;
    if (markupSince_) {
      cut = true;
      --forcedLeft_;
    } else {
      cut = cuts_ < due_ && cuts_ + 1 + forcedLeft_ < otherRuns_;
    }
    cuts_ += cut ? 1 : 0;
    markupSince_ = false;
    return cut;
  }

  // How many of the next characters, none of them markup, Starts would answer false for
  // (the runs they continue), capped at 2^62. One division.
  std::uint64_t Quiet() const {
    constexpr std::uint64_t kAll = std::uint64_t{1} << 62;
    if (seen_ == 0 || markupSince_) return 0;
    if (otherRuns_ == 0 || cuts_ + 1 + forcedLeft_ >= otherRuns_) return kAll; // no room to cut
    if (due_ > cuts_) return 0;
    // The first gap t at which due_ reaches cuts_ + 1: share_ + t * R >= (cuts_ + 1 - due_) * C.
    const std::uint64_t need = (cuts_ + 1 - due_) * others_ - share_;
    return (need + otherRuns_ - 1) / otherRuns_ - 1;
  }

  // As k calls of Starts(false) that all answer false (k at most Quiet()).
  void Skip(std::uint64_t k) {
    seen_ += k;
    share_ += k * otherRuns_;
    if (share_ >= others_) {
      const std::uint64_t more = share_ < 2 * others_ ? 1 : share_ / others_;
      share_ -= more * others_;
      due_ += more;
    }
  }

private:
  std::uint64_t others_ = 1;     // C
  std::uint64_t otherRuns_ = 0;  // R
  std::uint64_t share_ = 0;      // p * R mod C at the current gap
  std::uint64_t due_ = 0;        // floor(p * R / C): the runs begun after the first, evenly
  std::uint64_t cuts_ = 0;       // gaps that began a run so far
  std::uint64_t forcedLeft_ = 0; // gaps with a markup character still to come
  std::uint64_t seen_ = 0;       // other characters so far
  bool markupSince_ = false;     // a markup character came after the last other character
};

} // namespace tintora
