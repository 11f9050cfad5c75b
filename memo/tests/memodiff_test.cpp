// SPDX-License-Identifier: MIT
// The memo against Qt's own box under random input: the same seeded sequence of steps
// (typing every kind of character, the caret and word keys with and without Shift,
// deleting, undo and redo, the clipboard, clicks, double and triple clicks, drags and
// input-method compositions) goes to the memo and to an unwrapped QPlainTextEdit of
// the same font and size, and after every step both must hold the same text, caret,
// selection, clipboard and undo/redo availability. A difference is reported with its
// seed and the shortest sequence found that still shows it.
//
// The test suite runs a fixed list of seeds and the faults found so far as named
// sequences. With TINTORA_MEMO_DIFF_SECONDS set, it runs new seeds for that many
// seconds instead (the fuzz stage); TINTORA_MEMO_DIFF_SEED replays one seed.
#include "MemoDiffBoxes.h"

#include <QApplication>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <random>

using namespace tintora::testing::memodiff;

// Both tests are driven by tables: Qt Test calls the _data slot first and then runs the test once
// for each row it added. A seed becomes steps through RandomSteps, a named row through Parse, and
// both end in RunSteps, whose result is empty when the boxes agree and otherwise holds the step
// and what differed there. RunNewSeeds takes the seed path without this class or Qt Test, and main
// picks between the two by the environment before any test object exists.
class MemoDiffTest : public QObject {
  Q_OBJECT
private slots:
  // Qt Test finds a test's table by its name plus "_data", so the two must be renamed together.
  void seedsAgreeWithQtsBox_data();
  void seedsAgreeWithQtsBox();
  void faultsFoundStayMended_data();
  void faultsFoundStayMended();
};

// One row a seed, so that a failure carries its seed in the row's name and that seed can be run
// alone.
void MemoDiffTest::seedsAgreeWithQtsBox_data() {
  // The column's type must be the one QFETCH names in the test, since Qt Test does not convert
  // between them.
  QTest::addColumn<std::uint32_t>("seed");
  for (std::uint32_t seed = 1; seed <= 40; ++seed)
    QTest::addRow("seed %u", seed) << seed;
}

void MemoDiffTest::seedsAgreeWithQtsBox() {
  QFETCH(std::uint32_t, seed);
  const auto d = RunSteps(RandomSteps(seed, kStepsPerSeed));
  // Report gets only the seed and not d, so it depends on the seed giving the same steps again.
  if (d) QFAIL(qPrintable(Report(seed)));
}

// The faults the random runs found, each as the shortest sequence that showed it.
void MemoDiffTest::faultsFoundStayMended_data() {
  QTest::addColumn<QStringList>("steps");
  // Each as the random runs printed it, one step a line.
  const auto row = [](const char *name, const char *steps) {
    QTest::newRow(name) << QString::fromLatin1(steps).split(QLatin1Char('\n'));
  };
  row("Ctrl+Left over ideographs and kana: one word", R"(compose "\u3084" "\u4f60" 0 0
compose "\u3084" "\u3084\u307e" 0 0
key Ctrl+Left)");
  row("Ctrl+Delete before a letter and an emoji: one word", R"(type "a"
type "\ud83d\ude00"
click 256
key Ctrl+Del)");
  row("a double-click past the end of a row ending in a skin tone",
      R"(clipboard "\ud83d\udc4d\ud83c\udffd\u000a\ud83d\udc68\u200d\ud83d\udc69\u200d\ud83d\udc67hello world"
key Ctrl+V
double-click 167)");
  // One Ctrl+Z must take back both the paste and the letter typed after it.
  row("typing right after a paste is undone with it",
      R"(clipboard "\u0009\u0009\u000ae\u0301e\u0301\u0323 caf\u00e9"
key Ctrl+V
type "\u05e9"
key Ctrl+Z)");
  row("typing after an undone cut joins the typing before it", R"(type "\ud83d\udc4d\ud83c\udffd"
key Ctrl+Shift+Left
key Ctrl+X
key Ctrl+Z
type "Z"
key Ctrl+Z)");
  // Backspace takes c, Left goes before b and Del takes b; the one Ctrl+Z must bring back both,
  // giving "abc".
  row("a Delete beside what a Backspace took is undone with it", R"(type "a"
type "b"
type "c"
key Backspace
key Left
key Del
key Ctrl+Z)");
  // The last two numbers of a compose step are the start of the replaced range, counted from the
  // caret, and its length. Here the caret is at 2, so -2 and 1 replace the Z, and the caret stays
  // behind the second letter, now at 3.
  row("a commit before the caret leaves the caret after its character", R"(type "Z"
type "\u05e9"
compose "zhong'wen" "\u4e2d\u6587" -2 1)");
  row("a commit with a start and no length goes in at the start", R"(type "a"
key Return
type " "
compose "zhong'wen" "\u4f60" -3 0)");
  row("undoing a commit puts the caret back where it stood", R"(type " "
compose "zhong'wen" "\u3084\u307e" -1 0
key Ctrl+Z)");
  row("Down on the last row keeps the selection", R"(type ","
key Shift+Home
key Down)");
  row("Shift+PgUp on the only row moves nothing", R"(type "."
key Shift+PgUp)");
  row("a triple-click takes the caret's row", R"(double-click 510$
key Return
click 842$)");
  // The selected "cd" goes first, which leaves the caret at 2; -1 and 1 then replace the b, so
  // "abcd" becomes "az".
  row("a commit over a selection counts from where the selection was", R"(type "a"
type "b"
type "c"
type "d"
key Shift+Left
key Shift+Left
compose "" "z" -1 1)");
  row("a Shift+click after a double-click extends by words", R"(type "\u3002"
type "7"
double-click 969
shift-click 110)");
  row("a Shift+click inside the double-clicked word selects it again",
      R"(compose "ni" "\u4e2d\u6587" 0 0
type "\u4e2d"
type "\ud83d\udc68\u200d\ud83d\udc69\u200d\ud83d\udc67"
double-click 474
shift-click 93)");
  row("typing after a commit that only removed is a step of its own",
      R"(clipboard "a\u000d\u000ab\u000a\u0009\u0009\u4e2d\u6587\u5b57 \u6d4b\u8bd5\u3002hello world"
key Ctrl+V
compose "ni" "" -3 2
type "."
key Ctrl+Z)");
  row("a Shift+click after a triple-click extends by rows", R"(compose "zhong'wen" "\u4f60" 0 0
triple-click 408
shift-click 353)");
  row("a double-clicked word an edit took away extends nothing", R"(type "."
double-click 321
compose "zhong'wen" "\u4e2d\u6587" -2 1
shift-click 537)");
  row("a triple-click after a click elsewhere",
      R"(type "\ud83d\udc68\u200d\ud83d\udc69\u200d\ud83d\udc67"
double-click 349
click 897$
drag 449 446)");
  row("a Shift+click at the end of the triple-clicked row keeps the one row",
      R"(clipboard "ab\u000acd"
key Ctrl+V
triple-click 0
shift-click 600)");
  row("a click on the selection keeps the double-clicked word for a Shift+click",
      R"(compose "" "\u4f60" 0 0
type "\ud83d\udc68\u200d\ud83d\udc69\u200d\ud83d\udc67"
double-click 91
click 173
shift-click 717$)");
  row("a click on the selection keeps the triple-clicked row for a Shift+click",
      R"(type "\u0631"
triple-click 855$
click 215
shift-click 111$)");
  row("Shift+Up on the first row aims Down at the row's start",
      R"(clipboard "\u3002\u000a don't 1,2,3\ud83d\udc4d\ud83c\udffd"
key Ctrl+V
key PgUp
key Shift+Up
key Shift+Down)");
  row("a Shift+click after a double-click goes to the nearer edge of the word there",
      R"(clipboard "bfoo\u0009bar\u000aZdon't 1,2,3line\u000a"
key Ctrl+V
click 161
key Ctrl+Del
double-click 862
shift-click 226)");
  // The commit replaces the selected full stop; undoing it must put the caret at 1, behind the
  // restored character, though the selection was made leftwards.
  row("undoing a commit over a selection puts the caret after the selection", R"(type "."
key Ctrl+Shift+Left
compose "" "\u4f60" 0 0
key Ctrl+Z)");
  row("Down after a double-click aims at the double-clicked word's end",
      R"(clipboard "e\u0301e\u0301\u0323 caf\u00e9\ud83c\udde8\ud83c\uddf3\ud83c\udde9\ud83c\uddea\u0645\u0631\u062d\u0628\u0627 123\u000a\u3002"
key Ctrl+V
type "7"
double-click 19
key PgUp
double-click 589
key Down)");
  // With one character and the caret at 1, the range runs from 0 to 2, past the text's end, so
  // nothing is replaced. Ctrl+Z must therefore undo the typed letter and not the commit.
  row("an empty commit that replaces nothing is no undo step", R"(type "\u05e9"
compose "zhong'wen" "" -1 2
key Ctrl+Z)");
  row("Shift+PgUp near the top keeps the caret where it is drawn",
      R"(clipboard "x\u000dy\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd\u200d\u000afoo\u0009barline\u000ax\u000dy"
key Ctrl+V
key Shift+Ins
key Shift+PgUp)");
  row("PgUp after Select All aims at where the caret was before the page keys",
      R"(clipboard "\u000d\u000a\u000d\u000a\u000a\u000d\u000a\u000d\u000a"
key Ctrl+V
key Shift+Ins
key PgUp
key Ctrl+A
key PgUp)");
  // The commit takes the letter after the caret at 0; undo restores it and leaves the caret at 1,
  // not at 0 where it stood.
  row("undoing a commit over the units after the caret puts the caret after them",
      R"(type "\u05dc"
key Home
compose "" "\u4f60" 0 1
key Ctrl+Z)");
  row("Shift+Up after an empty input method event aims at the caret",
      R"(clipboard "\ud83d\udc4d\ud83c\udffd \ud83d\udc68\u200d\ud83d\udc69\u200d\ud83d\udc67!\u000afoo\u0009bardon't 1,2,3x\u000dy"
key Ctrl+V
click 780
key PgDown
compose "" "" 0 0
key Shift+Up)");
  row("undoing a commit over a selection and the line break after it puts the caret after both",
      R"(clipboard "\u05e9\u000a\u00fca\u000d\u000ab"
key Ctrl+V
drag 569$ 657
compose "" "\u4f60" 0 1
key Ctrl+Z)");
  row("a drag lands on the rows as tall as their emoji and flags",
      R"(clipboard "\ud83d\ude00\ud83c\udde8\ud83c\udde8\ud83c\uddf3\u000ax\u000dy\u0627\ud83d\udc4d\ud83c\udffd \ud83d\udc68\u200d\ud83d\udc69\u200d\ud83d\udc67!"
key Ctrl+V
key Return
key Return
key Ctrl+V
clipboard "hello worldx\u000dy\u05e9"
key Shift+Ins
drag 55 956$)");
  row("a click after Shift+PgDown over rows of skin tones lands on its row",
      R"(clipboard "\u000d\u000a\u000d\u000a\u000a\ud83d\udc4d\ud83c\udffda\u000d\u000abx\u000dy"
key Ctrl+V
key Shift+Ins
key Shift+PgDown
click 258)");
  row("a row whose first strong character is a lone surrogate runs left to right",
      R"(clipboard "\u0631\u000a\ud83d\udc4d\ud83c\udffd \ud83d\udc68\u200d\ud83d\udc69\u200d\ud83d\udc67!a\u000d\u000ab\u0645"
key Ctrl+V
key Ctrl+Shift+Left
compose "ni" "" -2 1
compose "ni" "\u4e2d\u6587" -3 0
type "."
type "&"
click 683
type "\u0627"
key Ctrl+Shift+Left)");
  row("Shift+Up from a row of kana aims at where Qt draws the kana's punctuation",
      R"(clipboard "\ud83d\udc4d\ud83c\udffd \ud83d\udc68\u200d\ud83d\udc69\u200d\ud83d\udc67!\ud83d\udc4d\ud83c\udffd \ud83d\udc68\u200d\ud83d\udc69\u200d\ud83d\udc67!\u000a\u3002"
key Ctrl+V
type "\u30ab"
type "&"
key Shift+Up)");
}

void MemoDiffTest::faultsFoundStayMended() {
  QFETCH(QStringList, steps);
  // Every line is parsed before any step runs, so a row with a mistyped line fails with that line
  // and never runs as a shorter sequence.
  std::vector<Step> parsed;
  for (const QString &line : steps) {
    const auto s = Parse(line);
    QVERIFY2(s, qPrintable(line));
    parsed.push_back(*s);
  }
  const auto d = RunSteps(parsed);
  // The message reads d only when there is a difference, because QVERIFY2 may evaluate it even
  // when the check holds.
  QVERIFY2(!d, d ? qPrintable(QStringLiteral("after step %1: %2").arg(d->step).arg(d->what)) : "");
}

// New seeds for a bounded time (the fuzz stage): TINTORA_MEMO_DIFF_SECONDS long, from a
// seed of the clock; TINTORA_MEMO_DIFF_SEED replays one seed. 0 when every seed agrees.
static int RunNewSeeds() {
  // A replay seed takes precedence over the time limit: when both variables are set, only the one
  // seed runs.
  const QByteArray replay = qgetenv("TINTORA_MEMO_DIFF_SEED");
  if (!replay.isEmpty()) {
    // Text that is not a number converts to 0 and so replays seed 0.
    const auto seed = static_cast<std::uint32_t>(replay.toULong());
    if (!RunSteps(RandomSteps(seed, kStepsPerSeed))) {
      std::printf("seed %u: the boxes agree\n", seed);
      return 0;
    }
    std::fprintf(stderr, "%s\n", qPrintable(Report(seed)));
    return 1;
  }
  // Gives 0 when the variable is unset or not a number, and the loop below then runs no seed.
  const int seconds = qEnvironmentVariableIntValue("TINTORA_MEMO_DIFF_SECONDS");
  const auto start = std::chrono::steady_clock::now();
  // Only the first seed is random; those after it count up by one, so the printed start and the
  // number of runs tell which seeds were covered.
  auto seed = static_cast<std::uint32_t>(std::random_device{}());
  std::printf("memo against Qt's box: new seeds from %u for %d s\n", seed, seconds);
  int runs = 0;
  // The time is checked between seeds, so a run that has begun is finished even past the limit.
  // The unsigned seed wraps to 0 after its largest value.
  for (; std::chrono::steady_clock::now() - start < std::chrono::seconds(seconds); ++seed, ++runs) {
    // The first difference ends the stage with exit code 1, whatever time is left.
    if (RunSteps(RandomSteps(seed, kStepsPerSeed))) {
      std::fprintf(stderr, "%s\n", qPrintable(Report(seed)));
      return 1;
    }
  }
  std::printf("memo against Qt's box: %d seeds agree\n", runs);
  return 0;
}

int main(int argc, char **argv) {
  // Both ways of running show widgets, so the application must exist before either starts.
  QApplication app(argc, argv);
  // Fixes the resolution used for fonts at 96 dots per inch whatever the screen reports, as
  // QTEST_MAIN does.
  QApplication::setAttribute(Qt::AA_Use96Dpi, true);
  // Being set is what counts, not the value. The command line's arguments play no part in the
  // choice, and RunNewSeeds does not see them.
  if (qEnvironmentVariableIsSet("TINTORA_MEMO_DIFF_SECONDS") ||
      qEnvironmentVariableIsSet("TINTORA_MEMO_DIFF_SEED"))
    return RunNewSeeds();
  MemoDiffTest test;
  // qExec returns the number of failed tests, so the exit code is 0 only when none failed.
  return QTest::qExec(&test, argc, argv);
}

#include "memodiff_test.moc"
