// SPDX-License-Identifier: MIT
// The memo's document without a widget: the edits with their undo and redo steps,
// what each edit reports, the caret keys and the selection, in a made-up font where
// every character is 8 pixels wide.
#include "MemoDocument.h"

#include <QHash>
#include <QTest>

#include <optional>

using tintora::ui::MemoDocument;
using Step = MemoDocument::Step;
using Edit = std::optional<MemoDocument::Edit>;

Q_DECLARE_METATYPE(Edit)

namespace {

double EightPixelsEach(QStringView s) { return 8.0 * static_cast<double>(s.size()); }

// A document holding a marked text: "|" is the caret, "[" the anchor (at the caret when
// there is no "[").
void SetMarked(MemoDocument &model, QString marked) {
  const qsizetype caret = marked.indexOf(QLatin1Char('|'));
  const qsizetype anchor = marked.indexOf(QLatin1Char('['));
  marked.remove(QLatin1Char('|')).remove(QLatin1Char('['));
  model.SetText(marked);
  if (anchor < 0)
    model.SetSelection(caret, caret);
  else
    model.SetSelection(anchor - (caret < anchor), caret - (anchor < caret));
}

// The document's text marked as SetMarked reads it.
QString Marked(const MemoDocument &model) {
  QString text = model.Text();
  const qsizetype caret = model.Position();
  const qsizetype anchor = model.Anchor();
  if (anchor > caret) text.insert(anchor, QLatin1Char('['));
  text.insert(caret, QLatin1Char('|'));
  if (anchor < caret) text.insert(anchor, QLatin1Char('['));
  return text;
}

// Runs commands on a document, as keys and the mouse would, and returns what the last
// one edited (nothing for a command that edits nothing):
//   type:abc    types a, b and c, one key each     insert:x   pastes x
//   back, del   Backspace, Delete                  wordback, worddel   with Ctrl
//   commit:x:s:n   an input method's commit of x over n units s from the caret
//   undo, redo, select:anchor:caret, click:n (a click at position n)
//   char+ word- row+ page- edge+ text-   a caret key forward (+) or back (-);
//                                        shift+ before it selects; a page is 2 rows
//   wordat:n, wordsto:n   a double-click at n, and a drag on from it to n
//   rowat:n, rowsto:n     a triple-click at n, and a drag on from it to n
Edit Run(MemoDocument &model, const QStringList &commands) {
  static const QHash<QString, Step> kSteps = {
      {QStringLiteral("char"), Step::Character}, {QStringLiteral("word"), Step::Word},
      {QStringLiteral("row"), Step::Row},        {QStringLiteral("page"), Step::Page},
      {QStringLiteral("edge"), Step::RowEdge},   {QStringLiteral("text"), Step::TextEdge}};
  Edit last;
  std::optional<MemoDocument::Range> word;
  for (const QString &command : commands) {
    const QString name = command.section(QLatin1Char(':'), 0, 0);
    const QString arg = command.section(QLatin1Char(':'), 1);
    const auto number = [&](int i) { return command.section(QLatin1Char(':'), i, i).toLongLong(); };
    last.reset();
    if (name == QLatin1String("type")) {
      for (qsizetype i = 0; i < arg.size(); ++i) {
        const qsizetype length = arg[i].isHighSurrogate() ? 2 : 1;
        last = model.Type(arg.mid(i, length));
        i += length - 1;
      }
    } else if (name == QLatin1String("insert")) {
      last = model.Insert(arg);
    } else if (name == QLatin1String("back")) {
      last = model.DeleteBack();
    } else if (name == QLatin1String("del")) {
      last = model.DeleteForward();
    } else if (name == QLatin1String("wordback")) {
      last = model.DeleteWordBack();
    } else if (name == QLatin1String("worddel")) {
      last = model.DeleteWordForward();
    } else if (name == QLatin1String("commit")) {
      last = model.Commit(command.section(QLatin1Char(':'), 1, 1), number(2), number(3));
    } else if (name == QLatin1String("undo")) {
      last = model.Undo();
    } else if (name == QLatin1String("redo")) {
      last = model.Redo();
    } else if (name == QLatin1String("select")) {
      model.SetSelection(number(1), number(2));
    } else if (name == QLatin1String("click")) {
      model.Click(number(1), false);
    } else if (name == QLatin1String("wordat")) {
      word = model.SelectWordAt(number(1));
    } else if (name == QLatin1String("rowat")) {
      word = model.SelectRowAt(number(1));
    } else if (name == QLatin1String("rowsto")) {
      model.SelectRowsTo(word.value(), number(1));
    } else if (name == QLatin1String("wordsto")) {
      model.SelectWordsTo(word.value(), number(1));
    } else {
      const bool select = command.startsWith(QLatin1String("shift+"));
      const QString key = select ? command.mid(6) : command;
      const auto step = kSteps.find(key.chopped(1));
      if (step == kSteps.end() || !(key.endsWith(u'+') || key.endsWith(u'-')))
        qFatal("no such command: %s", qPrintable(command));
      model.Move(*step, key.endsWith(u'+'), select, 2);
    }
  }
  return last;
}

} // namespace

class MemoDocumentTest : public QObject {
  Q_OBJECT
private slots:
  void editsUndoAndTheCaret_data();
  void editsUndoAndTheCaret();
  void anEditReportsWhatWentAndCame_data();
  void anEditReportsWhatWentAndCame();
};

void MemoDocumentTest::editsUndoAndTheCaret_data() {
  QTest::addColumn<QString>("text"); // marked: "|" the caret, "[" the anchor
  QTest::addColumn<QStringList>("commands");
  QTest::addColumn<QString>("result"); // marked
  const auto row = [](const char *name, const char *text, QStringList commands,
                      const char *result) {
    QTest::newRow(name) << QString::fromUtf8(text) << commands << QString::fromUtf8(result);
  };
  // The edits and their undo steps.
  row("typing on where the typing stopped joins its step after a caret key", "|",
      {"type:ab", "char-", "char+", "type:c", "undo"}, "|");
  row("typing on where the typing stopped joins its step after a click", "|",
      {"type:ab", "click:2", "type:c", "undo"}, "|");
  row("typing elsewhere begins a new step", "|", {"type:ab", "edge-", "type:c", "undo"}, "|ab");
  row("typing right after a paste joins its step", "|", {"insert:ab", "type:c", "undo"}, "|");
  row("typing after a line break begins a new step", "|", {"insert:a\r\n", "type:c", "undo"},
      "a\r\n|");
  row("a Delete beside what a Backspace took joins its step", "abc|",
      {"back", "char-", "del", "undo"}, "abc|");
  row("typing over a selection and on is one step", "a[bc|d", {"type:XY", "undo"}, "abc|d");
  row("a new edit drops the redo steps", "ab|", {"back", "undo", "type:x", "redo"}, "abx|");
  row("Backspace takes a letter's mark alone", "xe\u0301|", {"back"}, "xe|");
  row("Delete takes a letter with its marks", "|e\u0301x", {"del"}, "|x");
  row("a commit replaces the selection first", "[ab|", {"commit:x:-1:1"}, "x|");
  row("a commit's start outside the text counts from the caret", "a|", {"commit:z:-5:1"}, "az|");
  row("a commit's end outside the text replaces nothing", "ab|c", {"commit:z:-1:9"}, "azb|c");
  row("a commit before the caret leaves the caret after its character", "ab|", {"commit:xy:-2:1"},
      "xyb|");
  row("a commit after the caret leaves the caret", "a|b", {"commit:z:1:0"}, "a|bz");
  row("a commit over a selection counts from where the selection was", "a[bc|d", {"commit:z:-1:1"},
      "z|d");
  row("undoing a commit over a selection puts the caret back", "a[bc|d", {"commit:z:-1:1", "undo"},
      "abc|d");
  row("undoing a commit over a selection and the line break after it", "a[b|\r\nc",
      {"commit:z:0:1", "undo"}, "ab\r\n|c");
  // Undo puts back what went, the caret after it and nothing selected.
  row("undo of a deleted selection", "a[bc|d", {"del", "undo"}, "abc|d");
  row("undo of a selection taken with Backspace", "a|bc[d", {"back", "undo"}, "abc|d");
  row("undo of a paste over a selection", "a[bc|d", {"insert:XY", "undo"}, "abc|d");
  row("undo of typing: the caret where it was typed", "x|", {"type:abc", "undo"}, "x|");
  row("Backspaces one after another are one step", "abc|", {"back", "back", "back", "undo"},
      "abc|");
  row("Deletes one after another are one step", "|abc", {"del", "del", "del", "undo"}, "abc|");
  row("a caret key ends a run of Backspaces", "abcd|", {"back", "char-", "back", "undo"}, "ab|c");
  row("a Backspace after typing is a step of its own", "x|", {"type:a", "back", "undo"}, "xa|");
  row("Ctrl+Delete at a row's start undone", "ab\r\n|cd", {"worddel", "undo"}, "ab\r\ncd|");
  row("redo after undo of a deleted selection", "a[bc|d", {"del", "undo", "redo"}, "a|d");
  // Typing keeps every character as it is.
  row("a line or paragraph separator stays a character", "a|b", {"type:\u2028", "insert:\u2029"},
      "a\u2028\u2029|b");
  row("Backspace takes a character beyond the BMP whole", "x\U0001F600|", {"back"}, "x|");
  // The word keys: Unicode words, and runs of ideographs, kana or punctuation.
  row("Ctrl+Backspace takes a run of ideographs", "ab \u4e2d\u6587\u5b57|", {"wordback"}, "ab |");
  row("Ctrl+Backspace stops at an apostrophe", "say don't|", {"wordback"}, "say don'|");
  row("Ctrl+Left stops before ideographs", "hello \u4e16\u754c|", {"word-"}, "hello |\u4e16\u754c");
  row("Ctrl+Left twice: ideographs and a fullwidth comma are one word",
      "foo, bar.baz qux(1) \u4e2d\u6587\u5b57\uff0c\u597d end|", {"word-", "word-"},
      "foo, bar.baz qux(1) |\u4e2d\u6587\u5b57\uff0c\u597d end");
  row("Ctrl+Left over punctuation and a word", "foo, bar.baz|", {"word-", "word-", "word-"},
      "foo, |bar.baz");
  row("Ctrl+Right over a run of kana and the spaces after it",
      "|\u3041\u3042\u3044\u30ab\u30bf end", {"word+"}, "\u3041\u3042\u3044\u30ab\u30bf |end");
  row("Ctrl+Right at a row's end goes to the next row", "ab|\r\ncd", {"word+"}, "ab\r\n|cd");
  row("Ctrl+Delete at a row's end joins the rows", "ab|\r\ncd", {"worddel"}, "ab|cd");
  row("Ctrl+Shift+Left selects a run of punctuation", "a ,,,,|", {"shift+word-"}, "a |,,,,[");
  row("a double-click on ideographs takes their run", "\u4e2d\u6587\u5b57\u597d", {"wordat:1"},
      "[\u4e2d\u6587\u5b57\u597d|");
  row("a double-click on commas takes their run", "x ,,,, y", {"wordat:3"}, "x [,,,,| y");
  row("a double-click on a number in a list takes the number", "1,22,3", {"wordat:3"}, "1,[22|,3");
  row("a double-click among spaces takes the word before them", "a   b", {"wordat:2"}, "[a|   b");
  // Shift+Up on the first row and Shift+Down on the last go to the row's edge.
  row("Shift+Up on the first row", "a|b\r\ncd", {"shift+row-"}, "|a[b\r\ncd");
  row("Shift+Down on the last row", "ab\r\nc|d", {"shift+row+"}, "ab\r\nc[d|");
  row("Up on the first row stays", "a|b\r\ncd", {"row-"}, "a|b\r\ncd");
  row("a triple-click takes the row with its line break", "ab\r\ncd\r\nef", {"rowat:5"},
      "ab\r\n[cd\r\n|ef");
  row("a triple-click on the last row takes it to its end", "ab\r\ncd", {"rowat:4"}, "ab\r\n[cd|");
  row("a drag on from a triple-click takes whole rows", "ab\r\ncd\r\nef", {"rowat:5", "rowsto:9"},
      "ab\r\n[cd\r\nef|");
  row("a drag back from a triple-click takes whole rows", "ab\r\ncd\r\nef", {"rowat:5", "rowsto:1"},
      "|ab\r\ncd\r\n[ef");
  // The caret keys, the mouse and the selection.
  row("Right over a letter with its marks", "|e\u0301x", {"char+"}, "e\u0301|x");
  row("a step sideways forgets the column", "abcd|\r\nab\r\nabcd", {"row+", "char-", "row+"},
      "abcd\r\nab\r\na|bcd");
  row("a page is two rows", "a|\r\nb\r\nc\r\nd", {"page+"}, "a\r\nb\r\nc|\r\nd");
  row("Shift+PgDown selects a page", "a|\r\nb\r\nc\r\nd", {"shift+page+"}, "a[\r\nb\r\nc|\r\nd");
  row("a selection is kept off a line break's middle and the text's ends", "|ab\r\ncd",
      {"select:3:99"}, "ab[\r\ncd|");
  row("a selection from below the text's start", "a|b", {"select:-4:1"}, "[a|b");
  row("an edit that changes nothing keeps the redo step", "a|", {"back", "undo", "worddel", "redo"},
      "|");
  row("a selection is kept off the middle of a surrogate pair", "|x\U0001F600y", {"select:0:2"},
      "[x|\U0001F600y");
  // An input method's commit replacing a range never cuts a line break in two.
  row("a commit replacing from inside a line break", "ab\r\n|cd", {"commit:X:-1:2"}, "abX|d");
  row("a commit replacing up to inside a line break", "a|b\r\ncd", {"commit:X:0:2"}, "aX|cd");
  row("a drag back from a double-clicked word takes whole words", "|one two three",
      {"wordat:5", "wordsto:1"}, "|one two[ three");
  // A double-click far into a long line of numbers takes the number under it.
  QString numbers, selected;
  for (int n = 10000; numbers.size() < 3500; ++n)
    numbers += QString::number(n) + QLatin1Char(',');
  selected = numbers;
  selected.insert(3005, QLatin1Char('|')).insert(3000, QLatin1Char('['));
  QTest::newRow("a double-click on a number of a 3,500-character line")
      << numbers << QStringList{QStringLiteral("wordat:3002")} << selected;
}

void MemoDocumentTest::editsUndoAndTheCaret() {
  QFETCH(QString, text);
  QFETCH(QStringList, commands);
  QFETCH(QString, result);
  MemoDocument model(EightPixelsEach);
  SetMarked(model, text);
  Run(model, commands);
  QCOMPARE(Marked(model), result);
}

void MemoDocumentTest::anEditReportsWhatWentAndCame_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QStringList>("commands");
  QTest::addColumn<Edit>("edit"); // what the last command did
  const auto row = [](const char *name, const char *text, QStringList commands, Edit edit) {
    QTest::newRow(name) << QString::fromUtf8(text) << commands << edit;
  };
  const auto edit = [](qsizetype at, const char *removed, const char *inserted) {
    return Edit(MemoDocument::Edit{at, QString::fromUtf8(removed), QString::fromUtf8(inserted)});
  };
  row("a paste over a selection, its line break as CR LF", "a[b|c", {"insert:x\ny"},
      edit(1, "b", "x\r\ny"));
  row("Backspace over a line break", "ab\r\n|cd", {"back"}, edit(2, "\r\n", ""));
  row("undo of a typed word", "x|", {"type:abc", "undo"}, edit(1, "abc", ""));
  row("redo of a deletion", "ab|", {"back", "undo", "redo"}, edit(1, "b", ""));
  // An edit that would change nothing is no edit.
  row("Ctrl+Backspace at the start", "|ab", {"wordback"}, Edit());
  row("Ctrl+Delete at the end", "ab|", {"worddel"}, Edit());
  row("an empty paste with nothing selected", "a|b", {"insert:"}, Edit());
  row("an empty commit replacing nothing", "a|b", {"commit::0:0"}, Edit());
  row("Backspace at the start", "|ab", {"back"}, Edit());
  row("Delete at the end", "ab|", {"del"}, Edit());
  row("nothing to undo", "ab|", {"undo"}, Edit());
  row("nothing to redo", "ab|", {"type:c", "redo"}, Edit());
}

void MemoDocumentTest::anEditReportsWhatWentAndCame() {
  QFETCH(QString, text);
  QFETCH(QStringList, commands);
  QFETCH(Edit, edit);
  MemoDocument model(EightPixelsEach);
  SetMarked(model, text);
  const Edit done = Run(model, commands);
  QCOMPARE(done.has_value(), edit.has_value());
  if (!edit) return;
  QCOMPARE(done->at, edit->at);
  QCOMPARE(done->removed, edit->removed);
  QCOMPARE(done->inserted, edit->inserted);
}

QTEST_GUILESS_MAIN(MemoDocumentTest)

#include "memodocument_test.moc"
