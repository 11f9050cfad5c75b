// SPDX-License-Identifier: MIT
#include "TextCodec.h"
#include "Utf16.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tintora {
namespace {

// iconv_open reports failure with the descriptor (iconv_t)-1.
bool OpenFailed(iconv_t cd) {
  return cd == reinterpret_cast<iconv_t>(-1); // NOLINT(performance-no-int-to-ptr): iconv's value
}

constexpr char16_t kReplacement = 0xFFFD;

const char *Utf32Native() {
  return std::endian::native == std::endian::little ? "UTF-32LE" : "UTF-32BE";
}
const char *Utf16Native() {
  return std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
}

// "utf-8", "UTF8", "utf_8" all name UTF-8.
bool NamesUtf8(std::string_view name) {
  std::string n;
  for (char c : name)
    if (c != '-' && c != '_') n += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return n == "UTF8";
}

using utf::IsSurrogate;

// Writes cp as one or two UTF-16 units at o; returns the position after them.
char16_t *PutUtf16(char16_t *o, char32_t cp) {
  if (cp < 0x10000) {
    *o++ = static_cast<char16_t>(cp);
  } else {
    cp -= 0x10000;
    *o++ = static_cast<char16_t>(0xD800 | (cp >> 10));
    *o++ = static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
  }
  return o;
}

// What a decoding step did: the bytes it used and the units it wrote.
struct Step {
  std::size_t used;
  std::size_t units;
  bool full = false; // stopped because out had no room for the next character
};

// UTF-8 to UTF-16, written at out. An ill-formed sequence becomes one U+FFFD per
// maximal subpart (the longest prefix that could still have started a valid
// character), so a stray byte never swallows the valid character after it. Unless last,
// a sequence that the end of bytes cuts short is left for the next call. No byte gives
// more than one unit (a four-byte character gives two), so out needs room for
// bytes.size() units at most.
Step Utf8Into(std::string_view bytes, bool last, char16_t *const out) {
  char16_t *o = out;
  const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
#if defined(__SSE2__)
    // Sixteen bytes at a time: all sixteen are widened, and the ASCII ones before the
    // first other byte count. Writing sixteen units stays within the room, as o - out
    // never passes i and i + 16 <= n.
    while (i + 16 <= n) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(o), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 8),
                       _mm_unpackhi_epi8(v, _mm_setzero_si128()));
      const auto other = static_cast<unsigned>(_mm_movemask_epi8(v));
      const auto ascii = static_cast<std::size_t>(other == 0 ? 16 : std::countr_zero(other));
      i += ascii;
      o += ascii;
      if (other != 0) break;
    }
#endif
    // Eight ASCII bytes at a time.
    for (std::uint64_t w; i + 8 <= n && (std::memcpy(&w, p + i, 8), (w & 0x8080808080808080u) == 0);
         i += 8, o += 8)
      for (int k = 0; k < 8; ++k)
        o[k] = p[i + static_cast<std::size_t>(k)];
    if (i >= n) break;
    const unsigned char b = p[i];
    if (b < 0x80) {
      *o++ = b;
      ++i;
      continue;
    }
    int need;
    unsigned char lo = 0x80, hi = 0xBF;
    char32_t cp;
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      cp = b & 0x0F;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F; // no encoded surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      cp = b & 0x07;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      *o++ = kReplacement;
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < need; ++k, ++j) {
      if (j >= n && !last) // the rest of this character comes with the next bytes
        return {i, static_cast<std::size_t>(o - out)};
      if (j >= n || p[j] < lo || p[j] > hi) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (p[j] & 0x3F);
      lo = 0x80;
      hi = 0xBF;
    }
    if (!ok) {
      *o++ = kReplacement;
      i = j; // the offending byte starts the next round
      continue;
    }
    o = PutUtf16(o, cp);
    i = j;
  }
  return {n, static_cast<std::size_t>(o - out)};
}

// The same, appended to out; returns the number of bytes used.
std::size_t DecodeUtf8(std::string_view bytes, bool last, std::u16string &out) {
  const std::size_t base = out.size();
  out.resize(base + bytes.size());
  const Step step = Utf8Into(bytes, last, out.data() + base);
  out.resize(base + step.units);
  return step.used;
}

// The same through iconv (cd converts to UTF-16 in native order and keeps the state of
// a stateful charset from one call to the next), written at out, which has room for
// `room` units. A byte that starts no valid character becomes U+FFFD and the
// conversion starts afresh after it. Stops early, with bytes left unused, when out is
// full; a charset may give more units than bytes (one byte standing for a sequence).
Step IconvInto(iconv_t cd, std::string_view bytes, bool last, char16_t *const out,
               std::size_t room) {
  char *inp = const_cast<char *>(bytes.data());
  std::size_t inleft = bytes.size();
  char *outp = reinterpret_cast<char *>(out);
  std::size_t outleft = room * 2;
  const auto step = [&](bool full) {
    return Step{bytes.size() - inleft, room - outleft / 2, full};
  };
  while (inleft > 0) {
    if (iconv(cd, &inp, &inleft, &outp, &outleft) != static_cast<std::size_t>(-1)) break;
    // E2BIG: out is full; EINVAL: a character cut off at the end; EILSEQ: a byte that
    // starts no valid one.
    const int err = errno;
    if (err == E2BIG || outleft < 2) return step(true);
    if (err == EINVAL && !last) break;
    *reinterpret_cast<char16_t *>(outp) = kReplacement;
    outp += 2;
    outleft -= 2;
    if (err == EINVAL) {
      inleft = 0;
      break;
    }
    ++inp;
    --inleft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return step(false);
}

// The same, appended to out, which grows as needed; returns the number of bytes used.
std::size_t DecodeIconv(iconv_t cd, std::string_view bytes, bool last, std::u16string &out) {
  std::size_t used = 0;
  for (;;) {
    const std::size_t base = out.size();
    const std::size_t room = bytes.size() - used + 16;
    out.resize(base + room);
    const Step step = IconvInto(cd, bytes.substr(used), last, out.data() + base, room);
    out.resize(base + step.units);
    used += step.used;
    if (!step.full) return used; // all used, or a character cut off left for the next piece
  }
}

} // namespace

struct TextCodec::Legacy {
  iconv_t enc;
  iconv_t dec;
  std::vector<Entry> bmp = std::vector<Entry>(0x10000); // one entry per BMP unit, filled as met
  std::unordered_map<char32_t, Entry> astral;           // characters beyond U+FFFF, as met

  Legacy(iconv_t e, iconv_t d) : enc(e), dec(d) {}
  ~Legacy() {
    iconv_close(enc);
    iconv_close(dec);
  }
  Legacy(const Legacy &) = delete;
  Legacy &operator=(const Legacy &) = delete;

  // Converts one character with iconv, including any shift-back sequence of a
  // stateful charset; a character it cannot hold becomes the default character.
  Entry Convert(char32_t cp) {
    Entry e;
    iconv(enc, nullptr, nullptr, nullptr, nullptr);
    char in[4];
    std::memcpy(in, &cp, 4);
    char *inp = in;
    std::size_t inleft = 4;
    char buf[64];
    char *outp = buf;
    std::size_t outleft = sizeof buf;
    bool ok = !IsSurrogate(cp) && iconv(enc, &inp, &inleft, &outp, &outleft) == 0 &&
              iconv(enc, nullptr, nullptr, &outp, &outleft) != static_cast<std::size_t>(-1);
    const std::size_t len = sizeof buf - outleft;
    if (!ok || len == 0 || len > kMaxCharBytes) {
      e.len = 1;
      e.bytes[0] = kDefaultChar;
    } else {
      e.len = static_cast<unsigned char>(len);
      std::memcpy(e.bytes, buf, len);
    }
    return e;
  }

  const Entry &Lookup(char32_t cp) {
    if (cp < 0x10000) {
      Entry &e = bmp[cp];
      if (e.len == 0) e = Convert(cp);
      return e;
    }
    auto it = astral.find(cp);
    if (it == astral.end()) it = astral.emplace(cp, Convert(cp)).first;
    return it->second;
  }
};

TextCodec::TextCodec(std::string charset, std::shared_ptr<Legacy> impl)
    : charset_(std::move(charset)), impl_(std::move(impl)),
      bmp_(impl_ ? impl_->bmp.data() : nullptr) {
  if (!impl_) return;
  for (char32_t c = 0; c < 0x80 && asciiCompatible_; ++c) {
    const Entry &e = impl_->Lookup(c);
    asciiCompatible_ = e.len == 1 && static_cast<unsigned char>(e.bytes[0]) == c;
  }
}

TextCodec TextCodec::Utf8() { return TextCodec("UTF-8", nullptr); }

bool TextCodec::WritesControlBytes() const {
  if (!impl_) return false;
  for (char32_t c = 0x80; c < 0x10000; ++c) {
    if (IsSurrogate(c)) continue;
    const Entry &e = impl_->Lookup(c);
    const std::string_view bytes(e.bytes, e.len);
    if (std::none_of(bytes.begin(), bytes.end(),
                     [](char b) { return static_cast<unsigned char>(b) < 0x20 || b == 0x7F; }))
      continue;
    // Only a character that its bytes read back as can be in a text of the charset.
    if (Decode(bytes) == std::u16string(1, static_cast<char16_t>(c))) return true;
  }
  return false;
}

TextCodec TextCodec::ForCharset(std::string_view name) {
  if (NamesUtf8(name)) return Utf8();
  const std::string n(name);
  iconv_t enc = iconv_open(n.c_str(), Utf32Native());
  if (OpenFailed(enc)) throw std::invalid_argument("unknown charset: " + n);
  iconv_t dec = iconv_open(Utf16Native(), n.c_str());
  if (OpenFailed(dec)) {
    iconv_close(enc);
    throw std::invalid_argument("unknown charset: " + n);
  }
  return TextCodec(n, std::make_shared<Legacy>(enc, dec));
}

TextCodec TextCodec::ForLocale() {
  locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr)) return Utf8(); // LANG names no installed locale
  const std::string codeset = nl_langinfo_l(CODESET, loc);
  freelocale(loc);
  // Plain C/POSIX reports ASCII; that would turn every non-Latin character into "?".
  if (codeset.empty() || codeset == "ANSI_X3.4-1968" || codeset == "ASCII" || codeset == "US-ASCII")
    return Utf8();
  try {
    return ForCharset(codeset);
  } catch (const std::invalid_argument &) {
    return Utf8();
  }
}

std::u16string TextCodec::Decode(std::string_view bytes) const {
  std::u16string out;
  if (impl_) {
    iconv(impl_->dec, nullptr, nullptr, nullptr, nullptr);
    DecodeIconv(impl_->dec, bytes, true, out);
  } else {
    DecodeUtf8(bytes, true, out);
  }
  return out;
}

std::size_t TextCodec::DecodeInto(std::string_view bytes, char16_t *out) const {
  if (!impl_) return Utf8Into(bytes, true, out).units;
  iconv(impl_->dec, nullptr, nullptr, nullptr, nullptr);
  const Step step = IconvInto(impl_->dec, bytes, true, out, bytes.size());
  return step.used == bytes.size() ? step.units : kDoesNotFit;
}

TextDecoder::TextDecoder(const TextCodec &codec) {
  if (codec.IsUtf8()) return;
  cd_ = iconv_open(Utf16Native(), codec.Charset().c_str());
  if (OpenFailed(cd_)) throw std::invalid_argument("unknown charset: " + codec.Charset());
}

TextDecoder::~TextDecoder() {
  if (cd_ != nullptr) iconv_close(static_cast<iconv_t>(cd_));
}

std::size_t TextDecoder::Decode(std::string_view bytes, bool last, std::u16string &out) {
  return cd_ != nullptr ? DecodeIconv(static_cast<iconv_t>(cd_), bytes, last, out)
                        : DecodeUtf8(bytes, last, out);
}

std::string TextCodec::Encode(std::u16string_view text) const {
  std::string out;
  out.reserve(text.size());
  char buf[kMaxCharBytes];
  for (std::size_t i = 0, units = 0; i < text.size(); i += units)
    out.append(CharBytes(utf::CharAt(text, i, units), buf));
  return out;
}

std::u16string TextCodec::RoundTrip(std::u16string text) const {
  if (impl_) return Decode(Encode(text));
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!IsSurrogate(text[i])) continue;
    if (utf::IsHighSurrogate(text[i]) && i + 1 < text.size() && utf::IsLowSurrogate(text[i + 1]))
      ++i;
    else
      text[i] = kDefaultChar;
  }
  return text;
}

std::string_view TextCodec::CharBytesSlow(char32_t cp, char (&scratch)[kMaxCharBytes]) const {
  if (!impl_) return {scratch, utf::Utf8Write(cp, scratch, kDefaultChar)};
  const Entry &e = impl_->Lookup(cp);
  return {e.bytes, e.len};
}

} // namespace tintora
