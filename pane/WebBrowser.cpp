// SPDX-License-Identifier: MIT
#include "WebBrowser.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QUrl>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineHistory>
#include <QWebEngineSettings>

#include <utility>

namespace tintora::ui {

TWebBrowser::TWebBrowser(QWidget *parent) : QWebEngineView(parent), curtain_(new QLabel(this)) {
  setFocusPolicy(Qt::StrongFocus); // a tab stop, like the other input controls
  curtain_->setAttribute(Qt::WA_TransparentForMouseEvents);
  curtain_->hide();
  settleTimer_.setSingleShot(true);
  settleTimer_.setInterval(100);
  connect(&settleTimer_, &QTimer::timeout, this, &TWebBrowser::Reveal);
  connect(this, &QWebEngineView::loadStarted, this, &TWebBrowser::LoadStarted);
  connect(this, &QWebEngineView::loadProgress, this,
          [this](int progress) { emit OnProgressChange(progress, 100); });
  connect(this, &QWebEngineView::loadFinished, this, &TWebBrowser::LoadFinished);
  // The pane shows one page: no way back to an older one (Alt+Left). The engine keeps
  // its history while a navigation is pending, so it is cleared at every commit of a
  // page as well as at the end of the loads.
  connect(this, &QWebEngineView::urlChanged, this, [this] { history()->clear(); });
}

void TWebBrowser::Navigate(const QString &address) {
  waiting_.clear();
  Load(address);
}

void TWebBrowser::NavigateAfterLoad(const QString &address) {
  if (loading_ || settling_) {
    waiting_ = address;
    return;
  }
  Load(address);
}

void TWebBrowser::SetDefaultTextEncoding(const QString &charset) { encoding_ = charset; }

void TWebBrowser::Load(const QString &address) {
  const bool blank = address == QLatin1String("about:blank");
  // The engine draws a page while it parses it, so a long page would show half drawn:
  // a picture of the finished page covers the view until the new one is drawn. A blank
  // page has nothing to draw and shows at once.
  if (drawn_ && !blank && !curtain_->isVisible()) {
    curtain_->setPixmap(grab());
    curtain_->setGeometry(rect());
    curtain_->show();
    curtain_->raise();
  }
  drawn_ = false;
  // The engine reports the start of a load a moment after load() returns; the pane
  // counts as loading from the call, so that a navigation right after it waits.
  loading_ = true;
  // The view makes its page, and with it starts the engine, when it is first shown or
  // asked for its page; the encoding goes to the page here so that making the pane does
  // not start the engine, and the page a caller set gets it too.
  if (!encoding_.isEmpty() && settings()->defaultTextEncoding() != encoding_)
    settings()->setDefaultTextEncoding(encoding_);
  load(blank ? QUrl(address) : QUrl::fromLocalFile(address));
}

void TWebBrowser::LoadStarted() {
  loading_ = true;
  emit OnProgressChange(0, 100);
}

// The engine reports one start and one end per stretch of loading, however many
// navigations replaced each other inside it; so the end of a load is the end of
// every load that ran, and the waiting address is loaded next.
void TWebBrowser::LoadFinished() {
  loading_ = false;
  emit OnProgressChange(0, 0);
  history()->clear();
  // The page is laid out; its picture reaches the view with the next frame. Without a
  // picture over it, the view shows that frame itself.
  settling_ = true;
  if (!curtain_->isVisible()) {
    Reveal();
    return;
  }
  if (QWidget *surface = focusProxy()) surface->installEventFilter(this);
  settleTimer_.start();
}

bool TWebBrowser::eventFilter(QObject *watched, QEvent *event) {
  if (settling_ && watched == focusProxy() && event->type() == QEvent::Paint)
    QTimer::singleShot(0, this, &TWebBrowser::Reveal); // once this frame is on screen
  return QWebEngineView::eventFilter(watched, event);
}

// The finished page is drawn: it replaces the picture, and the waiting address loads.
void TWebBrowser::Reveal() {
  if (!settling_ || loading_) return;
  settling_ = false;
  settleTimer_.stop();
  curtain_->hide();
  drawn_ = true;
  if (waiting_.isEmpty()) return;
  const QString address = std::exchange(waiting_, QString());
  Load(address);
}

void TWebBrowser::resizeEvent(QResizeEvent *event) {
  QWebEngineView::resizeEvent(event);
  curtain_->setGeometry(rect());
}

// Copy (with a selection), Select All and Reload: the page's own actions, and
// nothing that leaves the preview (history, its source, saving it elsewhere).
void TWebBrowser::contextMenuEvent(QContextMenuEvent *event) {
  auto *menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QAction *copy = pageAction(QWebEnginePage::Copy);
  const QWebEngineContextMenuRequest *request = lastContextMenuRequest();
  copy->setEnabled(request != nullptr && !request->selectedText().isEmpty());
  menu->addAction(copy);
  menu->addAction(pageAction(QWebEnginePage::SelectAll));
  menu->addSeparator();
  menu->addAction(pageAction(QWebEnginePage::Reload));
  menu->popup(event->globalPos());
}

} // namespace tintora::ui
