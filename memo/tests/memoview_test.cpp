// SPDX-License-Identifier: MIT
// The memo's view: its text at the boundary, one row per line at the x offsets and
// scroll ranges of Qt's unwrapped memo, the caret and the selection from the keyboard
// and the mouse, both memos' scroll bars, copying, the focus and accessibility.
#include "MemoView.h"
#include "TestSupport.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <cmath>

using namespace tintora::ui;
using tintora::testing::SampleQString;

namespace {

// A line of forum code as the forum code box shows it: 43 characters, each in its own
// colour, among them Chinese, the markup's brackets and what HTML would escape.
const QString kForumLine =
    QStringLiteral("[color=#C0DCC0]H[/color][color=#BCDABC]e[/color][color=#B8D8B8]l[/color]"
                   "[color=#B3D6B3]l[/color][color=#AFD4AF]o[/color][color=#AAD2AA] [/color]"
                   "[color=#A6D0A6]f[/color][color=#A1CEA1]o[/color][color=#9DCB9D]r[/color]"
                   "[color=#98C998]u[/color][color=#94C794]m[/color][color=#8FC58F] [/color]"
                   "[color=#8BC38B]你[/color][color=#86C186]好[/color][color=#82BF82]世[/color]"
                   "[color=#7EBC7E]界[/color][color=#79BA79][[/color][color=#75B875]b[/color]"
                   "[color=#70B670]][/color][color=#6CB46C]b[/color][color=#67B267]o[/color]"
                   "[color=#63B063]l[/color][color=#5EAD5E]d[/color][color=#5AAB5A][[/color]"
                   "[color=#55A955]/[/color][color=#51A751]b[/color][color=#4CA54C]][/color]"
                   "[color=#48A348] [/color][color=#43A143]<[/color][color=#3F9E3F]&[/color]"
                   "[color=#3B9C3B]>[/color][color=#369A36] [/color][color=#329832]([/color]"
                   "[color=#2D962D]x[/color][color=#299429])[/color][color=#249224] [/color]"
                   "[color=#208F20]\"[/color][color=#1B8D1B]q[/color][color=#178B17]\"[/color]"
                   "[color=#128912] [/color][color=#0E870E]测[/color][color=#098509]试[/color]"
                   "[color=#058305]。[/color]");

// Rows that are shaped as a whole, by name: sequences of emoji, flags, marks, Hangul
// jamo and right-to-left runs among Latin letters.
const std::vector<std::pair<const char *, QString>> &ShapedRows() {
  static const std::vector<std::pair<const char *, QString>> rows = {
      {"flags", QString::fromUtf8("a\U0001F1E8\U0001F1F3\U0001F1E8\U0001F1F3\U0001F1E9\U0001F1EA"
                                  "\U0001F1EB\U0001F1F7\U0001F1EF\U0001F1F5b flags")},
      {"a family joined by joiners, skin tones",
       QString::fromUtf8("x\U0001F468\u200D\U0001F469\u200D\U0001F467y \U0001F44D\U0001F3FD"
                         "\U0001F44B\U0001F3FF z")},
      {"combining marks and Hangul jamo",
       QString::fromUtf8("e\u0301e\u0301\u0323 a\u0308o \u1100\u1161\u11A8\u1100\u1161 end")},
      {"Hebrew among Latin", QString::fromUtf8("abc \u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC"
                                               "\u05DD def")},
      {"Arabic", QString::fromUtf8("\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639"
                                   "\u0627\u0644\u0645 123")},
      {"rows of both", QString::fromUtf8("abc \u05E9\u05DC\u05D5\u05DD def\r\nplain row\r\n"
                                         "\U0001F1E8\U0001F1F3 \u0627\u0644\u0639 x")},
  };
  return rows;
}

// Rows of forum code: kForumLine `rows` times, with a CR LF between two.
QString ForumRows(int rows) { return QStringList(rows, kForumLine).join(QStringLiteral("\r\n")); }

// The two rows of a test that holds for the editable memo and the read-only one.
void AddReadOnlyRows() {
  QTest::addColumn<bool>("readOnly");
  QTest::newRow("editable") << false;
  QTest::newRow("read-only") << true;
}

// A memo of the forum code box's size and font (Tahoma, 11 pixels) with both scroll
// bars, shown offscreen.
struct ShownMemo {
  explicit ShownMemo(bool readOnly = true) : memo(nullptr) {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    memo.setFont(font);
    memo.resize(481, 145);
    memo.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo.setReadOnly(readOnly);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
  }
  TMemoView memo;
};

// Qt's own memo, unwrapped and read-only, with the same font, size and text.
struct PlainMemo {
  explicit PlainMemo(const TMemoView &like, const QString &text) {
    plain.setFont(like.font());
    plain.resize(like.size());
    plain.setLineWrapMode(QPlainTextEdit::NoWrap);
    plain.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    plain.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    plain.setReadOnly(true);
    plain.setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    plain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plain));
  }
  QPlainTextEdit plain;
};

// Presses the keys of a space-separated list ("Shift+Right Ctrl+End") on a widget;
// "type:abc" types abc, "text:x" sends one key that brings the text x (as a keyboard
// whose key has no Qt key code, or one remapped for a keystroke, does), "clip:a\nb"
// puts a, LF, b on the clipboard.
void Press(QWidget *w, const QString &keys) {
  for (const QString &key : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    if (key.startsWith(QLatin1String("type:"))) {
      QTest::keyClicks(w, key.mid(5));
      continue;
    }
    if (key.startsWith(QLatin1String("text:"))) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, key.mid(5));
      QApplication::sendEvent(w, &press);
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, key.mid(5));
      QApplication::sendEvent(w, &release);
      continue;
    }
    if (key.startsWith(QLatin1String("clip:"))) {
      QGuiApplication::clipboard()->setText(
          key.mid(5).replace(QLatin1String("\\n"), QLatin1String("\n")));
      continue;
    }
    const QKeyCombination k = QKeySequence::fromString(key)[0];
    QTest::keyClick(w, k.key(), k.keyboardModifiers());
  }
}

void SendWheel(QWidget *target, QPoint angle, Qt::KeyboardModifiers modifiers) {
  const QPointF at(target->width() / 2.0, target->height() / 2.0);
  QWheelEvent e(at, target->mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(target, &e);
}

// A part of a scroll bar (the thumb, an arrow, the trough) in the bar's coordinates.
QRect BarPart(QScrollBar *bar, QStyle::SubControl part) {
  QStyleOptionSlider option;
  option.initFrom(bar);
  option.orientation = bar->orientation();
  option.minimum = bar->minimum();
  option.maximum = bar->maximum();
  option.sliderPosition = bar->sliderPosition();
  option.sliderValue = bar->value();
  option.singleStep = bar->singleStep();
  option.pageStep = bar->pageStep();
  option.upsideDown = bar->invertedAppearance();
  return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
}

} // namespace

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
  void keysMoveTheCaretAndSelect_data();
  void keysMoveTheCaretAndSelect();
  void keysEdit_data();
  void keysEdit();
  void readOnlyTakesNoEdits();
  void droppedTextGoesInWhereItFalls_data();
  void droppedTextGoesInWhereItFalls();
  void inputMethodComposesAndCommits();
  void compositionIsDrawnInsideTheRow();
  void inputMethodFindsTheCaretWhereItIsDrawn();
  void selectAllLeavesTheViewWhereItIs();
  void editingKeysComeBeforeShortcuts_data();
  void editingKeysComeBeforeShortcuts();
  void aNewTextPutsTheCaretAtTheStart();
  void selectAllAndCopyPutTheCrLfText();
  void scrollingToTheEndShowsTheLastCharacters();
  void mouseDragSelectsAcrossLines();
  void doubleClickSelectsAWord();
  void tripleClickSelectsTheRow();
  void aDragHeldBeyondAnEdgeScrollsOn();
  void editsAgreeWithQtsMemo_data();
  void editsAgreeWithQtsMemo();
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
  for (const auto &[name, row] : ShapedRows())
    QTest::newRow(name) << row;
}

void MemoViewTest::oneRowPerLineAtTheOffsetsOfQtsMemo() {
  QFETCH(QString, text);
  ShownMemo m;
  m.memo.SetText(text);
  PlainMemo qt(m.memo, text);
  QCOMPARE(m.memo.viewport()->size(), qt.plain.viewport()->size());
  const TMemoLayout &layout = m.memo.Layout();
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
  for (const auto &[name, row] : ShapedRows())
    QTest::newRow(name) << row;
  QTest::newRow("plain Latin and Chinese") << QStringLiteral("plain text, 渐变颜色 end");
}

void MemoViewTest::clicksLandWhereQtsMemoPutsThem() {
  QFETCH(QString, text);
  ShownMemo m;
  m.memo.SetText(text);
  const QString lf = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  PlainMemo qt(m.memo, text);
  const TMemoLayout &layout = m.memo.Layout();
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

void MemoViewTest::keysMoveTheCaretAndSelect_data() {
  // Rows: "abcdef ghij" (0-11), "abcdef" (13-19), "" (21), "abcdef ghij " and 300 x (23-335).
  QTest::addColumn<qsizetype>("from");
  QTest::addColumn<QString>("keys");
  QTest::addColumn<qsizetype>("anchor");
  QTest::addColumn<qsizetype>("caret");
  const qsizetype end = 23 + 12 + 300;
  const auto row = [&](const char *name, qsizetype from, const char *keys, qsizetype anchor,
                       qsizetype caret) {
    QTest::newRow(name) << from << QString::fromLatin1(keys) << anchor << caret;
  };
  row("Right", 0, "Right", 1, 1);
  row("Left at the start stays", 0, "Left", 0, 0);
  row("Right over a line break", 11, "Right", 13, 13);
  row("Left over a line break", 13, "Left", 11, 11);
  row("Shift+Right selects", 0, "Shift+Right Shift+Right Shift+Right", 0, 3);
  row("Left ends a selection at its start", 0, "Shift+Right Shift+Right Left", 0, 0);
  row("Right ends a selection at its end", 0, "Shift+Right Shift+Right Right", 2, 2);
  row("End", 2, "End", 11, 11);
  row("Home", 5, "Home", 0, 0);
  row("Shift+End", 2, "Shift+End", 2, 11);
  row("Down keeps the column", 3, "Down", 16, 16);
  row("Up at the first row stays", 3, "Up", 3, 3);
  row("Down keeps its goal over shorter rows", 9, "Down Down Down", 32, 32);
  row("Shift+Down selects", 3, "Shift+Down", 3, 16);
  row("Ctrl+Right to the next word", 0, "Ctrl+Right", 7, 7);
  row("Ctrl+Left to the word's start", 9, "Ctrl+Left", 7, 7);
  row("Shift+Ctrl+Right", 0, "Shift+Ctrl+Right", 0, 7);
  row("Ctrl+End", 0, "Ctrl+End", end, end);
  row("Ctrl+Home", end, "Ctrl+Home", 0, 0);
  row("Shift+Ctrl+End", 5, "Shift+Ctrl+End", 5, end);
  row("End of the long row", 23, "End", end, end);
  row("PgDown to the last row", 3, "PgDown", 26, 26);
  row("PgUp back", 26, "PgUp", 3, 3);
}

void MemoViewTest::keysMoveTheCaretAndSelect() {
  QFETCH(qsizetype, from);
  QFETCH(QString, keys);
  QFETCH(qsizetype, anchor);
  QFETCH(qsizetype, caret);
  ShownMemo m;
  m.memo.SetText("abcdef ghij\r\nabcdef\r\n\r\nabcdef ghij " + QString(300, QLatin1Char('x')));
  TMemoView &view = m.memo;
  view.SetSelection(from, from);
  Press(&view, keys);
  QCOMPARE(view.Anchor(), anchor);
  QCOMPARE(view.CursorPosition(), caret);
  // The caret is in sight: the view scrolled to it where needed.
  const QRect at = view.CharacterRect(caret);
  QVERIFY2(view.viewport()->rect().contains(QPoint(at.left(), at.center().y())),
           qPrintable(QStringLiteral("caret at %1,%2").arg(at.left()).arg(at.top())));
}

void MemoViewTest::keysEdit_data() {
  QTest::addColumn<QString>("text"); // "|" marks the caret, or "[" and "]" a selection
  QTest::addColumn<QString>("keys");
  QTest::addColumn<QString>("result"); // "|" marks the caret
  QTest::newRow("typing at the caret") << "ab|cd"
                                       << "type:XY"
                                       << "abXY|cd";
  QTest::newRow("typing over a selection") << "a[bc]d"
                                           << "type:Z"
                                           << "aZ|d";
  QTest::newRow("Backspace") << "ab|c"
                             << "Backspace"
                             << "a|c";
  QTest::newRow("Backspace joins two lines") << "ab\r\n|cd"
                                             << "Backspace"
                                             << "ab|cd";
  QTest::newRow("Backspace takes a surrogate pair whole") << QString::fromUtf8("x😀|") << "Backspace"
                                                          << "x|";
  QTest::newRow("Ctrl+Backspace at the start") << "|ab"
                                               << "Ctrl+Backspace"
                                               << "|ab";
  QTest::newRow("Ctrl+Delete at the end") << "ab|"
                                          << "Ctrl+Del"
                                          << "ab|";
  QTest::newRow("Backspace at the start") << "|ab"
                                          << "Backspace"
                                          << "|ab";
  QTest::newRow("Delete") << "a|bc"
                          << "Del"
                          << "a|c";
  QTest::newRow("Delete joins two lines") << "ab|\r\ncd"
                                          << "Del"
                                          << "ab|cd";
  QTest::newRow("Delete a selection") << "a[bc]d"
                                      << "Del"
                                      << "a|d";
  QTest::newRow("Enter breaks the line") << "ab|cd"
                                         << "Return"
                                         << "ab\r\n|cd";
  QTest::newRow("keypad Enter, Shift+Enter") << "a|b"
                                             << "Enter Shift+Return"
                                             << "a\r\n\r\n|b";
  QTest::newRow("Ctrl+Backspace: a word back") << "hello wor|ld"
                                               << "Ctrl+Backspace"
                                               << "hello |ld";
  QTest::newRow("Ctrl+Delete: to the next word") << "hel|lo world"
                                                 << "Ctrl+Del"
                                                 << "hel|world";
  QTest::newRow("Ctrl+Z takes back a typed word at once") << "x|"
                                                          << "type:abc Ctrl+Z"
                                                          << "x|";
  QTest::newRow("Ctrl+Z, then Ctrl+Y") << "ab|"
                                       << "Backspace Ctrl+Z Ctrl+Y"
                                       << "a|";
  QTest::newRow("undo back to the start") << "|"
                                          << "type:ab Return type:c Ctrl+Z Ctrl+Z Ctrl+Z"
                                          << "|";
  QTest::newRow("Ctrl+X, then Ctrl+V") << "a[bc]d"
                                       << "Ctrl+X End Ctrl+V"
                                       << "adbc|";
  QTest::newRow("pasted line breaks as CR LF") << "|."
                                               << "clip:x\\ny\r Ctrl+V"
                                               << "x\r\ny\r\n|.";
  QTest::newRow("Ctrl+Z takes back a paste") << "a|"
                                             << "clip:long\\ntext Ctrl+V Ctrl+Z"
                                             << "a|";
  QTest::newRow("Ctrl+Shift+Z redoes too") << "ab|"
                                           << "Backspace Ctrl+Z Ctrl+Shift+Z"
                                           << "a|";
  // Every key that brings a character types it, as it is, once.
  const auto typed = [](const char *name, const char *text, const char *result) {
    QTest::newRow(name) << "a|b" << QStringLiteral("text:") + QString::fromUtf8(text)
                        << QString::fromUtf8(result);
  };
  typed("an emoji beyond the BMP", "\U0001F600", "a\U0001F600|b");
  typed("an emoji with its skin tone", "\U0001F44D\U0001F3FD", "a\U0001F44D\U0001F3FD|b");
  typed("a mathematical letter", "\U0001D400", "a\U0001D400|b");
  typed("a zero-width joiner", "\u200D", "a\u200D|b");
  typed("a zero-width non-joiner", "\u200C", "a\u200C|b");
  typed("a soft hyphen", "\u00AD", "a\u00AD|b");
  typed("a left-to-right mark", "\u200E", "a\u200E|b");
  typed("a private-use character", "\uE000", "a\uE000|b");
  typed("a line separator stays one", "\u2028", "a\u2028|b");
  typed("a paragraph separator stays one", "\u2029", "a\u2029|b");
  typed("an accented letter", "\u00E9", "a\u00E9|b");
  typed("an ideograph", "\u4E2D", "a\u4E2D|b");
  typed("a control character types nothing", "\x1b", "a|b");
  QTest::newRow("an emoji over a selection replaces it")
      << "a[bc]d" << QString::fromUtf8("text:\U0001F600") << QString::fromUtf8("a\U0001F600|d");
  QTest::newRow("a joiner over a selection replaces it")
      << "a[bc]d" << QString::fromUtf8("text:\u200D") << QString::fromUtf8("a\u200D|d");
}

void MemoViewTest::keysEdit() {
  QFETCH(QString, text);
  QFETCH(QString, keys);
  QFETCH(QString, result);
  ShownMemo m(false);
  qsizetype anchor = text.indexOf(QLatin1Char('['));
  if (anchor >= 0) {
    text.remove(anchor, 1);
  } else {
    anchor = text.indexOf(QLatin1Char('|'));
    text.remove(anchor, 1);
  }
  qsizetype caret = text.indexOf(QLatin1Char(']'));
  if (caret >= 0)
    text.remove(caret, 1);
  else
    caret = anchor;
  m.memo.SetText(text);
  m.memo.SetSelection(anchor, caret);
  QSignalSpy changed(&m.memo, &TMemoView::textChanged);
  Press(&m.memo, keys);
  const qsizetype at = result.indexOf(QLatin1Char('|'));
  result.remove(at, 1);
  QCOMPARE(m.memo.Text(), result);
  QCOMPARE(m.memo.CursorPosition(), at);
  QCOMPARE(m.memo.Anchor(), at);
  // Keys that leave the text as it was and undo nothing change nothing.
  QCOMPARE(changed.isEmpty(), result == text && !keys.contains(QLatin1String("Ctrl+Z")));
}

void MemoViewTest::readOnlyTakesNoEdits() {
  ShownMemo m;
  m.memo.SetText(QStringLiteral("code"));
  m.memo.SetSelection(0, 2);
  QSignalSpy changed(&m.memo, &TMemoView::textChanged);
  Press(&m.memo, QStringLiteral("type:x Backspace Del Return clip:y Ctrl+V Ctrl+X Ctrl+Z"));
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("你"));
  QApplication::sendEvent(&m.memo, &commit);
  QCOMPARE(m.memo.Text(), QStringLiteral("code"));
  QCOMPARE(changed.count(), 0);
  QVERIFY(!m.memo.inputMethodQuery(Qt::ImEnabled).toBool());
  QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("y")); // Ctrl+X cut nothing
}

void MemoViewTest::droppedTextGoesInWhereItFalls_data() { AddReadOnlyRows(); }

void MemoViewTest::droppedTextGoesInWhereItFalls() {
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

void MemoViewTest::inputMethodComposesAndCommits() {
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
void MemoViewTest::compositionIsDrawnInsideTheRow() {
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
void MemoViewTest::inputMethodFindsTheCaretWhereItIsDrawn() {
  const QString text = QStringLiteral("first row\r\n") + QString(200, QLatin1Char('x')) +
                       QStringLiteral("\r\n") + ShapedRows()[0].second + QStringLiteral("\r\n") +
                       ShapedRows()[3].second + QStringLiteral("\r\nlast");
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

// A key the box takes is its own even where the window has a shortcut on it; one it
// does not take (an editing key while read-only) goes to the shortcut.
void MemoViewTest::editingKeysComeBeforeShortcuts_data() {
  QTest::addColumn<bool>("readOnly");
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("text");  // after the key
  QTest::addColumn<bool>("shortcut"); // whether the shortcut ran
  QTest::newRow("Ctrl+Z") << false << "Ctrl+Z"
                          << "ab" << false;
  QTest::newRow("Backspace") << false << "Backspace"
                             << "abc" << false;
  QTest::newRow("a letter") << false << "Q"
                            << "abcdq" << false;
  QTest::newRow("Ctrl+Left") << false << "Ctrl+Left"
                             << "abcd" << false;
  QTest::newRow("Ctrl+A, read-only") << true << "Ctrl+A"
                                     << "abcd" << false;
  QTest::newRow("Backspace, read-only") << true << "Backspace"
                                        << "abcd" << true;
  QTest::newRow("F5 is no key of the box") << false << "F5"
                                           << "abcd" << true;
}

void MemoViewTest::editingKeysComeBeforeShortcuts() {
  QFETCH(bool, readOnly);
  QFETCH(QString, key);
  QFETCH(QString, text);
  QFETCH(bool, shortcut);
  QWidget form;
  form.resize(300, 200);
  auto *box = new TMemoView(&form);
  box->setGeometry(0, 0, 300, 150);
  box->SetText(QStringLiteral("ab"));
  box->SetSelection(2, 2);
  Press(box, QStringLiteral("type:cd"));
  box->setReadOnly(readOnly);
  QAction action(&form);
  action.setShortcut(QKeySequence::fromString(key));
  action.setShortcutContext(Qt::WindowShortcut);
  form.addAction(&action);
  QSignalSpy ran(&action, &QAction::triggered);
  form.show();
  QVERIFY(QTest::qWaitForWindowActive(&form));
  box->setFocus();
  Press(box, key);
  QCOMPARE(box->Text(), text);
  QCOMPARE(!ran.isEmpty(), shortcut);
}

void MemoViewTest::aNewTextPutsTheCaretAtTheStart() {
  ShownMemo m;
  const QString text = ForumRows(45);
  m.memo.SetText(text);
  TMemoView &view = m.memo;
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

void MemoViewTest::selectAllAndCopyPutTheCrLfText() {
  ShownMemo m;
  const QString text = QStringLiteral("[color=#C0DCC0]渐[/color][color=#A8D1A8]变[/color]\r\n"
                                      "[color=#78BA78]A[/color][color=#60AE60]B[/color]\r\ntail");
  m.memo.SetText(text);
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  m.memo.setFocus();
  QWidget *target = QApplication::focusWidget();
  QCOMPARE(target, &m.memo);
  QTest::keyClick(target, Qt::Key_C, Qt::ControlModifier); // nothing selected: nothing copied
  QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
  QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(target, Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QGuiApplication::clipboard()->text(), text);
  QCOMPARE(m.memo.Text(), text); // the memo is unchanged
}

void MemoViewTest::scrollingToTheEndShowsTheLastCharacters() {
  ShownMemo m;
  const QString text = ForumRows(72) + QStringLiteral("THE_END");
  m.memo.SetText(text);
  TMemoView &view = m.memo;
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

void MemoViewTest::mouseDragSelectsAcrossLines() {
  ShownMemo m;
  const QString text = QStringLiteral("first line\r\nsecond line\r\nthird");
  m.memo.SetText(text);
  TMemoView &view = m.memo;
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

void MemoViewTest::doubleClickSelectsAWord() {
  ShownMemo m;
  m.memo.SetText(QStringLiteral("[color=#C0DCC0]x[/color][color=#B0CCB0]y[/color]"));
  TMemoView &view = m.memo;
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

void MemoViewTest::tripleClickSelectsTheRow() {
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

void MemoViewTest::aDragHeldBeyondAnEdgeScrollsOn() {
  ShownMemo m;
  QStringList rows;
  for (int i = 0; i < 30; ++i)
    rows << QStringLiteral("row %1 ").arg(i) + QString(i == 0 ? 300 : 3, QLatin1Char('x'));
  m.memo.SetText(rows.join(QStringLiteral("\r\n")));
  TMemoView &view = m.memo;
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

// The same keys and clicks on the memo and on Qt's memo leave the same text: each
// case ends by typing "#", which shows where the caret is and replaces a selection.
void MemoViewTest::editsAgreeWithQtsMemo_data() {
  QTest::addColumn<QString>("text"); // line breaks as LF
  QTest::addColumn<int>("caret");    // in the text with LF breaks
  QTest::addColumn<int>("click");    // a double-click on this character first, or -1
  QTest::addColumn<QString>("keys"); // as Press reads them
  const auto row = [](const char *name, const char *text, int caret, int click, const char *keys) {
    QTest::newRow(name) << QString::fromUtf8(text) << caret << click << QString::fromUtf8(keys);
  };
  row("Ctrl+Backspace after ideographs", "ab \u4e2d\u6587\u5b57", 6, -1, "Ctrl+Backspace");
  row("Ctrl+Left before ideographs", "hello \u4e16\u754c", 8, -1, "Ctrl+Left");
  row("Ctrl+Right twice, Ctrl+Shift+Left", "foo bar baz", 0, -1,
      "Ctrl+Right Ctrl+Right Ctrl+Shift+Left");
  row("Backspace three times, undo", "abc", 3, -1, "Backspace Backspace Backspace Ctrl+Z");
  row("a deleted selection undone", "abc def", 2, -1, "Shift+Right Shift+Right Del Ctrl+Z");
  row("typed over, undone, redone", "abc def", 2, -1,
      "Shift+Right Shift+Right type:Z Ctrl+Z Ctrl+Y");
  row("Ctrl+Delete at a row's start undone", "ab\ncd", 3, -1, "Ctrl+Del Ctrl+Z");
  row("Shift+Up on the first row", "ab\ncd", 1, -1, "Shift+Up");
  row("Shift+Down on the last row", "ab\ncd", 4, -1, "Shift+Down");
  row("a double-click on ideographs", "x \u4e2d\u6587\u5b57\u597d y", -1, 3, "");
  row("a double-click on commas", "x ,,,, y", -1, 3, "");
  row("a double-click on a number in a list", "1,2,3,4,5", -1, 2, "");
  // Sequences and right-to-left runs, by keys and double-clicks.
  const char *flags = "a\U0001F1E8\U0001F1F3\U0001F1E8\U0001F1F3b";
  row("Backspace after two flags", flags, 9, -1, "Backspace");
  row("Delete before two flags", flags, 1, -1, "Del");
  row("Right over a flag", flags, 1, -1, "Right");
  row("Shift+Left over a flag, typed over", flags, 9, -1, "Shift+Left");
  const char *family = "x\U0001F468\u200D\U0001F469\u200D\U0001F467y";
  row("Delete before a family", family, 1, -1, "Del");
  row("Backspace after a family", family, 9, -1, "Backspace");
  row("Left over a family", family, 9, -1, "Left");
  row("Backspace after a skin tone", "a\U0001F44D\U0001F3FDb", 5, -1, "Backspace");
  row("Backspace after marks", "ae\u0301\u0323b", 4, -1, "Backspace");
  row("Delete before marks", "ae\u0301\u0323b", 1, -1, "Del");
  row("Left over marks", "ae\u0301\u0323b", 4, -1, "Left");
  row("Backspace after Hangul jamo", "a\u1100\u1161\u11A8b", 4, -1, "Backspace");
  row("Down into a row of flags",
      "abcdefghijkl\n\U0001F1E8\U0001F1F3\U0001F1E8\U0001F1F3"
      "\U0001F1E8\U0001F1F3\U0001F1E8\U0001F1F3",
      7, -1, "Down");
  row("Up into Hebrew",
      "abc \u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD\n"
      "abcdefghijklmnopq",
      24, -1, "Up");
  row("Down into Arabic", "abcdefghijk\n\u0645\u0631\u062D\u0628\u0627 \u0628\u0627", 4, -1,
      "Down");
  const char *arabic = "\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645";
  row("Left in an Arabic row", arabic, 3, -1, "Left Left");
  row("Right in an Arabic row", arabic, 3, -1, "Right");
  row("Ctrl+Left in an Arabic row", arabic, 1, -1, "Ctrl+Left");
  row("Shift+Right in an Arabic row", arabic, 3, -1, "Shift+Right");
  row("Left in a Latin row with Hebrew", "abc \u05E9\u05DC\u05D5\u05DD def", 6, -1, "Left");
  row("a double-click on a flag", "a \U0001F1E8\U0001F1F3\U0001F1E8\U0001F1F3 b", -1, 2, "");
  row("a double-click on Hebrew", "abc \u05E9\u05DC\u05D5\u05DD def", -1, 5, "");
}

void MemoViewTest::editsAgreeWithQtsMemo() {
  QFETCH(QString, text);
  QFETCH(int, caret);
  QFETCH(int, click);
  QFETCH(QString, keys);
  ShownMemo m(false);
  m.memo.SetText(text);
  PlainMemo q(m.memo, text);
  q.plain.setReadOnly(false);
  // A position in the memo's text, where each LF is a CR LF.
  const auto inMemo = [&](int at) { return at + text.left(at).count(QLatin1Char('\n')); };
  if (caret >= 0) {
    m.memo.SetSelection(inMemo(caret), inMemo(caret));
    QTextCursor cursor = q.plain.textCursor();
    cursor.setPosition(caret);
    q.plain.setTextCursor(cursor);
  }
  if (click >= 0) {
    QTest::mouseDClick(m.memo.viewport(), Qt::LeftButton, {},
                       m.memo.CharacterRect(inMemo(click)).center());
    QTextCursor cursor = q.plain.textCursor();
    cursor.setPosition(click);
    const QRect left = q.plain.cursorRect(cursor);
    cursor.setPosition(click + 1);
    const QRect right = q.plain.cursorRect(cursor);
    QTest::mouseDClick(q.plain.viewport(), Qt::LeftButton, {},
                       QPoint((left.x() + right.x()) / 2, left.center().y()));
  }
  Press(&m.memo, keys + QStringLiteral(" type:#"));
  Press(&q.plain, keys + QStringLiteral(" type:#"));
  QCOMPARE(m.memo.Text().replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
           q.plain.toPlainText());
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
  auto *box = new TMemoView(&form);
  box->setGeometry(0, 0, 300, 150);
  box->setReadOnly(true);
  box->SetText(QStringLiteral("      \r\n      ")); // spaces: no ink of their own
  auto *other = new QPushButton(QStringLiteral("other"), &form);
  other->setGeometry(0, 160, 60, 20);
  form.show();
  QVERIFY(QTest::qWaitForWindowActive(&form));
  TMemoView &view = *box;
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
  auto *editor = new TMemoView(&form);
  editor->setGeometry(0, 0, 300, 80);
  auto *box = new TMemoView(&form);
  box->setGeometry(0, 90, 300, 80);
  box->setReadOnly(true);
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
  auto *box = new TMemoView(&form);
  box->setGeometry(100, 0, 481, 145);
  box->setReadOnly(true);
  caption->setBuddy(box);
  const QString text = QStringLiteral("[color=#C0DCC0]A[/color][color=#A0CDA0]B[/color]\r\n"
                                      "[color=#60AE60]渐[/color][color=#409F40]变[/color]");
  box->SetText(text);
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  TMemoView &view = *box;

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
