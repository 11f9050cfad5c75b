// The browser pane of the form library, over Qt WebEngine. Only the files that use
// the pane include this header, so the rest of the program does not compile against
// the browser engine's headers.
#pragma once

#include <QString>
#include <QWebEngineView>

namespace tintora::ui {

// The browser pane. Navigate takes a local file path or "about:blank". A load
// reports OnProgressChange(0, 100) when it starts, (p, 100) as it goes and (0, 0)
// at its end. Loading the same file again shows its current contents.
class TWebBrowser : public QWebEngineView {
  Q_OBJECT
public:
  explicit TWebBrowser(QWidget *parent);
  void Navigate(const QString &address);
  // The encoding the engine reads a page in when the page declares none.
  void SetDefaultTextEncoding(const QString &charset);
signals:
  void OnProgressChange(int progress, int progressMax);
};

} // namespace tintora::ui
