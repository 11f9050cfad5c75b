// The preview page: the HTML file beside the executable that holds the preview
// markup, the pane's navigation to it or to a blank page, and the progress bar that
// follows the pane's loading.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace tintora::ui {
class TWebBrowser;
class TProgressBar;
} // namespace tintora::ui

namespace tintora::preview {

// An input/output error; the message names the file and the system's reason.
class IoError : public std::runtime_error {
public:
  IoError(const std::string &message, int error) : std::runtime_error(message), error_(error) {}
  int Error() const { return error_; } // the errno value
private:
  int error_;
};

// The running executable's full path (as the file system spells it).
std::string ExecutablePath();
// Makes ExecutablePath() return path instead (tests); an empty path undoes it.
void OverrideExecutablePath(std::string path);

// The executable's path with the file name's part from its last "." replaced by
// ".htm", or ".htm" appended when the file name has no ".". Only the file name is
// searched: a "." in a folder name never counts.
std::string PreviewFilePath(std::string_view executablePath);

// Creates the file at path (replacing one that is there), writes markup and closes
// it again. Throws IoError when it cannot be created or written; the file is closed
// on every path once it was opened.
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
