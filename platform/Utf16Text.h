// SPDX-License-Identifier: MIT
// A QString and the core's UTF-16 text, unit for unit: no conversion, only a copy.
#pragma once

#include <QString>

#include <string>

namespace tintora::ui {

inline std::u16string ToU16(const QString &s) {
  return std::u16string(reinterpret_cast<const char16_t *>(s.utf16()),
                        static_cast<std::size_t>(s.size()));
}

inline QString FromU16(const std::u16string &s) {
  return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace tintora::ui
