// SPDX-License-Identifier: MIT
#include "Preview.h"

#include <QCoreApplication>
#include <QFile>

namespace tintora::preview {

namespace {

// A function-local static is constructed on first use, so the override works even when set during
// static initialization.
std::string &PathOverride() {
  static std::string path;
  return path;
}

} // namespace

std::string ExecutablePath() {
  if (!PathOverride().empty()) return PathOverride();
  return QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
}

void OverrideExecutablePath(std::string path) { PathOverride() = std::move(path); }

std::string PreviewFilePath(std::string_view executablePath) {
  const std::size_t slash = executablePath.rfind('/');
  const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  const std::size_t dot = executablePath.rfind('.');
  std::string path(executablePath);
  // The dot counts only at or after the start of the name: "/opt/app.d/tool" has its dot at 8 and
  // its name at 11, so it becomes "/opt/app.d/tool.htm", while "/opt/tool.v2.bin" becomes
  // "/opt/tool.v2.htm".
  if (dot != std::string_view::npos && dot >= nameStart) path.resize(dot);
  path += ".htm";
  return path;
}

void WritePreviewFile(const std::string &path, std::string_view markup) {
  WriteFileAtomically(path, markup);
}

} // namespace tintora::preview
