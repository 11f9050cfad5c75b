// SPDX-License-Identifier: MIT
// The browser pane, a control of the form's kind over Qt WebEngine. Only the window and
// the code and tests that use the pane include this header: the form library, the other
// controls and the core do not compile against the browser engine's headers.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWebEngineView>

class QContextMenuEvent;
class QLabel;

namespace tintora::ui {

// The browser pane. An address is a local file path or "about:blank". A load reports
// OnProgressChange(0, 100) when it starts, (p, 100) as it goes and (0, 0) at its end.
// Loading the same file again shows its current contents. A finished page stays on
// screen while the next one loads and is drawn, never half drawn. The pane keeps no
// history to go back to; its context menu offers Copy, Select All and Reload.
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
  // The encoding the engine reads a page in when the page declares none, from the next
  // navigation on.
  void SetDefaultTextEncoding(const QString &charset);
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
  void RendererEnded();
  void Restart();
  void FocusChanged(QWidget *old, QWidget *now);
  bool Holds(const QWidget *widget) const;
  bool GiveFocusBack(QEvent *event);

  bool loading_ = false;      // a load runs: ours, or one the page started (Reload)
  bool settling_ = false;     // a load has ended; its page is not drawn yet
  bool drawn_ = false;        // a finished page is on screen
  QString encoding_;          // the encoding for pages that declare none
  QString waiting_;           // the address to load when the running load ends
  QString address_;           // the address of the newest load
  QLabel *curtain_ = nullptr; // a picture of the finished page, over the page that loads
  QTimer settleTimer_;        // reveals the page if no frame is seen after the load
  QTimer restartTimer_;       // loads the newest address after the renderer ended
  QElapsedTimer restarted_;   // since the last restart after a renderer ended
  int backoffMs_ = 0;         // the wait before the last restart
  QPointer<QWidget> outside_; // the focus widget outside the pane, given back its focus
  bool focused_ = false;      // the focus is in the pane
};

} // namespace tintora::ui
