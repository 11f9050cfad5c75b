// SPDX-License-Identifier: MIT
#include "Runs.h"

#include "Error.h"
#include "TextPieces.h"

namespace tintora::render {
namespace {

// Chooses how characters share colour tags, then renders or counts the text that way. PlanRuns
// settles the RunPlan first, counting the merged forum code when a length limit is set, and
// RenderOutput and CountForumCode then follow that plan. Both send the text through Walk, except
// for forum code or markup with a tag per character, which goes to RenderPieces instead. The
// figures a pass gathers feed both the fitting and StatsLine.
RunRenderer::Format FormatOf(Output output) {
  switch (output) {
  case Output::ForumCode:
    return RunRenderer::Format::ForumCode;
  case Output::PreviewMarkup:
    return RunRenderer::Format::PreviewMarkup;
  case Output::Terminal:
    break;
  }
  return RunRenderer::Format::Terminal;
}

// "1 character", "2 characters".
std::string Counted(std::uint64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// The charset is named for bytes only, since the byte length depends on it.
std::string Length(std::uint64_t n, LengthUnit unit, const TextCodec &codec) {
  return unit == LengthUnit::Characters
             ? Counted(n, "character", "characters")
             : Counted(n, "byte", "bytes") + " (" + codec.Charset() + ")";
}

} // namespace

// Without a limit the text is not read here at all; with one, it costs an extra counting pass.
RunPlan PlanRuns(const Options &o, const InputText &text) {
  const TextCodec &codec = text.codec;
  RunPlan plan;
  if (!o.merge && !o.maxLength) return plan;
  plan.perCharacter = false;
  plan.runs = RunRenderer::Runs::SameColor;
  if (!o.maxLength) return plan;
  // Counted under the SameColor plan just set, so PlanFit starts from the length that merging
  // alone reaches.
  const TextFigures merged = CountForumCode(text, StopsFor(o), plan);
  const FitPlan fit = PlanFit(merged, o.count, *o.maxLength);
  switch (fit.kind) {
  case FitPlan::Kind::Merged:
    break;
  case FitPlan::Kind::Grouped:
    plan.runs = RunRenderer::Runs::Grouped;
    plan.grouping.emplace(merged, fit.tags);
    break;
  case FitPlan::Kind::Refused:
    // A length for 0 tags is the text's own share. By the rule in this message, "a[b" needs three
    // tags: for a, for the bracket and for b.
    throw Error("the forum code cannot be made to fit --max-length " +
                std::to_string(*o.maxLength) + ": the text needs at least " +
                Length(fit.length, o.count, codec) + " (its own " +
                Length(ForumCodeLength(merged, 0, o.count), o.count, codec) + " and " +
                Counted(fit.tags, "colour tag", "colour tags") +
                ": one for each '[' and ']', one for each stretch between them)");
  }
  return plan;
}

namespace {

// Hands the text to a run renderer piece by piece: its bytes as they are, or decoded.
void Walk(const InputText &text, RunRenderer &renderer, bool write,
          const std::function<void(std::string_view)> &sink) {
  // Both branches pass on whether a piece is the last. With write false, sink is never called and
  // may be empty, as CountForumCode leaves it.
  if (text.utf8Bytes)
    ForEachUtf8Piece(text.bytes, [&](std::string_view piece, bool last) {
      if (write)
        sink(renderer.RenderUtf8(piece, last));
      else
        renderer.CountUtf8(piece, last);
    });
  else
    ForEachPiece(text.bytes, text.codec, [&](std::u16string_view piece, bool last) {
      if (write)
        sink(renderer.Render(piece, last));
      else
        renderer.Count(piece, last);
    });
}

} // namespace

// Returns no figures when the text goes through RenderPieces, which counts none; a caller that
// needs them runs CountForumCode.
std::optional<TextFigures> RenderOutput(const InputText &text, const GradientStops &stops,
                                        const RunPlan &plan, Output output,
                                        const std::function<void(std::string_view)> &sink) {
  if (plan.perCharacter && output != Output::Terminal) {
    const bool forum = output == Output::ForumCode;
    RenderPieces(
        text.bytes, text.codec, text.units, stops,
        forum ? GradientRenderer::Outputs::ForumCode : GradientRenderer::Outputs::PreviewMarkup,
        [&](const GradientOutput &piece) { sink(forum ? piece.forumCode : piece.previewMarkup); });
    return std::nullopt;
  }
  RunRenderer renderer(text.units, stops, text.codec, FormatOf(output), plan.runs, plan.grouping);
  Walk(text, renderer, true, sink);
  // Read only after Walk has handed over the last piece, so the figures cover the whole text.
  return renderer.Figures();
}

TextFigures CountForumCode(const InputText &text, const GradientStops &stops, const RunPlan &plan) {
  RunRenderer counter(text.units, stops, text.codec, RunRenderer::Format::ForumCode, plan.runs,
                      plan.grouping);
  Walk(text, counter, false, {});
  return counter.Figures();
}

// A line break counts as one character here: 3 characters and 1 break give "4 characters".
std::string StatsLine(const TextFigures &forumCode, std::string_view charset) {
  return "tintora-render: " +
         Counted(forumCode.chars + forumCode.lineBreaks, "character", "characters") +
         "; forum code " +
         Counted(ForumCodeLength(forumCode, forumCode.tags, LengthUnit::Characters), "character",
                 "characters") +
         ", " +
         Counted(ForumCodeLength(forumCode, forumCode.tags, LengthUnit::Bytes), "byte", "bytes") +
         " (" + std::string(charset) + "), " + Counted(forumCode.tags, "colour tag", "colour tags");
}

} // namespace tintora::render
