// SPDX-License-Identifier: MIT
// What the window's tests watch: the error boxes shown, and the preview pane's loads
// and body.
#pragma once

#include "Forms.h"
#include "PageScript.h"
#include "WebBrowser.h"

#include <QString>
#include <QStringList>
#include <QTest>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>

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
  void BodyHtml(QString &html) { BodyProperty(QStringLiteral("innerHTML"), html); }
  // The body's text as the engine shows it.
  void BodyText(QString &text) { BodyProperty(QStringLiteral("innerText"), text); }

private:
  void BodyProperty(const QString &property, QString &result) {
    QVariant v;
    tintora::testing::Evaluate(
        *pane_->page(), QStringLiteral("document.body ? document.body.%1 : ''").arg(property), v);
    result = v.toString();
  }

  tintora::ui::TWebBrowser *pane_ = nullptr;
};
