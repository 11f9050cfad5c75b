// SPDX-License-Identifier: MIT
// The memo's keys: the caret and the selection moved, the edits and their undo, the
// keys taken before a window's shortcuts, copying, and edits that leave the text Qt's
// box leaves.
#include "MemoViewSupport.h"

using namespace tintora::ui;
using namespace tintora::testing::memo;
using tintora::testing::SampleQString;

// Sends key presses to a memo and checks the text, the anchor and the caret they leave. Qt Test
// runs a test once for each row that the function of the same name ending in _data adds, and every
// run sets up a memo of its own. Positions count UTF-16 code units, and a line break in the memo
// is the two characters CR LF. The tables hold the expected results, except for
// editsAgreeWithQtsMemo, where a Qt memo driven with the same input supplies them. Press takes a
// string of keys separated by spaces, so one row can hold a whole sequence.
class MemoKeysTest : public QObject {
  Q_OBJECT
private slots:
  void keysMoveTheCaretAndSelect_data();
  void keysMoveTheCaretAndSelect();
  void keysEdit_data();
  void keysEdit();
  void readOnlyTakesNoEdits();
  void editingKeysComeBeforeShortcuts_data();
  void editingKeysComeBeforeShortcuts();
  void selectAllAndCopyPutTheCrLfText();
  void editsAgreeWithQtsMemo_data();
  void editsAgreeWithQtsMemo();
};

// Each row starts with the caret at "from" and nothing selected. Where the expected anchor and
// caret are equal, the keys must leave no selection behind.
void MemoKeysTest::keysMoveTheCaretAndSelect_data() {
  // Rows: "abcdef ghij" (0-11), "abcdef" (13-19), "" (21), "abcdef ghij " and 300 x (23-335).
  QTest::addColumn<qsizetype>("from");
  QTest::addColumn<QString>("keys");
  QTest::addColumn<qsizetype>("anchor");
  QTest::addColumn<qsizetype>("caret");
  // The last row starts at 23 and holds the 12 characters "abcdef ghij " and 300 x, so the text
  // ends at 335.
  const qsizetype end = 23 + 12 + 300;
  const auto row = [&](const char *name, qsizetype from, const char *keys, qsizetype anchor,
                       qsizetype caret) {
    QTest::newRow(name) << from << QString::fromLatin1(keys) << anchor << caret;
  };
  row("Right", 0, "Right", 1, 1);
  row("Left at the start stays", 0, "Left", 0, 0);
  // The break lies at 11 and 12, and one step crosses both characters. Position 12, between CR and
  // LF, is no place for the caret.
  row("Right over a line break", 11, "Right", 13, 13);
  row("Left over a line break", 13, "Left", 11, 11);
  row("Shift+Right selects", 0, "Shift+Right Shift+Right Shift+Right", 0, 3);
  row("Left ends a selection at its start", 0, "Shift+Right Shift+Right Left", 0, 0);
  row("Right ends a selection at its end", 0, "Shift+Right Shift+Right Right", 2, 2);
  row("End", 2, "End", 11, 11);
  row("Home", 5, "Home", 0, 0);
  row("Shift+End", 2, "Shift+End", 2, 11);
  // Column 3 of the first row is column 3 of the second: 13 + 3 = 16.
  row("Down keeps the column", 3, "Down", 16, 16);
  row("Up at the first row stays", 3, "Up", 3, 3);
  // Column 9 does not fit the next two rows, which end at columns 6 and 0. The goal has to survive
  // them, so that the third Down lands at 23 + 9 = 32 and not at the start of the row.
  row("Down keeps its goal over shorter rows", 9, "Down Down Down", 32, 32);
  row("Shift+Down selects", 3, "Shift+Down", 3, 16);
  // Ctrl+Right goes past the space to the start of "ghij" at 7, not to the end of "abcdef" at 6.
  row("Ctrl+Right to the next word", 0, "Ctrl+Right", 7, 7);
  row("Ctrl+Left to the word's start", 9, "Ctrl+Left", 7, 7);
  row("Shift+Ctrl+Right", 0, "Shift+Ctrl+Right", 0, 7);
  row("Ctrl+End", 0, "Ctrl+End", end, end);
  row("Ctrl+Home", end, "Ctrl+Home", 0, 0);
  row("Shift+Ctrl+End", 5, "Shift+Ctrl+End", 5, end);
  // The caret lands far to the right here, so this row also exercises the sideways scrolling that
  // the check at the end of the test relies on.
  row("End of the long row", 23, "End", end, end);
  // There are only four rows, so a page reaches the last one, and the column is kept: 23 + 3 = 26.
  row("PgDown to the last row", 3, "PgDown", 26, 26);
  row("PgUp back", 26, "PgUp", 3, 3);
}

void MemoKeysTest::keysMoveTheCaretAndSelect() {
  QFETCH(qsizetype, from);
  QFETCH(QString, keys);
  QFETCH(qsizetype, anchor);
  QFETCH(qsizetype, caret);
  ShownMemo m;
  m.memo.SetText("abcdef ghij\r\nabcdef\r\n\r\nabcdef ghij " + QString(300, QLatin1Char('x')));
  MemoView &view = m.memo;
  // Anchor and caret in the same place select nothing, so a selection found afterwards was made by
  // the keys.
  view.SetSelection(from, from);
  Press(&view, keys);
  QCOMPARE(view.Anchor(), anchor);
  QCOMPARE(view.CursorPosition(), caret);
  // The caret is in sight: the view scrolled to it where needed.
  const QRect at = view.CharacterRect(caret);
  // Tests the left edge of the character's rectangle, halfway down, because that is where the
  // caret stands. The rest of the character may lie outside the view.
  QVERIFY2(view.viewport()->rect().contains(QPoint(at.left(), at.center().y())),
           qPrintable(QStringLiteral("caret at %1,%2").arg(at.left()).arg(at.top())));
}

// The markers are not part of the text; keysEdit takes them out and uses their places as
// positions.
void MemoKeysTest::keysEdit_data() {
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
  // The caret is at 4, behind CR LF. Both characters go in one press, since removing just the LF
  // would leave a lone CR.
  QTest::newRow("Backspace joins two lines") << "ab\r\n|cd"
                                             << "Backspace"
                                             << "ab|cd";
  // The emoji is two code units, so the caret goes from 3 to 1. Removing one unit would leave half
  // a pair.
  QTest::newRow("Backspace takes a surrogate pair whole") << QString::fromUtf8("x😀|") << "Backspace"
                                                          << "x|";
  // With nothing to delete, the text stays the same and the Change signal must stay silent too.
  // The same goes for the next two cases.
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
  // Both keys insert a full CR LF, so two presses add four characters and move the caret from 1 to
  // 5.
  QTest::newRow("keypad Enter, Shift+Enter") << "a|b"
                                             << "Enter Shift+Return"
                                             << "a\r\n\r\n|b";
  // Deletes from the caret at 9 back to the start of its word at 6 and leaves the rest of the
  // word, "ld".
  QTest::newRow("Ctrl+Backspace: a word back") << "hello wor|ld"
                                               << "Ctrl+Backspace"
                                               << "hello |ld";
  // Deletes up to the start of the next word, so the space goes together with "lo".
  QTest::newRow("Ctrl+Delete: to the next word") << "hel|lo world"
                                                 << "Ctrl+Del"
                                                 << "hel|world";
  // The three letters form a single undo step, so one Ctrl+Z removes them all and leaves the "x"
  // that was set before.
  QTest::newRow("Ctrl+Z takes back a typed word at once") << "x|"
                                                          << "type:abc Ctrl+Z"
                                                          << "x|";
  QTest::newRow("Ctrl+Z, then Ctrl+Y") << "ab|"
                                       << "Backspace Ctrl+Z Ctrl+Y"
                                       << "a|";
  // Three undos have to be enough for everything typed: the letter "c", the line break, and "ab"
  // together.
  QTest::newRow("undo back to the start") << "|"
                                          << "type:ab Return type:c Ctrl+Z Ctrl+Z Ctrl+Z"
                                          << "|";
  // The cut leaves "ad" with the caret at 1. End moves it to 2, so the paste shows that the
  // clipboard holds "bc" and that it goes in at the new caret.
  QTest::newRow("Ctrl+X, then Ctrl+V") << "a[bc]d"
                                       << "Ctrl+X End Ctrl+V"
                                       << "adbc|";
  // The first break is written for Press as a backslash and an n, the second is a bare CR
  // character. Both have to arrive in the text as CR LF.
  QTest::newRow("pasted line breaks as CR LF") << "|."
                                               << "clip:x\\ny\r Ctrl+V"
                                               << "x\r\ny\r\n|.";
  // A paste is undone as one step even when it brings a line break.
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
  // The thumb and its skin tone are two surrogate pairs, so four code units go in and the caret
  // ends at 5, behind both.
  typed("an emoji with its skin tone", "\U0001F44D\U0001F3FD", "a\U0001F44D\U0001F3FD|b");
  typed("a mathematical letter", "\U0001D400", "a\U0001D400|b");
  typed("a zero-width joiner", "\u200D", "a\u200D|b");
  typed("a zero-width non-joiner", "\u200C", "a\u200C|b");
  typed("a soft hyphen", "\u00AD", "a\u00AD|b");
  typed("a left-to-right mark", "\u200E", "a\u200E|b");
  typed("a private-use character", "\uE000", "a\uE000|b");
  // Unlike a pasted LF, this character is not turned into CR LF and starts no new row.
  typed("a line separator stays one", "\u2028", "a\u2028|b");
  typed("a paragraph separator stays one", "\u2029", "a\u2029|b");
  typed("an accented letter", "\u00E9", "a\u00E9|b");
  typed("an ideograph", "\u4E2D", "a\u4E2D|b");
  // Text and result are the same here, so keysEdit also demands that no Change signal comes.
  typed("a control character types nothing", "\x1b", "a|b");
  QTest::newRow("an emoji over a selection replaces it")
      << "a[bc]d" << QString::fromUtf8("text:\U0001F600") << QString::fromUtf8("a\U0001F600|d");
  QTest::newRow("a joiner over a selection replaces it")
      << "a[bc]d" << QString::fromUtf8("text:\u200D") << QString::fromUtf8("a\u200D|d");
}

// Places the caret or selection from the markers, sends the keys, then compares text, caret and
// signal with what the row expects.
void MemoKeysTest::keysEdit() {
  QFETCH(QString, text);
  QFETCH(QString, keys);
  QFETCH(QString, result);
  ShownMemo m(false);
  // The opening marker has to be removed before the closing one is looked up, so that both indexes
  // count in the text without markers. "a[bc]d" gives anchor 1, then "abc]d" gives caret 3, and
  // the text is "abcd".
  qsizetype anchor = text.indexOf(QLatin1Char('['));
  if (anchor >= 0) {
    text.remove(anchor, 1);
  } else {
    anchor = text.indexOf(QLatin1Char('|'));
    text.remove(anchor, 1);
  }
  // A text marked with "|" has no closing bracket, so the caret falls back to the anchor and
  // nothing is selected.
  qsizetype caret = text.indexOf(QLatin1Char(']'));
  if (caret >= 0)
    text.remove(caret, 1);
  else
    caret = anchor;
  m.memo.SetText(text);
  m.memo.SetSelection(anchor, caret);
  // Made after SetText and SetSelection, so that it counts only the signals the keys cause.
  QSignalSpy changed(&m.memo, &MemoView::Change);
  Press(&m.memo, keys);
  const qsizetype at = result.indexOf(QLatin1Char('|'));
  // With its marker gone, result can be compared with the memo's text and, in the last check, with
  // the starting text.
  result.remove(at, 1);
  QCOMPARE(m.memo.Text(), result);
  QCOMPARE(m.memo.CursorPosition(), at);
  // After any of these edits the selection is gone, so the anchor has to follow the caret.
  QCOMPARE(m.memo.Anchor(), at);
  // Keys that leave the text as it was and undo nothing change nothing.
  QCOMPARE(changed.isEmpty(), result == text && !keys.contains(QLatin1String("Ctrl+Z")));
}

// Sends each kind of edit to a read-only memo: typing, deleting, a line break, paste, cut, undo
// and an input method's commit.
void MemoKeysTest::readOnlyTakesNoEdits() {
  ShownMemo m;
  m.memo.SetText(QStringLiteral("code"));
  // Selects "co" so that Backspace, Del and Ctrl+X would have something to remove if they were
  // obeyed.
  m.memo.SetSelection(0, 2);
  QSignalSpy changed(&m.memo, &MemoView::Change);
  Press(&m.memo, QStringLiteral("type:x Backspace Del Return clip:y Ctrl+V Ctrl+X Ctrl+Z"));
  // The commit is sent straight to the memo as an event, so the memo itself has to refuse it,
  // whatever it answers to Qt::ImEnabled.
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("你"));
  QApplication::sendEvent(&m.memo, &commit);
  QCOMPARE(m.memo.Text(), QStringLiteral("code"));
  QCOMPARE(changed.count(), 0);
  QVERIFY(!m.memo.inputMethodQuery(Qt::ImEnabled).toBool());
  QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("y")); // Ctrl+X cut nothing
}

// A key the box takes is its own even where the window has a shortcut on it; one it
// does not take (an editing key while read-only) goes to the shortcut.
void MemoKeysTest::editingKeysComeBeforeShortcuts_data() {
  QTest::addColumn<bool>("readOnly");
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("text");  // after the key
  QTest::addColumn<bool>("shortcut"); // whether the shortcut ran
  // The box holds "ab" and then gets "cd" typed, so the undo of one step leaves "ab".
  QTest::newRow("Ctrl+Z") << false << "Ctrl+Z"
                          << "ab" << false;
  QTest::newRow("Backspace") << false << "Backspace"
                             << "abc" << false;
  // The key is pressed without Shift, so it types a small "q".
  QTest::newRow("a letter") << false << "Q"
                            << "abcdq" << false;
  // Moving the caret leaves the text alone, so here only the silent shortcut shows that the box
  // took the key.
  QTest::newRow("Ctrl+Left") << false << "Ctrl+Left"
                             << "abcd" << false;
  // Selecting is no edit, so a read-only box still keeps this key for itself.
  QTest::newRow("Ctrl+A, read-only") << true << "Ctrl+A"
                                     << "abcd" << false;
  QTest::newRow("Backspace, read-only") << true << "Backspace"
                                        << "abcd" << true;
  QTest::newRow("F5 is no key of the box") << false << "F5"
                                           << "abcd" << true;
}

// Qt offers a key to the focused widget as a ShortcutOverride event first. If the widget accepts
// it, the key arrives as an ordinary press and the shortcut does not run.
void MemoKeysTest::editingKeysComeBeforeShortcuts() {
  QFETCH(bool, readOnly);
  QFETCH(QString, key);
  QFETCH(QString, text);
  QFETCH(bool, shortcut);
  QWidget form;
  form.resize(300, 200);
  auto *box = new MemoView(&form);
  box->setGeometry(0, 0, 300, 150);
  box->SetText(QStringLiteral("ab"));
  box->SetSelection(2, 2);
  // Typed rather than set with SetText, so that Ctrl+Z has a step to undo. It has to come before
  // SetReadOnly, which would make the box refuse it.
  Press(box, QStringLiteral("type:cd"));
  box->SetReadOnly(readOnly);
  QAction action(&form);
  action.setShortcut(QKeySequence::fromString(key));
  // This context lets the shortcut run while the focus is on the box, as long as the window is
  // active; hence the wait below.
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

void MemoKeysTest::selectAllAndCopyPutTheCrLfText() {
  ShownMemo m;
  const QString text = QStringLiteral("[color=#C0DCC0]渐[/color][color=#A8D1A8]变[/color]\r\n"
                                      "[color=#78BA78]A[/color][color=#60AE60]B[/color]\r\ntail");
  m.memo.SetText(text);
  // A known value that would be lost if Ctrl+C with an empty selection still wrote to the
  // clipboard.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  m.memo.setFocus();
  // The keys go to whichever widget has the focus, as they would for a user. The check that
  // follows makes sure that this is the memo itself and not a widget inside it.
  QWidget *target = QApplication::focusWidget();
  QCOMPARE(target, &m.memo);
  QTest::keyClick(target, Qt::Key_C, Qt::ControlModifier); // nothing selected: nothing copied
  QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
  QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(target, Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QGuiApplication::clipboard()->text(), text);
  QCOMPARE(m.memo.Text(), text); // the memo is unchanged
}

// The same keys and clicks on the memo and on Qt's memo leave the same text: each
// case ends by typing "#", which shows where the caret is and replaces a selection.
void MemoKeysTest::editsAgreeWithQtsMemo_data() {
  QTest::addColumn<QString>("text"); // line breaks as LF
  QTest::addColumn<int>("caret");    // in the text with LF breaks
  QTest::addColumn<int>("click");    // a double-click on this character first, or -1
  QTest::addColumn<QString>("keys"); // as Press reads them
  const auto row = [](const char *name, const char *text, int caret, int click, const char *keys) {
    // The tables write characters as escapes in plain strings, which are read as UTF-8 here.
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
  // The caret is at 3 in the LF text, before "c", which is 4 in the memo's own text.
  row("Ctrl+Delete at a row's start undone", "ab\ncd", 3, -1, "Ctrl+Del Ctrl+Z");
  row("Shift+Up on the first row", "ab\ncd", 1, -1, "Shift+Up");
  row("Shift+Down on the last row", "ab\ncd", 4, -1, "Shift+Down");
  // A caret of -1 leaves the caret unset, because the double-click decides where it goes.
  row("a double-click on ideographs", "x \u4e2d\u6587\u5b57\u597d y", -1, 3, "");
  row("a double-click on commas", "x ,,,, y", -1, 3, "");
  row("a double-click on a number in a list", "1,2,3,4,5", -1, 2, "");
  // Sequences and right-to-left runs, by keys and double-clicks.
  const char *flags = "a\U0001F1E8\U0001F1F3\U0001F1E8\U0001F1F3b";
  row("Backspace after two flags", flags, 9, -1, "Backspace");
  row("Delete before two flags", flags, 1, -1, "Del");
  row("Right over a flag", flags, 1, -1, "Right");
  row("Shift+Left over a flag, typed over", flags, 9, -1, "Shift+Left");
  // Three emoji of two units and two joiners make eight units, so the family spans positions 1 to
  // 9.
  const char *family = "x\U0001F468\u200D\U0001F469\u200D\U0001F467y";
  row("Delete before a family", family, 1, -1, "Del");
  row("Backspace after a family", family, 9, -1, "Backspace");
  row("Left over a family", family, 9, -1, "Left");
  row("Backspace after a skin tone", "a\U0001F44D\U0001F3FDb", 5, -1, "Backspace");
  row("Backspace after marks", "ae\u0301\u0323b", 4, -1, "Backspace");
  row("Delete before marks", "ae\u0301\u0323b", 1, -1, "Del");
  row("Left over marks", "ae\u0301\u0323b", 4, -1, "Left");
  row("Backspace after Hangul jamo", "a\u1100\u1161\u11A8b", 4, -1, "Backspace");
  // The caret's place above need not match a boundary between flags. The memo has to choose the
  // same boundary as Qt's memo.
  row("Down into a row of flags",
      "abcdefghijkl\n\U0001F1E8\U0001F1F3\U0001F1E8\U0001F1F3"
      "\U0001F1E8\U0001F1F3\U0001F1E8\U0001F1F3",
      7, -1, "Down");
  // The first row has 13 characters and its LF, so the second starts at 14 and the caret at 24 is
  // in its column 10.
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

// Runs the same click and keys on both boxes and compares only the text. The typed "#" makes a
// difference in caret or selection visible there.
void MemoKeysTest::editsAgreeWithQtsMemo() {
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
    // Qt's memo gives the rectangle of a cursor, not of a character. The middle between the
    // cursors before and after the character is the point to click, and it holds in right-to-left
    // text too, where the second one lies further left.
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
  // toPlainText gives LF for a line break, so the memo's CR LF is reduced to LF before comparing.
  QCOMPARE(m.memo.Text().replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
           q.plain.toPlainText());
}

// Creates a QApplication, which the widgets of these tests need.
QTEST_MAIN(MemoKeysTest)

#include "memokeys_test.moc"
