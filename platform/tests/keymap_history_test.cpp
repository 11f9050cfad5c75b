// SPDX-License-Identifier: MIT
// Keys read with the keyboard mapping of their time: what the history keeps and for how
// long (focus in and out, ageing), the choice of mapping in a history whose changes share
// milliseconds with keys, the core rules for Shift, Caps Lock and groups, the reading of
// recorded protocol data in both byte orders, the filter that replaces a key Qt read
// without text (keys of a keyboard pass without a round trip; a replaced key reaches each
// widget once), and under Xvfb (keymap_history_x11): characters typed through a keycode
// remapped for one keystroke while the program is busy, a burst of 200 typed while it is
// blocked for 2 s, no round trip for a keyboard's keys, and nothing kept of what is typed
// into another program.
#include "KeymapHistory.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

using tintora::ui::AddRecorded;
using tintora::ui::KeymapHistory;
using tintora::ui::KeymapRepairFilter;
using tintora::ui::MappingChange;
using Clock = KeymapHistory::Clock;
using std::chrono::milliseconds;

namespace {

constexpr uint8_t kSpare = 200; // the keycode a typing tool remaps
constexpr uint32_t kShift = 1u << 0;
constexpr uint32_t kLock = 1u << 1;
constexpr uint32_t kSecondGroup = 1u << 13;
constexpr uint32_t kZhong = 0x1004e2d, kWen = 0x1006587; // 中, 文

// A typing tool's change: the spare keycode gives `sym` at both levels (0: taken back).
MappingChange Spare(uint32_t time, uint32_t sym) { return {time, kSpare, 2, {sym, sym}}; }

using Changes = QList<MappingChange>;

// A history that records (a window has the focus and the recording began).
std::shared_ptr<KeymapHistory> Recording() {
  auto history = std::make_shared<KeymapHistory>();
  history->Open();
  history->Begin(history->Request().request);
  return history;
}

std::shared_ptr<KeymapHistory> HistoryOf(const Changes &changes) {
  auto history = Recording();
  for (const MappingChange &c : changes)
    history->AddChange(c);
  return history;
}

// Two characters typed on the spare keycode: mapped at 100, taken back at 112 with the
// next character mapped in the same millisecond, taken back at 124.
const Changes kTypedTwice = {Spare(100, kZhong), Spare(112, 0), Spare(112, kWen), Spare(124, 0)};

// Recorded protocol data, written field by field: an element's fields in its client's
// byte order (`swapped`: the other one than this machine's), times in this machine's.
struct Bytes {
  bool swapped = false;
  QByteArray out;

  Bytes &U8(uint8_t v) {
    out.append(char(v));
    return *this;
  }
  Bytes &U16(uint16_t v) {
    if (swapped) v = __builtin_bswap16(v);
    out.append(reinterpret_cast<const char *>(&v), 2);
    return *this;
  }
  Bytes &U32(uint32_t v, bool elementOrder = true) {
    if (swapped && elementOrder) v = __builtin_bswap32(v);
    out.append(reinterpret_cast<const char *>(&v), 4);
    return *this;
  }
  Bytes &Time(uint32_t v) { return U32(v, false); }
  // A ChangeKeyboardMapping request for one keycode; `big`: in the big-request form.
  Bytes &Mapping(uint8_t keycode, const QList<uint32_t> &syms, bool big = false) {
    const auto units = uint16_t(2 + syms.size() + (big ? 1 : 0));
    U8(100).U8(1);
    if (big)
      U16(0).U32(units);
    else
      U16(units);
    U8(keycode).U8(uint8_t(syms.size())).U16(0);
    for (uint32_t s : syms)
      U32(s);
    return *this;
  }
  // A marker: a GetInputFocus request.
  Bytes &Marker() { return U8(43).U8(0).U16(1); }
};

constexpr uint8_t kFromServer = 0, kFromClient = 1;
constexpr uint8_t kServerTime = 1, kClientTime = 2, kClientSequence = 4;

} // namespace

Q_DECLARE_METATYPE(Changes)

class KeymapHistoryTest : public QObject {
  Q_OBJECT
private slots:
  void keepsWhileFocusedForAWhile_data();
  void keepsWhileFocusedForAWhile();
  void translatesWithTheMappingOfTheKeysTime_data();
  void translatesWithTheMappingOfTheKeysTime();
  void knowsLaterChanges();
  void readsRecordedData_data();
  void readsRecordedData();
  void waitsForTheRecordingAndTheMarker();
  void filterReplacesKeysReadWithAnotherMapping_data();
  void filterReplacesKeysReadWithAnotherMapping();
  void filterReadsTheKeyOnceItsMarkerIsRecorded();
  void filterDeliversAReadKeyOnce_data();
  void filterDeliversAReadKeyOnce();
  void elsewhereInstallsNothingQuietly();
  // Under Xvfb (keymap_history_x11).
  void remappedKeysArriveWhileBusy();
  void remappedKeysArriveAtAnIdleWindow_data();
  void remappedKeysArriveAtAnIdleWindow();
  void aBurstTypedWhileBlockedArrivesWhole();
  void keyboardKeysCostNoRoundTrip();
  void keepsNothingTypedIntoAnotherProgram();
  void endsAfterTheFocusCameAndWentQuickly();

private:
  KeymapRepairFilter *installed_ = nullptr;
  // The history installed on the display once, with a focused line edit; skips the test
  // without a display or xdotool.
  bool InstallOnDisplay(QLineEdit &edit);
  // Types `text` with xdotool (through the X test extension, where the focus is) and waits
  // until it is done; `delay`: milliseconds between keys.
  static void Type(const QString &text, int delay = 12);
  // Starts typing `text` with xdotool at its own pace and returns at once.
  static void StartTyping(QProcess &typing, const QString &text, int delay = 12);
};

// What the history keeps, step by step: changes only while recording (after the focus came
// and the recording began), nothing from before, none after the focus left; each until
// kKeep after the window read a key typed after it, however many came and however late
// the window read the keys.
struct Step {
  enum Kind { Open, Begin, StaleBegin, Add, Read, Close, Disable, Expire } kind;
  uint32_t time = 0; // Add: the change's server time (then one per millisecond); Read: the key's
  int ms = 0;        // Read and Expire: when, on the steady clock
  int count = 1;     // Add: this many changes
};
using Steps = QList<Step>;
Q_DECLARE_METATYPE(Steps)
Q_DECLARE_METATYPE(KeymapHistory::State)

void KeymapHistoryTest::keepsWhileFocusedForAWhile_data() {
  QTest::addColumn<Steps>("steps");
  QTest::addColumn<int>("kept");
  QTest::addColumn<KeymapHistory::State>("state");
  QTest::addColumn<int>("agesAt");   // when the next change ages, in ms; -1: none is ageing
  QTest::addColumn<bool>("noticed"); // the recording thread heard that changes started ageing

  using S = Step;
  using St = KeymapHistory::State;
  const int keep = int(milliseconds(KeymapHistory::kKeep).count());
  const Steps recording = {{S::Open}, {S::Begin}};
  QTest::newRow("no focus: nothing") << Steps{{S::Add}} << 0 << St::Off << -1 << false;
  QTest::newRow("focused, the recording not begun: nothing")
      << Steps{{S::Open}, {S::Add}} << 0 << St::Opened << -1 << false;
  QTest::newRow("recording: kept, not ageing before a key after it is read")
      << recording + Steps{{S::Add, 10}, {S::Read, 9, 100}} << 1 << St::Recording << -1 << false;
  QTest::newRow("kept however late the window reads the keys")
      << recording + Steps{{S::Add, 10}, {S::Expire, 0, 60000}} << 1 << St::Recording << -1
      << false;
  QTest::newRow("a key after it read: kept for the keeping time from then")
      << recording + Steps{{S::Add, 10}, {S::Read, 10, 1000}, {S::Expire, 0, 1000 + keep}} << 1
      << St::Recording << 1000 + keep << true;
  QTest::newRow("dropped past it")
      << recording + Steps{{S::Add, 10}, {S::Read, 11, 1000}, {S::Expire, 0, 1001 + keep}} << 0
      << St::Recording << -1 << true;
  QTest::newRow("a burst of 2,000 read over seconds: each ages from the key after it")
      << recording + Steps{{S::Add, 0, 0, 2000},
                           {S::Read, 999, 3000},
                           {S::Read, 1999, 6000},
                           {S::Expire, 0, 3001 + keep}}
      << 1000 << St::Recording << 6000 + keep << true;
  QTest::newRow("the focus left: everything dropped")
      << recording + Steps{{S::Add, 0, 0, 50}, {S::Read, 20, 10}, {S::Close}, {S::Add, 60}} << 0
      << St::Off << -1 << true;
  QTest::newRow("focused again: nothing until the new recording begins")
      << recording + Steps{{S::Close}, {S::Open}, {S::StaleBegin}, {S::Add}} << 0 << St::Opened
      << -1 << false;
  QTest::newRow("focused again, recording: kept")
      << recording + Steps{{S::Add}, {S::Close}, {S::Open}, {S::Begin}, {S::Add, 7}} << 1
      << St::Recording << -1 << false;
  QTest::newRow("focus moving between the application's windows: recording on")
      << recording + Steps{{S::Add}, {S::Open}, {S::Add, 1}} << 2 << St::Recording << -1 << false;
  QTest::newRow("no recording possible: focus opens nothing")
      << Steps{{S::Disable}, {S::Open}, {S::Begin}, {S::Add}} << 0 << St::Off << -1 << false;
}

void KeymapHistoryTest::keepsWhileFocusedForAWhile() {
  QFETCH(Steps, steps);
  QFETCH(int, kept);
  QFETCH(KeymapHistory::State, state);
  QFETCH(int, agesAt);
  QFETCH(bool, noticed);
  KeymapHistory history;
  int notices = 0;
  history.SetAgeingNotice([&notices] { ++notices; });
  const Clock::time_point origin = Clock::now();
  const auto at = [origin](int ms) { return origin + milliseconds(ms); };
  uint64_t previous = 0; // the request before the latest one
  std::optional<Clock::time_point> ages;
  for (const Step &step : steps) {
    switch (step.kind) {
    case Step::Open:
      previous = history.Request().request;
      history.Open();
      break;
    case Step::Begin:
      history.Begin(history.Request().request);
      break;
    case Step::StaleBegin:
      history.Begin(previous);
      break;
    case Step::Add:
      for (int i = 0; i < step.count; ++i)
        history.AddChange(Spare(step.time + uint32_t(i), kZhong));
      break;
    case Step::Read:
      history.Read(step.time, at(step.ms));
      break;
    case Step::Close:
      previous = history.Request().request;
      history.Close();
      break;
    case Step::Disable:
      history.Disable();
      break;
    case Step::Expire:
      ages = history.Expire(at(step.ms));
      break;
    }
  }
  QCOMPARE(int(history.Size()), kept);
  QCOMPARE(history.CurrentState(), state);
  QCOMPARE(history.Request().open, state != KeymapHistory::State::Off);
  if (!ages) ages = history.Expire(origin);
  QCOMPARE(ages.has_value(), agesAt >= 0);
  if (ages) QCOMPARE(*ages, at(agesAt));
  // The recording thread hears when changes start ageing while none was, to drop them.
  QCOMPARE(notices > 0, noticed);
}

void KeymapHistoryTest::translatesWithTheMappingOfTheKeysTime_data() {
  QTest::addColumn<Changes>("changes");
  QTest::addColumn<uint>("time");
  QTest::addColumn<uint>("keycode");
  QTest::addColumn<uint>("state");
  QTest::addColumn<bool>("known");
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("key");

  const uint spare = kSpare;
  const QString zhong = QStringLiteral("\u4e2d"), wen = QStringLiteral("\u6587");
  QTest::newRow("between the mapping and its restoring")
      << kTypedTwice << 106u << spare << 0u << true << zhong << 0x4e2d;
  QTest::newRow("in the millisecond of the mapping")
      << kTypedTwice << 100u << spare << 0u << true << zhong << 0x4e2d;
  QTest::newRow("restored and mapped anew in the key's millisecond: the latest with a symbol")
      << kTypedTwice << 112u << spare << 0u << true << wen << 0x6587;
  QTest::newRow("the next character's key")
      << kTypedTwice << 118u << spare << 0u << true << wen << 0x6587;
  QTest::newRow("restored in the key's millisecond: the mapping before it")
      << Changes{Spare(100, kZhong), Spare(106, 0)} << 106u << spare << 0u << true << zhong
      << 0x4e2d;
  QTest::newRow("restored in the key's millisecond, nothing mapped before")
      << Changes{Spare(50, 0)} << 50u << spare << 0u << true << QString() << 0;
  QTest::newRow("after the last restoring: no symbol")
      << kTypedTwice << 125u << spare << 0u << true << QString() << 0;
  QTest::newRow("before the first change: not known")
      << kTypedTwice << 99u << spare << 0u << false << QString() << 0;
  QTest::newRow("a keycode no change covers")
      << kTypedTwice << 106u << 38u << 0u << false << QString() << 0;
  QTest::newRow("a keycode in a change of several")
      << Changes{{10, 198, 1, {'a', 'b', 'c', 'd'}}} << 11u << spare << 0u << true
      << QStringLiteral("c") << int(Qt::Key_C);
  QTest::newRow("a keycode just past a change of several")
      << Changes{{10, 198, 1, {'a', 'b'}}} << 11u << spare << 0u << false << QString() << 0;
  QTest::newRow("the server clock wrapped since the mapping")
      << Changes{Spare(0xfffffff0u, kZhong)} << 5u << spare << 0u << true << zhong << 0x4e2d;
  QTest::newRow("a character beyond the BMP") << Changes{Spare(7, 0x101F600)} << 7u << spare << 0u
                                              << true << QStringLiteral("\U0001F600") << 0x1F600;
  QTest::newRow("a joiner") << Changes{Spare(7, 0x100200D)} << 7u << spare << 0u << true
                            << QStringLiteral("\u200d") << 0x200d;
  QTest::newRow("an accented letter, Qt's key is its capital")
      << Changes{Spare(7, 0xe9)} << 7u << spare << 0u << true << QStringLiteral("\u00e9")
      << int(Qt::Key_Eacute);
  // The core rules for the level, on a letter key's list.
  const Changes letter = {{7, kSpare, 4, {'a', 'A', 0x6c6, 0x6e6}}}; // a A ф Ф
  const Changes firstOnly = {{7, kSpare, 2, {'e', 0}}};
  QTest::newRow("a letter") << letter << 8u << spare << 0u << true << QStringLiteral("a")
                            << int(Qt::Key_A);
  QTest::newRow("a letter with Shift")
      << letter << 8u << spare << kShift << true << QStringLiteral("A") << int(Qt::Key_A);
  QTest::newRow("a letter with Caps Lock")
      << letter << 8u << spare << kLock << true << QStringLiteral("A") << int(Qt::Key_A);
  QTest::newRow("a letter in the second group")
      << letter << 8u << spare << kSecondGroup << true << QStringLiteral("\u0444") << 0x424;
  QTest::newRow("a letter in the second group with Shift")
      << letter << 8u << spare << (kSecondGroup | kShift) << true << QStringLiteral("\u0424")
      << 0x424;
  QTest::newRow("a second group without symbols: the first")
      << Changes{{7, kSpare, 4, {'a', 'A', 0, 0}}} << 8u << spare << kSecondGroup << true
      << QStringLiteral("a") << int(Qt::Key_A);
  QTest::newRow("only the first keysym: it, lower case")
      << firstOnly << 8u << spare << 0u << true << QStringLiteral("e") << int(Qt::Key_E);
  QTest::newRow("only the first keysym, with Shift: its upper case")
      << firstOnly << 8u << spare << kShift << true << QStringLiteral("E") << int(Qt::Key_E);
  QTest::newRow("only the first keysym, without case, with Shift: it")
      << Changes{{7, kSpare, 2, {kZhong, 0}}} << 8u << spare << kShift << true << zhong << 0x4e2d;
}

void KeymapHistoryTest::translatesWithTheMappingOfTheKeysTime() {
  QFETCH(Changes, changes);
  QFETCH(uint, time);
  QFETCH(uint, keycode);
  QFETCH(uint, state);
  QFETCH(bool, known);
  QFETCH(QString, text);
  QFETCH(int, key);
  const auto history = HistoryOf(changes);
  const auto got = history->Translate(time, keycode, state);
  QCOMPARE(got.has_value(), known);
  if (!got) return;
  QCOMPARE(got->text, text);
  QCOMPARE(got->key, key);
  QCOMPARE(got->keysym == 0, text.isEmpty());
}

// Whether the key's keycode was remapped after its time, with the changes recorded so far.
void KeymapHistoryTest::knowsLaterChanges() {
  const auto history = HistoryOf(kTypedTwice);
  QVERIFY(history->Translate(106, kSpare, 0)->remappedLater);
  QVERIFY(history->Translate(118, kSpare, 0)->remappedLater);
  QVERIFY(!history->Translate(124, kSpare, 0)->remappedLater);
  QVERIFY(history->Covers(kSpare));
  QVERIFY(!history->Covers(kSpare - 1));
  QVERIFY(!history->Covers(kSpare + 1));
  // A change of several keycodes covers the ones in its range only.
  const auto several = HistoryOf({Spare(10, kZhong), {20, 190, 1, std::vector<uint32_t>(11, 'x')}});
  QVERIFY(several->Covers(190));
  QVERIFY(several->Covers(kSpare));
  QVERIFY(!several->Covers(189));
  QVERIFY(!several->Covers(kSpare + 1));
}

void KeymapHistoryTest::readsRecordedData_data() {
  QTest::addColumn<int>("category");
  QTest::addColumn<int>("header");
  QTest::addColumn<bool>("swapped");
  QTest::addColumn<QByteArray>("data");
  QTest::addColumn<int>("changes");  // kept in the history
  QTest::addColumn<uint>("probe");   // a time at which the spare keycode is read
  QTest::addColumn<QString>("text"); // and what it gives then
  QTest::addColumn<uint>("marker");  // the latest marker's sequence number; 0: none

  const QString zhong = QStringLiteral("\u4e2d");
  for (bool swapped : {false, true}) {
    const QByteArray order = swapped ? "the other byte order" : "this machine's byte order";
    const auto bytes = [swapped] { return Bytes{swapped, {}}; };
    QTest::addRow("a mapping change with its time, %s", order.constData())
        << int(kFromClient) << int(kClientTime | kServerTime) << swapped
        << bytes().Time(500).Mapping(kSpare, {kZhong, kZhong}).out << 1 << 500u << zhong << 0u;
    QTest::addRow("time and sequence number before the request, %s", order.constData())
        << int(kFromClient) << int(kClientTime | kClientSequence) << swapped
        << bytes().Time(500).U32(77, false).Mapping(kSpare, {kZhong}).out << 1 << 500u << zhong
        << 0u;
    QTest::addRow("a big request, %s", order.constData())
        << int(kFromClient) << int(kClientTime) << swapped
        << bytes().Time(500).Mapping(kSpare, {kZhong, 0}, true).out << 1 << 500u << zhong << 0u;
    QTest::addRow("another request, then a mapping change, %s", order.constData())
        << int(kFromClient) << int(kClientTime) << swapped
        << bytes().Time(400).U8(127).U8(0).U16(2).U32(0).Time(500).Mapping(kSpare, {kZhong}).out
        << 1 << 500u << zhong << 0u;
    QTest::addRow("a marker with its time and sequence number, %s", order.constData())
        << int(kFromClient) << int(kClientTime | kClientSequence) << swapped
        << bytes().Time(701).U32(700, false).Marker().out << 0 << 0u << QString() << 700u;
  }
  const auto bytes = [] { return Bytes{}; };
  QTest::newRow("no time of its own: the block's")
      << int(kFromClient) << int(kServerTime) << false << bytes().Mapping(kSpare, {kZhong}).out << 1
      << 300u << zhong << 0u;
  QTest::newRow("markers and a mapping change with sequence numbers only")
      << int(kFromClient) << int(kClientSequence) << false
      << bytes()
             .U32(700, false)
             .Marker()
             .U32(705, false)
             .Mapping(kSpare, {kZhong})
             .U32(710, false)
             .Marker()
             .out
      << 1 << 300u << zhong << 710u;
  QTest::newRow("a marker without its sequence number")
      << int(kFromClient) << int(kClientTime) << false << bytes().Time(500).Marker().out << 0 << 0u
      << QString() << 0u;
  QTest::newRow("a request longer than the data")
      << int(kFromClient) << int(kClientTime) << false
      << bytes().Time(500).Mapping(kSpare, {kZhong, kZhong}).out.chopped(4) << 0 << 500u
      << QString() << 0u;
  QTest::newRow("a keysym count beyond the request")
      << int(kFromClient) << int(kClientTime) << false
      << bytes().Time(500).U8(100).U8(2).U16(3).U8(kSpare).U8(1).U16(0).U32(kZhong).out << 0 << 500u
      << QString() << 0u;
  QTest::newRow("a marker cut short")
      << int(kFromClient) << int(kClientSequence) << false
      << bytes().U32(700, false).Marker().out.chopped(2) << 0 << 0u << QString() << 0u;
  for (int category : {int(kFromServer), 2})
    QTest::addRow("category %d carries nothing", category)
        << category << int(kClientTime | kClientSequence) << false
        << bytes().Time(500).U32(700, false).Mapping(kSpare, {kZhong}).Marker().out << 0 << 500u
        << QString() << 0u;
}

void KeymapHistoryTest::readsRecordedData() {
  QFETCH(int, category);
  QFETCH(int, header);
  QFETCH(bool, swapped);
  QFETCH(QByteArray, data);
  QFETCH(int, changes);
  QFETCH(uint, probe);
  QFETCH(QString, text);
  QFETCH(uint, marker);
  const auto recording = Recording();
  KeymapHistory &history = *recording;
  AddRecorded(history,
              {uint8_t(category), uint8_t(header), swapped, 300,
               reinterpret_cast<const uint8_t *>(data.constData()), std::size_t(data.size())});
  QCOMPARE(history.Size(), std::size_t(changes));
  if (changes > 0) {
    const auto got = history.Translate(probe, kSpare, 0);
    QVERIFY(got);
    QCOMPARE(got->text, text);
    QVERIFY(!history.Translate(probe - 1, kSpare, 0));
  }
  const std::chrono::milliseconds now{0};
  if (marker == 0) {
    QVERIFY(!history.WaitForMarker(1, now));
  } else {
    QVERIFY(history.WaitForMarker(marker, now));
    QVERIFY(history.WaitForMarker(marker - 1, now));
    QVERIFY(!history.WaitForMarker(marker + 1, now));
  }
}

// A key waits for the recording thread: for the recording to begin, then for its marker;
// it returns as soon as that is noted (also when the sequence numbers wrapped), when the
// focus leaves meanwhile, and after the time limit when neither comes. Without focus it
// does not wait.
void KeymapHistoryTest::waitsForTheRecordingAndTheMarker() {
  KeymapHistory history;
  const milliseconds now{0}, long_{30000};
  QVERIFY(!history.WaitForRecording(long_));
  QVERIFY(!history.WaitForMarker(1, long_));
  history.Open();
  std::thread recorder([&history] {
    std::this_thread::sleep_for(milliseconds(20));
    history.Begin(history.Request().request);
    std::this_thread::sleep_for(milliseconds(20));
    history.AddMarker(0xfffffff0u);
    history.AddMarker(1000);
  });
  QVERIFY(history.WaitForRecording(long_));
  QVERIFY(history.WaitForMarker(1000, long_));
  recorder.join();
  QVERIFY(history.WaitForMarker(0xfffffff0u, now));
  QElapsedTimer waited;
  waited.start();
  QVERIFY(!history.WaitForMarker(1001, milliseconds(50)));
  QVERIFY(waited.elapsed() >= 49);
  // The focus leaves while a key waits: it stops waiting, and the markers are gone.
  std::thread focusLeaves([&history] {
    std::this_thread::sleep_for(milliseconds(20));
    history.Close();
  });
  waited.restart();
  QVERIFY(!history.WaitForMarker(1001, long_));
  QVERIFY(waited.elapsed() < 20000);
  focusLeaves.join();
  QVERIFY(!history.WaitForMarker(1000, now));
  // Focused again: a recording that never begins makes a key wait no longer than asked.
  history.Open();
  QVERIFY(!history.WaitForRecording(milliseconds(30)));
  history.AddMarker(5);
  history.Begin(history.Request().request);
  QVERIFY(!history.WaitForMarker(5, now));
}

void KeymapHistoryTest::filterReplacesKeysReadWithAnotherMapping_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<uint>("keycode");
  QTest::addColumn<uint>("keysym");
  QTest::addColumn<QString>("text");
  QTest::addColumn<uint>("time");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<int>("markers"); // round trips for the press and the release

  const uint spare = kSpare;
  const QString zhong = QStringLiteral("\u4e2d");
  // What Qt gives for the spare keycode when it read the map after the restoring.
  QTest::newRow("read without key code") << 0 << spare << 0u << QString() << 106u << zhong << 2;
  QTest::newRow("read with the right map")
      << 0x4e2d << spare << kZhong << zhong << 106u << zhong << 2;
  QTest::newRow("read with the next character's map")
      << 0x6587 << spare << kWen << QStringLiteral("\u6587") << 106u << zhong << 2;
  // Whether a change after the key covers its keycode is known only once the marker came.
  QTest::newRow("a key with text on a keycode remapped lately, not after its time, stays")
      << int(Qt::Key_B) << spare << uint('b') << QStringLiteral("b") << 130u << QStringLiteral("b")
      << 2;
  QTest::newRow("a key with text on a keycode no change covers")
      << int(Qt::Key_B) << 56u << uint('b') << QStringLiteral("b") << 106u << QStringLiteral("b")
      << 0;
  QTest::newRow("an arrow key") << int(Qt::Key_Right) << 114u << 0xff53u << QString() << 106u
                                << QString() << 0;
  QTest::newRow("a modifier") << int(Qt::Key_Shift) << 50u << 0xffe1u << QString() << 106u
                              << QString() << 0;
  QTest::newRow("a function key") << int(Qt::Key_F5) << 71u << 0xffc2u << QString() << 106u
                                  << QString() << 0;
  QTest::newRow("a keycode with no symbol at the key's time")
      << 0 << spare << 0u << QString() << 130u << QString() << 2;
  QTest::newRow("without a server time (a synthetic event)")
      << 0 << spare << 0u << QString() << 0u << QString() << 0;
  QTest::newRow("without a keycode (a synthetic event)")
      << int(Qt::Key_B) << 0u << 0u << QStringLiteral("b") << 106u << QStringLiteral("b") << 0;
}

namespace {

// The filter over `history`, installed on the application while it lives, whose markers
// are recorded at once.
struct InstalledFilter {
  explicit InstalledFilter(const std::shared_ptr<KeymapHistory> &recording)
      : history(recording), filter(recording, [recording, this] {
          recording->AddMarker(++sent);
          return sent;
        }) {
    qApp->installEventFilter(&filter);
  }
  ~InstalledFilter() { qApp->removeEventFilter(&filter); }
  InstalledFilter(const InstalledFilter &) = delete;
  InstalledFilter &operator=(const InstalledFilter &) = delete;

  std::shared_ptr<KeymapHistory> history;
  uint32_t sent = 0;
  KeymapRepairFilter filter;
};

// Delivers a key as Qt delivers one from the server: to the window, which hands it to its
// focus widget. Whether a widget accepted it.
bool Deliver(QWidget &window, QEvent::Type type, int key, uint32_t keycode, uint32_t keysym,
             const QString &text, uint32_t time) {
  QKeyEvent event(type, key, Qt::NoModifier, keycode, keysym, 0, text);
  event.setTimestamp(time);
  QApplication::sendEvent(window.windowHandle(), &event);
  return event.isAccepted();
}

// Shows `window` and gives it the focus.
bool Focus(QWidget &window) {
  window.show();
  window.activateWindow();
  return QTest::qWaitForWindowActive(&window);
}

} // namespace

void KeymapHistoryTest::filterReplacesKeysReadWithAnotherMapping() {
  QFETCH(int, key);
  QFETCH(uint, keycode);
  QFETCH(uint, keysym);
  QFETCH(QString, text);
  QFETCH(uint, time);
  QFETCH(QString, typed);
  QFETCH(int, markers);
  InstalledFilter installed(HistoryOf(kTypedTwice));
  QLineEdit edit;
  QVERIFY(Focus(edit));
  for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
    Deliver(edit, type, key, keycode, keysym, text, time);
  QCOMPARE(edit.text(), typed);
  QCOMPARE(int(installed.filter.MarkersSent()), markers);
  QCOMPARE(int(installed.sent), markers);
  // A key read: the changes up to its time start ageing (a synthetic event says nothing).
  const auto aged = std::count_if(kTypedTwice.begin(), kTypedTwice.end(), [&](const auto &c) {
    return time != 0 && keycode != 0 && c.time <= time;
  });
  installed.history->Expire(Clock::now() + KeymapHistory::kKeep + milliseconds(100));
  QCOMPARE(installed.history->Size(), std::size_t(kTypedTwice.size() - aged));
}

// The changes before a key reach the history only with the marker the filter sends for
// the key: the filter waits for it, and reads the key with them. When no marker comes,
// the key passes as Qt read it after the time limit.
void KeymapHistoryTest::filterReadsTheKeyOnceItsMarkerIsRecorded() {
  const auto history = Recording();
  std::thread recorder;
  bool delivers = true;
  uint32_t sent = 0;
  KeymapRepairFilter filter(history, [&] {
    ++sent;
    if (delivers && !recorder.joinable())
      recorder = std::thread([&history, marker = sent] {
        std::this_thread::sleep_for(milliseconds(20));
        for (const MappingChange &c : kTypedTwice)
          history->AddChange(c);
        history->AddMarker(marker);
      });
    return sent;
  });
  qApp->installEventFilter(&filter);
  QLineEdit edit;
  QVERIFY(Focus(edit));
  Deliver(edit, QEvent::KeyPress, 0, kSpare, 0, QString(), 106);
  recorder.join();
  QCOMPARE(edit.text(), QStringLiteral("\u4e2d"));
  delivers = false;
  QElapsedTimer waited;
  waited.start();
  Deliver(edit, QEvent::KeyPress, 0, kSpare, 0, QString(), 118);
  QVERIFY(waited.elapsed() >= KeymapRepairFilter::kWait.count() - 1);
  qApp->removeEventFilter(&filter);
  QCOMPARE(sent, 2u);
  // The changes recorded by then still give the key its character.
  QCOMPARE(edit.text(), QStringLiteral("\u4e2d\u6587"));
}

namespace {

// A widget that notes the keys it gets and accepts them or not.
class KeyNoter : public QWidget {
public:
  KeyNoter(QWidget *parent, bool accepts) : QWidget(parent), accepts_(accepts) {}
  QStringList got;

protected:
  void keyPressEvent(QKeyEvent *event) override { Note(event); }
  void keyReleaseEvent(QKeyEvent *event) override { Note(event); }

private:
  void Note(QKeyEvent *event) {
    got << QStringLiteral("%1 %2").arg(event->type() == QEvent::KeyPress ? QLatin1String("press")
                                                                         : QLatin1String("release"),
                                       event->text());
    event->setAccepted(accepts_);
  }
  bool accepts_;
};

} // namespace

// A key read again goes to the focus widget and, while ignored, to its parents, each once;
// what the window reports is what the widgets did.
void KeymapHistoryTest::filterDeliversAReadKeyOnce_data() {
  QTest::addColumn<int>("accepting"); // 0: the top widget, 1: the middle one, 2: the inner one,
                                      // 3: none
  QTest::addColumn<QStringList>("top");
  QTest::addColumn<QStringList>("middle");
  QTest::addColumn<QStringList>("inner");
  QTest::addColumn<bool>("toWidget"); // sent to the focus widget, not through its window

  const QStringList both = {QStringLiteral("press \u4e2d"), QStringLiteral("release \u4e2d")};
  QTest::newRow("ignored by all three") << 3 << both << both << both << false;
  QTest::newRow("accepted by the middle one") << 1 << QStringList() << both << both << false;
  QTest::newRow("accepted by the focus widget")
      << 2 << QStringList() << QStringList() << both << false;
  // Not a key from the server on its way: it passes as it is, to each widget once.
  const QStringList asIs = {QStringLiteral("press "), QStringLiteral("release ")};
  QTest::newRow("sent to the focus widget, ignored by all three")
      << 3 << asIs << asIs << asIs << true;
}

void KeymapHistoryTest::filterDeliversAReadKeyOnce() {
  QFETCH(int, accepting);
  QFETCH(QStringList, top);
  QFETCH(QStringList, middle);
  QFETCH(QStringList, inner);
  QFETCH(bool, toWidget);
  InstalledFilter installed(HistoryOf(kTypedTwice));
  KeyNoter topWidget(nullptr, accepting == 0);
  auto *middleWidget = new KeyNoter(&topWidget, accepting == 1);
  auto *innerWidget = new KeyNoter(middleWidget, accepting == 2);
  innerWidget->setFocusPolicy(Qt::StrongFocus);
  innerWidget->setFocus();
  QVERIFY(Focus(topWidget));
  QCOMPARE(QApplication::focusWidget(), innerWidget);
  bool accepted = true;
  for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
    if (toWidget) {
      QKeyEvent event(type, 0, Qt::NoModifier, kSpare, 0, 0, QString());
      event.setTimestamp(106);
      QApplication::sendEvent(innerWidget, &event);
      accepted = event.isAccepted() && accepted;
    } else {
      accepted = Deliver(topWidget, type, 0, kSpare, 0, QString(), 106) && accepted;
    }
  }
  QCOMPARE(topWidget.got, top);
  QCOMPARE(middleWidget->got, middle);
  QCOMPARE(innerWidget->got, inner);
  QCOMPARE(accepted, accepting != 3);
}

// Off X11 (here Qt's offscreen platform; under Wayland alike) the history stays off, and
// says nothing.
void KeymapHistoryTest::elsewhereInstallsNothingQuietly() {
  if (QGuiApplication::platformName() == QLatin1String("xcb"))
    QSKIP("runs off X11 (keymap_history_test)");
  static QStringList said;
  said.clear();
  const QtMessageHandler previous = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext &, const QString &message) { said << message; });
  KeymapRepairFilter *filter = tintora::ui::InstallKeymapHistory(*qApp);
  qInstallMessageHandler(previous);
  QCOMPARE(filter, nullptr);
  QCOMPARE(qApp->findChildren<KeymapRepairFilter *>().size(), 0);
  QCOMPARE(said, QStringList());
}

bool KeymapHistoryTest::InstallOnDisplay(QLineEdit &edit) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    QTest::qSkip("needs an X display: keymap_history_x11 runs this test under Xvfb", __FILE__,
                 __LINE__);
    return false;
  }
  if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
    QTest::qSkip("xdotool is not installed", __FILE__, __LINE__);
    return false;
  }
  if (installed_ == nullptr) installed_ = tintora::ui::InstallKeymapHistory(*qApp);
  [&] { QVERIFY(installed_ != nullptr); }();
  if (installed_ == nullptr) return false;
  edit.show();
  edit.activateWindow();
  [&] {
    QVERIFY(QTest::qWaitForWindowActive(&edit));
    // Recording from the focus on: the typing starts once it began.
    QTRY_COMPARE(installed_->History().CurrentState(), KeymapHistory::State::Recording);
  }();
  return !QTest::currentTestFailed();
}

void KeymapHistoryTest::StartTyping(QProcess &typing, const QString &text, int delay) {
  // xdotool reads its argument in the locale's charset: UTF-8 whatever the caller's.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
  typing.setProcessEnvironment(env);
  typing.start(QStringLiteral("xdotool"),
               {QStringLiteral("type"), QStringLiteral("--delay"), QString::number(delay), text});
}

void KeymapHistoryTest::Type(const QString &text, int delay) {
  QProcess typing;
  StartTyping(typing, text, delay);
  // Busy: no event is handled until every key was sent and every mapping restored.
  QVERIFY(typing.waitForFinished(60000));
  QCOMPARE(typing.exitCode(), 0);
}

// Types through the X test extension at the typing tool's own pace while the main thread
// is busy: the tool maps each character the keymap lacks to a spare keycode for one
// keystroke, and every one of them is restored before the program reads the keys, so Qt
// alone reads every such key with a restored map.
void KeymapHistoryTest::remappedKeysArriveWhileBusy() {
  QLineEdit edit;
  if (!InstallOnDisplay(edit)) return;
  const QString line = QStringLiteral("H\u00e9 \u4e2d\u6587 <b>&[i] x\U0001F600y a\u200db");
  QString expected;
  for (int round = 0; round < 3; ++round) {
    Type(line);
    expected += line;
    QTRY_COMPARE(edit.text(), expected);
  }
}

void KeymapHistoryTest::remappedKeysArriveAtAnIdleWindow_data() {
  QTest::addColumn<bool>("pointerFocus");
  // A window manager gives the window the focus.
  QTest::newRow("focused window") << false;
  // No window manager, or one whose focus follows the mouse: the server gives the keys to
  // the window under the pointer, and Qt counts no window of its own focused.
  QTest::newRow("focus follows the pointer") << true;
}

// Typed at the typing tool's own pace while the main thread waits for events: Qt reads
// the keymap when it is told of each change, and often reads the next character's
// mapping, or one already taken back, for the key before. Right-to-left letters and the
// two halves of a flag, each a keysym no keymap has.
void KeymapHistoryTest::remappedKeysArriveAtAnIdleWindow() {
  QFETCH(bool, pointerFocus);
  QLineEdit edit;
  if (!InstallOnDisplay(edit)) return;
  const KeymapHistory &history = installed_->History();
  if (pointerFocus) {
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11->connection();
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT,
                        XCB_CURRENT_TIME);
    xcb_flush(connection);
    QCursor::setPos(edit.mapToGlobal(edit.rect().center()));
    QTRY_COMPARE(QGuiApplication::focusWindow(), nullptr);
  }
  QTRY_COMPARE(history.CurrentState(), KeymapHistory::State::Recording);
  const QString line = QStringLiteral("abc \u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd "
                                      "def \U0001F1E8\U0001F1F3 x");
  QString expected;
  for (int round = 0; round < 3; ++round) {
    QProcess typing;
    StartTyping(typing, line);
    QTRY_COMPARE_WITH_TIMEOUT(typing.state(), QProcess::NotRunning, 30000);
    QCOMPARE(typing.exitCode(), 0);
    expected += line;
    QTRY_COMPARE(edit.text(), expected);
  }
  if (!pointerFocus) return;
  // The pointer leaves for the root window, which gets the keys from then on: nothing is
  // kept or recorded any more.
  QCursor::setPos(edit.mapToGlobal(QPoint(edit.width() + 40, edit.height() + 40)));
  QTRY_COMPARE(history.CurrentState(), KeymapHistory::State::Off);
  QCOMPARE(history.Size(), std::size_t(0));
}

// 200 characters no keymap has, typed while the main thread is blocked for 2 s: 400
// mapping changes, every one needed when the thread reads the keys afterwards.
void KeymapHistoryTest::aBurstTypedWhileBlockedArrivesWhole() {
  QLineEdit edit;
  if (!InstallOnDisplay(edit)) return;
  QString line;
  for (int i = 0; i < 200; ++i)
    line += QChar(0x4e00 + i * 37);
  QProcess typing;
  StartTyping(typing, line, 1);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  // What was typed during the block (a loaded machine types slower; the rest is typed
  // while the thread runs).
  qInfo("%zu mapping changes recorded while the thread was blocked", installed_->History().Size());
  QTRY_COMPARE_WITH_TIMEOUT(typing.state(), QProcess::NotRunning, 60000);
  QCOMPARE(typing.exitCode(), 0);
  QTRY_COMPARE_WITH_TIMEOUT(edit.text(), line, 20000);
}

// The keys of a keyboard cost no round trip to the server, on press and on release; a
// remapped character read while the thread was busy does.
void KeymapHistoryTest::keyboardKeysCostNoRoundTrip() {
  QLineEdit edit;
  if (!InstallOnDisplay(edit)) return;
  Type(QStringLiteral("\u4e2d"));
  QTRY_COMPARE(edit.text(), QStringLiteral("\u4e2d"));
  const std::size_t before = installed_->MarkersSent();
  QVERIFY(before > 0);
  QProcess keys;
  keys.start(QStringLiteral("xdotool"),
             {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("5"),
              QStringLiteral("Left"), QStringLiteral("Right"), QStringLiteral("Home"),
              QStringLiteral("End"), QStringLiteral("shift+Left"), QStringLiteral("F5"),
              QStringLiteral("ctrl+a"), QStringLiteral("Right"), QStringLiteral("x"),
              QStringLiteral("y"), QStringLiteral("BackSpace")});
  QVERIFY(keys.waitForFinished(30000));
  QCOMPARE(keys.exitCode(), 0);
  // The last keys show that every key before them was read.
  QTRY_COMPARE(edit.text(), QStringLiteral("\u4e2dx"));
  QTest::qWait(100);
  QCOMPARE(installed_->MarkersSent(), before);
}

// Another program's window takes the focus: the history drops what it kept and records
// nothing of what is typed there; back in the application it records again, and what it
// keeps ages away within the keeping time.
void KeymapHistoryTest::keepsNothingTypedIntoAnotherProgram() {
  QLineEdit edit;
  if (!InstallOnDisplay(edit)) return;
  const QString xmessage = QStandardPaths::findExecutable(QStringLiteral("xmessage"));
  if (xmessage.isEmpty()) QSKIP("xmessage (x11-utils) is not installed");
  const KeymapHistory &history = installed_->History();
  Type(QStringLiteral("\u4e2d\u6587"));
  QTRY_COMPARE(edit.text(), QStringLiteral("\u4e2d\u6587"));
  QVERIFY(history.Size() > 0);

  QProcess other;
  other.start(xmessage, {QStringLiteral("-name"), QStringLiteral("tintora-other"),
                         QStringLiteral("another program")});
  QVERIFY(other.waitForStarted());
  const auto xdotool = [](const QStringList &args) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    p.waitForFinished(30000);
    return p.readAllStandardOutput().trimmed();
  };
  QByteArray window;
  QTRY_VERIFY(!(window = xdotool({QStringLiteral("search"), QStringLiteral("--classname"),
                                  QStringLiteral("tintora-other")}))
                   .isEmpty());
  window = window.split('\n').constFirst();
  xdotool({QStringLiteral("windowfocus"), QString::fromLatin1(window)});
  QTRY_COMPARE(QGuiApplication::focusWindow(), nullptr);
  QCOMPARE(history.CurrentState(), KeymapHistory::State::Off);
  QCOMPARE(history.Size(), std::size_t(0));
  Type(QStringLiteral("p\u00e4ss\u5bc6\u7801"));
  QTest::qWait(200);
  QCOMPARE(history.Size(), std::size_t(0));
  QCOMPARE(edit.text(), QStringLiteral("\u4e2d\u6587"));
  other.kill();
  other.waitForFinished();

  // Back, as a window manager gives the focus (Qt's own request would carry an older time
  // than the other program's focus, which the server ignores).
  xdotool({QStringLiteral("windowfocus"), QString::number(edit.winId())});
  QVERIFY(QTest::qWaitForWindowActive(&edit));
  QTRY_COMPARE(history.CurrentState(), KeymapHistory::State::Recording);
  Type(QStringLiteral("\u00e4"));
  QTRY_COMPARE(edit.text(), QStringLiteral("\u4e2d\u6587\u00e4"));
  QVERIFY(history.Size() > 0);
  // Kept for the keeping time, dropped after it while nothing else happens.
  QTest::qWait(int(milliseconds(KeymapHistory::kKeep).count()) - 1500);
  QVERIFY(history.Size() > 0);
  QTRY_COMPARE_WITH_TIMEOUT(history.Size(), std::size_t(0), 3000);
}

// The keys come and go faster than the server starts and stops the recording (it is
// started and stopped on two connections of its own): the pointer goes in and out of the
// window while the focus follows the pointer. Afterwards the history records while the
// window gets the keys, and the recording ends with the recorder (as with the program).
void KeymapHistoryTest::endsAfterTheFocusCameAndWentQuickly() {
  QLineEdit edit;
  if (!InstallOnDisplay(edit)) return;
  auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t *connection = x11->connection();
  xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT,
                      XCB_CURRENT_TIME);
  xcb_flush(connection);
  const QPoint in = edit.mapToGlobal(edit.rect().center());
  const QPoint out = edit.mapToGlobal(QPoint(edit.width() + 40, edit.height() + 40));
  for (int i = 0; i < 300; ++i) {
    QCursor::setPos(in);
    QTest::qWait(i % 3);
    QCursor::setPos(out);
    QTest::qWait(i % 2);
  }
  QCursor::setPos(in);
  QTRY_COMPARE(installed_->History().CurrentState(), KeymapHistory::State::Recording);
  Type(QStringLiteral("\u4e2d"));
  QTRY_COMPARE(edit.text(), QStringLiteral("\u4e2d"));
  // A recording thread that waits for data that never comes would hold the program
  // forever.
  std::atomic<bool> ended{false};
  std::thread watchdog([&ended] {
    for (int i = 0; i < 100 && !ended; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!ended) {
      std::fputs("FAIL: the recording did not end within 10 s\n", stderr);
      std::_Exit(1);
    }
  });
  delete installed_->parent();
  installed_ = nullptr;
  ended = true;
  watchdog.join();
}

QTEST_MAIN(KeymapHistoryTest)
#include "keymap_history_test.moc"
