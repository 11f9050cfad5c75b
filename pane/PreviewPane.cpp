// SPDX-License-Identifier: MIT
#include "PreviewPane.h"

#include "Controls.h"
#include "WebBrowser.h"

namespace tintora::pane {

void ShowPreview(ui::TWebBrowser &pane, const std::string &path, std::string_view markup) {
  pane.NavigateAfterLoad(markup, ui::FileUrl(path));
}

void ShowBlankPage(ui::TWebBrowser &pane) { pane.Navigate(ui::Page::Blank()); }

void ShowProgress(ui::TProgressBar &bar, int progress, int progressMax) {
  // A load's start, (0, 100), shows the bar although progress is 0; only its end, (0, 0), hides
  // it.
  const bool visible = progress != 0 || progressMax != 0;
  bar.setVisible(visible);
  if (!visible) return;
  // The maximum goes first, so the position is set against the new range.
  bar.setMaximum(progressMax);
  bar.setValue(progress);
}

} // namespace tintora::pane
