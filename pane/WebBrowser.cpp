// SPDX-License-Identifier: MIT
#include "WebBrowser.h"

#include "AtomicFile.h"
#include "FocusGuard.h"
#include "PrivateFolder.h"
#include "Utf16Text.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QUrl>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineSettings>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace tintora::ui {

namespace {
// A renderer that ends within this time of a restart counts as ending again, and the
// next restart waits twice as long as the last, from the first wait up to the longest.
constexpr int kSteadyMs = 3000;
constexpr int kFirstBackoffMs = 250;
constexpr int kLongestBackoffMs = 8000;

// The folder the pane's pages go to: the user's runtime folder when it is a folder of
// this user's own that no one else may write to, else the temporary folder.
std::string PagesParent() {
  const char *runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/' && !RefusePrivateFolder(runtime, /*followLink=*/true))
    return runtime;
  const char *temp = std::getenv("TMPDIR");
  return temp != nullptr && temp[0] == '/' ? temp : "/tmp";
}

// A new folder of mode 0700 for the pane's pages; empty when none can be made.
std::string MakePagesFolder() {
  std::string pattern = PagesParent() + "/tintora-pane-XXXXXX";
  return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}
} // namespace

QUrl FileUrl(const std::string &path) {
  return QUrl::fromEncoded("file://" + QByteArray::fromStdString(path).toPercentEncoding("/"),
                           QUrl::StrictMode);
}

TWebBrowser::TWebBrowser(QWidget *parent)
    : QWebEngineView(parent), folder_(MakePagesFolder()), folderAtExit_(folder_) {
  setFocusPolicy(Qt::StrongFocus); // a tab stop, like the other input controls
  setAcceptDrops(false);
  // Known before it becomes a child: adding a child runs childEvent, which asks for it.
  curtain_ = new QLabel;
  curtain_->setParent(this);
  curtain_->setAttribute(Qt::WA_TransparentForMouseEvents);
  curtain_->hide();
  focusGuard_ = std::make_unique<FocusGuard>(this, curtain_);
  settleTimer_.setSingleShot(true);
  settleTimer_.setInterval(100);
  connect(&settleTimer_, &QTimer::timeout, this, &TWebBrowser::Reveal);
  restartTimer_.setSingleShot(true);
  connect(&restartTimer_, &QTimer::timeout, this, &TWebBrowser::Restart);
  connect(this, &QWebEngineView::renderProcessTerminated, this, &TWebBrowser::RendererEnded);
  connect(this, &QWebEngineView::loadStarted, this, &TWebBrowser::LoadStarted);
  connect(this, &QWebEngineView::loadProgress, this,
          [this](int progress) { emit ProgressChange(progress, 100); });
  connect(this, &QWebEngineView::loadFinished, this, &TWebBrowser::LoadFinished);
  // The pane shows one page: no way back to an older one (Alt+Left). The engine keeps
  // its history while a navigation is pending, so it is cleared at every commit of a
  // page as well as at the end of the loads.
  connect(this, &QWebEngineView::urlChanged, this, [this] { history()->clear(); });
}

// The pages go with the pane: a page holds the user's text, and nothing of it stays. The
// focus guard goes before the base classes' destructors run, while the application
// still reports focus changes (the focus widget may be one of the pane's own).
TWebBrowser::~TWebBrowser() {
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

void TWebBrowser::Navigate(Page page) {
  waiting_.reset();
  if (restartTimer_.isActive()) {
    waiting_ = std::move(page);
    return;
  }
  Load(std::move(page));
}

void TWebBrowser::NavigateAfterLoad(Page page) {
  if (loading_ || settling_ || restartTimer_.isActive()) {
    waiting_ = std::move(page);
    return;
  }
  Load(std::move(page));
}

void TWebBrowser::NavigateAfterLoad(std::string_view markup, const QUrl &base) {
  const auto size = static_cast<qsizetype>(markup.size());
  if (!waiting_ || !waiting_->markup || !(loading_ || settling_ || restartTimer_.isActive())) {
    NavigateAfterLoad(Page::Markup(QByteArray(markup.data(), size), base));
    return;
  }
  QByteArray &buffer = *waiting_->markup; // keeps its room when it shrinks
  buffer.resize(size);
  std::copy(markup.begin(), markup.end(), buffer.data());
  waiting_->address = base;
}

// The engine reads a page that declares no charset in one it guesses from the bytes, and
// knows only some of the charsets a locale may have; so the page it loads is the markup
// as UTF-8, declared, with the page's own address as its base address, so that addresses
// in the page resolve as in the file it came from (the page loads none of them). The page
// loads by file URL: served through a URL scheme, a page reaches the engine in 64 KiB
// pieces, and the engine lays out and draws the whole page so far after each piece, which
// makes a long page load several times slower. The file is written whole before the
// engine is told to load it, and renamed over the one before, which the engine may still
// be reading.
QUrl TWebBrowser::Write(const Page &page) {
  if (!page.markup || folder_.empty()) return page.address;
  const QByteArray &markup = *page.markup;
  const QByteArray utf8 =
      codec_.IsUtf8()
          ? markup
          : FromBytes(codec_, {markup.data(), static_cast<std::size_t>(markup.size())}).toUtf8();
  const QByteArray head =
      "<meta charset=\"utf-8\"><base href=\"" + page.address.toEncoded() + "\">";
  const std::string path = folder_ + "/page.htm";
  try {
    AtomicFile file(path);
    file.Write({head.data(), static_cast<std::size_t>(head.size())});
    file.Write({utf8.data(), static_cast<std::size_t>(utf8.size())});
    file.Commit();
  } catch (const FileError &) {
    return page.address; // the file the markup came from, as the next best
  }
  return FileUrl(path);
}

void TWebBrowser::Load(Page page) {
  const bool blank = page.address == QUrl(QStringLiteral("about:blank"));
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
  const qsizetype bytes = page.markup ? page.markup->size() : 0;
  if (heldBytes_ >= kBigPageBytes && bytes < heldBytes_ / 2 && !loading_) NewRenderer();
  heldBytes_ = std::max(heldBytes_, bytes);
  // The engine reports the start of a load a moment after load() returns; the pane
  // counts as loading from the call, so that a navigation right after it waits.
  loading_ = true;
  // The view makes its page, and with it starts the engine, when it is first shown or
  // asked for its page; the setting goes to the page here so that making the pane does
  // not start the engine, and the page a caller set gets it too.
  settings()->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
  // The pane shows text: whatever a page holds, it runs no script and reads no file
  // but its own.
  settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
  settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  settings()->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
  const QUrl url = Write(page);
  shown_ = std::move(page);
  load(url);
}

// The page is discarded (only a page out of sight may be) and made active again: its next
// load starts a renderer of its own, and the renderer that showed it ends. The engine
// reports no end of a renderer for this, and no load until the next navigation.
void TWebBrowser::NewRenderer() {
  heldBytes_ = 0;
  if (page()->renderProcessPid() <= 0) return; // no renderer runs
  page()->setVisible(false);
  page()->setLifecycleState(QWebEnginePage::LifecycleState::Discarded);
  page()->setLifecycleState(QWebEnginePage::LifecycleState::Active);
  page()->setVisible(isVisible());
}

void TWebBrowser::LoadStarted() {
  loading_ = true;
  emit ProgressChange(0, 100);
}

// The engine reports one start and one end per stretch of loading, however many
// navigations replaced each other inside it; so the end of a load is the end of
// every load that ran, and the waiting address is loaded next.
void TWebBrowser::LoadFinished() {
  if (restartTimer_.isActive()) return; // the load the ended renderer ran
  loading_ = false;
  emit ProgressChange(0, 0);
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
  if (!waiting_) return;
  Page page = std::move(*waiting_);
  waiting_.reset();
  Load(std::move(page));
}

// The renderer has ended: its load ends, the pane shows no page, and the newest page (a
// waiting one, else the one shown, made again from its own markup) loads again by itself
// in a new renderer.
void TWebBrowser::RendererEnded() {
  heldBytes_ = 0;
  const bool wasLoading = loading_;
  loading_ = settling_ = drawn_ = false;
  settleTimer_.stop();
  curtain_->hide();
  if (wasLoading) emit ProgressChange(0, 0);
  if (!waiting_) waiting_ = shown_;
  if (waiting_->address.isEmpty()) { // nothing was loaded yet
    waiting_.reset();
    return;
  }
  const bool again = restarted_.isValid() && !restarted_.hasExpired(kSteadyMs);
  backoffMs_ = again ? std::clamp(backoffMs_ * 2, kFirstBackoffMs, kLongestBackoffMs) : 0;
  restartTimer_.start(backoffMs_);
}

void TWebBrowser::Restart() {
  restarted_.start();
  Page page = std::move(*waiting_);
  waiting_.reset();
  Load(std::move(page));
}

void TWebBrowser::resizeEvent(QResizeEvent *event) {
  QWebEngineView::resizeEvent(event);
  curtain_->setGeometry(rect());
}

void TWebBrowser::dragEnterEvent(QDragEnterEvent *event) { event->ignore(); }
void TWebBrowser::dragMoveEvent(QDragMoveEvent *event) { event->ignore(); }
void TWebBrowser::dropEvent(QDropEvent *event) { event->ignore(); }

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
