// SPDX-License-Identifier: MIT
// A QString and the core's UTF-16 text, unit for unit: no conversion, only a copy.
#pragma once

#include "TextCodec.h"

#include <QString>

#include <string>
#include <string_view>

namespace tintora::ui {

inline std::u16string ToU16(const QString &s) {
  return std::u16string(reinterpret_cast<const char16_t *>(s.utf16()),
                        static_cast<std::size_t>(s.size()));
}

inline QString FromU16(const std::u16string &s) {
  return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

// 8-bit text decoded into out, replacing what it held: straight into out's own storage
// when no other string shares it and it has room, so that a caller that decodes a long
// text again and again (the forum code of a pasted book at every keystroke) writes into
// pages it already has rather than faulting in fresh ones. Storage of over 1 MiB that is
// more than four times the need is let go.
inline void DecodeInto(const TextCodec &codec, std::string_view bytes, QString &out) {
  const auto room = static_cast<qsizetype>(bytes.size());
  constexpr qsizetype kKeepUpTo = qsizetype{1} << 19; // units: 1 MiB
  if (!out.isDetached() || (out.capacity() > kKeepUpTo && out.capacity() / 4 > room))
    out = QString();
  out.resize(room);
  const std::size_t units = codec.DecodeInto(bytes, reinterpret_cast<char16_t *>(out.data()));
  if (units == TextCodec::kDoesNotFit) {
    out = FromU16(codec.Decode(bytes));
    return;
  }
  out.truncate(static_cast<qsizetype>(units));
}

// The same into a string of its own: one string of the text's size is written once, not a
// second one copied.
inline QString FromBytes(const TextCodec &codec, std::string_view bytes) {
  QString s;
  DecodeInto(codec, bytes, s);
  return s;
}

} // namespace tintora::ui
