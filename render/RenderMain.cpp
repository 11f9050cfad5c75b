// SPDX-License-Identifier: MIT
#include "RenderMain.h"

#include "Arguments.h"
#include "AtomicFile.h"
#include "Error.h"
#include "Interrupts.h"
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
#include <unistd.h>
#include <variant>

namespace tintora::render {

namespace {

// The text's units, refused when there is nothing to render or more than the renderers
// take; what names the input.
std::size_t Checked(std::size_t units, std::string_view what) {
  if (units == 0) throw Error("the text is empty; there is nothing to render");
  if (units > kMostUnits) throw Error(TooLongMessage(what));
  return units;
}

// A byte-order mark that starts UTF-8 text marks the encoding; it is no character of the
// text.
std::string_view WithoutByteOrderMark(std::string_view bytes, const TextCodec &codec) {
  if (codec.IsUtf8() && bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  return bytes;
}

} // namespace

std::size_t UnitsToRender(std::string_view bytes, const TextCodec &codec) {
  return Checked(TextUnits(bytes, codec), "the input");
}

int Main(std::span<const std::string_view> args, int inFd, int outFd, std::ostream &err) {
  constexpr std::string_view kName = "tintora-render: ";
  const auto usageError = [&](const std::string &message) {
    err << kName << message << "\nTry 'tintora-render --help' for more.\n";
    return 2;
  };
  const auto parsed = ParseArguments(args);
  if (const auto *message = std::get_if<std::string>(&parsed)) return usageError(*message);
  const Options &o = std::get<Options>(parsed);
  try {
    if (o.help || o.version) {
      WriteAll(outFd, o.help ? Usage() : Version(), "standard output");
      return 0;
    }
    const TextCodec codec = CodecFor(o.charset);
    if (const auto refusal = CharsetRefusal(o, codec)) return usageError(*refusal);
    const bool fromFile = o.inputPath && *o.inputPath != "-";
    const std::string what = fromFile ? Quoted(*o.inputPath) : "standard input";
    const InputBytes input =
        fromFile ? ReadFile(*o.inputPath, &codec) : ReadAll(inFd, what, &codec);
    const std::string_view bytes = WithoutByteOrderMark(input.View(), codec);
    const std::optional<std::size_t> utf8Units =
        codec.IsUtf8() ? Utf8TextUnits(bytes) : std::nullopt;
    const InputText text{bytes, codec,
                         Checked(utf8Units ? *utf8Units : TextUnits(bytes, codec), what),
                         utf8Units.has_value()};
    const GradientStops stops = StopsFor(o);
    const RunPlan plan = PlanRuns(o, text);
    if (o.htmlPath) {
      try {
        AtomicFile html(*o.htmlPath, AtomicFile::Existing::FollowLink);
        RenderOutput(text, stops, plan, Output::PreviewMarkup,
                     [&](std::string_view piece) { html.Write(piece); });
        html.Commit();
      } catch (const FileError &e) {
        if (!e.Folder().empty())
          throw Error(CannotMessage("create a temporary file in folder",
                                    Quoted(e.Folder()) + " for " + Quoted(*o.htmlPath), e.Error()));
        throw Error(CannotMessage("write", Quoted(*o.htmlPath), e.Error()));
      }
    }
    // A pipe that holds a whole piece lets the reader drain one while the next is rendered
    // (a size beyond the system's limit is refused and changes nothing).
    struct stat st {};
    if (::fstat(outFd, &st) == 0 && S_ISFIFO(st.st_mode)) ::fcntl(outFd, F_SETPIPE_SZ, 1 << 20);
    const bool terminal = o.format == OutputFormat::Terminal;
    if (terminal && ::isatty(outFd) == 1) ResetColorsOnInterrupt(outFd);
    std::optional<TextFigures> figures =
        RenderOutput(text, stops, plan, terminal ? Output::Terminal : Output::ForumCode,
                     [&](std::string_view piece) { WriteAll(outFd, piece, "standard output"); });
    ResetColorsOnInterrupt(-1);
    if (o.stats) {
      if (!figures) figures = CountForumCode(text, stops, plan);
      // Nothing can say that standard error failed but the status.
      if (!(err << StatsLine(*figures, codec.Charset()) << '\n' << std::flush)) return 1;
    }
    return 0;
  } catch (const Error &e) {
    err << kName << e.what() << '\n';
  } catch (const std::bad_alloc &) {
    err << kName << "out of memory\n";
  }
  return 1;
}

} // namespace tintora::render
