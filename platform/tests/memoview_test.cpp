// The read-only memo: its text at the boundary, the wrapped lines it shows (nothing
// lost or doubled at a wrap, the same wrap points as Qt's plain text memo), copying,
// scrolling, mouse selection and the focus.
#include "Forms.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <set>

using namespace tintora::ui;

namespace {

// Words, Chinese, punctuation and digits, cut into lines of lineLength characters
// (one line when 0).
QString MixedText(int chars, int lineLength) {
  // Eight pieces, tied to the "% 8" below: the step i * 5 + 3 visits the indices 0, 3, 2, 5, 4, 7,
  // 6, 1 and then 0 again, so every piece is used before one repeats. Adding or removing a piece
  // needs a new step and modulus. The result is the same on each call, so a failing row can be
  // repeated.
  const QString pieces[] = {QStringLiteral("Hello forum "),    QStringLiteral("你好世界"),
                            QStringLiteral("[b]bold[/b] "),    QStringLiteral("渐变颜色，"),
                            QStringLiteral("<&> (x) \"q\" "),  QStringLiteral("Tintora 2026-05 "),
                            QStringLiteral("50% $9.99 a/b; "), QStringLiteral("测试。")};
  QString s;
  int column = 0;
  for (int i = 0; s.size() < chars; i = (i * 5 + 3) % 8) {
    for (const QChar c : pieces[i]) {
      if (s.size() >= chars) break;
      // The break goes in just before the next character, so the text never ends with one. Break
      // characters count towards chars, and one written just short of the limit makes the result
      // up to two characters longer than asked.
      if (lineLength > 0 && column == lineLength) {
        s += QStringLiteral("\r\n");
        column = 0;
      }
      s += c;
      ++column;
    }
  }
  return s;
}

// The forum code shape of a text: each character in its own colour tag.
QString ForumCode(const QString &text) {
  QString out;
  int step = 0;
  for (const QChar c : text) {
    // A CR LF pair becomes one tag: the CR is dropped here without using up a colour, and the LF
    // writes both characters back inside its tag.
    if (c == QLatin1Char('\r')) continue;
    // The colour grows by 0x010203 a character and is cut to 24 bits: 000000, 010203, 020406 and
    // so on, padded to six digits. Each tag around a single character is thus 24 characters long.
    const QString code =
        QStringLiteral("%1").arg((step++ * 0x010203) & 0xFFFFFF, 6, 16, QLatin1Char('0'));
    if (c == QLatin1Char('\n'))
      out += QStringLiteral("[color=#%1]\r\n[/color]").arg(code.toUpper());
    else
      out += QStringLiteral("[color=#%1]%2[/color]").arg(code.toUpper(), c);
  }
  return out;
}

// A read-only memo of the forum code box's size and font, shown offscreen.
struct ShownMemo {
  explicit ShownMemo(int width = 481, int height = 145) : memo(nullptr) {
    memo.setFont(MakeFont(QStringLiteral("Tahoma"), -11));
    memo.resize(width, height);
    memo.SetScrollBars(ssBoth);
    // Needed before view() is used: an editable memo has no view, View() is then null and view()
    // would dereference it.
    memo.setReadOnly(true);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
  }
  TMemoView &view() { return *memo.View(); }
  TMemo memo;
};

// Where each visual line starts in the text without its line breaks.
std::vector<qsizetype> LineOffsets(TMemoView &view) {
  // A running sum of line lengths: lines of 5, 0 and 3 characters give 0, 5, 5. An empty line
  // therefore shares its offset with the line after it.
  std::vector<qsizetype> offsets;
  qsizetype at = 0;
  for (int i = 0; i < view.LineCount(); ++i) {
    offsets.push_back(at);
    at += view.LineText(i).size();
  }
  return offsets;
}

} // namespace

// Qt Test runs the private slots in the order declared and calls a slot once for each row of the
// function with the same name plus "_data", so the two names must be changed together. Because the
// class is declared in a .cpp file with Q_OBJECT, its moc output is included at the end.
class MemoViewTest : public QObject {
  Q_OBJECT
private slots:
  void textRoundTripsWithCrLf_data();
  void textRoundTripsWithCrLf();
  void wrappedLinesShowEveryCharacterOnce_data();
  void wrappedLinesShowEveryCharacterOnce();
  void wrapsWhereThePlainTextMemoWraps_data();
  void wrapsWhereThePlainTextMemoWraps();
  void selectAllAndCopyPutTheCrLfText();
  void scrollingToTheEndShowsTheLastCharacters();
  void mouseDragSelectsAcrossLines();
  void takesTheFocusInTheTabOrderAndSwitchesBack();
};

void MemoViewTest::textRoundTripsWithCrLf_data() {
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("text");
  QTest::newRow("empty") << QString() << QString();
  QTest::newRow("CR LF kept") << "a\r\n\r\nb\r\n"
                              << "a\r\n\r\nb\r\n";
  QTest::newRow("lone LF and CR") << "a\nb\rc"
                                  << "a\r\nb\r\nc";
  // The first CR stands alone and is a break of its own; only the second pairs with the LF. Two
  // breaks come out, not one or three.
  QTest::newRow("CR before CR LF") << "a\r\r\nb"
                                   << "a\r\n\r\nb";
  QTest::newRow("line and paragraph separators")
      << QString::fromUtf8("a\u2028b\u2029c") << "a\r\nb\r\nc";
  // The no-break space has to survive: QTextDocument's toPlainText() would turn it into an
  // ordinary space. The emoji takes two UTF-16 units, which must stay together.
  QTest::newRow("Chinese, emoji, no-break space, tab")
      << QString::fromUtf8("渐变\r\n😀\u00A0x\ty") << QString::fromUtf8("渐变\r\n😀\u00A0x\ty");
}

void MemoViewTest::textRoundTripsWithCrLf() {
  QFETCH(QString, input);
  QFETCH(QString, text);
  ShownMemo m;
  m.memo.SetText(input);
  QCOMPARE(m.memo.Text(), text);
  QCOMPARE(m.view().Text(), text);
}

// Rows may break lines with CR LF only, as the test strips and splits on that pair alone.
void MemoViewTest::wrappedLinesShowEveryCharacterOnce_data() {
  QTest::addColumn<QString>("text");
  QTest::newRow("empty") << QString();
  QTest::newRow("one short line") << "[color=#C0DCC0]x[/color]";
  QTest::newRow("very long line without spaces") << QString(5000, QLatin1Char('x'));
  QTest::newRow("long line with spaces")
      << QStringLiteral("lorem ipsum dolor sit amet ").repeated(200);
  QTest::newRow("CR LF lines, empty ones too")
      << "first\r\n\r\nthird line\r\n" + QString(300, QLatin1Char('w')) + "\r\n";
  QTest::newRow("Chinese") << QStringLiteral("渐变颜色测试，你好世界。").repeated(150);
  QTest::newRow("forum code of a mixed text") << ForumCode(MixedText(3000, 0));
  // The spaces alone are wider than the line, so this row covers spaces at a wrap: they must still
  // be there once the lines are joined.
  QTest::newRow("spaces wider than the line") << "a" + QString(400, QLatin1Char(' ')) + "b";
}

void MemoViewTest::wrappedLinesShowEveryCharacterOnce() {
  QFETCH(QString, text);
  ShownMemo m;
  m.memo.SetText(text);
  TMemoView &view = m.view();

  // Joined, the visual lines are the text without its line breaks.
  QString joined;
  for (int i = 0; i < view.LineCount(); ++i) {
    const QString line = view.LineText(i);
    QVERIFY2(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')),
             qPrintable(QStringLiteral("line %1 holds a line break").arg(i)));
    joined += line;
  }
  // Only the breaks are removed, so a character dropped, doubled or swallowed at a wrap makes the
  // two strings differ.
  QString flat = text;
  flat.remove(QStringLiteral("\r\n"));
  QCOMPARE(joined, flat);

  // Every paragraph starts a visual line of its own.
  const std::vector<qsizetype> offsets = LineOffsets(view);
  // A set, because empty lines repeat an offset.
  const std::set<qsizetype> starts(offsets.begin(), offsets.end());
  qsizetype at = 0;
  // "first", an empty paragraph and "third line" begin at 0, 5 and 5, and the one after them at
  // 15. An empty text still splits into one empty paragraph, so even an empty memo has to show a
  // line.
  for (const QString &paragraph : text.split(QStringLiteral("\r\n"))) {
    QVERIFY2(starts.count(at) == 1, qPrintable(QStringLiteral("paragraph at %1").arg(at)));
    at += paragraph.size();
  }
  // Each line of more than one character fits the width (trailing spaces may hang).
  const QFontMetricsF fm(view.font());
  const qreal width = view.viewport()->width() - 8;
  for (int i = 0; i < view.LineCount(); ++i) {
    QString line = view.LineText(i);
    while (line.endsWith(QLatin1Char(' ')))
      line.chop(1);
    // A line can't be broken below one character, so a single character wider than the memo has
    // nowhere else to go.
    if (line.size() <= 1) continue;
    // Advances are fractional; half a pixel is allowed for rounding.
    QVERIFY2(fm.horizontalAdvance(line) <= width + 0.5,
             qPrintable(QStringLiteral("line %1 is %2 px wide, more than %3")
                            .arg(i)
                            .arg(fm.horizontalAdvance(line))
                            .arg(width)));
  }
}

void MemoViewTest::wrapsWhereThePlainTextMemoWraps_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("width");
  QTest::newRow("forum code, one line") << ForumCode(MixedText(2000, 0)) << 481;
  QTest::newRow("forum code, lines of 72") << ForumCode(MixedText(2000, 72)) << 481;
  QTest::newRow("forum code, narrow") << ForumCode(MixedText(600, 0)) << 173;
  QTest::newRow("plain mixed text") << MixedText(4000, 0) << 481;
  QTest::newRow("plain mixed text, narrow") << MixedText(1500, 90) << 211;
}

// Lays the same text out in both widgets and compares the start offset of each visual line, then
// the scroll ranges. Both sides leave line breaks out of their offsets, otherwise they would drift
// apart by one or more at each paragraph.
void MemoViewTest::wrapsWhereThePlainTextMemoWraps() {
  QFETCH(QString, text);
  QFETCH(int, width);
  ShownMemo m(width);
  m.memo.SetText(text);

  // Qt's plain text memo, read-only, same font and size.
  QPlainTextEdit plain;
  plain.setFont(m.memo.font());
  plain.resize(width, 145);
  // Both bars stay on, as in ShownMemo, so that they take the same room from each viewport. Lines
  // can only wrap alike at equal widths, which is checked before any offset is compared.
  plain.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  plain.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  plain.setReadOnly(true);
  QString breaks = text;
  breaks.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  plain.setPlainText(breaks);
  plain.show();
  QVERIFY(QTest::qWaitForWindowExposed(&plain));
  QCOMPARE(m.view().viewport()->width(), plain.viewport()->width());

  std::vector<qsizetype> expected;
  qsizetype at = 0;
  for (QTextBlock b = plain.document()->begin(); b.isValid(); b = b.next()) {
    // The plain text layout works lazily: without this call, blocks outside the visible part could
    // report no lines.
    plain.document()->documentLayout()->blockBoundingRect(b); // lays the block out
    const QTextLayout *layout = b.layout();
    for (int i = 0; i < layout->lineCount(); ++i)
      expected.push_back(at + layout->lineAt(i).textStart());
    // A block's length counts its separator: "abc" has length 4 but moves the offset by 3. The
    // textStart() of a line is relative to its block, hence the sum with at.
    at += b.length() - 1;
  }
  const std::vector<qsizetype> actual = LineOffsets(m.view());
  // Runs over the common part first, so a failure names the first line that differs and shows its
  // text; the bare counts are compared afterwards.
  for (std::size_t i = 0; i < std::min(actual.size(), expected.size()); ++i)
    QVERIFY2(actual[i] == expected[i],
             qPrintable(QStringLiteral("line %1 starts at %2, the plain memo's at %3: \"%4\"")
                            .arg(i)
                            .arg(actual[i])
                            .arg(expected[i])
                            .arg(m.view().LineText(static_cast<int>(i)))));
  QCOMPARE(actual.size(), expected.size());
  // QPlainTextEdit scrolls by lines, not pixels, so equal values mean that the view counts in
  // lines too and fits as many on a page.
  QCOMPARE(m.view().verticalScrollBar()->maximum(), plain.verticalScrollBar()->maximum());
  QCOMPARE(m.view().verticalScrollBar()->pageStep(), plain.verticalScrollBar()->pageStep());
}

void MemoViewTest::selectAllAndCopyPutTheCrLfText() {
  ShownMemo m;
  const QString text = ForumCode(QStringLiteral("渐变\r\nAB\r\n")) + QStringLiteral("tail");
  m.memo.SetText(text);
  // A known value, so that a copy without a selection would show up as a change.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  m.memo.setFocus();
  // Keys go to whichever widget really received the focus, the view or a child of it, as they
  // would for a user.
  QWidget *target = QApplication::focusWidget();
  QVERIFY(target == &m.view() || m.view().isAncestorOf(target));
  QTest::keyClick(target, Qt::Key_C, Qt::ControlModifier); // nothing selected: nothing copied
  QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
  QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(target, Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QGuiApplication::clipboard()->text(), text);
  QCOMPARE(m.memo.Text(), text); // the memo is unchanged
}

void MemoViewTest::scrollingToTheEndShowsTheLastCharacters() {
  ShownMemo m;
  const QString text = ForumCode(MixedText(3000, 40)) + QStringLiteral("THE_END");
  m.memo.SetText(text);
  TMemoView &view = m.view();
  // Makes sure that there is far more text than fits in the viewport; otherwise the scrolling
  // checks below would prove nothing.
  QVERIFY(view.LineCount() > 50);
  QCOMPARE(view.FirstVisibleLine(), 0);

  QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
  QScrollBar *bar = view.verticalScrollBar();
  QCOMPARE(bar->value(), bar->maximum());
  const int last = view.LineCount() - 1;
  QVERIFY(view.LineText(last).endsWith(QStringLiteral("THE_END")));
  // The last line lies inside the viewport, and its text is painted there.
  const int top = (last - view.FirstVisibleLine()) * view.LineHeight();
  QVERIFY(top + view.LineHeight() <= view.viewport()->height());
  const QImage shown = view.viewport()->grab().toImage();
  const QColor base = view.palette().color(QPalette::Base);
  // Counts the pixels in that strip that differ from the background. Asking for more than 20 keeps
  // a few stray pixels from passing as text.
  int inked = 0;
  for (int y = top; y < top + view.LineHeight(); ++y)
    for (int x = 0; x < shown.width(); ++x)
      inked += QColor(shown.pixel(x, y)) != base;
  QVERIFY(inked > 20);

  // Back up a page and to the top.
  QTest::keyClick(&view, Qt::Key_PageUp);
  // The bar's unit is a line: Page Up takes off one page step, and Up then exactly one more.
  QCOMPARE(bar->value(), bar->maximum() - bar->pageStep());
  QTest::keyClick(&view, Qt::Key_Up);
  QCOMPARE(bar->value(), bar->maximum() - bar->pageStep() - 1);
  QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
  QCOMPARE(view.FirstVisibleLine(), 0);
}

void MemoViewTest::mouseDragSelectsAcrossLines() {
  ShownMemo m;
  const QString text = QStringLiteral("first line\r\nsecond line\r\nthird");
  m.memo.SetText(text);
  TMemoView &view = m.view();
  QWidget *vp = view.viewport();
  const int h = view.LineHeight();
  // Follows Qt's rules for mouse events: a move names no button of its own and carries the held
  // one in buttons, while a release names the button but no longer lists it as held.
  const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, vp->mapToGlobal(at),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(vp, &e);
  };
  // From before the first character to past the end of the second line.
  send(QEvent::MouseButtonPress, QPoint(2, 4 + h / 2), Qt::LeftButton);
  // The middle of the second line, with the text starting 4 pixels down: for a line height of 13
  // that is y = 23, inside 17 to 30.
  send(QEvent::MouseMove, QPoint(vp->width() - 5, 4 + h + h / 2), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, QPoint(vp->width() - 5, 4 + h + h / 2), Qt::NoButton);
  // The break between the lines is part of the selection, as CR LF; the one after "second line" is
  // not.
  QCOMPARE(view.SelectedText(), QStringLiteral("first line\r\nsecond line"));
  view.Copy();
  QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("first line\r\nsecond line"));
  // Below the last line: to the end of the text.
  send(QEvent::MouseButtonPress, QPoint(2, 4 + h / 2), Qt::LeftButton);
  // The new press starts a fresh selection. Although x is only 30, a point below the last line
  // counts as the end of the text, not as a column in "third".
  send(QEvent::MouseMove, QPoint(30, vp->height() - 2), Qt::LeftButton);
  QCOMPARE(view.SelectedText(), text);
  // A new text clears the selection.
  m.memo.SetText(QStringLiteral("new"));
  QCOMPARE(view.SelectedText(), QString());
}

void MemoViewTest::takesTheFocusInTheTabOrderAndSwitchesBack() {
  TForm form;
  form.SetClientSize(300, 200);
  auto *editor = new TMemo(&form);
  form.Place(editor, 0, 0, 300, 80);
  auto *box = new TMemo(&form);
  form.Place(box, 0, 90, 300, 80);
  box->setReadOnly(true);
  box->SetText(QStringLiteral("code\r\n"));
  auto *button = new TButton(QStringLiteral("copy"), &form);
  form.Place(button, 0, 175, 60, 20);
  form.SetTabOrder({editor, box, button});
  form.show();
  // Qt gives the keyboard focus only to widgets of the active window, so being exposed is not
  // enough here.
  QVERIFY(QTest::qWaitForWindowActive(&form));
  editor->setFocus();
  QTest::keyClick(editor, Qt::Key_Tab);
  // The view holds the focus, yet the memo reports it as its own, so code that asks the memo
  // needn't know about the view.
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(box->View()));
  QVERIFY(box->hasFocus());
  QTest::keyClick(box->View(), Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(button));

  // Editable again: the text is back in the editor, which takes typing.
  box->setReadOnly(false);
  // The view exists only while the memo is read-only. Pointers from View() must not be kept across
  // setReadOnly(); fetch them again, as the last check does.
  QCOMPARE(box->View(), nullptr);
  QCOMPARE(box->Text(), QStringLiteral("code\r\n"));
  box->setFocus();
  // Typing goes in at the cursor, so it is moved behind the final break for the x to land on the
  // last line.
  box->moveCursor(QTextCursor::End);
  QTest::keyClicks(box, QStringLiteral("x"));
  QCOMPARE(box->Text(), QStringLiteral("code\r\nx"));
  // Going back to read-only has to carry over what was typed, not the text the earlier view
  // showed.
  box->setReadOnly(true);
  QCOMPARE(box->View()->Text(), QStringLiteral("code\r\nx"));
}

// The application object has to exist before the tests create widgets, and outlive them. qExec()
// returns the number of failed tests, so the exit code is 0 only when all pass.
int main(int argc, char **argv) {
  auto app = TApplication::Initialize(argc, argv);
  MemoViewTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "memoview_test.moc"
