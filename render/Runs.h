// SPDX-License-Identifier: MIT
// How tintora-render's options put the characters into tag pairs (one per character,
// runs of one colour, or runs that fit --max-length), and each output rendered so.
#pragma once

#include "Arguments.h"
#include "ColorSteps.h"
#include "Fitting.h"
#include "RunRenderer.h"
#include "TextCodec.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tintora::render {

// The input as the renderers take it.
struct InputText {
  std::string_view bytes;
  const TextCodec &codec;
  std::size_t units; // N: its UTF-16 code units, every line break as CR LF
  // Valid UTF-8 with a UTF-8 codec: the run renderer takes the bytes as they are rather
  // than decoded pieces.
  bool utf8Bytes = false;
};

struct RunPlan {
  // One tag pair per character: the forum code and the markup of the window's renderer.
  bool perCharacter = true;
  RunRenderer::Runs runs = RunRenderer::Runs::EachCharacter;
  std::optional<RunGrouping> grouping; // with Runs::Grouped
};

// The text with the options' runs: per character, or with --merge runs of one colour. With
// --max-length, a first pass counts the merged forum code: if it fits, the merged runs; otherwise
// as many runs as fit, grouped evenly; throws Error saying what the text needs and what the limit
// is when even the fewest runs do not fit.
RunPlan PlanRuns(const Options &o, const InputText &text);

enum class Output { ForumCode, PreviewMarkup, Terminal };

// Renders output of the text with the plan's runs, piece by piece, handing each
// piece's bytes to sink. Returns the figures of the forum code with the same runs, where
// the renderer counts them (every output but the per-character forum code and markup).
std::optional<TextFigures> RenderOutput(const InputText &text, const GradientStops &stops,
                                        const RunPlan &plan, Output output,
                                        const std::function<void(std::string_view)> &sink);

// The figures of the forum code with the plan's runs, from a pass that writes nothing.
TextFigures CountForumCode(const InputText &text, const GradientStops &stops, const RunPlan &plan);

// --stats: "T characters; forum code C characters, B bytes (CHARSET), P colour tags".
std::string StatsLine(const TextFigures &forumCode, std::string_view charset);

} // namespace tintora::render
