// SPDX-License-Identifier: MIT
// What the window's tests share: the error boxes shown, the preview pane's loads and body,
// and the main form started and ended as the program starts and ends it.
#pragma once

#include "Forms.h"
#include "PageScript.h"
#include "Unit1.h"
#include "WebBrowser.h"

#include <QString>
#include <QStringList>
#include <QTest>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

// Sends every error box to boxes (emptied first) as "title|message" in place of the
// message box, until the sink is reset with Application().SetErrorSink(nullptr).
inline void RecordErrorBoxes(QStringList &boxes) {
  boxes.clear();
  tintora::ui::Application().SetErrorSink(
      [&boxes](const QString &title, const QString &message) { boxes << title + "|" + message; });
}

// Counts a browser pane's loads, waits for them and reads the page's body.
class PaneProbe {
public:
  int loadsStarted = 0;
  int loadsFinished = 0;

  // Watches pane, its loads counted from zero.
  void Watch(tintora::ui::TWebBrowser *pane) {
    pane_ = pane;
    loadsStarted = loadsFinished = 0;
    QObject::connect(pane, &QWebEngineView::loadStarted, pane, [this] { ++loadsStarted; });
    QObject::connect(pane, &QWebEngineView::loadFinished, pane, [this] { ++loadsFinished; });
  }

  // Waits until the pane has started a load after the first `loads`, finished every
  // load and has no page waiting for one, showing the page of address (a file's URL, or
  // "about:blank") if one is given.
  void WaitForLoad(int loads, const QUrl &address = QUrl()) {
    QTRY_VERIFY_WITH_TIMEOUT((address.isEmpty() || pane_->Address() == address) &&
                                 loadsStarted > loads && loadsFinished == loadsStarted &&
                                 !pane_->IsBusy(),
                             20000);
  }

  // The body's markup as the engine serialises it.
  void BodyHtml(QString &html) { tintora::testing::BodyHtml(*pane_->page(), html); }
  // The body's text as the engine shows it.
  void BodyText(QString &text) { tintora::testing::PageText(*pane_->page(), text); }

private:
  tintora::ui::TWebBrowser *pane_ = nullptr;
};

// Creates the main form as the program does (the global Form1, the application's main
// form), has `pane` watch its browser pane and shows it; given the preview file's path,
// waits until the first tick's output is in the pane.
inline void StartForm(std::unique_ptr<TForm1> &form, PaneProbe &pane,
                      const QString &previewPath = QString()) {
  form = std::make_unique<TForm1>();
  Form1 = form.get();
  tintora::ui::Application().SetMainForm(form.get());
  pane.Watch(form->WebBrowser1);
  form->show();
  QVERIFY(QTest::qWaitForWindowExposed(form.get()));
  if (previewPath.isEmpty()) return;
  QTRY_VERIFY(!form->Timer1->isActive());
  pane.WaitForLoad(0, QUrl::fromLocalFile(previewPath));
}

// Ends the form StartForm made, if any.
inline void EndForm(std::unique_ptr<TForm1> &form) {
  form.reset();
  Form1 = nullptr;
  tintora::ui::Application().SetMainForm(nullptr);
}
