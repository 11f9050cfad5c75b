// SPDX-License-Identifier: MIT
#include "RenderMain.h"

#include "Arguments.h"
#include "AtomicFile.h"
#include "Error.h"
#include "Runs.h"
#include "Streams.h"
#include "TextPieces.h"
#include "Usage.h"

#include <cstdint>
#include <fcntl.h>
#include <limits>
#include <new>
#include <string>
#include <sys/stat.h>
#include <variant>

namespace tintora::render {

namespace {

// The text's units, refused when there is nothing to render or more than the renderers
// take.
std::size_t Checked(std::size_t units) {
  if (units == 0) throw Error("the text is empty; there is nothing to render");
  if (units > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw Error("the text is too long: it holds " + std::to_string(units) +
                " UTF-16 code units, at most 2147483647 are rendered");
  return units;
}

} // namespace

std::size_t UnitsToRender(std::string_view bytes, const TextCodec &codec) {
  return Checked(TextUnits(bytes, codec));
}

int Main(std::span<const std::string_view> args, int inFd, int outFd, std::ostream &err) {
  constexpr std::string_view kName = "tintora-render: ";
  const auto parsed = ParseArguments(args);
  if (const auto *message = std::get_if<std::string>(&parsed)) {
    err << kName << *message << "\nTry 'tintora-render --help' for more.\n";
    return 2;
  }
  const Options &o = std::get<Options>(parsed);
  try {
    if (o.help || o.version) {
      WriteAll(outFd, o.help ? Usage() : Version(), "standard output");
      return 0;
    }
    const TextCodec codec = CodecFor(o.charset);
    const InputBytes input = o.inputPath && *o.inputPath != "-" ? ReadFile(*o.inputPath)
                                                                : ReadAll(inFd, "standard input");
    const std::string_view bytes = input.View();
    const std::optional<std::size_t> utf8Units =
        codec.IsUtf8() ? Utf8TextUnits(bytes) : std::nullopt;
    const InputText text{bytes, codec,
                         utf8Units ? Checked(*utf8Units) : UnitsToRender(bytes, codec),
                         utf8Units.has_value()};
    const GradientStops stops = StopsFor(o);
    const RunPlan plan = PlanRuns(o, text);
    if (o.htmlPath) {
      AtomicFile html(*o.htmlPath, AtomicFile::Existing::FollowLink);
      RenderOutput(text, stops, plan, Output::PreviewMarkup,
                   [&](std::string_view piece) { html.Write(piece); });
      html.Commit();
    }
    // A pipe that holds a whole piece lets the reader drain one while the next is rendered
    // (a size beyond the system's limit is refused and changes nothing).
    struct stat st {};
    if (::fstat(outFd, &st) == 0 && S_ISFIFO(st.st_mode)) ::fcntl(outFd, F_SETPIPE_SZ, 1 << 20);
    std::optional<TextFigures> figures =
        RenderOutput(text, stops, plan,
                     o.format == OutputFormat::Terminal ? Output::Terminal : Output::ForumCode,
                     [&](std::string_view piece) { WriteAll(outFd, piece, "standard output"); });
    if (o.stats) {
      if (!figures) figures = CountForumCode(text, stops, plan);
      err << StatsLine(*figures, codec.Charset()) << '\n';
    }
    return 0;
  } catch (const Error &e) {
    err << kName << e.what() << '\n';
  } catch (const FileError &e) {
    err << kName << e.what() << '\n';
  } catch (const std::bad_alloc &) {
    err << kName << "out of memory\n";
  }
  return 1;
}

} // namespace tintora::render
