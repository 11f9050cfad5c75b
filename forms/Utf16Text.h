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

// 8-bit text decoded straight into a QString: for a long text (the forum code of a
// pasted book) one string of its size is written once, not a second one copied.
inline QString FromBytes(const TextCodec &codec, std::string_view bytes) {
  QString s(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
  const std::size_t units = codec.DecodeInto(bytes, reinterpret_cast<char16_t *>(s.data()));
  if (units == TextCodec::kDoesNotFit) return FromU16(codec.Decode(bytes));
  s.truncate(static_cast<qsizetype>(units));
  return s;
}

} // namespace tintora::ui
