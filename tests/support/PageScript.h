// SPDX-License-Identifier: MIT
// What the tests of the browser pane read from the engine's page: a script's result, the
// body's text and markup, and the page's characters with the colour and the place each is
// shown in. The scripts run in the
// application's own world, which the engine runs also when the page's scripts are off.
#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>

namespace tintora::testing {

// Runs script in page and gives its result, once the engine answers.
inline void Evaluate(QWebEnginePage &page, const QString &script, QVariant &result) {
  bool done = false;
  page.runJavaScript(script, QWebEngineScript::ApplicationWorld, [&](const QVariant &v) {
    result = v;
    done = true;
  });
  QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
}

// The body's text as the engine shows it ("" for a page without a body).
inline void PageText(QWebEnginePage &page, QString &text) {
  QVariant v;
  Evaluate(page, QStringLiteral("document.body ? document.body.innerText : ''"), v);
  text = v.toString();
}

// The body's markup as the engine serialises it ("" for a page without a body).
inline void BodyHtml(QWebEnginePage &page, QString &html) {
  QVariant v;
  Evaluate(page, QStringLiteral("document.body ? document.body.innerHTML : ''"), v);
  html = v.toString();
}

// A character of a page as the engine shows it: the character, the colour it computed
// for it, and where it lies in the page's layout (an empty box for collapsed white space).
struct ShownCharacter {
  QString character; // "<br>" for a line break element
  QString color;     // "rgb(r, g, b)"
  QRectF box;        // in the page's pixels; empty for a character that shows nothing
};

// The body's characters in document order.
inline void ShownCharacters(QWebEnginePage &page, QList<ShownCharacter> &characters) {
  QVariant v;
  Evaluate(page,
           QStringLiteral("(() => {"
                          "  const out = [];"
                          "  const walk = document.createTreeWalker(document.body,"
                          "      NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT);"
                          "  for (let n = walk.nextNode(); n; n = walk.nextNode()) {"
                          "    if (n.nodeType === Node.ELEMENT_NODE) {"
                          "      if (n.localName === 'br') out.push(['<br>', '', 0, 0, 0, 0]);"
                          "      continue;"
                          "    }"
                          "    const colour = getComputedStyle(n.parentElement).color;"
                          "    const range = document.createRange();"
                          "    for (let i = 0; i < n.data.length;) {"
                          "      const c = String.fromCodePoint(n.data.codePointAt(i));"
                          "      range.setStart(n, i);"
                          "      range.setEnd(n, i + c.length);"
                          "      const r = range.getBoundingClientRect();"
                          "      out.push([c, colour, r.x, r.y, r.width, r.height]);"
                          "      i += c.length;"
                          "    }"
                          "  }"
                          "  return out;"
                          "})()"),
           v);
  characters.clear();
  for (const QVariant &c : v.toList()) {
    const QVariantList f = c.toList();
    const QRectF box(f.value(2).toDouble(), f.value(3).toDouble(), f.value(4).toDouble(),
                     f.value(5).toDouble());
    // The engine gives white space that shows nothing either no box or one of no width.
    characters.append({f.value(0).toString(), f.value(1).toString(),
                       box.width() < 0.5 || box.height() < 0.5 ? QRectF() : box});
  }
}

} // namespace tintora::testing
