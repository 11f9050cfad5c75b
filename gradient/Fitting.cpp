// SPDX-License-Identifier: MIT
#include "Fitting.h"

#include <stdexcept>

namespace tintora {

// Works out how many colour tags a length limit leaves room for and sets up the even spread of
// that many runs. PlanFit prices the merged code first, then the fewest runs possible, and divides
// the spare room only between those two. RunGrouping refuses run counts that the text's figures
// cannot yield.
std::uint64_t ForumCodeLength(const TextFigures &text, std::uint64_t tags, LengthUnit unit) {
  const std::uint64_t chars = unit == LengthUnit::Characters ? text.chars : text.charBytes;
  return chars + 2 * text.lineBreaks + kTagPairLength * tags;
}

FitPlan PlanFit(const TextFigures &merged, LengthUnit unit, std::uint64_t limit) {
  const std::uint64_t mergedLength = ForumCodeLength(merged, merged.tags, unit);
  if (mergedLength <= limit) return {FitPlan::Kind::Merged, merged.tags, mergedLength};
  const std::uint64_t fewest = merged.markupChars + merged.stretches;
  const std::uint64_t fewestLength = ForumCodeLength(merged, fewest, unit);
  if (fewestLength > limit) return {FitPlan::Kind::Refused, fewest, fewestLength};
  // Cannot go below zero, as the fewest tags already fit. With 100 characters, no breaks and a
  // limit of 200, 100 / 23 gives 4 tags and a length of 192.
  const std::uint64_t tags = (limit - ForumCodeLength(merged, 0, unit)) / kTagPairLength;
  return {FitPlan::Kind::Grouped, tags, ForumCodeLength(merged, tags, unit)};
}

RunGrouping::RunGrouping(const TextFigures &text, std::uint64_t runs) {
  const std::uint64_t others = text.chars - text.markupChars;
  if (text.markupChars > text.chars || runs < text.markupChars + text.stretches ||
      runs - text.markupChars > others || (others > 0) != (text.stretches > 0))
    throw std::invalid_argument("RunGrouping: no grouping into that many runs");
  const std::uint64_t otherRuns = runs - text.markupChars;
  // At least 1, because Skip may divide by it.
  others_ = others > 0 ? others : 1;
  otherRuns_ = otherRuns;
  forcedLeft_ = text.stretches > 0 ? text.stretches - 1 : 0;
}

} // namespace tintora
