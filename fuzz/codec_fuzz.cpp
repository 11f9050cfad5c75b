// SPDX-License-Identifier: MIT
// Fuzzes the codec's Decode of arbitrary bytes in UTF-8 and GBK:
//   - the UTF-16 it gives never holds an unpaired surrogate;
//   - encoding what it gave back never crashes and writes at least a byte per character;
//   - UTF-8: where iconv takes the bytes as valid UTF-8, Decode gives exactly what
//     iconv gives and encodes back to the same bytes; where iconv refuses them,
//     Decode marks the fault with at least one U+FFFD;
//   - GBK: text that decoded without a replacement decodes the same after a round
//     trip through Encode;
//   - the bytes read as UTF-16 units (unpaired surrogates too): RoundTrip gives what
//     Decode(Encode()) gives, in UTF-8 and GBK.
#include "TextCodec.h"
#include "Utf16.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iconv.h>
#include <optional>
#include <string>
#include <string_view>

using namespace tintora;

namespace {

[[noreturn]] void Fail(const char *codec, const char *what) {
  std::fprintf(stderr, "codec_fuzz: %s: %s\n", codec, what);
  std::abort();
}

// The index of the first unpaired surrogate, or npos.
std::size_t UnpairedSurrogate(std::u16string_view t) {
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char16_t u = t[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 < t.size() && t[i + 1] >= 0xDC00 && t[i + 1] <= 0xDFFF) {
        ++i;
        continue;
      }
      return i;
    }
    if (u >= 0xDC00 && u <= 0xDFFF) return i;
  }
  return std::u16string_view::npos;
}

std::size_t Characters(std::u16string_view t) {
  std::size_t n = 0;
  for (std::size_t i = 0, units = 0; i < t.size(); i += units, ++n)
    utf::CharAt(t, i, units);
  return n;
}

// UTF-8 to UTF-16 by iconv; nothing when iconv finds the bytes invalid or cut off.
std::optional<std::u16string> IconvUtf8(std::string_view bytes) {
  static iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string out(bytes.size() * 2 + 8, '\0');
  char *ip = const_cast<char *>(bytes.data()), *op = out.data();
  std::size_t il = bytes.size(), ol = out.size();
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || il != 0) return std::nullopt;
  std::u16string t((out.size() - ol) / 2, u'\0');
  for (std::size_t i = 0; i < t.size(); ++i)
    t[i] = static_cast<char16_t>(static_cast<unsigned char>(out[2 * i]) |
                                 static_cast<unsigned char>(out[2 * i + 1]) << 8);
  return t;
}

void CheckCommon(const char *name, const TextCodec &codec, std::u16string_view text) {
  if (UnpairedSurrogate(text) != std::u16string_view::npos)
    Fail(name, "decoding gave an unpaired surrogate");
  const std::string back = codec.Encode(text);
  if (back.size() < Characters(text)) Fail(name, "a character encoded to no bytes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);

  static const TextCodec utf8 = TextCodec::Utf8();
  const std::u16string u = utf8.Decode(bytes);
  CheckCommon("UTF-8", utf8, u);
  if (const auto expected = IconvUtf8(bytes)) {
    if (u != *expected) Fail("UTF-8", "valid UTF-8 decoded other than iconv decodes it");
    if (utf8.Encode(u) != bytes) Fail("UTF-8", "valid UTF-8 did not encode back to itself");
  } else if (u.find(u'\uFFFD') == std::u16string::npos) {
    Fail("UTF-8", "bytes iconv refuses decoded without a U+FFFD");
  }

  static const TextCodec gbk = TextCodec::ForCharset("GBK");
  // The bytes as UTF-16 units, unpaired surrogates and all: the text as each charset
  // holds it is the text encoded and decoded again.
  std::u16string units(size / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
  if (utf8.RoundTrip(units) != utf8.Decode(utf8.Encode(units)))
    Fail("UTF-8", "the round trip differs from encoding and decoding");
  if (gbk.RoundTrip(units) != gbk.Decode(gbk.Encode(units)))
    Fail("GBK", "the round trip differs from encoding and decoding");

  const std::u16string g = gbk.Decode(bytes);
  CheckCommon("GBK", gbk, g);
  if (g.find(u'\uFFFD') == std::u16string::npos && gbk.Decode(gbk.Encode(g)) != g)
    Fail("GBK", "text did not survive a round trip through GBK");
  return 0;
}
