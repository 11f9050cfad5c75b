// SPDX-License-Identifier: MIT
#include "Usage.h"

namespace tintora::render {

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
  -h, --help         show this text and exit
  --version          show the program's version and exit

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

std::string_view Version() { return "tintora-render (Tintora) " TINTORA_VERSION "\n"; }

} // namespace tintora::render
