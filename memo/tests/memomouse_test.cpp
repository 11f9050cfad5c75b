// SPDX-License-Identifier: MIT
// The memo's mouse: rows as tall as what they hold, where clicks and the caret land as
// in Qt's box; a drag selecting across rows, a double-click selecting a word, a
// triple-click the row, a drag held beyond an edge scrolling on, and text dropped.
#include "MemoViewSupport.h"

using namespace tintora::ui;
using namespace tintora::testing::memo;
using tintora::testing::SampleQString;

class MemoMouseTest : public QObject {
  Q_OBJECT
private slots:
  void rowsSitWhereQtsRowsSit_data();
  void rowsSitWhereQtsRowsSit();
  void mouseDragSelectsAcrossLines();
  void doubleClickSelectsAWord();
  void tripleClickSelectsTheRow();
  void aDragHeldBeyondAnEdgeScrollsOn();
  void droppedTextGoesInWhereItFalls_data();
  void droppedTextGoesInWhereItFalls();
};

// Rows of one kind among plain ones, more than the box shows: every row in sight is
// where Qt's box draws it and as tall (colour emoji, a skin tone's fallback face and Arabic make
// rows of other heights than the font's), a click at its top, middle and bottom lands
// on it, and Down from the first row to the last puts the caret where Qt's does as the
// view scrolls.
void MemoMouseTest::rowsSitWhereQtsRowsSit_data() {
  QTest::addColumn<QString>("kind");
  QTest::newRow("plain") << QStringLiteral("plain text");
  QTest::newRow("Chinese") << QStringLiteral("渐变中文");
  QTest::newRow("an emoji") << QStringLiteral("a\U0001F600b");
  QTest::newRow("a skin tone") << QStringLiteral("\U0001F44D\U0001F3FD");
  QTest::newRow("a joined family") << QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
  QTest::newRow("Arabic") << QStringLiteral("مرحبا بالعالم");
  QTest::newRow("kana") << QStringLiteral("カタカナ、");
  QTest::newRow("mixed") << QStringLiteral("x中\U0001F600مر\U0001F44D\U0001F3FDカ");
}

void MemoMouseTest::rowsSitWhereQtsRowsSit() {
  QFETCH(QString, kind);
  QStringList lines;
  for (int i = 0; i < 8; ++i)
    lines << kind << (i % 2 ? QStringLiteral("ab") : QString()) << kind;
  const QString text = lines.join(QStringLiteral("\r\n"));
  ShownMemo m(false);
  m.memo.SetText(text);
  PlainMemo qt(m.memo, text);
  qt.plain.setReadOnly(false);
  const MemoLayout &layout = m.memo.Layout();
  const auto qtRow = [&](int row) {
    return qt.plain.cursorRect(QTextCursor(qt.plain.document()->findBlockByNumber(row)));
  };
  // The rows in sight (Qt's box lays out no others).
  for (int row = 0; row < layout.RowCount() && qtRow(row).top() < m.memo.viewport()->height();
       ++row) {
    const QRect ours = m.memo.CharacterRect(layout.RowStart(row));
    const QRect qts = qtRow(row);
    QVERIFY2(ours.top() == qts.top() && ours.height() == qts.height(),
             qPrintable(QStringLiteral("row %1: top %2, height %3; Qt's %4, %5")
                            .arg(row)
                            .arg(ours.top())
                            .arg(ours.height())
                            .arg(qts.top())
                            .arg(qts.height())));
    if (qts.bottom() >= m.memo.viewport()->height()) continue;
    for (const int y : {qts.top(), qts.center().y(), qts.bottom()}) {
      const QPoint at(m.memo.viewport()->width() - 8, y);
      QCOMPARE(layout.RowOf(m.memo.PositionAt(at)), row);
      QCOMPARE(qt.plain.cursorForPosition(at).blockNumber(), row);
    }
  }
  for (int row = 1; row < layout.RowCount(); ++row) {
    QTest::keyClick(&m.memo, Qt::Key_Down);
    QTest::keyClick(&qt.plain, Qt::Key_Down);
    QCOMPARE(layout.RowOf(m.memo.CursorPosition()), row);
    QCOMPARE(m.memo.verticalScrollBar()->value(), qt.plain.verticalScrollBar()->value());
    QCOMPARE(m.memo.CaretRect().top(), qt.plain.cursorRect().top());
  }
}

void MemoMouseTest::mouseDragSelectsAcrossLines() {
  ShownMemo m;
  const QString text = QStringLiteral("first line\r\nsecond line\r\nthird");
  m.memo.SetText(text);
  MemoView &view = m.memo;
  QWidget *vp = view.viewport();
  const int h = view.LineHeight();
  const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, vp->mapToGlobal(at),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(vp, &e);
  };
  // From before the first character to past the end of the second line.
  send(QEvent::MouseButtonPress, QPoint(2, 4 + h / 2), Qt::LeftButton);
  send(QEvent::MouseMove, QPoint(vp->width() - 5, 4 + h + h / 2), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, QPoint(vp->width() - 5, 4 + h + h / 2), Qt::NoButton);
  QCOMPARE(view.SelectedText(), QStringLiteral("first line\r\nsecond line"));
  view.Copy();
  QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("first line\r\nsecond line"));
  // Below the last line: to the end of the text.
  send(QEvent::MouseButtonPress, QPoint(2, 4 + h / 2), Qt::LeftButton);
  send(QEvent::MouseMove, QPoint(30, vp->height() - 2), Qt::LeftButton);
  QCOMPARE(view.SelectedText(), text);
  // Shift+click extends from the anchor.
  QTest::mouseClick(vp, Qt::LeftButton, Qt::ShiftModifier, view.CharacterRect(3).topLeft());
  QCOMPARE(view.SelectedText(), QStringLiteral("fir"));
  // A new text clears the selection.
  m.memo.SetText(QStringLiteral("new"));
  QCOMPARE(view.SelectedText(), QString());
}

void MemoMouseTest::doubleClickSelectsAWord() {
  ShownMemo m;
  m.memo.SetText(QStringLiteral("[color=#C0DCC0]x[/color][color=#B0CCB0]y[/color]"));
  MemoView &view = m.memo;
  QWidget *vp = view.viewport();
  const QPoint onColor = view.CharacterRect(3).center(); // inside "color"
  QTest::mouseDClick(vp, Qt::LeftButton, {}, onColor);
  QCOMPARE(view.SelectedText(), QStringLiteral("color"));
  QTest::mouseDClick(vp, Qt::LeftButton, {}, view.CharacterRect(10).center());
  QCOMPARE(view.SelectedText(), QStringLiteral("C0DCC0"));
  // Dragging on from a double-click takes whole words.
  QTest::mouseDClick(vp, Qt::LeftButton, {}, onColor);
  QMouseEvent move(QEvent::MouseMove, view.CharacterRect(10).center(),
                   vp->mapToGlobal(view.CharacterRect(10).center()), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(vp, &move);
  QCOMPARE(view.SelectedText(), QStringLiteral("color=#C0DCC0"));
}

void MemoMouseTest::tripleClickSelectsTheRow() {
  ShownMemo m;
  m.memo.SetText(QStringLiteral("first line\r\nsecond line\r\nthird"));
  QWidget *vp = m.memo.viewport();
  const QPoint onSecond = m.memo.CharacterRect(14).center();
  QTest::mouseDClick(vp, Qt::LeftButton, {}, onSecond);
  QCOMPARE(m.memo.SelectedText(), QStringLiteral("second"));
  QTest::mouseClick(vp, Qt::LeftButton, {}, onSecond);
  QCOMPARE(m.memo.SelectedText(), QStringLiteral("second line\r\n"));
  // A click after the double-click's time is a click again.
  QTest::mouseDClick(vp, Qt::LeftButton, {}, onSecond);
  QTest::qWait(QApplication::doubleClickInterval() + 50);
  QTest::mouseClick(vp, Qt::LeftButton, {}, onSecond);
  QCOMPARE(m.memo.SelectedText(), QString());
}

void MemoMouseTest::aDragHeldBeyondAnEdgeScrollsOn() {
  ShownMemo m;
  QStringList rows;
  for (int i = 0; i < 30; ++i)
    rows << QStringLiteral("row %1 ").arg(i) + QString(i == 0 ? 300 : 3, QLatin1Char('x'));
  m.memo.SetText(rows.join(QStringLiteral("\r\n")));
  MemoView &view = m.memo;
  QWidget *vp = view.viewport();
  QScrollBar *v = view.verticalScrollBar();
  QScrollBar *h = view.horizontalScrollBar();
  const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, vp->mapToGlobal(at),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(vp, &e);
  };
  const int lastRow = view.Layout().RowCount() - 1;
  send(QEvent::MouseButtonPress, view.CharacterRect(2).center(), Qt::LeftButton);
  // Held below the box: it scrolls on to the last row, the selection with it.
  send(QEvent::MouseMove, QPoint(20, vp->height() + 15), Qt::LeftButton);
  QTRY_COMPARE(v->value(), v->maximum());
  QTRY_COMPARE(view.Layout().RowOf(view.CursorPosition()), lastRow);
  QCOMPARE(view.Anchor(), 2);
  // Above it: back to the first row.
  send(QEvent::MouseMove, QPoint(20, -15), Qt::LeftButton);
  QTRY_COMPARE(v->value(), 0);
  QTRY_COMPARE(view.Layout().RowOf(view.CursorPosition()), 0);
  // Right of it on the long first row, then left of it.
  send(QEvent::MouseMove, QPoint(vp->width() + 15, view.CharacterRect(0).center().y()),
       Qt::LeftButton);
  QTRY_COMPARE(h->value(), h->maximum());
  QTRY_COMPARE(view.CursorPosition(), view.Layout().RowEnd(0));
  send(QEvent::MouseMove, QPoint(-15, view.CharacterRect(0).center().y()), Qt::LeftButton);
  QTRY_COMPARE(h->value(), 0);
  // Released, it stops.
  send(QEvent::MouseButtonRelease, QPoint(-15, 10), Qt::NoButton);
  v->setValue(3);
  QTest::qWait(200);
  QCOMPARE(v->value(), 3);

  // The farther beyond the edge, the faster it scrolls.
  m.memo.SetText(QStringList(3000, QStringLiteral("row")).join(QStringLiteral("\r\n")));
  const auto rowsScrolledHeldAt = [&](int beyond) {
    v->setValue(0);
    send(QEvent::MouseButtonPress, view.CharacterRect(0).center(), Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(20, vp->height() - 1 + beyond), Qt::LeftButton);
    QTest::qWait(400);
    send(QEvent::MouseButtonRelease, QPoint(20, vp->height() - 1 + beyond), Qt::NoButton);
    return v->value();
  };
  const int near = rowsScrolledHeldAt(5);
  const int far = rowsScrolledHeldAt(70);
  QVERIFY2(near >= 1 && far >= 6 * near && far < v->maximum(),
           qPrintable(QStringLiteral("5 pixels below: %1 rows, 70 pixels below: %2 rows of %3")
                          .arg(near)
                          .arg(far)
                          .arg(v->maximum())));
}

void MemoMouseTest::droppedTextGoesInWhereItFalls_data() { AddReadOnlyRows(); }

void MemoMouseTest::droppedTextGoesInWhereItFalls() {
  QFETCH(bool, readOnly);
  ShownMemo m(readOnly);
  m.memo.SetText(QStringLiteral("first\r\nsecond"));
  QMimeData dragged;
  dragged.setText(QStringLiteral("X\nY"));
  const QPoint at = m.memo.CharacterRect(9).topLeft() + QPoint(1, 2); // before the "c" of second
  QDragEnterEvent enter(at, Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(m.memo.viewport(), &enter);
  QCOMPARE(enter.isAccepted(), !readOnly);
  QDropEvent drop(at, Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(m.memo.viewport(), &drop);
  QCOMPARE(m.memo.Text(),
           readOnly ? QStringLiteral("first\r\nsecond") : QStringLiteral("first\r\nseX\r\nYcond"));
}

QTEST_MAIN(MemoMouseTest)

#include "memomouse_test.moc"
