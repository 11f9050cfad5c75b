// SPDX-License-Identifier: MIT
// The preview page: the HTML file beside the executable that holds the preview
// markup.
#pragma once

#include "AtomicFile.h"

#include <string>
#include <string_view>

namespace tintora::preview {

// The running executable's full path (as the file system spells it).
std::string ExecutablePath();
// Makes ExecutablePath() return path instead (tests); an empty path undoes it.
void OverrideExecutablePath(std::string path);

// The executable's path with the file name's part from its last "." replaced by
// ".htm", or ".htm" appended when the file name has no ".". Only the file name is
// searched: a "." in a folder name never counts.
std::string PreviewFilePath(std::string_view executablePath);

// Replaces the file at path with one holding markup, through a temporary file in the
// same folder renamed over it: a reader (the pane) sees the previous file or the new
// one whole, and a failed write leaves the previous file as it was. A symbolic link at
// path is replaced, never followed. Throws FileError when the file cannot be created or
// written; nothing stays open and no temporary file is left behind.
void WritePreviewFile(const std::string &path, std::string_view markup);

} // namespace tintora::preview
