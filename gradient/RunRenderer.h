// SPDX-License-Identifier: MIT
// Renders a text given in pieces with one colour tag per run of characters: forum code or
// preview markup whose neighbouring characters of one colour share a tag pair, HTML with
// the text escaped, forum code grouped to fit a length limit, or the text in 24-bit
// terminal colours.
#pragma once

#include "ColorSteps.h"
#include "Fitting.h"
#include "TextCodec.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace tintora {

class RunRenderer {
public:
  enum class Format {
    // [color=#RRGGBB]...[/color] per run, CR LF per line break.
    ForumCode,
    // <span style="color: #RRGGBB;">...</span> per run, <br /> per line break.
    PreviewMarkup,
    // ESC[38;2;R;G;Bm (decimal) before a run, ESC[0m LF per line break, ESC[0m at the end.
    Terminal,
    // As PreviewMarkup, with '<', '>', '&' and '"' written as &lt; &gt; &amp; &quot;: no
    // character forms markup, whatever the text, and none needs a span of its own.
    EscapedMarkup,
  };

  // Where a run ends. A line break ends none: it is written where it comes, inside the
  // tag pair of the character before it when one is open (the pair closes just before the
  // next run opens). In the forum code '[' and ']', in the markup '<', '>' and '&' are
  // runs of their own, so the text stays literal; the escaped markup ends a run only where
  // the colour changes or a group starts.
  enum class Runs {
    EachCharacter, // every character its own run (in the terminal: an escape before each)
    SameColor,     // neighbouring characters of one colour share a run; in the terminal,
                   // also a line break between them ends it (the break resets the colour)
    Grouped,       // the runs of a RunGrouping, each in the colour of its first character;
                   // the markup splits them further at its own markup characters (the
                   // escaped markup does not), the terminal writes an escape only where
                   // the colour changes
  };

  // A text of totalUnits code units (1 to 2^31 - 1) in the colours of stops, its
  // characters written in codec's charset (ASCII-compatible; the codec must outlive the
  // renderer). Runs::Grouped needs grouping (the runs for this text's figures); the
  // others take none. Throws std::invalid_argument for a bad combination.
  RunRenderer(std::size_t totalUnits, const GradientStops &stops, const TextCodec &codec,
              Format format, Runs runs, std::optional<RunGrouping> grouping = std::nullopt);
  ~RunRenderer();
  RunRenderer(const RunRenderer &) = delete;
  RunRenderer &operator=(const RunRenderer &) = delete;

  // Renders the next piece (pieces as for GradientRenderer: any size, cut anywhere; last
  // marks the final one) and returns its output, valid until the next call. Joined, the
  // outputs are what one call on the whole text gives. Throws as PieceJoin::Open.
  std::string_view Render(std::u16string_view piece, bool last);

  // Ends the output early, after the pieces given so far (none of them marked last, the
  // last one ending where a character ends and not on a CR): returns the bytes that close
  // it as the final piece would (the open tag pair's closing tag, the terminal's reset),
  // valid until the next call. Nothing is rendered after it.
  std::string_view Close();

  // Walks the next piece as Render does, writing nothing: only the figures grow.
  void Count(std::u16string_view piece, bool last);

  // The same for valid UTF-8 given as its bytes and written as they are, without decoding
  // (the codec must be UTF-8; std::logic_error otherwise): every line break, CR LF, a lone
  // CR or a lone LF, is one break. totalUnits is still that of the decoded text with its
  // line breaks as CR LF (Utf8TextUnits), and joined, the outputs are Render's for it.
  // Every piece ends where a character ends, never between a CR and its LF (the
  // pieces of ForEachUtf8Piece); their units are not checked against totalUnits.
  std::string_view RenderUtf8(std::string_view piece, bool last);
  void CountUtf8(std::string_view piece, bool last);

  // The figures of the pieces so far. tags counts the runs that the forum code has with
  // the same runs (for Format::ForumCode, the tags written).
  const TextFigures &Figures() const;

private:
  struct Walker; // the pieces so far, the colours, the runs and the format
  std::unique_ptr<Walker> walker_;
};

} // namespace tintora
