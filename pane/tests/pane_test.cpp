// SPDX-License-Identifier: MIT
// The preview pane on a real browser engine: each load reports its progress and shows
// the file as it is now, a page that declares no charset shows as written, edits during
// a load wait for it and load once, a blank page goes first, and the context menu
// offers what works.
#include "Application.h"
#include "PreviewPane.h"
#include "TextCodec.h"
#include "WebBrowser.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineHistory>
#include <QWebEnginePage>

using namespace tintora;

namespace {

// A page the engine takes a good while to load (about a second in the dev build), so
// that the other navigations of a case certainly reach it while it runs.
QByteArray SlowPage() {
  QByteArray html;
  for (int i = 0; i < 100000; ++i)
    html +=
        "<span style=\"color: #" + QByteArray::number(0x100000 + i, 16).toUpper() + ";\">x</span>";
  return html;
}

void WriteBytes(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(f.write(bytes), bytes.size());
}

// The pane's page as plain text, once the engine hands it over.
void PageText(QWebEngineView &view, QString &text) {
  bool done = false;
  view.page()->toPlainText([&](const QString &t) {
    text = t;
    done = true;
  });
  QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
}

const QString kBlank = QStringLiteral("about:blank");

} // namespace

class PaneTest : public QObject {
  Q_OBJECT
public:
  static void initMain() { ui::TApplication::SetStartAttributes(); }

private slots:
  void reportsProgressAndReloadsTheSameFile();
  void showsUndeclaredChinesePagesInEitherCharset_data();
  void showsUndeclaredChinesePagesInEitherCharset();
  void navigationsDuringALoad_data();
  void navigationsDuringALoad();
  void finishedPageStaysWhileTheNextLoads();
  void contextMenuOffersWhatWorks();
};

void PaneTest::reportsProgressAndReloadsTheSameFile() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("page.htm"));
  ui::TWebBrowser pane(nullptr);
  pane.resize(300, 150);
  QList<QPair<int, int>> reports;
  connect(&pane, &ui::TWebBrowser::OnProgressChange, this, [&](int p, int max) {
    reports.append({p, max});
  });

  for (const char *body : {"first version", "second, longer version", "third"}) {
    WriteBytes(path, body);
    reports.clear();
    pane.Navigate(path);
    QTRY_VERIFY_WITH_TIMEOUT(!reports.isEmpty() && reports.last() == qMakePair(0, 0), 20000);
    QCOMPARE(pane.url(), QUrl::fromLocalFile(path));
    QString text;
    PageText(pane, text);
    QCOMPARE(text, QString::fromLatin1(body));
    QCOMPARE(reports.first(), qMakePair(0, 100));
    for (qsizetype i = 1; i + 1 < reports.size(); ++i) {
      QCOMPARE(reports[i].second, 100);
      QVERIFY(reports[i].first >= 0 && reports[i].first <= 100);
    }
  }

  reports.clear();
  pane.Navigate(kBlank);
  QTRY_VERIFY_WITH_TIMEOUT(!reports.isEmpty() && reports.last() == qMakePair(0, 0), 20000);
  QCOMPARE(pane.url(), QUrl(kBlank));
  QString text = QStringLiteral("?");
  PageText(pane, text);
  QCOMPARE(text, QString());
}

void PaneTest::showsUndeclaredChinesePagesInEitherCharset_data() {
  QTest::addColumn<QString>("charset");
  QTest::newRow("UTF-8") << "UTF-8";
  QTest::newRow("GBK") << "GBK";
}

// A preview declares no charset. The pane gives the engine the locale's charset as its
// default, but the engine guesses the charset of such a page from its bytes (and the
// user's language) and prefers its guess; Chinese text in either charset the window
// writes shows as written.
void PaneTest::showsUndeclaredChinesePagesInEitherCharset() {
  QFETCH(QString, charset);
  const TextCodec codec = TextCodec::ForCharset(charset.toStdString());
  const std::string bytes = "<span>" + codec.Encode(u"中文预览") + "</span>";
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("page.htm"));
  WriteBytes(path, QByteArray::fromStdString(bytes));

  // In the window's order: the encoding is set when the pane is made, the view makes its
  // page when it is shown, and the first navigation comes after that.
  ui::TWebBrowser pane(nullptr);
  pane.SetDefaultTextEncoding(charset);
  pane.show();
  QSignalSpy loaded(&pane, &QWebEngineView::loadFinished);
  pane.Navigate(path);
  QTRY_VERIFY_WITH_TIMEOUT(loaded.count() == 1, 20000);
  QString text;
  PageText(pane, text);
  QCOMPARE(text, QStringLiteral("中文预览"));
}

void PaneTest::navigationsDuringALoad_data() {
  // Each step is a page name (its file holds the name; "slow" holds SlowPage()) shown
  // with ShowPreview, or "blank" for ShowBlankPage. The first step starts a load; the
  // others follow before the engine reports its start, or once it has.
  QTest::addColumn<QStringList>("steps");
  QTest::addColumn<bool>("afterStart");
  QTest::addColumn<QStringList>("pages"); // the pages the pane showed, in order
  QTest::addColumn<bool>("allPages");     // else only the last one is sure: a blank may
                                          // replace the slow page before or after it shows
  QTest::addColumn<int>("loads");         // loads started and finished
  const QStringList edits = {"slow", "b", "c", "d"};
  QTest::newRow("edits, at once") << edits << false << QStringList{"slow", "d"} << true << 2;
  QTest::newRow("edits, load started") << edits << true << QStringList{"slow", "d"} << true << 2;
  // A blank replaces the running load: the engine reports one load for both.
  const QStringList blank = {"slow", "b", "blank"};
  QTest::newRow("blank wins, at once") << blank << false << QStringList{"blank"} << false << 1;
  QTest::newRow("blank wins, load started") << blank << true << QStringList{"blank"} << false << 1;
  const QStringList edit = {"slow", "blank", "c"};
  QTest::newRow("edit after blank") << edit << true << QStringList{"c"} << false << 2;
}

void PaneTest::navigationsDuringALoad() {
  QFETCH(QStringList, steps);
  QFETCH(bool, afterStart);
  QFETCH(QStringList, pages);
  QFETCH(bool, allPages);
  QFETCH(int, loads);
  QTemporaryDir dir;
  auto path = [&](const QString &page) { return dir.filePath(page + QStringLiteral(".htm")); };
  auto url = [&](const QString &page) {
    return page == QLatin1String("blank") ? QUrl(kBlank) : QUrl::fromLocalFile(path(page));
  };
  for (const QString &page : steps)
    if (page != QLatin1String("blank"))
      WriteBytes(path(page), page == QLatin1String("slow") ? SlowPage() : page.toUtf8());

  ui::TWebBrowser pane(nullptr);
  pane.resize(300, 150);
  pane.show();
  QSignalSpy started(&pane, &QWebEngineView::loadStarted);
  QSignalSpy finished(&pane, &QWebEngineView::loadFinished);
  QSignalSpy urls(&pane, &QWebEngineView::urlChanged);
  QList<QPair<int, int>> reports;
  connect(&pane, &ui::TWebBrowser::OnProgressChange, this, [&](int p, int max) {
    reports.append({p, max});
  });

  for (qsizetype i = 0; i < steps.size(); ++i) {
    if (steps[i] == QLatin1String("blank"))
      pane::ShowBlankPage(pane);
    else
      pane::ShowPreview(pane, path(steps[i]).toStdString());
    if (i == 0 && afterStart) QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 20000);
    QVERIFY(pane.IsBusy());
  }
  const QUrl last = url(pages.last());
  QTRY_VERIFY_WITH_TIMEOUT(!pane.IsBusy() && pane.url() == last, 60000);
  QTest::qWait(300); // nothing further loads
  QCOMPARE(pane.url(), last);
  QVERIFY(!pane.IsBusy());
  QString text;
  PageText(pane, text);
  QCOMPARE(text, pages.last() == QLatin1String("blank") ? QStringLiteral("") : pages.last());

  // The pages shown: the running load always finished, and a step superseded before it
  // ran never showed ("b" waited behind the load and was replaced).
  QList<QUrl> shown;
  for (const QList<QVariant> &args : urls)
    shown << args.at(0).toUrl();
  QVERIFY2(!shown.contains(url(QStringLiteral("b"))), qPrintable(shown.last().toString()));
  if (allPages) {
    QList<QUrl> expected;
    for (const QString &page : pages)
      expected << url(page);
    QCOMPARE(shown, expected);
  }
  QCOMPARE(started.count(), loads);
  QCOMPARE(finished.count(), loads);
  for (const QList<QVariant> &args : finished)
    QVERIFY(args.at(0).toBool());
  QVERIFY(!pane.history()->canGoBack()); // no way back to an older page
  // Every load reported its start first and its end last.
  QVERIFY(!reports.isEmpty());
  QCOMPARE(reports.first(), qMakePair(0, 100));
  QCOMPARE(reports.last(), qMakePair(0, 0));
  QCOMPARE(reports.count(qMakePair(0, 0)), finished.count());
}

void PaneTest::finishedPageStaysWhileTheNextLoads() {
  QTemporaryDir dir;
  const QString first = dir.filePath(QStringLiteral("first.htm"));
  const QString slow = dir.filePath(QStringLiteral("slow.htm"));
  WriteBytes(first, "<span style=\"font-size: 40px; color: #FF0000;\">first page</span>");
  WriteBytes(slow, SlowPage());
  ui::TWebBrowser pane(nullptr);
  pane.resize(300, 150);
  pane.show();
  QVERIFY(QTest::qWaitForWindowExposed(&pane));
  pane::ShowPreview(pane, first.toStdString());
  QTRY_VERIFY_WITH_TIMEOUT(!pane.IsBusy(), 20000);
  const QImage finished = pane.grab().toImage();

  // While the slow page loads and is drawn bit by bit, the pane shows the first one.
  QSignalSpy ended(&pane, &QWebEngineView::loadFinished);
  pane::ShowPreview(pane, slow.toStdString());
  int looks = 0;
  while (ended.isEmpty()) {
    QCOMPARE(pane.grab().toImage(), finished);
    ++looks;
    QTest::qWait(20);
  }
  QVERIFY(looks > 5);
  QTRY_VERIFY_WITH_TIMEOUT(!pane.IsBusy(), 20000);
  QVERIFY(pane.grab().toImage() != finished); // the slow page, drawn
}

void PaneTest::contextMenuOffersWhatWorks() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("menu.htm"));
  WriteBytes(path, "<span style=\"font-size: 40px\">hello menu</span>");
  ui::TWebBrowser pane(nullptr);
  pane.resize(300, 150);
  pane.show();
  QVERIFY(QTest::qWaitForWindowExposed(&pane));
  QSignalSpy started(&pane, &QWebEngineView::loadStarted);
  QSignalSpy finished(&pane, &QWebEngineView::loadFinished);
  pane::ShowPreview(pane, path.toStdString());
  QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);

  // Opens the menu with a right click on the page and returns it.
  auto openMenu = [&]() -> QMenu * {
    QWidget *surface = pane.focusProxy() ? pane.focusProxy() : &pane;
    QTest::mouseClick(surface, Qt::RightButton, {}, QPoint(40, 20));
    auto popup = [] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); };
    return QTest::qWaitFor(popup, 20000) ? popup() : nullptr;
  };
  auto offered = [](QMenu *menu) {
    QList<QAction *> actions;
    for (QAction *a : menu->actions())
      if (!a->isSeparator() && a->isVisible()) actions << a;
    return actions;
  };
  const QList<QAction *> expected = {pane.pageAction(QWebEnginePage::Copy),
                                     pane.pageAction(QWebEnginePage::SelectAll),
                                     pane.pageAction(QWebEnginePage::Reload)};

  QMenu *menu = openMenu();
  QVERIFY(menu);
  QCOMPARE(offered(menu), expected);  // no Back, Forward, Save page or View page source
  QVERIFY(!expected[0]->isEnabled()); // nothing selected: nothing to copy
  QVERIFY(expected[1]->isEnabled() && expected[2]->isEnabled());
  expected[1]->trigger(); // Select All
  menu->close();
  QTRY_VERIFY(!QApplication::activePopupWidget());

  QGuiApplication::clipboard()->setText(QStringLiteral("junk"));
  menu = openMenu();
  QVERIFY(menu);
  QCOMPARE(offered(menu), expected);
  QVERIFY(expected[0]->isEnabled());
  expected[0]->trigger(); // Copy
  menu->close();
  QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), QStringLiteral("hello menu"),
                            20000);

  menu = openMenu();
  QVERIFY(menu);
  expected[2]->trigger(); // Reload
  menu->close();
  QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 20000);
  QCOMPARE(started.count(), 2);
  QTRY_VERIFY(!pane.IsBusy()); // the reloaded page drawn
  QString text;
  PageText(pane, text);
  QCOMPARE(text, QStringLiteral("hello menu"));
}

QTEST_MAIN(PaneTest)

#include "pane_test.moc"
