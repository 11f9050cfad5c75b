// SPDX-License-Identifier: MIT
// The preview pane shows only the program's page: a file, an address or text dragged from
// another program and dropped on it is refused, and the pane stays on its page.
#include "Application.h"
#include "PageScript.h"
#include "PreviewPane.h"
#include "WebBrowser.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWindow>

using namespace tintora;

namespace {

void WriteBytes(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

class PaneDropTest : public QObject {
  Q_OBJECT
public:
  static void initMain() { ui::TApplication::SetStartAttributes(); }

private slots:
  void aDropLeavesThePaneOnItsPage_data();
  void aDropLeavesThePaneOnItsPage();
};

void PaneDropTest::aDropLeavesThePaneOnItsPage_data() {
  QTest::addColumn<bool>("asUrl"); // the other file as a file URL, or its address as text
  QTest::newRow("a file URL") << true;
  QTest::newRow("an address as text") << false;
}

// The drag goes through the window as the desktop delivers it (to the widget under the
// pointer that takes drops, moved over the pane's middle, then dropped); a second later,
// and after a page the program shows next, the pane shows the program's page and no other.
void PaneDropTest::aDropLeavesThePaneOnItsPage() {
  QFETCH(bool, asUrl);
  QTemporaryDir dir;
  const QString own = dir.filePath(QStringLiteral("preview.htm"));
  const QString other = dir.filePath(QStringLiteral("other.htm"));
  WriteBytes(other, "<p>the dropped file</p>");
  WriteBytes(own, "the preview");

  QWidget window;
  window.resize(400, 200);
  auto *pane = new ui::TWebBrowser(&window);
  pane->setGeometry(20, 20, 360, 160);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  pane::ShowPreview(*pane, QFile::encodeName(own).toStdString(), "the preview");
  QTRY_VERIFY_WITH_TIMEOUT(!pane->IsBusy() && pane->page()->renderProcessPid() > 0, 30000);
  const QUrl shown = pane->page()->url();
  QSignalSpy loads(pane->page(), &QWebEnginePage::loadStarted);

  QMimeData data;
  if (asUrl)
    data.setUrls({QUrl::fromLocalFile(other)});
  else
    data.setText(QUrl::fromLocalFile(other).toString());
  const QPointF at = QPointF(pane->mapTo(&window, pane->rect().center()));
  const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
  QDragEnterEvent enter(at.toPoint(), actions, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window.windowHandle(), &enter);
  QTest::qWait(200); // the engine answers each step of a drag in its own time
  QDragMoveEvent move(at.toPoint(), actions, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window.windowHandle(), &move);
  QTest::qWait(200);
  QDropEvent drop(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window.windowHandle(), &drop);

  QTest::qWait(1000);
  QCOMPARE(loads.count(), 0);
  QCOMPARE(pane->page()->url(), shown);
  QString text;
  tintora::testing::PageText(*pane->page(), text);
  QCOMPARE(text, QStringLiteral("the preview"));
  QVERIFY(!move.isAccepted());
  QVERIFY(!drop.isAccepted());

  // The program's next page shows, and nothing of the drop follows it.
  WriteBytes(own, "the next preview");
  pane::ShowPreview(*pane, QFile::encodeName(own).toStdString(), "the next preview");
  QTRY_VERIFY_WITH_TIMEOUT(!pane->IsBusy(), 30000);
  QTest::qWait(500);
  QCOMPARE(pane->page()->url(), shown);
  tintora::testing::PageText(*pane->page(), text);
  QCOMPARE(text, QStringLiteral("the next preview"));
}

QTEST_MAIN(PaneDropTest)
#include "pane_drop_test.moc"
