/*
 * Loads local pages and merges the engine's three load signals into one progress signal.
 */
#include "WebBrowser.h"

#include <QUrl>
#include <QWebEngineSettings>

namespace tintora::ui {

TWebBrowser::TWebBrowser(QWidget *parent) : QWebEngineView(parent) {
  setFocusPolicy(Qt::StrongFocus); // a tab stop, like the other input controls
  connect(this, &QWebEngineView::loadStarted, this, [this] { emit OnProgressChange(0, 100); });
  connect(this, &QWebEngineView::loadProgress, this,
          [this](int progress) { emit OnProgressChange(progress, 100); });
  // The success flag is dropped: a failed load also ends as (0, 0).
  connect(this, &QWebEngineView::loadFinished, this, [this](bool) { emit OnProgressChange(0, 0); });
}

void TWebBrowser::Navigate(const QString &address) {
  // Only this exact string is parsed as a URL; fromLocalFile would make it a file path.
  const QUrl url =
      address == QLatin1String("about:blank") ? QUrl(address) : QUrl::fromLocalFile(address);
  load(url);
}

void TWebBrowser::SetDefaultTextEncoding(const QString &charset) {
  settings()->setDefaultTextEncoding(charset);
}

} // namespace tintora::ui
