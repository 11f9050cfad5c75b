// SPDX-License-Identifier: MIT
// The preview page: the HTML file beside the executable that holds the preview
// markup, the pane's navigation to it or to a blank page, and the progress bar that
// follows the pane's loading.
#pragma once

#include "AtomicFile.h"

#include <string>
#include <string_view>

namespace tintora::ui {
class TWebBrowser;
class TProgressBar;
} // namespace tintora::ui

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

// Makes the pane load the preview file. A load that is running finishes first and
// stays on screen; the pane then loads the file once, however many edits asked for
// it meanwhile, so a stream of edits shows a finished page after every load.
void ShowPreview(ui::TWebBrowser &pane, const std::string &path);
// Makes the pane show "about:blank" at once: it replaces a running load and drops a
// waiting one, so an emptied text never leaves a page of text behind.
void ShowBlankPage(ui::TWebBrowser &pane);

// The pane's progress report on the bar: hidden when both values are 0; otherwise
// shown with maximum progressMax and then position progress. A hidden bar keeps its
// range and position.
void ShowProgress(ui::TProgressBar &bar, int progress, int progressMax);

} // namespace tintora::preview
