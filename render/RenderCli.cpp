#include "RenderCli.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace tintora::render {
namespace {

constexpr char16_t kCR = 13;
constexpr char16_t kLF = 10;

std::string Quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

} // namespace

std::string_view Usage() {
  return R"(Usage: tintora-render [--from '#RRGGBB'] [--to '#RRGGBB'] [--blend rgb|packed]
                      [--html FILE] [--charset NAME] [FILE]

Renders a text with every character in its own colour, stepping from one colour
towards another, as Tintora's window does, without a window.

Reads the text from FILE, or from standard input without one (or with "-"), as
8-bit text in the charset. Every line break (LF, CR LF or a lone CR) is one line
break, written as CR LF like a typed Enter. A trailing line break is part of the
text too: use printf '%s' or echo -n to leave it out.

Writes the forum code ([color=#RRGGBB]x[/color] per character) to standard output,
byte for byte what the window copies for the same text and colours.

Options:
  --from '#RRGGBB'   start colour, red first ('#FF0000' is red); default '#C0DCC0'
  --to '#RRGGBB'     end colour; default '#008000'
                     (quote the colour: an unquoted # starts a shell comment;
                     the # may also be left out)
  --blend rgb        each of red, green and blue steps on its own from the start
                     colour towards the end colour, as in the window (default)
  --blend packed     the colour steps as one 24-bit number, so carries cross from
                     one channel into the next: the colours of earlier versions
  --html FILE        also write the preview markup (one span per character) to
                     FILE, replacing it whole (through a temporary file beside it)
  --charset NAME     the 8-bit charset of the text and of both outputs, as iconv
                     names it (UTF-8, GBK, ISO-8859-1, ...); default: the charset
                     of the locale (LC_ALL / LC_CTYPE / LANG), UTF-8 for C/POSIX.
                     Bytes not valid in it become U+FFFD; characters it cannot
                     hold are written as '?'.
  -h, --help         show this text

Exit status: 0 when the forum code was written; 1 when it could not be (unknown
charset, unreadable input, empty text, the --html file or standard output not
writable); 2 for a bad command line (unknown option, bad colour). On failure a
message goes to standard error and nothing to standard output.
)";
}

std::optional<TColor> ParseColor(std::string_view text) {
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() != 6) return std::nullopt;
  int rgb = 0;
  for (char c : text) {
    const int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    rgb = rgb * 16 + d;
  }
  // #RRGGBB holds red highest; a TColor holds red lowest.
  const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  return static_cast<TColor>(r | (g << 8) | (b << 16));
}

std::variant<Options, std::string> ParseArguments(std::span<const std::string_view> args) {
  Options o;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
      if (o.inputPath)
        return "more than one input file (" + Quoted(*o.inputPath) + " and " + Quoted(arg) + ")";
      o.inputPath = std::string(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      o.help = true;
      return o;
    }
    std::string_view name = arg;
    std::optional<std::string_view> value;
    if (const auto eq = arg.find('='); eq != std::string_view::npos && arg.starts_with("--")) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    if (name != "--from" && name != "--to" && name != "--blend" && name != "--html" &&
        name != "--charset")
      return "unknown option " + Quoted(arg);
    if (!value) {
      if (i + 1 >= args.size()) return "option " + Quoted(name) + " needs a value";
      value = args[++i];
    }
    if (name == "--from" || name == "--to") {
      const std::optional<TColor> c = ParseColor(*value);
      if (!c)
        return "bad colour " + Quoted(*value) + " for " + std::string(name) +
               ": expected '#RRGGBB', red first ('#FF0000' is red)";
      (name == "--from" ? o.from : o.to) = *c;
    } else if (name == "--blend") {
      if (*value == "rgb")
        o.blend = Blend::Rgb;
      else if (*value == "packed")
        o.blend = Blend::Packed;
      else
        return "bad blend " + Quoted(*value) + " for --blend: expected 'rgb' or 'packed'";
    } else if (value->empty()) {
      return "option " + Quoted(name) + " needs a value";
    } else if (name == "--html") {
      o.htmlPath = std::string(*value);
    } else {
      o.charset = std::string(*value);
    }
  }
  return o;
}

std::u16string NormaliseLineBreaks(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size() + text.size() / 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (u == kCR || u == kLF) {
      out += u"\r\n";
      if (u == kCR && i + 1 < text.size() && text[i + 1] == kLF) ++i;
    } else {
      out += u;
    }
  }
  return out;
}

TextCodec CodecFor(const std::optional<std::string> &charset) {
  if (!charset) return TextCodec::ForLocale();
  std::optional<TextCodec> codec;
  try {
    codec = TextCodec::ForCharset(*charset);
  } catch (const std::invalid_argument &) {
    throw Error("unknown charset " + Quoted(*charset) + " (iconv -l lists the known names)");
  }
  // The markup around every character is ASCII bytes, so the charset must write
  // ASCII as itself (UTF-16, UTF-32 or EBCDIC would give a mix of two encodings).
  std::u16string ascii(0x80, u'\0');
  std::string bytes(0x80, '\0');
  for (int c = 0; c < 0x80; ++c) {
    ascii[static_cast<std::size_t>(c)] = static_cast<char16_t>(c);
    bytes[static_cast<std::size_t>(c)] = static_cast<char>(c);
  }
  if (codec->Encode(ascii) != bytes)
    throw Error("charset " + Quoted(*charset) +
                " does not write ASCII as single bytes; an 8-bit charset is needed");
  return *codec;
}

GradientOutput RenderInput(std::string_view bytes, const TextCodec &codec, TColor from, TColor to,
                           Blend blend) {
  const std::u16string text = NormaliseLineBreaks(codec.Decode(bytes));
  if (text.empty()) throw Error("the text is empty; there is nothing to render");
  try {
    return BuildGradient(text, from, to, codec, blend);
  } catch (const std::length_error &e) {
    throw Error(std::string("the text is too long: ") + e.what());
  }
}

namespace {

// Appends everything fd gives to out; 0 or the errno value of the read that failed.
int ReadInto(int fd, std::string &out) {
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
}

} // namespace

std::string ReadAll(int fd, std::string_view what) {
  std::string out;
  if (const int err = ReadInto(fd, out); err != 0) throw FileError::ForStream("read", what, err);
  return out;
}

std::string ReadFile(const std::string &path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw FileError::ForPath("read", path, errno);
  std::string out;
  const int err = ReadInto(fd, out);
  ::close(fd);
  if (err != 0) throw FileError::ForPath("read", path, err);
  return out;
}

void WriteAll(int fd, std::string_view bytes, std::string_view what) {
  if (const int err = WriteFully(fd, bytes); err != 0)
    throw FileError::ForStream("write", what, err);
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
    if (o.help) {
      WriteAll(outFd, Usage(), "standard output");
      return 0;
    }
    const TextCodec codec = CodecFor(o.charset);
    const std::string bytes = o.inputPath && *o.inputPath != "-" ? ReadFile(*o.inputPath)
                                                                 : ReadAll(inFd, "standard input");
    const GradientOutput out = RenderInput(bytes, codec, o.from, o.to, o.blend);
    if (o.htmlPath)
      WriteFileAtomically(*o.htmlPath, out.previewMarkup, AtomicFile::Existing::FollowLink);
    WriteAll(outFd, out.forumCode, "standard output");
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
