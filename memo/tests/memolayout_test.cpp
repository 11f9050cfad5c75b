// SPDX-License-Identifier: MIT
// The memo's layout without a widget: rows, positions and x offsets of a
// document's text in a made-up font whose widths are known exactly, the caret's steps and words.
#include "MemoDocument.h"
#include "MemoLayout.h"
#include "WordRuns.h"

#include <QTest>

using tintora::ui::MemoDocument;
using tintora::ui::MemoLayout;

namespace {

// Widths in pixels: letters 8, 'W' 12, 'i' 3.5, a space 4, a combining mark 0, an
// ideograph 16, a character beyond the BMP 20; the pair "AV" kerned by -2.
double FakeWidth(QStringView s) {
  // The range tests run from low to high, so a combining mark returns 0 before the later ones see
  // it. The separators U+2028 and U+2029 are below 0x2E80 and count 8, like letters.
  const auto one = [](char16_t c) -> double {
    if (c == u'W') return 12;
    if (c == u'i') return 3.5;
    if (c == u' ') return 4;
    if (c >= 0x0300 && c <= 0x036F) return 0;
    if (c >= 0x2E80) return 16;
    return 8;
  };
  // Has to come before the general case for two units, which would count each half of the pair as
  // 16 and give 32.
  if (s.size() == 2 && s[0].isHighSurrogate()) return 20;
  // "AV" gives 8 + 8 - 2 = 14. Order matters: "VA" stays at 16.
  if (s.size() == 2) return one(s[0].unicode()) + one(s[1].unicode()) - (s == u"AV" ? 2 : 0);
  return one(s[0].unicode());
}

// The text with "|" marking a position, and the text without it.
qsizetype Marked(QString &text) {
  // Changes the caller's string, so a test has to call this before it gives the text to the
  // document. The text must contain a marker.
  const qsizetype at = text.indexOf(QLatin1Char('|'));
  text.remove(at, 1);
  return at;
}

} // namespace

// Checks rows, x offsets, caret steps and word bounds of a MemoDocument's layout against numbers
// worked out by hand from FakeWidth. A test sets a text on a document and then reads the layout
// through Layout(). Positions count UTF-16 code units of the text after its line breaks have
// become CR LF, and expected pixels are multiplied by kUnit before comparing. The editing test has
// no numbers of its own: it compares an edited document with a second one given the finished text.
class MemoLayoutTest : public QObject {
  Q_OBJECT
private slots:
  void rowsOfATextWithItsLineBreaks_data();
  void rowsOfATextWithItsLineBreaks();
  void xOffsetOfAPosition_data();
  void xOffsetOfAPosition();
  void positionAtAnXOffset_data();
  void positionAtAnXOffset();
  void caretSteps_data();
  void caretSteps();
  void wordsAroundAPosition_data();
  void wordsAroundAPosition();
  void aNewMeasureChangesEveryWidth();
  void anEditLaysOutAsANewText_data();
  void anEditLaysOutAsANewText();
};

// A row's end is the position before its break, so the next row starts two later. Starts and ends
// refer to the text with CR LF breaks, not to the input.
void MemoLayoutTest::rowsOfATextWithItsLineBreaks_data() {
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QList<qsizetype>>("starts");
  QTest::addColumn<QList<qsizetype>>("ends");
  QTest::addColumn<double>("widest");
  QTest::newRow("empty") << ""
                         << "" << QList<qsizetype>{0} << QList<qsizetype>{0} << 0.0;
  QTest::newRow("one row") << "ab"
                           << "ab" << QList<qsizetype>{0} << QList<qsizetype>{2} << 16.0;
  // The break at the end opens one more row, empty, which starts and ends at 11. The widest row is
  // "WWW", 3 * 12 = 36.
  QTest::newRow("CR LF, an empty row, a last break")
      << "ab\r\n\r\nWWW\r\n"
      << "ab\r\n\r\nWWW\r\n"
      << QList<qsizetype>{0, 4, 6, 11} << QList<qsizetype>{2, 4, 9, 11} << 36.0;
  // The CR before CR LF is a break of its own, which gives the empty row at 9. The separators
  // break nothing, so the last row has five characters of 8 pixels, 40 in all.
  QTest::newRow("lone LF and CR, CR before CR LF; separators stay characters")
      << QString::fromUtf8("a\nb\rc\r\r\nd\u2028e\u2029f")
      << QString::fromUtf8("a\r\nb\r\nc\r\n\r\nd\u2028e\u2029f") << QList<qsizetype>{0, 3, 6, 9, 11}
      << QList<qsizetype>{1, 4, 7, 9, 16} << 40.0;
  // The long row runs from 3 to 5003 and is 5000 * 12 = 60000 wide. Its text column is left empty,
  // which skips the text comparison.
  QTest::newRow("the widest row is not the first")
      << "a\r\n" + QString(5000, QLatin1Char('W')) + "\r\nb"
      << "" << QList<qsizetype>{0, 3, 5005} << QList<qsizetype>{1, 5003, 5006} << 60000.0;
}

void MemoLayoutTest::rowsOfATextWithItsLineBreaks() {
  QFETCH(QString, input);
  QFETCH(QString, text);
  QFETCH(QList<qsizetype>, starts);
  QFETCH(QList<qsizetype>, ends);
  QFETCH(double, widest);
  MemoDocument document(FakeWidth);
  document.SetText(input);
  const MemoLayout &layout = document.Layout();
  // An empty expected text means "not checked", unless the input is empty too; then it is the real
  // expectation.
  if (!text.isEmpty() || input.isEmpty()) QCOMPARE(layout.Text(), text);
  // Has to come before the loop: a failed QCOMPARE leaves the function, so the indexes into starts
  // and ends stay in range.
  QCOMPARE(layout.RowCount(), starts.size());
  for (int row = 0; row < layout.RowCount(); ++row) {
    QCOMPARE(layout.RowStart(row), starts[row]);
    QCOMPARE(layout.RowEnd(row), ends[row]);
    QCOMPARE(layout.RowOf(starts[row]), row);
    // The position in front of a break still belongs to the row it ends, not to the next one.
    QCOMPARE(layout.RowOf(ends[row]), row);
  }
  QCOMPARE(layout.WidestRow(), tintora::ui::Fixed(widest * tintora::ui::kUnit));
}

void MemoLayoutTest::xOffsetOfAPosition_data() {
  QTest::addColumn<QString>("text"); // "|" marks the position
  QTest::addColumn<double>("x");
  QTest::newRow("start") << "|ab" << 0.0;
  QTest::newRow("end of a row") << "ab|" << 16.0;
  // Offsets count from the start of the position's own row. Position 5 is one letter into the row
  // that starts at 4, so x is 8.
  QTest::newRow("second row") << "ab\r\nc|d" << 8.0;
  QTest::newRow("fractional widths add up") << "iii|i" << 10.5;
  // The kerning is taken from the first letter: the pair is 14 wide and "V" alone 8, so "V" starts
  // at 6.
  QTest::newRow("a kerned pair: on its first character") << "A|V" << 6.0;
  QTest::newRow("a kerned pair, after it") << "AV|x" << 14.0;
  // Tab stops are 80 pixels apart, so a tab that begins at 8 ends at 80.
  QTest::newRow("tab to the next stop") << "a\t|b" << 80.0;
  // Ten letters end exactly at 80. A tab always moves on, so it goes to 160 rather than having no
  // width.
  QTest::newRow("tab at a stop goes to the next") << "aaaaaaaaaa\t|b" << 160.0;
  QTest::newRow("ideographs") << "中文|x" << 32.0;
  QTest::newRow("beyond the BMP is one character") << QString::fromUtf8("😀|x") << 20.0;
  QTest::newRow("a combining mark has no width") << QString::fromUtf8("e\u0301|x") << 8.0;
  QTest::newRow("far along a long row") << QString(3000, QLatin1Char('a')) + "中|" << 24016.0;
  // 2000 * 8 = 16000 is itself a multiple of 80, so the tab again adds a full 80.
  QTest::newRow("a tab far along a long row")
      << QString(2000, QLatin1Char('a')) + "\t|b" << 16080.0;
  // The leading "x" puts every pair at an odd position, so a mark kept at an even position would
  // split one. The sum is 8 + 1500 * 20 = 30008.
  QTest::newRow("pairs beyond the BMP across a mark")
      << "x" + QString::fromUtf8("😀").repeated(1500) + "|" << 30008.0;
}

void MemoLayoutTest::xOffsetOfAPosition() {
  QFETCH(QString, text);
  QFETCH(double, x);
  const qsizetype at = Marked(text);
  MemoDocument document(FakeWidth);
  document.SetText(text);
  const MemoLayout &layout = document.Layout();
  QCOMPARE(layout.X(at), tintora::ui::Fixed(x * tintora::ui::kUnit));
}

// "nearest" rounds to the closer edge of a character, "before" goes to its left edge. Both stay
// within the row for an x outside it.
void MemoLayoutTest::positionAtAnXOffset_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("row");
  QTest::addColumn<double>("x");
  QTest::addColumn<qsizetype>("nearest");
  QTest::addColumn<qsizetype>("before"); // the last position at or left of x
  QTest::newRow("left of the row") << "abcd" << 0 << -5.0 << qsizetype(0) << qsizetype(0);
  QTest::newRow("left half of a character") << "abcd" << 0 << 11.0 << qsizetype(1) << qsizetype(1);
  // The second letter spans 8 to 16. Its exact middle, 12, already counts as the right half, while
  // 11 in the case above goes left.
  QTest::newRow("right half of a character") << "abcd" << 0 << 12.0 << qsizetype(2) << qsizetype(1);
  QTest::newRow("on a boundary") << "abcd" << 0 << 16.0 << qsizetype(2) << qsizetype(2);
  QTest::newRow("past the end") << "abcd" << 0 << 1000.0 << qsizetype(4) << qsizetype(4);
  QTest::newRow("an ideograph") << "a中b" << 0 << 17.0 << qsizetype(2) << qsizetype(1);
  // The letter and its mark span 0 to 8 as one unit. From 7 the nearest edge is position 2, and
  // the last one at or left of it is 0; position 1 is never returned.
  QTest::newRow("never between a letter and its mark")
      << QString::fromUtf8("e\u0301x") << 0 << 7.0 << qsizetype(2) << qsizetype(0);
  QTest::newRow("never inside a surrogate pair")
      << QString::fromUtf8("😀x") << 0 << 9.0 << qsizetype(0) << qsizetype(0);
  QTest::newRow("second row") << "ab\r\ncd" << 1 << 9.0 << qsizetype(5) << qsizetype(5);
  // 2500 letters reach 20000, and 20003 is still left of the next letter's middle at 20004.
  QTest::newRow("far along a long row")
      << QString(3000, QLatin1Char('a')) << 0 << 20003.0 << qsizetype(2500) << qsizetype(2500);
}

void MemoLayoutTest::positionAtAnXOffset() {
  QFETCH(QString, text);
  QFETCH(int, row);
  QFETCH(double, x);
  QFETCH(qsizetype, nearest);
  QFETCH(qsizetype, before);
  MemoDocument document(FakeWidth);
  document.SetText(text);
  const MemoLayout &layout = document.Layout();
  const auto fixed = tintora::ui::Fixed(x * tintora::ui::kUnit);
  QCOMPARE(layout.PositionAt(row, fixed), nearest);
  QCOMPARE(layout.PositionBefore(row, fixed), before);
}

// Each row checks one step in both directions from the same place. At either end of the text, the
// step that would leave it stays where it is.
void MemoLayoutTest::caretSteps_data() {
  QTest::addColumn<QString>("text"); // "|" marks where the caret is
  QTest::addColumn<qsizetype>("next");
  QTest::addColumn<qsizetype>("previous");
  QTest::newRow("inside a row") << "a|bc" << qsizetype(2) << qsizetype(0);
  QTest::newRow("a line break is one step") << "ab|\r\ncd" << qsizetype(4) << qsizetype(1);
  QTest::newRow("back over a line break") << "ab\r\n|cd" << qsizetype(5) << qsizetype(2);
  QTest::newRow("a surrogate pair is one step")
      << QString::fromUtf8("x|😀y") << qsizetype(3) << qsizetype(0);
  QTest::newRow("a letter with its mark is one step")
      << QString::fromUtf8("|e\u0301x") << qsizetype(2) << qsizetype(0);
  QTest::newRow("end of the text") << "ab|" << qsizetype(2) << qsizetype(1);
  QTest::newRow("start of the text") << "|ab" << qsizetype(1) << qsizetype(0);
}

void MemoLayoutTest::caretSteps() {
  QFETCH(QString, text);
  QFETCH(qsizetype, next);
  QFETCH(qsizetype, previous);
  const qsizetype at = Marked(text);
  MemoDocument document(FakeWidth);
  document.SetText(text);
  const MemoLayout &layout = document.Layout();
  QCOMPARE(layout.NextPosition(at), next);
  QCOMPARE(layout.PreviousPosition(at), previous);
}

// nextWord and previousWord are where the caret would go, wordStart and wordEnd the bounds of the
// word at the position, with the end one past its last character.
void MemoLayoutTest::wordsAroundAPosition_data() {
  QTest::addColumn<QString>("text"); // "|" marks the position
  QTest::addColumn<qsizetype>("nextWord");
  QTest::addColumn<qsizetype>("previousWord");
  QTest::addColumn<qsizetype>("wordStart");
  QTest::addColumn<qsizetype>("wordEnd");
  QTest::newRow("inside a word") << "hel|lo world" << qsizetype(6) << qsizetype(0) << qsizetype(0)
                                 << qsizetype(5);
  QTest::newRow("before a space: the word before it")
      << "hello| world" << qsizetype(6) << qsizetype(0) << qsizetype(0) << qsizetype(5);
  // Both spaces are skipped going forward, to "b" at 3, while the word at the position is the "a"
  // before them.
  QTest::newRow("between spaces: the word before them")
      << "a | b" << qsizetype(3) << qsizetype(0) << qsizetype(0) << qsizetype(1);
  // The apostrophe at 3 ends "don" and is followed by "t" at 4, so the next word is only one
  // position away.
  QTest::newRow("an apostrophe is a run of its own")
      << "don|'t \U0001F600a" << qsizetype(4) << qsizetype(0) << qsizetype(3) << qsizetype(4);
  // The emoji takes 6 and 7 and the letter 8, so the word ends at 9, which is also the end of the
  // text.
  QTest::newRow("an emoji and a letter are one word")
      << "don't |\U0001F600a" << qsizetype(9) << qsizetype(4) << qsizetype(6) << qsizetype(9);
  QTest::newRow("forum code: the tag's name, then the run of punctuation")
      << "[co|lor=#C0DCC0]x[/color]" << qsizetype(6) << qsizetype(1) << qsizetype(1)
      << qsizetype(6);
  QTest::newRow("a line break is one step")
      << "ab|\r\ncd" << qsizetype(4) << qsizetype(0) << qsizetype(0) << qsizetype(2);
  // Going back stops at 2, the end of the row above, and not at the start of "ab".
  QTest::newRow("back over a line break")
      << "ab\r\n|cd" << qsizetype(6) << qsizetype(2) << qsizetype(4) << qsizetype(6);
}

void MemoLayoutTest::wordsAroundAPosition() {
  QFETCH(QString, text);
  QFETCH(qsizetype, nextWord);
  QFETCH(qsizetype, previousWord);
  QFETCH(qsizetype, wordStart);
  QFETCH(qsizetype, wordEnd);
  const qsizetype at = Marked(text);
  MemoDocument document(FakeWidth);
  document.SetText(text);
  const MemoLayout &layout = document.Layout();
  // These functions are found through the namespace of their layout argument, so they need no
  // using declaration here.
  QCOMPARE(NextWordStart(layout, at), nextWord);
  QCOMPARE(PreviousWordStart(layout, at), previousWord);
  const auto word = WordAt(layout, at);
  QCOMPARE(word.first, wordStart);
  QCOMPARE(word.second, wordEnd);
}

// The layout is taken once, before the measure changes. The same reference has to show the new
// widths without the text being set again.
void MemoLayoutTest::aNewMeasureChangesEveryWidth() {
  MemoDocument document(FakeWidth);
  document.SetText(QString(2000, QLatin1Char('a')) + QStringLiteral("\r\nb"));
  const MemoLayout &layout = document.Layout();
  QCOMPARE(layout.X(1500), tintora::ui::Fixed(1500 * 8 * tintora::ui::kUnit));
  // Counts 5 pixels for each code unit, so position 1500 moves from 12000 to 7500 and the widest
  // row shrinks from 16000 to 10000.
  document.SetMeasure([](QStringView s) { return 5.0 * double(s.size()); });
  QCOMPARE(layout.X(1500), tintora::ui::Fixed(1500 * 5 * tintora::ui::kUnit));
  QCOMPARE(layout.WidestRow(), tintora::ui::Fixed(2000 * 5 * tintora::ui::kUnit));
}

// An edit lays out again only the rows it touched; the rows, marks and widest row are
// then those of the new text laid out whole.
void MemoLayoutTest::anEditLaysOutAsANewText_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QList<qsizetype>>("edits"); // from, to, then the inserted text's length
  QTest::addColumn<QString>("inserted");
  const QString longRow = QString(3000, QLatin1Char('a'));
  const auto row = [](const char *name, const QString &text, QList<qsizetype> edits,
                      const char *inserted) {
    QTest::newRow(name) << text << edits << QString::fromUtf8(inserted);
  };
  row("typing at the end", QStringLiteral("ab\r\ncd"), {6, 6}, "x");
  row("a line break typed in the middle row", QStringLiteral("ab\r\ncd\r\nef"), {5, 5}, "\n");
  // The selection runs from the end of "ab" to the start of "ef" and takes in two breaks and a
  // whole row, which leaves the single row "abef".
  row("rows joined", QStringLiteral("ab\r\ncd\r\nef"), {2, 8}, "");
  // The widest row becomes "ww", 16 pixels, so the widest has to be looked for again among the
  // rows the edit did not touch.
  row("the widest row shortened", QStringLiteral("short\r\nthe widest row\r\nmid"), {7, 20}, "w");
  // The first row shrinks to "e", but the other "same" keeps the widest width at 32.
  row("one of two widest rows shortened", QStringLiteral("same\r\nsame\r\nx"), {0, 3}, "");
  // The row shrinks from 3000 characters to 10 + 2 + 500 = 512, so whatever was kept for positions
  // beyond that no longer applies.
  row("a long row cut before its marks", longRow + "\r\nb" + longRow, {10, 2500}, "Wi");
  row("rows pasted into a long row", "b" + longRow + "\r\nend", {2000, 2000}, "x\ny\rz");
  row("everything replaced", QStringLiteral("ab\r\ncd"), {0, 6}, "new");
}

// The two numbers in edits are the selection that the inserted text replaces; equal numbers insert
// without removing anything.
void MemoLayoutTest::anEditLaysOutAsANewText() {
  QFETCH(QString, text);
  QFETCH(QList<qsizetype>, edits);
  QFETCH(QString, inserted);
  MemoDocument editedText(FakeWidth);
  editedText.SetText(text);
  // A second edit after the first, so that kept marks and widths are used again.
  editedText.SetSelection(edits[0], edits[1]);
  editedText.Insert(inserted);
  // Inserting at the very start moves every later position by one, so the starts of rows that were
  // not laid out again have to move too.
  editedText.SetSelection(0, 0);
  editedText.Insert(QStringLiteral("W"));
  const MemoLayout &edited = editedText.Layout();
  MemoDocument wholeText(FakeWidth);
  // Uses the edited document's own text, so the comparison covers the layout only and not whether
  // the text itself is right.
  wholeText.SetText(edited.Text());
  const MemoLayout &whole = wholeText.Layout();
  QCOMPARE(edited.RowCount(), whole.RowCount());
  QCOMPARE(edited.WidestRow(), whole.WidestRow());
  for (int r = 0; r < whole.RowCount(); ++r) {
    QCOMPARE(edited.RowStart(r), whole.RowStart(r));
    QCOMPARE(edited.RowEnd(r), whole.RowEnd(r));
    // Samples every 97th position to keep the long rows quick. The row's end, which this stride
    // can miss, is compared separately below.
    for (qsizetype at = whole.RowStart(r); at <= whole.RowEnd(r); at += 97)
      QCOMPARE(edited.X(at), whole.X(at));
    QCOMPARE(edited.X(whole.RowEnd(r)), whole.X(whole.RowEnd(r)));
    // Half the row's width is an x inside the row, so this also tests the way back from an offset
    // to a position.
    QCOMPARE(edited.PositionAt(r, whole.X(whole.RowEnd(r)) / 2),
             whole.PositionAt(r, whole.X(whole.RowEnd(r)) / 2));
  }
}

// Needs no GUI application, because the widths come from plain functions and no font or widget is
// used.
QTEST_GUILESS_MAIN(MemoLayoutTest)

#include "memolayout_test.moc"
