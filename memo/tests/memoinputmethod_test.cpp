// SPDX-License-Identifier: MIT
// The memo and an input method: what it composes and commits, drawn inside the row,
// and the caret where the input method looks for it.
#include "MemoViewSupport.h"

using namespace tintora::ui;
using namespace tintora::testing::memo;
using tintora::testing::SampleQString;

class MemoInputMethodTest : public QObject {
  Q_OBJECT
private slots:
  void inputMethodComposesAndCommits();
  void compositionIsDrawnInsideTheRow();
  void inputMethodFindsTheCaretWhereItIsDrawn();
};

void MemoInputMethodTest::inputMethodComposesAndCommits() {
  ShownMemo m(false);
  m.memo.SetText(QStringLiteral("ab"));
  m.memo.setFocus();
  m.memo.SetSelection(1, 1);
  QVERIFY(m.memo.inputMethodQuery(Qt::ImEnabled).toBool());
  // Composing changes nothing yet, and shows at the caret.
  const QImage before = m.memo.viewport()->grab().toImage();
  QInputMethodEvent compose(QStringLiteral("ni"), {});
  QApplication::sendEvent(&m.memo, &compose);
  QCOMPARE(m.memo.Text(), QStringLiteral("ab"));
  QVERIFY(m.memo.viewport()->grab().toImage() != before);
  // The committed character goes in at the caret.
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("你"));
  QApplication::sendEvent(&m.memo, &commit);
  QCOMPARE(m.memo.Text(), QStringLiteral("a你b"));
  QCOMPARE(m.memo.CursorPosition(), qsizetype(2));
  QCOMPARE(m.memo.inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("a你b"));
  QCOMPARE(m.memo.inputMethodQuery(Qt::ImCursorPosition).toInt(), 2);
  const QRect caret = m.memo.inputMethodQuery(Qt::ImCursorRectangle).toRect();
  QVERIFY(m.memo.rect().contains(caret.center()));
  // A commit that replaces the character before the caret.
  QInputMethodEvent replace;
  replace.setCommitString(QStringLiteral("好"), -1, 1);
  QApplication::sendEvent(&m.memo, &replace);
  QCOMPARE(m.memo.Text(), QStringLiteral("a好b"));
  QTest::keyClick(&m.memo, Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(m.memo.Text(), QStringLiteral("a你b"));
}

// What an input method composes is drawn inside the row, as Qt's memo draws it: the
// rest of the row moves right to make room, in the formats the input method gives,
// with the composition's own cursor.
void MemoInputMethodTest::compositionIsDrawnInsideTheRow() {
  ShownMemo composing(false), typed(false);
  composing.memo.SetText(QStringLiteral("ab cd\r\nnext"));
  typed.memo.SetText(QStringLiteral("abWWW cd\r\nnext"));
  composing.memo.activateWindow();
  composing.memo.setFocus();
  QVERIFY(QTest::qWaitForWindowActive(&composing.memo));
  composing.memo.SetSelection(2, 2);
  // The cursor hidden: the row looks as if the composition were typed.
  QList<QInputMethodEvent::Attribute> hidden{{QInputMethodEvent::Cursor, 0, 0}};
  QInputMethodEvent compose(QStringLiteral("WWW"), hidden);
  QApplication::sendEvent(&composing.memo, &compose);
  QCOMPARE(composing.memo.Text(), QStringLiteral("ab cd\r\nnext"));
  const QRect rows(0, 0, composing.memo.viewport()->width(), 3 * composing.memo.LineHeight());
  QCOMPARE(composing.memo.viewport()->grab(rows).toImage(),
           typed.memo.viewport()->grab(rows).toImage());
  // Its formats are drawn.
  QTextCharFormat underlined;
  underlined.setFontUnderline(true);
  QList<QInputMethodEvent::Attribute> formatted = hidden;
  formatted.append({QInputMethodEvent::TextFormat, 0, 3, underlined});
  QInputMethodEvent format(QStringLiteral("WWW"), formatted);
  QApplication::sendEvent(&composing.memo, &format);
  QVERIFY(composing.memo.viewport()->grab(rows).toImage() !=
          typed.memo.viewport()->grab(rows).toImage());
  // Its cursor after the first W is where the input method finds the caret.
  QInputMethodEvent cursor(QStringLiteral("WWW"), {{QInputMethodEvent::Cursor, 1, 1}});
  QApplication::sendEvent(&composing.memo, &cursor);
  const QRect at = composing.memo.inputMethodQuery(Qt::ImCursorRectangle).toRect();
  const QPoint inViewport = at.topLeft() - composing.memo.viewport()->pos();
  QVERIFY2(std::abs(inViewport.x() - typed.memo.CharacterRect(3).left()) <= 1,
           qPrintable(QStringLiteral("x %1, the W ends at %2")
                          .arg(inViewport.x())
                          .arg(typed.memo.CharacterRect(3).left())));
  QCOMPARE(inViewport.y(), typed.memo.CharacterRect(3).top());
  // Committed, it is text.
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("WWW"));
  QApplication::sendEvent(&composing.memo, &commit);
  QCOMPARE(composing.memo.Text(), typed.memo.Text());
}

// The input method finds the caret where Qt's memo would tell it the caret is, after
// typing, moving and scrolling, in plain and shaped rows.
void MemoInputMethodTest::inputMethodFindsTheCaretWhereItIsDrawn() {
  const QString text = QStringLiteral("first row\r\n") + QString(200, QLatin1Char('x')) +
                       QStringLiteral("\r\n") + ShapedRowTexts()[0].second +
                       QStringLiteral("\r\n") + ShapedRowTexts()[3].second +
                       QStringLiteral("\r\nlast");
  ShownMemo m(false);
  m.memo.SetText(text);
  PlainMemo qt(m.memo, text);
  qt.plain.setReadOnly(false);
  m.memo.setFocus();
  const auto caretOf = [](QWidget *w) {
    return w->inputMethodQuery(Qt::ImCursorRectangle).toRect();
  };
  const auto compare = [&](const QString &keys) {
    Press(&m.memo, keys);
    Press(&qt.plain, keys);
    const QRect ours = caretOf(&m.memo);
    const QRect qts = caretOf(&qt.plain);
    QVERIFY2(std::abs(ours.left() - qts.left()) <= 1 && std::abs(ours.top() - qts.top()) <= 1,
             qPrintable(keys + QStringLiteral(": (%1, %2), Qt's (%3, %4)")
                                   .arg(ours.left())
                                   .arg(ours.top())
                                   .arg(qts.left())
                                   .arg(qts.top())));
    // It agrees with the surrounding text the input method reads.
    const QString around = m.memo.inputMethodQuery(Qt::ImSurroundingText).toString();
    const int at = m.memo.inputMethodQuery(Qt::ImCursorPosition).toInt();
    QCOMPARE(around.left(at) + QStringLiteral("#"),
             m.memo.Text().mid(m.memo.CursorPosition() - at, at) + QStringLiteral("#"));
  };
  compare(QStringLiteral("End"));
  compare(QStringLiteral("type:abcdefghijklmnopqrstuvwxyz012345"));
  compare(QStringLiteral("Down End")); // scrolled sideways to the end of the long row
  compare(QStringLiteral("Ctrl+Home Down Down Home Right Right Right"));    // after two flags
  compare(QStringLiteral("Down Home Right Right Right Right Right Right")); // in Hebrew
  compare(QStringLiteral("Ctrl+Home"));
}

QTEST_MAIN(MemoInputMethodTest)

#include "memoinputmethod_test.moc"
