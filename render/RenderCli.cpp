// SPDX-License-Identifier: MIT
#include "RenderCli.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tintora::render {
namespace {

// Turns a command line and an 8-bit text into coloured markup, in several passes over input held
// whole in memory. Main parses the arguments, picks the codec, reads the input into InputBytes and
// has TextUnits count its UTF-16 units. That count must come first, since RenderPieces gives it to
// the renderer before the first piece. Each pass decodes the same bytes afresh through TextPieces,
// which joins characters and line breaks cut by a piece's edge. Failures below Main travel as
// exceptions, which it turns into a message and status 1.
constexpr char16_t kCR = 13;
constexpr char16_t kLF = 10;

std::string Quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

// The digit's value, 0 to 15, or -1 for anything else, which ParseColor takes as a bad colour; 'c'
// and 'C' both give 12.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

} // namespace

// The option names, defaults and exit statuses told here repeat what ParseArguments, Options and
// Main hold, so a change there needs the same change in this text.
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

The whole text is read and checked, and the --html file written, before the first
byte goes to standard output; then the forum code is written piece by piece, so
memory stays small however long the text is.

Exit status: 0 when the forum code was written; 1 when it could not be (unknown
charset, unreadable input, empty text, the --html file or standard output not
writable); 2 for a bad command line (unknown option, bad colour, bad blend). On
failure a message goes to standard error; nothing goes to standard output, except
when standard output itself fails partway, which keeps what it received.
)";
}

std::optional<TColor> ParseColor(std::string_view text) {
  // One # at most is dropped: in "##12345" the second one stays and fails as a hex digit.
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
  // '#FF8000' has r = 255, g = 128 and b = 0, which gives 0x0080FF.
  return static_cast<TColor>(r | (g << 8) | (b << 16));
}

// Goes through the arguments once and stops at the first one it cannot use. A repeated option
// overwrites the earlier value, while a second input file is refused.
std::variant<Options, std::string> ParseArguments(std::span<const std::string_view> args) {
  Options o;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // A lone "-" is an input path, not an option, and after "--" even a name such as "-x" is one.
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
      // Returning at once leaves the arguments after --help unchecked; a mistake before it has
      // already been reported.
      o.help = true;
      return o;
    }
    std::string_view name = arg;
    std::optional<std::string_view> value;
    // Only the first '=' splits, so "--html=a=b" names the file "a=b". An argument with a single
    // dash is kept whole.
    if (const auto eq = arg.find('='); eq != std::string_view::npos && arg.starts_with("--")) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    // The name is checked before a value is looked for, so a mistyped last option is called
    // unknown rather than lacking a value. This also refuses "--help=x", whose name is cut to
    // "--help".
    if (name != "--from" && name != "--to" && name != "--blend" && name != "--html" &&
        name != "--charset")
      return "unknown option " + Quoted(arg);
    if (!value) {
      if (i + 1 >= args.size()) return "option " + Quoted(name) + " needs a value";
      // The next argument is taken whatever it looks like: "--html --from" writes to a file named
      // "--from". The increment keeps the loop from reading it again as an argument of its own.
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
      // Reached for an empty --html or --charset, as in "--html="; an empty colour or blend is
      // refused by its own check above.
      return "option " + Quoted(name) + " needs a value";
    } else if (name == "--html") {
      o.htmlPath = std::string(*value);
    } else {
      o.charset = std::string(*value);
    }
  }
  return o;
}

// Writes into out directly, growing it to the largest size the piece can need and trimming it at
// the end. The piece must not be a view into out, as the resize may move that storage. Given "a
// CR" and then "LF b", the first call appends a CR LF and the second only b.
void LineBreaks::Append(std::u16string_view piece, std::u16string &out) {
  // An empty piece has no first unit to look at, and returning before afterCr_ is cleared keeps a
  // pending CR for the piece after it.
  if (piece.empty()) return;
  std::size_t i = afterCr_ && piece.front() == kLF ? 1 : 0;
  afterCr_ = false;
  const std::size_t base = out.size();
  out.resize(base + 2 * (piece.size() - i)); // every unit gives at most two
  char16_t *o = out.data() + base;
  for (const std::size_t n = piece.size(); i < n; ++i) {
    const char16_t u = piece[i];
    if (u != kCR && u != kLF) {
      *o++ = u;
      continue;
    }
    *o++ = kCR;
    *o++ = kLF;
    // A CR has already been written as a full CR LF, so an LF right after it must be skipped, here
    // or at the start of the next call; otherwise one break would become two.
    if (u == kCR) {
      if (i + 1 == n)
        afterCr_ = true; // an LF starting the next piece belongs to it
      else if (piece[i + 1] == kLF)
        ++i;
    }
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
}

// A fresh LineBreaks carries no CR over from an earlier text, and a CR at the very end already has
// its LF.
std::u16string NormaliseLineBreaks(std::u16string_view text) {
  std::u16string out;
  LineBreaks().Append(text, out);
  return out;
}

TextCodec CodecFor(const std::optional<std::string> &charset) {
  if (!charset) return TextCodec::ForLocale();
  // Held outside the try block so that the codec can still be checked and returned after it.
  std::optional<TextCodec> codec;
  try {
    codec = TextCodec::ForCharset(*charset);
  } catch (const std::invalid_argument &) {
    throw Error("unknown charset " + Quoted(*charset) + " (iconv -l lists the known names)");
  }
  // The markup around every character is ASCII bytes, so the charset must write
  // ASCII as itself (UTF-16, UTF-32 or EBCDIC would give a mix of two encodings).
  if (!codec->AsciiCompatible())
    throw Error("charset " + Quoted(*charset) +
                " does not write ASCII as single bytes; an 8-bit charset is needed");
  return *codec;
}

// Leaves the source null and empty, so that only one of the two objects unmaps the memory.
InputBytes::InputBytes(InputBytes &&other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

// Swapping hands this object's old mapping to other, whose destructor releases it; moving an
// object to itself changes nothing.
InputBytes &InputBytes::operator=(InputBytes &&other) noexcept {
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  std::swap(capacity_, other.capacity_);
  return *this;
}

InputBytes::~InputBytes() {
  if (data_ != nullptr) ::munmap(data_, capacity_);
}

// Any call may move the mapping, so pointers and views taken earlier must not be used after it.
// The returned room counts as input only once Added is called.
char *InputBytes::Room(std::size_t more) {
  if (capacity_ - size_ >= more) return data_ + size_;
  constexpr std::size_t kPage = 4096;
  // Doubling keeps the number of remaps low. With 1 MiB full and 64 KiB asked for, twice the
  // capacity wins and 2 MiB is mapped.
  std::size_t want = std::max({size_ + more, 2 * capacity_, std::size_t{1} << 20});
  want = (want + kPage - 1) / kPage * kPage;
  // Untouched pages cost nothing; mremap moves the pages written so far without copying.
  void *p = data_ == nullptr
                ? ::mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                : ::mremap(data_, capacity_, want, MREMAP_MAYMOVE);
  // The members are still unchanged here, so after a failed growth the destructor unmaps the old
  // block with its old size.
  if (p == MAP_FAILED) throw std::bad_alloc();
  data_ = static_cast<char *>(p);
  capacity_ = want;
  return data_ + size_;
}

namespace {

// Appends everything fd gives to out; 0 or the errno value of the read that failed.
int ReadInto(int fd, InputBytes &out) {
  struct stat st {};
  std::size_t chunk = std::size_t{64} * 1024;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    chunk = std::max(chunk, static_cast<std::size_t>(st.st_size) + 1); // one read to the end
  for (;;) {
    // The file size only sets how much is asked for; the loop runs until read gives 0, so short
    // reads and a file that grows meanwhile are handled too.
    const ssize_t n = ::read(fd, out.Room(chunk), chunk);
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    out.Added(static_cast<std::size_t>(n));
  }
}

} // namespace

InputBytes ReadAll(int fd, std::string_view what) {
  InputBytes out;
  if (const int err = ReadInto(fd, out); err != 0) throw FileError::ForStream("read", what, err);
  return out;
}

InputBytes ReadFile(const std::string &path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw FileError::ForPath("read", path, errno);
  InputBytes out;
  // The errno value is kept in err before close, which may set errno itself.
  const int err = ReadInto(fd, out);
  ::close(fd);
  if (err != 0) throw FileError::ForPath("read", path, err);
  return out;
}

void WriteAll(int fd, std::string_view bytes, std::string_view what) {
  if (const int err = WriteFully(fd, bytes); err != 0)
    throw FileError::ForStream("write", what, err);
}

// At least one byte is needed: a window of 0 would stay 0 when doubled, and Next would never end.
TextPieces::TextPieces(std::string_view bytes, const TextCodec &codec, std::size_t pieceBytes)
    : bytes_(bytes), pieceBytes_(std::max<std::size_t>(pieceBytes, 1)), decoder_(codec) {}

// The decoder and the line breaks keep their state between calls, so pieces must be taken in
// order. A piece can be empty without being the last, as when it holds just the LF of an earlier
// CR; callers go by the return value.
bool TextPieces::Next(std::u16string &piece) {
  decoded_.clear();
  bool last = false;
  // A window that holds only the start of a character grows until the character fits.
  for (std::size_t want = pieceBytes_;; want *= 2) {
    // With pieceBytes 1 and a three-byte character next, windows of 1, 2 and 4 bytes are tried,
    // the last cut to what remains.
    const std::size_t end = std::min(bytes_.size(), pos_ + want);
    last = end == bytes_.size();
    const std::size_t used = decoder_.Decode(bytes_.substr(pos_, end - pos_), last, decoded_);
    pos_ += used;
    if (used > 0 || last) break;
  }
  piece.clear();
  breaks_.Append(decoded_, piece);
  return last;
}

std::size_t TextUnits(std::string_view bytes, const TextCodec &codec) {
  TextPieces pieces(bytes, codec);
  std::u16string piece;
  std::size_t units = 0;
  // The loop body runs even for no bytes at all: Next then reports the last piece at once and
  // units stays 0.
  for (bool last = false; !last;) {
    last = pieces.Next(piece);
    // Units are counted after line breaks are made CR LF, so a lone LF adds two, just as
    // RenderPieces later feeds it.
    units += piece.size();
  }
  if (units == 0) throw Error("the text is empty; there is nothing to render");
  if (units > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw Error("the text is too long: it holds " + std::to_string(units) +
                " UTF-16 code units, at most 2147483647 are rendered");
  return units;
}

void RenderPieces(std::string_view bytes, const TextCodec &codec, std::size_t units, TColor from,
                  TColor to, Blend blend, GradientRenderer::Outputs outputs,
                  const std::function<void(const GradientOutput &)> &sink, std::size_t pieceBytes) {
  // units must be the TextUnits count of these same bytes and codec, as the renderer gets the
  // text's length before any of it.
  GradientRenderer renderer(units, from, to, codec, blend, outputs);
  TextPieces pieces(bytes, codec, pieceBytes);
  std::u16string piece;
  GradientOutput out;
  for (bool last = false; !last;) {
    last = pieces.Next(piece);
    renderer.Render(piece, last, out);
    sink(out);
  }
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
    // Chosen before the input is read, so a bad --charset is reported without waiting for standard
    // input.
    const TextCodec codec = CodecFor(o.charset);
    const InputBytes input = o.inputPath && *o.inputPath != "-" ? ReadFile(*o.inputPath)
                                                                : ReadAll(inFd, "standard input");
    // A view into input's memory, which must therefore outlive both renderings.
    const std::string_view bytes = input.View();
    const std::size_t units = TextUnits(bytes, codec);
    if (o.htmlPath) {
      AtomicFile html(*o.htmlPath, AtomicFile::Existing::FollowLink);
      RenderPieces(bytes, codec, units, o.from, o.to, o.blend,
                   GradientRenderer::Outputs::PreviewMarkup,
                   [&](const GradientOutput &piece) { html.Write(piece.previewMarkup); });
      // Reached only when every piece was written; an exception from rendering or writing skips
      // it, and the forum code is then not started.
      html.Commit();
    }
    // A pipe that holds a whole piece lets the reader drain one while the next is rendered
    // (a size beyond the system's limit is refused and changes nothing).
    struct stat st {};
    if (::fstat(outFd, &st) == 0 && S_ISFIFO(st.st_mode)) ::fcntl(outFd, F_SETPIPE_SZ, 1 << 20);
    RenderPieces(
        bytes, codec, units, o.from, o.to, o.blend, GradientRenderer::Outputs::ForumCode,
        [&](const GradientOutput &piece) { WriteAll(outFd, piece.forumCode, "standard output"); });
    return 0;
  } catch (const Error &e) {
    err << kName << e.what() << '\n';
  } catch (const FileError &e) {
    err << kName << e.what() << '\n';
  } catch (const std::bad_alloc &) {
    err << kName << "out of memory\n";
  }
  // Only the handlers above lead here; both successful paths return 0 themselves.
  return 1;
}

} // namespace tintora::render
