// SPDX-License-Identifier: MIT
// What the window shows in the browser pane: the preview file, or a blank page for an
// empty text; and the progress bar that follows the pane's loading.
#pragma once

#include <string>
#include <string_view>

namespace tintora::ui {
class TWebBrowser;
class TProgressBar;
} // namespace tintora::ui

namespace tintora::pane {

// Makes the pane show markup (in the pane's charset) for the preview file just written at
// path (as the file system spells it): markup that shows what the file shows (the
// window's escaped markup of the same text), whatever is in the file when the load
// starts, with the file's address as the page's. A load that is running
// finishes first and stays on screen; the pane then loads the newest markup once,
// however many edits asked for it meanwhile, so a stream of edits shows a finished page
// after every load.
void ShowPreview(ui::TWebBrowser &pane, const std::string &path, std::string_view markup);
// Makes the pane show "about:blank" at once: it replaces a running load and drops a
// waiting one, so an emptied text never leaves a page of text behind.
void ShowBlankPage(ui::TWebBrowser &pane);

// The pane's progress report on the bar: hidden when both values are 0; otherwise
// shown with maximum progressMax and then position progress. A hidden bar keeps its
// range and position.
void ShowProgress(ui::TProgressBar &bar, int progress, int progressMax);

} // namespace tintora::pane
