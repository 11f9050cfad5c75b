// SPDX-License-Identifier: MIT
// The browser pane, a control of the form's kind over Qt WebEngine. Only the window and
// the code and tests that use the pane include this header: the form library, the other
// controls and the core do not compile against the browser engine's headers.
#pragma once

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
class TWebBrowser : public QWebEngineView {
  Q_OBJECT
public:
  explicit TWebBrowser(QWidget *parent);
  // Loads address at once, replacing a load that is running and forgetting an
  // address that waits.
  void Navigate(const QString &address);
  // Loads address at once when no load is running. Otherwise the address waits,
  // replacing one that waited before, and the pane loads it when the running load
  // ends: the running load is never cancelled for it, so a steady stream of calls
  // still shows a finished page after every load.
  void NavigateAfterLoad(const QString &address);
  // True from a navigation until its page is drawn and no address waits.
  bool IsBusy() const { return loading_ || settling_ || !waiting_.isEmpty(); }
  // The encoding the engine reads a page in when the page declares none, from the next
  // navigation on.
  void SetDefaultTextEncoding(const QString &charset);
signals:
  void OnProgressChange(int progress, int progressMax);

protected:
  void contextMenuEvent(QContextMenuEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void LoadStarted();
  void LoadFinished();
  void Load(const QString &address);
  void Reveal();

  bool loading_ = false;  // a load runs: ours, or one the page started (Reload)
  bool settling_ = false; // a load has ended; its page is not drawn yet
  bool drawn_ = false;    // a finished page is on screen
  QString encoding_;      // the encoding for pages that declare none
  QString waiting_;       // the address to load when the running load ends
  QLabel *curtain_;       // a picture of the finished page, over the page that loads
  QTimer settleTimer_;    // reveals the page if no frame is seen after the load
};

} // namespace tintora::ui
