// SPDX-License-Identifier: MIT
#include "Usage.h"

namespace tintora::render {

// The build writes the man page from this text with help2man, which reads the
// "Usage:" line as the synopsis, the paragraphs before "Options:" as the description,
// each indented "--option  text" as an option, "Exit status:" with its indented
// items as a subsection, and the lines under "Examples:" as examples.
std::string_view Usage() {
  // The raw literal takes quotes, backslashes and line breaks as they stand and ends at the first
  // closing parenthesis directly followed by a double quote, so the text must not hold that pair.
  // It starts right after the opening parenthesis, which makes "Usage:" the very first characters,
  // and it ends with a line break of its own. The view points at static storage and stays valid
  // for the whole run. Figures are typed by hand: 2147483647 stands here twice and must follow
  // kMostUnits in Streams.h, while TooLongMessage takes it from the constant. Worked place: three
  // stops (m = 2) over N = 5 units put stop 1 at floor(5/2) = 2.
  return R"(Usage: tintora-render [OPTION]... [FILE]
Renders a text with every character in its own colour, stepping from one colour
towards another, as Tintora's window does, without a window.

Reads the text from FILE, or from standard input without one (or with "-"), as
8-bit text in the charset. Every line break (LF, CR LF or a lone CR) is one
line break, written as CR LF like a typed Enter. A trailing line break is part
of the text too: use printf '%s' or echo -n to leave it out. A byte-order mark
at the start of UTF-8 text is not part of the text.

Writes the forum code ([color=#RRGGBB]x[/color] per character) to standard
output, byte for byte what the window copies for the same text and colours.

Options:
  --from '#RRGGBB'   start colour, red first ('#FF0000' is red);
                     default '#C0DCC0'
  --to '#RRGGBB'     end colour; default '#008000'
                     (quote the colour: an unquoted # starts a shell comment;
                     the # may also be left out)
  --via '#RRGGBB'    a colour stop between --from and --to; repeat it for
                     more. The stops are evenly spaced: with stops S0 (--from)
                     to Sm (--to) over a text of N UTF-16 units, stop j starts
                     at place floor(j*N/m), and each character between two
                     stops gets the blend of the two (a line break and a
                     character outside the Basic Multilingual Plane take one
                     place each)
  --blend rgb        each of red, green and blue steps on its own from one
                     stop towards the next, as in the window (default)
  --blend packed     the colour steps as one 24-bit number, so carries cross
                     from one channel into the next (red to blue passes
                     #7F807F): the colours of earlier versions, for matching
                     older posts; two colours only (no --via)
  --blend oklab      the colours are mixed in the OKLab space, as CSS
                     gradients are: even steps of lightness and hue (red to
                     blue passes #8C53A2 rather than a dull #80007F)
  --merge            neighbouring characters of one colour share one tag pair
                     ([color=#FF0000]ab[/color]; one span in the --html
                     markup). '[' and ']' keep a pair of their own in the
                     forum code, and '<', '>' and '&' a span of their own in
                     the markup, so the text stays literal
  --max-length N     make the forum code at most N long, as a forum's limit
                     on a post counts it (implies --merge). When the merged
                     code is longer, the characters are grouped into as many
                     runs of one colour as fit, spread evenly, each in the
                     colour of its first character. When even the fewest runs
                     do not fit, the message says what the text needs, and
                     nothing is written
  --count chars      count characters for --max-length (default; the CR and
                     the LF of a line break are two)
  --count bytes      count bytes in the charset for --max-length (--count goes
                     with --max-length only)
  --format forum     write the forum code (default)
  --format ansi      write the text in 24-bit terminal colours instead (escape
                     ESC[38;2;R;G;Bm before each character, or with --merge
                     only where the colour changes), to look at the gradient
                     in a terminal; --html still writes the markup. Control
                     characters of the text other than tab and line breaks
                     are shown as cat -v shows them (ESC as ^[), never sent to
                     the terminal; the forum code and the markup keep them. A
                     charset that writes some character with control bytes
                     (the escape and shift codes of ISO-2022-JP, ISO-2022-CN)
                     is refused with it
  --stats            after the output, write one line to standard error: the
                     text's characters, the forum code's length in characters
                     and in bytes of the charset, and its number of colour
                     tags (with --format ansi, those of the forum code that
                     the same options give)
  --html FILE        also write the preview markup (one span per character,
                     or per run) to FILE, replacing it whole through a
                     temporary file beside it: a failed or interrupted write
                     leaves the old file as it was. The new file keeps the old
                     one's mode, and its owner and group where the system
                     allows it; other hard links to the old file keep the old
                     text. As the shell's > does, a link is followed to the
                     file it names (created there when there is none yet),
                     and a file you may not write to is refused. A pipe, a
                     device, or a file that is one of the program's own open
                     streams (/dev/stdout, /dev/stderr, /proc/self/fd/N) is
                     written into in place, where that stream stands
  --charset NAME     the 8-bit charset of the text and of both outputs, as
                     iconv names it (UTF-8, GBK, ISO-8859-1, ...); default:
                     the charset of the locale (LC_ALL / LC_CTYPE / LANG),
                     UTF-8 for C/POSIX. Bytes not valid in it become U+FFFD;
                     characters it cannot hold are written as '?'.
  -h, --help         show this text and exit
  --version          show the program's version and exit

Options are written whole (no abbreviations), their values after '=' or as
the next argument; "--" ends the options.

The whole text is read and checked, and the --html file written, before the
first byte goes to standard output; then the output is written piece by piece
from buffers the program reuses, so its memory stays the size of the input and
a few megabytes, however long the text is. A text of more than 2147483647
UTF-16 code units is refused as soon as reading passes that length.

SIGINT, SIGTERM and SIGHUP end the program without leaving the temporary file
of --html behind, and with --format ansi on a terminal, with the colours reset.
One that is ignored when the program starts (nohup ignores SIGHUP) stays so.

Exit status:
  0  the output was written
  1  it could not be: an unknown charset or one that does not write ASCII as
     single bytes, unreadable input, an empty text, a text longer than
     2147483647 UTF-16 code units, a text whose forum code cannot fit
     --max-length, too little memory, the --html file (or its folder, for
     the temporary file), standard output or the --stats line not writable
  2  a bad command line: an unknown option, a missing or bad value (a colour,
     a blend, a length, a unit or a format), a value given to --merge,
     --stats, --help or --version, more than one FILE, --via with --blend
     packed, --count without --max-length, --format ansi with a charset that
     writes characters with control bytes

On failure a message goes to standard error; nothing goes to standard output,
except when standard output itself fails partway, which keeps what it
received.

Examples:
  $ printf AB | tintora-render --from '#FF0000' --to '#0000FF'
  $ tintora-render --html preview.htm post.txt > forum-code.txt
  $ tintora-render --charset GBK post.txt > forum-code.txt
  $ tintora-render --max-length 10000 --stats post.txt
  $ tintora-render --max-length 10000 --count bytes post.txt
  $ tintora-render --via '#FFFF00' --blend oklab post.txt
  $ tintora-render --format ansi --merge post.txt
)";
}

// The literals are joined at compile time, so TINTORA_VERSION has to be a macro that expands to a
// quoted string; a bare number would not compile. The space between the closing quote and the
// macro's name is needed: without it the name would be read as a suffix of the literal and not be
// expanded. As with Usage(), the view covers static storage and already ends in a line break, so
// it can be written out as it is.
std::string_view Version() { return "tintora-render (Tintora) " TINTORA_VERSION "\n"; }

} // namespace tintora::render
