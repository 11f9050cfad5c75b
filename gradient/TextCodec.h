// SPDX-License-Identifier: MIT
// The 8-bit text encoding of the user's locale, and conversions between it and
// UTF-16 code units.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace tintora {

// One 8-bit charset. Copies are cheap and share their conversion state; a codec
// (and its copies) must be used from one thread at a time.
class TextCodec {
public:
  // The charset of the user's LC_CTYPE locale; UTF-8 when that is C/POSIX (ASCII).
  static TextCodec ForLocale();
  // A charset by the name iconv knows; throws std::invalid_argument if it is unknown.
  static TextCodec ForCharset(std::string_view name);
  // UTF-8, encoded without iconv.
  static TextCodec Utf8();

  // The charset's name as given (or as the locale reports it).
  const std::string &Charset() const { return charset_; }
  bool IsUtf8() const { return impl_ == nullptr; }
  // True when U+0000..U+007F are the single bytes 0x00..0x7F, as in every locale charset.
  bool AsciiCompatible() const { return asciiCompatible_; }
  // True when some character of the Basic Multilingual Plane that the charset holds,
  // other than a C0 control or DEL, is written with a byte 0x00..0x1F or 0x7F: the
  // escape and shift bytes of a stateful charset (ISO-2022-JP's ESC $ B, ISO-2022-CN's
  // SO and SI). A character that is only written in a control's place and reads back as
  // the control (CP922 writes U+2190 as ESC, which reads as ESC) is no text of the
  // charset and does not count. Looks up every character of the plane (filling the
  // codec's table), so it is asked only where it matters.
  bool WritesControlBytes() const;

  // Decodes 8-bit text; bytes not valid in the charset become U+FFFD.
  std::u16string Decode(std::string_view bytes) const;
  // Decodes 8-bit text into out, which has room for bytes.size() units, and returns the
  // units written: the same units as Decode, without a string of its own. UTF-8 and the
  // locales' charsets never need more room; a charset that would (one byte for a
  // sequence of characters) returns kDoesNotFit, and Decode is the way for it.
  std::size_t DecodeInto(std::string_view bytes, char16_t *out) const;
  static constexpr std::size_t kDoesNotFit = static_cast<std::size_t>(-1);
  // Encodes UTF-16 text character by character; what the charset cannot hold becomes "?".
  std::string Encode(std::u16string_view text) const;
  // The text as the charset holds it: what Decode(Encode(text)) gives. For UTF-8, which
  // holds every character, that is the text with each unpaired surrogate as "?", found
  // without encoding.
  std::u16string RoundTrip(std::u16string text) const;

  static constexpr char kDefaultChar = '?';
  static constexpr std::size_t kMaxCharBytes = 15;

  // The bytes of one character in this charset (never empty). A legacy charset
  // returns a view of its own table, valid while the codec lives, with at least
  // kMaxCharBytes readable bytes behind it; UTF-8 writes into scratch.
  std::string_view CharBytes(char32_t cp, char (&scratch)[kMaxCharBytes]) const {
    if (bmp_ != nullptr && cp < 0x10000 && bmp_[cp].len != 0) return {bmp_[cp].bytes, bmp_[cp].len};
    return CharBytesSlow(cp, scratch);
  }

private:
  struct Entry {
    unsigned char len = 0; // 0: not looked up yet
    char bytes[kMaxCharBytes];
  };
  struct Legacy;
  TextCodec(std::string charset, std::shared_ptr<Legacy> impl);
  std::string_view CharBytesSlow(char32_t cp, char (&scratch)[kMaxCharBytes]) const;

  std::string charset_;
  std::shared_ptr<Legacy> impl_; // null for UTF-8
  const Entry *bmp_ = nullptr;   // the legacy charset's table for U+0000..U+FFFF, filled as met
  bool asciiCompatible_ = true;
};

// Decodes 8-bit text that arrives in pieces, with the same result as
// TextCodec::Decode on the whole: a character cut by the end of a piece is decoded with
// the bytes that complete it, and a stateful charset keeps its state between pieces.
class TextDecoder {
public:
  // The codec's charset; throws std::invalid_argument if iconv cannot decode it.
  explicit TextDecoder(const TextCodec &codec);
  ~TextDecoder();
  TextDecoder(const TextDecoder &) = delete;
  TextDecoder &operator=(const TextDecoder &) = delete;

  // Decodes bytes, appending to out, and returns how many bytes it used. Unless last,
  // a character cut short at the end of bytes is left unused: the next call is given
  // those bytes again followed by the ones after them. With last, everything is used
  // (a cut-off character becomes U+FFFD).
  std::size_t Decode(std::string_view bytes, bool last, std::u16string &out);

private:
  void *cd_ = nullptr; // iconv's descriptor; null for UTF-8
};

} // namespace tintora
