// SPDX-License-Identifier: MIT
// The browser pane, a control of the form's kind over Qt WebEngine. Only the window and
// the code and tests that use the pane include this header: the form library, the other
// controls and the core do not compile against the browser engine's headers.
#pragma once

#include "RemovedAtExit.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>

#include <memory>

class QContextMenuEvent;
class QLabel;
class QTemporaryDir;

namespace tintora::ui {

// The browser pane. An address is a local file path or "about:blank". A load reports
// OnProgressChange(0, 100) when it starts, (p, 100) as it goes and (0, 0) at its end.
// Loading the same file again shows its current contents. A local file is read in the
// charset the pane is given, never in one the engine guesses from its bytes. A finished
// page stays on screen while the next one loads and is drawn, never half drawn. The
// pane keeps no history to go back to; its context menu offers Copy, Select All and
// Reload.
//
// When the engine's renderer process ends (killed, crashed, out of memory), the pane
// ends the load that ran (OnProgressChange(0, 0)) and loads its newest address again
// by itself: at once, or after a back-off that grows while new renderers keep ending
// soon after they start; meanwhile it stays blank and navigations wait for the restart.
// The pane takes the keyboard focus only from the user (a click, Tab, a label's
// shortcut, the window's activation), never on its own: a load, a reload or a new
// renderer leaves the focus where it is.
class TWebBrowser : public QWebEngineView {
  Q_OBJECT
public:
  explicit TWebBrowser(QWidget *parent);
  ~TWebBrowser() override;
  // Loads address at once, replacing a load that is running and forgetting an
  // address that waits.
  void Navigate(const QString &address);
  // Loads address at once when no load is running. Otherwise the address waits,
  // replacing one that waited before, and the pane loads it when the running load
  // ends: the running load is never cancelled for it, so a steady stream of calls
  // still shows a finished page after every load.
  void NavigateAfterLoad(const QString &address);
  // True from a navigation until its page is drawn and no address waits.
  bool IsBusy() const {
    return loading_ || settling_ || !waiting_.isEmpty() || restartTimer_.isActive();
  }
  // The charset the local files the pane loads are read in, from the next navigation
  // on. Empty: the engine guesses the charset of a page that declares none.
  void SetDefaultTextEncoding(const QString &charset);
  // How the pane hands a local file to the engine, from the next navigation on.
  // Declared, the default: the engine loads a copy of the file, made at the start of
  // the load in a folder of the pane's own, that declares the charset set above and
  // refers to the file's own address for the addresses in the page; the file itself is
  // never written. ByFileUrl: the engine loads the file itself and guesses the charset
  // of a page that declares none, so short texts may show in the wrong charset; it is
  // there to compare load times with. Without a charset, or when the copy cannot be
  // written, the pane loads the file itself.
  enum class FileLoading { Declared, ByFileUrl };
  void SetFileLoading(FileLoading way) { fileLoading_ = way; }
  // The URL the engine loads, and url() reports, for address with the settings made now.
  QUrl UrlOf(const QString &address) const;
signals:
  void OnProgressChange(int progress, int progressMax);

protected:
  void contextMenuEvent(QContextMenuEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  bool event(QEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  void childEvent(QChildEvent *event) override;

private:
  void LoadStarted();
  void LoadFinished();
  void Load(const QString &address);
  void Reveal();
  QUrl Declare(const QString &address);
  void RendererEnded();
  void Restart();
  void FocusChanged(QWidget *old, QWidget *now);
  bool Holds(const QWidget *widget) const;
  bool GiveFocusBack(QEvent *event);

  bool loading_ = false;      // a load runs: ours, or one the page started (Reload)
  bool settling_ = false;     // a load has ended; its page is not drawn yet
  bool drawn_ = false;        // a finished page is on screen
  QString encoding_;          // the charset local files are read in
  QString waiting_;           // the address to load when the running load ends
  QString address_;           // the address of the newest load
  QLabel *curtain_ = nullptr; // a picture of the finished page, over the page that loads
  QTimer settleTimer_;        // reveals the page if no frame is seen after the load
  QTimer restartTimer_;       // loads the newest address after the renderer ended
  QElapsedTimer restarted_;   // since the last restart after a renderer ended
  int backoffMs_ = 0;         // the wait before the last restart
  QPointer<QWidget> outside_; // the focus widget outside the pane, given back its focus
  bool focused_ = false;      // the focus is in the pane
  FileLoading fileLoading_ = FileLoading::Declared;
  std::unique_ptr<QTemporaryDir> copies_; // the copies that declare the charset
  RemovedAtExit copiesAtExit_;            // their folder, also when the process calls exit()
};

} // namespace tintora::ui
