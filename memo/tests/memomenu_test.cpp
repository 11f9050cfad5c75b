// SPDX-License-Identifier: MIT
// The memo's context menu against the one Qt's own box builds, in the same process, run in
// a Chinese locale with Qt's translations installed as the program installs them: the
// same entries in the same order, in the same words with the same shortcuts, enabled alike.
#include "MemoView.h"
#include "Startup.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>

#include <memory>

using tintora::ui::MemoView;

namespace {

// An entry as a user sees it: its text (a separator as "--") and whether it can be chosen.
QStringList Entries(const QMenu &menu) {
  QStringList entries;
  for (const QAction *a : menu.actions())
    entries << (a->isSeparator()
                    ? QStringLiteral("--")
                    : a->text() + (a->isEnabled() ? QString() : QStringLiteral(" (off)")));
  return entries;
}

} // namespace

class MemoMenuTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void menuIsQtsBoxMenu_data();
  void menuIsQtsBoxMenu();
};

void MemoMenuTest::initTestCase() {
  QCOMPARE(QLocale().name(), QStringLiteral("zh_CN"));
  QVERIFY2(!tintora::ui::InstallQtTranslations().isEmpty(), "Qt's Chinese translations");
}

void MemoMenuTest::menuIsQtsBoxMenu_data() {
  QTest::addColumn<bool>("readOnly");
  QTest::addColumn<bool>("selected");
  QTest::addColumn<bool>("edited"); // an edit to undo
  QTest::addColumn<QString>("clipboard");
  QTest::addColumn<QString>("text");
  QTest::newRow("editable, all off") << false << false << false << QString() << QString();
  QTest::newRow("editable, a selection, an edit to undo, text to paste")
      << false << true << true << QStringLiteral("x") << QStringLiteral("Tintora\nTest");
  QTest::newRow("editable, an undone edit to redo")
      << false << false << true << QString() << QStringLiteral("Tintora");
  QTest::newRow("read-only, a selection")
      << true << true << false << QStringLiteral("x") << QStringLiteral("Tintora\nTest");
  QTest::newRow("read-only, empty") << true << false << false << QString() << QString();
}

void MemoMenuTest::menuIsQtsBoxMenu() {
  QFETCH(bool, readOnly);
  QFETCH(bool, selected);
  QFETCH(bool, edited);
  QFETCH(QString, clipboard);
  QFETCH(QString, text);
  MemoView memo(nullptr);
  QPlainTextEdit plain;
  memo.SetText(text);
  plain.setPlainText(text);
  if (edited) { // a typed character, undone where the row says so
    QTest::keyClicks(&memo, QStringLiteral("y"));
    QTest::keyClicks(&plain, QStringLiteral("y"));
    if (!selected) {
      QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier);
      QTest::keyClick(&plain, Qt::Key_Z, Qt::ControlModifier);
    }
  }
  if (selected) {
    memo.SetSelection(0, 3);
    QTextCursor c = plain.textCursor();
    c.setPosition(0);
    c.setPosition(3, QTextCursor::KeepAnchor);
    plain.setTextCursor(c);
  }
  memo.SetReadOnly(readOnly);
  plain.setReadOnly(readOnly);
  QGuiApplication::clipboard()->setText(clipboard);

  const std::unique_ptr<QMenu> ours = memo.CreateContextMenu();
  const std::unique_ptr<QMenu> qts(plain.createStandardContextMenu());
  QCOMPARE(Entries(*ours), Entries(*qts));
  // In Chinese: Qt says "撤消" for Undo, "复制" for Copy.
  const QString expected = readOnly ? QStringLiteral("复制") : QStringLiteral("撤消");
  QVERIFY2(ours->actions().constFirst()->text().startsWith(expected),
           qPrintable(ours->actions().constFirst()->text()));
}

QTEST_MAIN(MemoMenuTest)
#include "memomenu_test.moc"
