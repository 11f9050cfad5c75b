// SPDX-License-Identifier: MIT
// The memo's view: its text at the boundary, one row per line at the x offsets and
// scroll ranges of Qt's unwrapped box, clicks landing where Qt's box puts them, rows of
// other heights kept in place through edits, both
// memos' scroll bars, the caret while focused, the focus and accessibility.
#include "MemoViewSupport.h"

using namespace tintora::ui;
using namespace tintora::testing::memo;
using tintora::testing::SampleQString;

class MemoViewTest : public QObject {
  Q_OBJECT
private slots:
  void textRoundTripsWithCrLf_data();
  void textRoundTripsWithCrLf();
  void separatorsAreDrawnInTheirRow();
  void oneRowPerLineAtTheOffsetsOfQtsMemo_data();
  void oneRowPerLineAtTheOffsetsOfQtsMemo();
  void clicksLandWhereQtsMemoPutsThem_data();
  void clicksLandWhereQtsMemoPutsThem();
  void rowHeightsFollowEdits();
  void aNewTextPutsTheCaretAtTheStart();
  void selectAllLeavesTheViewWhereItIs();
  void scrollingToTheEndShowsTheLastCharacters();
  void scrollBarsAnswerTheMouse_data();
  void scrollBarsAnswerTheMouse();
  void caretShowsWhileFocused();
  void tabMovesTheFocusOn();
  void accessibilityReadsTheTextCaretAndSelection();
  void accessibilityRefusesPositionsOutsideTheText();
};

void MemoViewTest::textRoundTripsWithCrLf_data() {
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("text");
  QTest::newRow("empty") << QString() << QString();
  QTest::newRow("CR LF kept") << "a\r\n\r\nb\r\n"
                              << "a\r\n\r\nb\r\n";
  QTest::newRow("lone LF and CR") << "a\nb\rc"
                                  << "a\r\nb\r\nc";
  QTest::newRow("line and paragraph separators stay characters")
      << QString::fromUtf8("a\u2028b\u2029c") << QString::fromUtf8("a\u2028b\u2029c");
  QTest::newRow("Chinese, emoji, no-break space, tab")
      << QString::fromUtf8("渐变\r\n😀\u00A0x\ty") << QString::fromUtf8("渐变\r\n😀\u00A0x\ty");
}

void MemoViewTest::textRoundTripsWithCrLf() {
  QFETCH(QString, input);
  QFETCH(QString, text);
  ShownMemo m;
  m.memo.SetText(input);
  QCOMPARE(m.memo.Text(), text);
}

// A line or paragraph separator is drawn as a character without width: the rest of
// its row is drawn after it.
void MemoViewTest::separatorsAreDrawnInTheirRow() {
  ShownMemo separated, zeroWidth, cut;
  separated.memo.SetText(QString::fromUtf8("ab\u2028cd\u2029 WW"));
  zeroWidth.memo.SetText(QString::fromUtf8("ab\u200Bcd\u200B WW"));
  cut.memo.SetText(QStringLiteral("ab"));
  const QImage drawn = separated.memo.viewport()->grab().toImage();
  QCOMPARE(drawn, zeroWidth.memo.viewport()->grab().toImage());
  QVERIFY(drawn != cut.memo.viewport()->grab().toImage());
}

void MemoViewTest::oneRowPerLineAtTheOffsetsOfQtsMemo_data() {
  QTest::addColumn<QString>("text");
  QTest::newRow("forum code, one line") << kForumLine.repeated(35);
  QTest::newRow("forum code, rows of 43 characters") << ForumRows(35);
  QTest::newRow("mixed text with tabs and empty lines")
      << "a\tb\t\tc\r\n\r\n" + SampleQString(3000, 0) + "\tend\r\n";
  QTest::newRow("Chinese") << QStringLiteral("渐变颜色测试，你好世界。").repeated(150);
  for (const auto &[name, row] : ShapedRowTexts())
    QTest::newRow(name) << row;
}

void MemoViewTest::oneRowPerLineAtTheOffsetsOfQtsMemo() {
  QFETCH(QString, text);
  ShownMemo m;
  m.memo.SetText(text);
  PlainMemo qt(m.memo, text);
  QCOMPARE(m.memo.viewport()->size(), qt.plain.viewport()->size());
  const MemoLayout &layout = m.memo.Layout();
  QTextDocument *doc = qt.plain.document();
  QCOMPARE(layout.RowCount(), doc->blockCount());

  // Every row's text, and x offsets within a pixel of Qt's along the whole row.
  int row = 0;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next(), ++row) {
    const qsizetype start = layout.RowStart(row);
    QCOMPARE(text.mid(start, layout.RowEnd(row) - start), b.text());
    doc->documentLayout()->blockBoundingRect(b); // lays the block out
    const QTextLine line = b.layout()->lineAt(0);
    const int n = static_cast<int>(b.text().size());
    for (int i = 0; i <= n; i += std::max(1, n / 37)) {
      if (i < n && b.text().at(i).isLowSurrogate()) continue;
      const double ours = tintora::ui::ToPixels(layout.X(start + i));
      const double qts = line.cursorToX(i) - line.x(); // without the memo's margin
      QVERIFY2(std::abs(ours - qts) <= 1.0,
               qPrintable(QStringLiteral("row %1, column %2: x %3, Qt's memo %4")
                              .arg(row)
                              .arg(i)
                              .arg(ours)
                              .arg(qts)));
    }
  }
  // The same scroll ranges: the widest row sideways, the rows that fit downwards.
  for (const auto &bars : {std::pair{m.memo.horizontalScrollBar(), qt.plain.horizontalScrollBar()},
                           std::pair{m.memo.verticalScrollBar(), qt.plain.verticalScrollBar()}}) {
    QVERIFY2(std::abs(bars.first->maximum() - bars.second->maximum()) <= 1,
             qPrintable(QStringLiteral("maximum %1, Qt's memo %2")
                            .arg(bars.first->maximum())
                            .arg(bars.second->maximum())));
    QCOMPARE(bars.first->pageStep(), bars.second->pageStep());
  }
}

// A click anywhere along a row lands where it lands in Qt's memo: never inside a
// flag, an emoji sequence or a letter with its marks, and in a right-to-left run on
// the side of the character the pointer is nearer.
void MemoViewTest::clicksLandWhereQtsMemoPutsThem_data() {
  QTest::addColumn<QString>("text");
  for (const auto &[name, row] : ShapedRowTexts())
    QTest::newRow(name) << row;
  QTest::newRow("plain Latin and Chinese") << QStringLiteral("plain text, 渐变颜色 end");
}

void MemoViewTest::clicksLandWhereQtsMemoPutsThem() {
  QFETCH(QString, text);
  ShownMemo m;
  m.memo.SetText(text);
  const QString lf = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  PlainMemo qt(m.memo, text);
  const MemoLayout &layout = m.memo.Layout();
  QStringList wrong;
  int clicks = 0;
  for (int row = 0; row < layout.RowCount(); ++row) {
    const qsizetype start = layout.RowStart(row);
    QTextCursor first(qt.plain.document()->findBlockByNumber(row));
    const int qtY = qt.plain.cursorRect(first).center().y();
    const int y = m.memo.CharacterRect(start).center().y();
    const int width = static_cast<int>(tintora::ui::ToPixels(layout.WidestRow())) + 12;
    for (int x = 0; x < width; x += 2, ++clicks) {
      const qsizetype ours = m.memo.PositionAt(QPoint(x, y));
      const int qts = qt.plain.cursorForPosition(QPoint(x, qtY)).position();
      const qsizetype oursLf = ours - row; // each CR LF before it is one LF
      if (oursLf != qts) wrong << QStringLiteral("x %1: %2, Qt's %3").arg(x).arg(oursLf).arg(qts);
    }
  }
  QVERIFY2(wrong.isEmpty(),
           qPrintable(QStringLiteral("%1 of %2 clicks: ").arg(wrong.size()).arg(clicks) +
                      wrong.join(QStringLiteral("; "))));
}

// Edits that add, join and take away rows of other heights among plain ones leave every
// row as tall and where the same text laid out afresh has it, found at its top and bottom.
void MemoViewTest::rowHeightsFollowEdits() {
  const QString tall = QStringLiteral("\U0001F44D\U0001F3FD");
  ShownMemo m(false);
  m.memo.SetText(QStringList({QStringLiteral("a"), tall, QStringLiteral("b"), tall,
                              QStringLiteral("مرحبا"), QStringLiteral("c")})
                     .join(QStringLiteral("\r\n")));
  const auto edits = {
      std::pair{3, QStringLiteral("\r\n")}, // a plain row before the first tall one
      std::pair{0, tall + QStringLiteral("\r\nx\r\n") + tall}, // two tall rows at the top
      std::pair{-1, QStringLiteral("\r\nカ\r\n")},             // a short row at the end
  };
  ShownMemo fresh;
  const auto check = [&] {
    fresh.memo.SetText(m.memo.Text());
    const MemoLayout &ours = m.memo.Layout();
    const MemoLayout &afresh = fresh.memo.Layout();
    QCOMPARE(ours.RowCount(), afresh.RowCount());
    std::int64_t y = 0;
    for (int row = 0; row < ours.RowCount(); y += afresh.RowHeight(row++)) {
      QCOMPARE(ours.RowHeight(row), afresh.RowHeight(row));
      QCOMPARE(ours.RowY(row), y);
      QCOMPARE(ours.RowAtY(y), row);
      QCOMPARE(ours.RowAtY(y + ours.RowHeight(row) - 1), row);
    }
  };
  for (const auto &[at, text] : edits) {
    const qsizetype p = at < 0 ? m.memo.Text().size() : at;
    m.memo.SetSelection(p, p);
    m.memo.Insert(text);
    check();
  }
  // Rows taken away across tall ones, joined, then given back.
  m.memo.SetSelection(3, m.memo.Text().indexOf(QStringLiteral("b")));
  m.memo.Insert(QString());
  check();
  m.memo.Undo();
  check();
  QVERIFY(m.memo.Layout().RowHeight(0) > m.memo.LineHeight()); // a tall row is there
}

void MemoViewTest::aNewTextPutsTheCaretAtTheStart() {
  ShownMemo m;
  const QString text = ForumRows(45);
  m.memo.SetText(text);
  MemoView &view = m.memo;
  Press(&view, QStringLiteral("Ctrl+End Shift+Left Shift+Left"));
  QVERIFY(view.verticalScrollBar()->value() > 0);
  QVERIFY(view.horizontalScrollBar()->value() > 0);
  QVERIFY(!view.SelectedText().isEmpty());
  m.memo.SetText(text + QStringLiteral("x"));
  QCOMPARE(view.CursorPosition(), qsizetype(0));
  QCOMPARE(view.Anchor(), qsizetype(0));
  QCOMPARE(view.verticalScrollBar()->value(), 0);
  QCOMPARE(view.horizontalScrollBar()->value(), 0);
}

void MemoViewTest::selectAllLeavesTheViewWhereItIs() {
  ShownMemo m;
  m.memo.SetText(ForumRows(40));
  m.memo.setFocus();
  m.memo.verticalScrollBar()->setValue(5);
  m.memo.horizontalScrollBar()->setValue(30);
  QTest::keyClick(&m.memo, Qt::Key_A, Qt::ControlModifier);
  QCOMPARE(m.memo.SelectedText(), m.memo.Text());
  QCOMPARE(m.memo.verticalScrollBar()->value(), 5);
  QCOMPARE(m.memo.horizontalScrollBar()->value(), 30);
}

void MemoViewTest::scrollingToTheEndShowsTheLastCharacters() {
  ShownMemo m;
  const QString text = ForumRows(72) + QStringLiteral("THE_END");
  m.memo.SetText(text);
  MemoView &view = m.memo;
  QVERIFY(view.Layout().RowCount() > 50);
  QCOMPARE(view.FirstVisibleRow(), 0);

  QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
  QScrollBar *bar = view.verticalScrollBar();
  QCOMPARE(bar->value(), bar->maximum());
  // The last row's end is in sight, and painted: its text left of the caret is inked.
  const QRect caret = view.CharacterRect(view.CursorPosition());
  QVERIFY(view.viewport()->rect().contains(caret.topLeft()));
  const QImage shown = view.viewport()->grab().toImage();
  const QColor base = view.palette().color(QPalette::Base);
  int inked = 0;
  for (int y = caret.top(); y < caret.bottom(); ++y)
    for (int x = std::max(0, caret.left() - 60); x < caret.left() - 2; ++x)
      inked += QColor(shown.pixel(x, y)) != base;
  QVERIFY2(inked > 20, qPrintable(QStringLiteral("%1 inked pixels").arg(inked)));

  // Back up a page and to the top.
  QTest::keyClick(&view, Qt::Key_PageUp);
  QCOMPARE(bar->value(), bar->maximum() - bar->pageStep());
  QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
  QCOMPARE(view.FirstVisibleRow(), 0);
  QCOMPARE(view.horizontalScrollBar()->value(), 0);
}

void MemoViewTest::scrollBarsAnswerTheMouse_data() { AddReadOnlyRows(); }

void MemoViewTest::scrollBarsAnswerTheMouse() {
  QFETCH(bool, readOnly);
  ShownMemo m(readOnly);
  QString text;
  for (int i = 0; i < 300; ++i)
    text += QStringLiteral("%1 ").arg(i) + SampleQString(200 + i % 7, 0) + QStringLiteral("\r\n");
  m.memo.SetText(text);
  QAbstractScrollArea *area = &m.memo;
  QWidget *vp = area->viewport();

  for (QScrollBar *bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
    const bool vertical = bar->orientation() == Qt::Vertical;
    const QString which = vertical ? QStringLiteral("vertical") : QStringLiteral("horizontal");
    // The bar is what the pointer finds there, and it has a thumb shorter than its trough.
    QVERIFY(bar->isVisible());
    const QPoint middle = m.memo.mapFromGlobal(bar->mapToGlobal(bar->rect().center()));
    QWidget *hit = m.memo.childAt(middle);
    QVERIFY2(hit == bar, qPrintable(which + QStringLiteral(" bar covered by ") +
                                    (hit ? hit->metaObject()->className() : "nothing")));
    QVERIFY(bar->maximum() > 0);
    const QRect thumb = BarPart(bar, QStyle::SC_ScrollBarSlider);
    const QRect trough = BarPart(bar, QStyle::SC_ScrollBarGroove);
    QVERIFY(!thumb.isEmpty());
    QVERIFY(vertical ? thumb.height() < trough.height() : thumb.width() < trough.width());

    // An arrow steps, the trough pages, the thumb drags.
    bar->setValue(0);
    QTest::mouseClick(bar, Qt::LeftButton, {}, BarPart(bar, QStyle::SC_ScrollBarAddLine).center());
    QCOMPARE(bar->value(), bar->singleStep());
    const QRect page = BarPart(bar, QStyle::SC_ScrollBarAddPage);
    QTest::mouseClick(bar, Qt::LeftButton, {}, page.center());
    QVERIFY2(bar->value() > bar->singleStep(), qPrintable(which));
    bar->setValue(0);
    const QPoint grip = BarPart(bar, QStyle::SC_ScrollBarSlider).center();
    const QPoint along = vertical ? QPoint(0, 30) : QPoint(30, 0);
    QTest::mousePress(bar, Qt::LeftButton, {}, grip);
    QMouseEvent drag(QEvent::MouseMove, grip + along, bar->mapToGlobal(grip + along), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &drag);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, grip + along);
    QVERIFY2(bar->value() > 0, qPrintable(which));
    bar->setValue(0);
  }

  // The wheel scrolls down, with Shift sideways.
  SendWheel(vp, QPoint(0, -120), Qt::NoModifier);
  QVERIFY(area->verticalScrollBar()->value() > 0);
  QCOMPARE(area->horizontalScrollBar()->value(), 0);
  const int down = area->verticalScrollBar()->value();
  SendWheel(vp, QPoint(0, -120), Qt::ShiftModifier);
  QVERIFY(area->horizontalScrollBar()->value() > 0);
  QCOMPARE(area->verticalScrollBar()->value(), down);
  SendWheel(vp, QPoint(0, 120), Qt::ShiftModifier);
  QCOMPARE(area->horizontalScrollBar()->value(), 0);
}

void MemoViewTest::caretShowsWhileFocused() {
  QWidget form;
  form.resize(300, 200);
  auto *box = new MemoView(&form);
  box->setGeometry(0, 0, 300, 150);
  box->SetReadOnly(true);
  box->SetText(QStringLiteral("      \r\n      ")); // spaces: no ink of their own
  auto *other = new QPushButton(QStringLiteral("other"), &form);
  other->setGeometry(0, 160, 60, 20);
  form.show();
  QVERIFY(QTest::qWaitForWindowActive(&form));
  MemoView &view = *box;
  const auto caretInk = [&] {
    const QImage shown = view.viewport()->grab().toImage();
    const QColor base = view.palette().color(QPalette::Base);
    const QRect at = view.CharacterRect(view.CursorPosition());
    int inked = 0;
    for (int y = at.top(); y < at.bottom(); ++y)
      inked += QColor(shown.pixel(at.left(), y)) != base;
    return inked;
  };
  other->setFocus();
  QCOMPARE(caretInk(), 0);
  view.setFocus();
  QVERIFY(view.hasFocus());
  QVERIFY2(caretInk() >= view.LineHeight() / 2, qPrintable(QString::number(caretInk())));
  QTest::keyClick(&view, Qt::Key_Right);
  QVERIFY(caretInk() >= view.LineHeight() / 2); // it moved along and shows there
  other->setFocus();
  QCOMPARE(caretInk(), 0);
}

void MemoViewTest::tabMovesTheFocusOn() {
  QWidget form;
  form.resize(300, 200);
  auto *editor = new MemoView(&form);
  editor->setGeometry(0, 0, 300, 80);
  auto *box = new MemoView(&form);
  box->setGeometry(0, 90, 300, 80);
  box->SetReadOnly(true);
  box->SetText(QStringLiteral("code\r\n"));
  auto *button = new QPushButton(QStringLiteral("copy"), &form);
  button->setGeometry(0, 175, 60, 20);
  QWidget::setTabOrder(editor, box);
  QWidget::setTabOrder(box, button);
  form.show();
  QVERIFY(QTest::qWaitForWindowActive(&form));
  editor->setFocus();
  QTest::keyClick(editor, Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(box));
  QTest::keyClick(box, Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(button));
  QCOMPARE(editor->Text(), QString()); // Tab typed nothing
  QCOMPARE(box->Text(), QStringLiteral("code\r\n"));
}

void MemoViewTest::accessibilityReadsTheTextCaretAndSelection() {
  QWidget form;
  form.resize(600, 200);
  auto *caption = new QLabel(QStringLiteral("论坛代码"), &form);
  auto *box = new MemoView(&form);
  box->setGeometry(100, 0, 481, 145);
  box->SetReadOnly(true);
  caption->setBuddy(box);
  const QString text = QStringLiteral("[color=#C0DCC0]A[/color][color=#A0CDA0]B[/color]\r\n"
                                      "[color=#60AE60]渐[/color][color=#409F40]变[/color]");
  box->SetText(text);
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  MemoView &view = *box;

  QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&view);
  QVERIFY(iface != nullptr);
  QCOMPARE(iface->role(), QAccessible::EditableText);
  QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("论坛代码"));
  QVERIFY(iface->state().readOnly);
  QVERIFY(iface->state().multiLine);
  QVERIFY(iface->editableTextInterface() == nullptr);

  QAccessibleTextInterface *t = iface->textInterface();
  QVERIFY(t != nullptr);
  QCOMPARE(t->characterCount(), text.size());
  QCOMPARE(t->text(0, t->characterCount()), text);
  QCOMPARE(t->cursorPosition(), 0);
  view.setFocus();
  Press(&view, QStringLiteral("Shift+Right Shift+Right"));
  QCOMPARE(t->cursorPosition(), 2);
  QCOMPARE(t->selectionCount(), 1);
  int start = -1, end = -1;
  t->selection(0, &start, &end);
  QCOMPARE(start, 0);
  QCOMPARE(end, 2);
  // A reader selects and moves the caret, and finds characters on the screen.
  t->setSelection(0, 1, 6);
  QCOMPARE(view.SelectedText(), text.mid(1, 5));
  t->setCursorPosition(4);
  QCOMPARE(view.CursorPosition(), qsizetype(4));
  QCOMPARE(t->selectionCount(), 0);
  const QRect r = t->characterRect(9);
  QVERIFY(r.width() > 0);
  QCOMPARE(t->offsetAtPoint(r.center() - QPoint(r.width() / 4, 0)), 9);
}

// Positions outside the text are refused, and one inside a character made of several
// units stands at its start.
void MemoViewTest::accessibilityRefusesPositionsOutsideTheText() {
  ShownMemo m(false);
  const QString text = QString::fromUtf8("a\U0001F1E8\U0001F1F3b\r\nc");
  m.memo.SetText(text);
  QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&m.memo);
  QAccessibleTextInterface *t = iface->textInterface();
  QVERIFY(t != nullptr);
  for (const int outside : {-1, -100, static_cast<int>(text.size()) + 1})
    QCOMPARE(t->characterRect(outside), QRect());
  QVERIFY(t->characterRect(0).width() > 0);
  t->setCursorPosition(2);
  QCOMPARE(m.memo.CursorPosition(), qsizetype(1)); // inside the flag: at its start
  t->setCursorPosition(-1);
  t->setCursorPosition(100);
  QCOMPARE(m.memo.CursorPosition(), qsizetype(1));
  t->setSelection(0, -2, 3);
  t->addSelection(2, 99);
  QCOMPARE(t->selectionCount(), 0);
  QAccessibleEditableTextInterface *e = iface->editableTextInterface();
  QVERIFY(e != nullptr);
  e->insertText(-1, QStringLiteral("x"));
  e->deleteText(5, 99);
  e->replaceText(-3, 1, QStringLiteral("y"));
  QCOMPARE(m.memo.Text(), text);
  e->deleteText(5, 6);
  QCOMPARE(m.memo.Text(), QString::fromUtf8("a\U0001F1E8\U0001F1F3\r\nc"));
}

QTEST_MAIN(MemoViewTest)

#include "memoview_test.moc"
