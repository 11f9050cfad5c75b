// SPDX-License-Identifier: MIT
// The browser pane, a control of the form's kind over Qt WebEngine. Only the window and
// the code and tests that use the pane include this header: the form library, the other
// controls and the core do not compile against the browser engine's headers.
#pragma once

#include "RemovedAtExit.h"
#include "TextCodec.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

class QContextMenuEvent;
class QLabel;

namespace tintora::ui {

class FocusGuard;

// What the pane loads: an address the engine loads as it is (a local file's URL or
// "about:blank"), or a page made from markup held in memory. Such a page is the markup
// as it was handed over, whatever happens to any file afterwards; its address, and the
// base its own addresses are relative to, is base (the address of the file the markup
// was written to).
struct Page {
  QUrl address;
  std::optional<QByteArray> markup; // in the pane's charset (SetTextCodec)

  static Page Blank() { return {QUrl(QStringLiteral("about:blank")), std::nullopt}; }
  static Page File(const QUrl &url) { return {url, std::nullopt}; }
  static Page Markup(QByteArray markup, const QUrl &base) { return {base, std::move(markup)}; }
};

// The file URL of a local path given as the file system spells it: every byte that is
// not a plain ASCII path character is percent-encoded as it is, so a folder named in the
// locale's charset (GBK bytes, not UTF-8) keeps its bytes.
QUrl FileUrl(const std::string &path);

// The browser pane. A load reports ProgressChange(0, 100) when it starts, (p, 100) as
// it goes and (0, 0) at its end. A page made from markup is written, as UTF-8 that
// declares its charset, to a file of the pane's own (a private folder in the user's
// runtime folder, $XDG_RUNTIME_DIR, else the temporary folder, removed with the pane)
// when its load starts, and that file is what the engine loads: the engine never reads
// the file the markup came from, and a charset it does not know (GEORGIAN-PS, KOI8-T)
// shows right. A finished page stays on screen while the next one loads and is drawn,
// never half drawn. The pane keeps no history to go back to; its context menu offers
// Copy, Select All and Reload. Nothing dropped on it is taken: a file, an address or text
// dragged from another program is refused, and the pane stays on its page.
//
// A page runs no script, and loads no file but itself (no picture, style sheet or frame,
// from beside its file or elsewhere), whatever its markup holds. A renderer keeps the
// memory a big page took after the page is gone: once a renderer was given a page of at
// least kBigPageBytes of markup, a page less than half the size of the biggest (or a
// blank page) that loads while no load runs starts in a new renderer, and the old one
// ends with the page it showed.
//
// When the engine's renderer process ends (killed, crashed, out of memory), the pane
// ends the load that ran (ProgressChange(0, 0)) and loads its newest page again by
// itself: at once, or after a back-off that grows while new renderers keep ending soon
// after they start; meanwhile it stays blank and navigations wait for the restart.
// The pane takes the keyboard focus only from the user (a click, Tab, a label's
// shortcut, the window's activation), never on its own: a load, a reload or a new
// renderer leaves the focus where it is.
class TWebBrowser : public QWebEngineView {
  Q_OBJECT
public:
  // The markup, in bytes, of a page big enough that the pane leaves it in a new renderer.
  static constexpr qsizetype kBigPageBytes = qsizetype{1} << 20;

  explicit TWebBrowser(QWidget *parent);
  ~TWebBrowser() override;
  // Loads page at once, replacing a load that is running and forgetting a page that
  // waits.
  void Navigate(Page page);
  // Loads page at once when no load is running. Otherwise the page waits, replacing one
  // that waited before, and the pane loads it when the running load ends: the running
  // load is never cancelled for it, so a steady stream of calls still shows a finished
  // page after every load.
  void NavigateAfterLoad(Page page);
  // NavigateAfterLoad(Page::Markup(markup, base)), with the markup copied into the
  // storage of a page made from markup that waits, when there is one: a stream of edits
  // during a load fills one buffer rather than making a new one for each edit.
  void NavigateAfterLoad(std::string_view markup, const QUrl &base);
  // True from a navigation until its page is drawn and no page waits.
  bool IsBusy() const { return loading_ || settling_ || waiting_ || restartTimer_.isActive(); }
  // The charset of the markup of the pages handed over from now on; UTF-8 until set.
  void SetTextCodec(const TextCodec &codec) { codec_ = codec; }
  // The address of the newest page loaded (the base of a page made from markup).
  QUrl Address() const { return shown_.address; }
  // The folder that holds the pages made from markup; empty when none could be made
  // (such a page then loads by its own address).
  const std::string &PageFolder() const { return folder_; }
signals:
  void ProgressChange(int progress, int progressMax);

protected:
  void contextMenuEvent(QContextMenuEvent *event) override;
  // A drag from elsewhere (a file, an address, text) is refused: the pane shows only the
  // program's page.
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dragMoveEvent(QDragMoveEvent *event) override;
  void dropEvent(QDropEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void LoadStarted();
  void LoadFinished();
  void Load(Page page);
  void NewRenderer();
  void Reveal();
  QUrl Write(const Page &page);
  void RendererEnded();
  void Restart();

  bool loading_ = false;                // a load runs: ours, or one the page started (Reload)
  bool settling_ = false;               // a load has ended; its page is not drawn yet
  bool drawn_ = false;                  // a finished page is on screen
  TextCodec codec_ = TextCodec::Utf8(); // the charset of the markup handed over
  std::optional<Page> waiting_;         // the page to load when the running load ends
  Page shown_;                          // the newest page loaded
  qsizetype heldBytes_ = 0;   // the biggest markup the renderer was given (0 for addresses)
  QLabel *curtain_ = nullptr; // a picture of the finished page, over the page that loads
  QTimer settleTimer_;        // reveals the page if no frame is seen after the load
  QTimer restartTimer_;       // loads the newest address after the renderer ended
  QElapsedTimer restarted_;   // since the last restart after a renderer ended
  int backoffMs_ = 0;         // the wait before the last restart
  std::unique_ptr<FocusGuard> focusGuard_; // gives back focus the engine takes by itself
  std::string folder_; // the pane's own folder of pages (bytes as the file system spells them)
  RemovedAtExit folderAtExit_; // that folder, also when the process calls exit()
};

} // namespace tintora::ui
