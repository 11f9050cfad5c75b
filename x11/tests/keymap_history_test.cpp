// SPDX-License-Identifier: MIT
// Keys read with the keyboard mapping in force where they came, on Qt's offscreen platform:
// what the history keeps and for how long (focus in and out, ageing), the choice of mapping
// by a key's place among the changes (keys and changes of one millisecond in their order),
// the core rules for Shift, Caps Lock and groups, the reading of recorded requests and
// delivered events in both byte orders, the filter that replaces a key Qt read without text
// (keys of a keyboard pass without a round trip; a replaced key reaches each widget once),
// and nothing installed off X11.
#include "KeymapHistory.h"
#include "KeymapRepairFilter.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

using tintora::ui::AddRecorded;
using tintora::ui::DeliveredKey;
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

// One element of a recording, in the server's order: a mapping change or a key delivered to
// the application.
struct Recorded {
  std::optional<MappingChange> change;
  std::optional<DeliveredKey> key;
};
using Recording = QList<Recorded>;
Recorded Map(uint32_t time, uint32_t sym) { return {Spare(time, sym), std::nullopt}; }
Recorded Change(const MappingChange &change) { return {change, std::nullopt}; }
Recorded Press(uint32_t time, uint8_t keycode = kSpare) {
  return {std::nullopt, DeliveredKey{true, time, keycode}};
}
Recorded Release(uint32_t time, uint8_t keycode = kSpare) {
  return {std::nullopt, DeliveredKey{false, time, keycode}};
}

void Replay(KeymapHistory &history, const Recording &recording) {
  for (const Recorded &r : recording) {
    if (r.change) history.AddChange(*r.change);
    if (r.key) history.AddKey(*r.key);
  }
}

// A history that records (a window has the focus and the recording began).
std::shared_ptr<KeymapHistory> RecordingHistory() {
  auto history = std::make_shared<KeymapHistory>();
  history->Open();
  history->Begin(history->Request().request);
  return history;
}

std::shared_ptr<KeymapHistory> HistoryOf(const Recording &recording) {
  auto history = RecordingHistory();
  Replay(*history, recording);
  return history;
}

// Two characters typed on the spare keycode: mapped at 100 and typed, taken back at 112 with
// the next character mapped in the same millisecond and typed, taken back at 124.
const Recording kTypedTwice = {Map(100, kZhong), Press(106), Release(106), Map(112, 0),
                               Map(112, kWen),   Press(118), Release(118), Map(124, 0)};
// The same two, typed while the server fell behind: it handled every request of the typing
// tool within one millisecond, the keys delivered between the changes.
const Recording kTypedInOneMillisecond = {Map(200, kZhong), Press(200), Release(200), Map(200, 0),
                                          Map(200, kWen),   Press(200), Release(200), Map(200, 0)};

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
  // A key event as the server delivers it: press (2) or release (3), with its keycode, a
  // sequence number, its time, three windows, four coordinates, the state and a flag.
  Bytes &Key(uint8_t type, uint8_t keycode, uint32_t time) {
    U8(type).U8(keycode).U16(9).U32(time).U32(0x100).U32(0x200).U32(0);
    return U16(1).U16(2).U16(3).U16(4).U16(0).U8(1).U8(0);
  }
};

constexpr uint8_t kFromServer = 0, kFromClient = 1;
constexpr uint8_t kServerTime = 1, kClientTime = 2, kClientSequence = 4;

} // namespace

Q_DECLARE_METATYPE(Recording)

class KeymapHistoryTest : public QObject {
  Q_OBJECT
private slots:
  void keepsWhileFocusedForAWhile_data();
  void keepsWhileFocusedForAWhile();
  void translatesWithTheMappingWhereTheKeyCame_data();
  void translatesWithTheMappingWhereTheKeyCame();
  void readsTheKeysOfOneMillisecondInTheirOrder();
  void knowsLaterChanges();
  void readsRecordedData_data();
  void readsRecordedData();
  void readsDeliveredKeys_data();
  void readsDeliveredKeys();
  void waitsForTheRecordingAndTheMarker();
  void filterReplacesKeysReadWithAnotherMapping_data();
  void filterReplacesKeysReadWithAnotherMapping();
  void filterReadsTheKeyOnceItsMarkerIsRecorded();
  void filterDeliversAReadKeyOnce_data();
  void filterDeliversAReadKeyOnce();
  void elsewhereInstallsNothingQuietly();
};

// What the history keeps, step by step: changes and delivered keys only while recording
// (after the focus came and the recording began), nothing from before, none after the focus
// left; each change until kKeep after the window read a key typed after it, however many came
// and however late the window read the keys; each delivered key until a later one is read.
struct Step {
  enum Kind { Open, Begin, StaleBegin, Add, Key, Read, Close, Disable, Expire } kind;
  uint32_t time = 0; // Add: the change's server time (then one per millisecond); Key: the
                     // delivered key's; Read: the key's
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
  QTest::addColumn<int>("keys");     // delivered keys kept

  using S = Step;
  using St = KeymapHistory::State;
  const int keep = int(milliseconds(KeymapHistory::kKeep).count());
  const Steps recording = {{S::Open}, {S::Begin}};
  QTest::newRow("no focus: nothing")
      << Steps{{S::Add}, {S::Key}} << 0 << St::Off << -1 << false << 0;
  QTest::newRow("focused, the recording not begun: nothing")
      << Steps{{S::Open}, {S::Add}} << 0 << St::Opened << -1 << false << 0;
  QTest::newRow("recording: kept, not ageing before a key after it is read")
      << recording + Steps{{S::Add, 10}, {S::Read, 9, 100}} << 1 << St::Recording << -1 << false
      << 0;
  QTest::newRow("kept however late the window reads the keys")
      << recording + Steps{{S::Add, 10}, {S::Expire, 0, 60000}} << 1 << St::Recording << -1 << false
      << 0;
  QTest::newRow("a key after it read: kept for the keeping time from then")
      << recording + Steps{{S::Add, 10}, {S::Read, 10, 1000}, {S::Expire, 0, 1000 + keep}} << 1
      << St::Recording << 1000 + keep << true << 0;
  QTest::newRow("dropped past it")
      << recording + Steps{{S::Add, 10}, {S::Read, 11, 1000}, {S::Expire, 0, 1001 + keep}} << 0
      << St::Recording << -1 << true << 0;
  QTest::newRow("a burst of 2,000 read over seconds: each ages from the key after it")
      << recording + Steps{{S::Add, 0, 0, 2000},
                           {S::Read, 999, 3000},
                           {S::Read, 1999, 6000},
                           {S::Expire, 0, 3001 + keep}}
      << 1000 << St::Recording << 6000 + keep << true << 0;
  QTest::newRow("the focus left: everything dropped")
      << recording + Steps{{S::Add, 0, 0, 50}, {S::Key, 49}, {S::Read, 20, 10},
                           {S::Close},         {S::Add, 60}, {S::Key, 61}}
      << 0 << St::Off << -1 << true << 0;
  QTest::newRow("focused again: nothing until the new recording begins")
      << recording + Steps{{S::Close}, {S::Open}, {S::StaleBegin}, {S::Add}} << 0 << St::Opened
      << -1 << false << 0;
  QTest::newRow("focused again, recording: kept")
      << recording + Steps{{S::Add}, {S::Close}, {S::Open}, {S::Begin}, {S::Add, 7}} << 1
      << St::Recording << -1 << false << 0;
  QTest::newRow("focus moving between the application's windows: recording on")
      << recording + Steps{{S::Add}, {S::Open}, {S::Add, 1}} << 2 << St::Recording << -1 << false
      << 0;
  QTest::newRow("no recording possible: focus opens nothing")
      << Steps{{S::Disable}, {S::Open}, {S::Begin}, {S::Add}} << 0 << St::Off << -1 << false << 0;
  QTest::newRow("delivered keys: kept until a key delivered after them is read")
      << recording + Steps{{S::Key, 10}, {S::Key, 10}, {S::Key, 12}, {S::Read, 10, 5}} << 0
      << St::Recording << -1 << false << 3;
  QTest::newRow("delivered keys: those before the key read dropped")
      << recording + Steps{{S::Key, 10}, {S::Key, 10}, {S::Key, 12}, {S::Read, 12, 5}} << 0
      << St::Recording << -1 << false << 1;
}

void KeymapHistoryTest::keepsWhileFocusedForAWhile() {
  QFETCH(Steps, steps);
  QFETCH(int, kept);
  QFETCH(KeymapHistory::State, state);
  QFETCH(int, agesAt);
  QFETCH(bool, noticed);
  QFETCH(int, keys);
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
    case Step::Key:
      history.AddKey({true, step.time, kSpare});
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
  QCOMPARE(int(history.KeysKept()), keys);
  QCOMPARE(history.CurrentState(), state);
  QCOMPARE(history.Request().open, state != KeymapHistory::State::Off);
  if (!ages) ages = history.Expire(origin);
  QCOMPARE(ages.has_value(), agesAt >= 0);
  if (ages) QCOMPARE(*ages, at(agesAt));
  // The recording thread hears when changes start ageing while none was, to drop them.
  QCOMPARE(notices > 0, noticed);
}

void KeymapHistoryTest::translatesWithTheMappingWhereTheKeyCame_data() {
  QTest::addColumn<Recording>("recording");
  QTest::addColumn<uint>("time"); // of the press read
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
      << Recording{Map(100, kZhong), Press(100), Map(112, 0)} << 100u << spare << 0u << true
      << zhong << 0x4e2d;
  QTest::newRow("restored and mapped anew in the key's millisecond, before the key")
      << Recording{Map(100, kZhong), Map(112, 0), Map(112, kWen), Press(112)} << 112u << spare << 0u
      << true << wen << 0x6587;
  QTest::newRow("restored and mapped anew in the key's millisecond, after the key")
      << Recording{Map(100, kZhong), Press(112), Map(112, 0), Map(112, kWen)} << 112u << spare << 0u
      << true << zhong << 0x4e2d;
  QTest::newRow("the next character's key")
      << kTypedTwice << 118u << spare << 0u << true << wen << 0x6587;
  QTest::newRow("restored after the key in its millisecond")
      << Recording{Map(100, kZhong), Press(106), Map(106, 0)} << 106u << spare << 0u << true
      << zhong << 0x4e2d;
  QTest::newRow("restored before the key in its millisecond, nothing mapped before")
      << Recording{Map(50, 0), Press(50)} << 50u << spare << 0u << true << QString() << 0;
  QTest::newRow("after the last restoring: no symbol")
      << kTypedTwice + Recording{Press(125)} << 125u << spare << 0u << true << QString() << 0;
  QTest::newRow("before the first change: not known")
      << Recording{Press(100), Map(100, kZhong)} << 100u << spare << 0u << false << QString() << 0;
  QTest::newRow("a keycode no change covers")
      << kTypedTwice + Recording{Press(130, 38)} << 130u << 38u << 0u << false << QString() << 0;
  QTest::newRow("a key not delivered while recording: not known")
      << kTypedTwice << 110u << spare << 0u << false << QString() << 0;
  QTest::newRow("a release is not its press") << Recording{Map(100, kZhong), Release(106)} << 106u
                                              << spare << 0u << false << QString() << 0;
  QTest::newRow("a keycode in a change of several")
      << Recording{Change({10, 198, 1, {'a', 'b', 'c', 'd'}}), Press(11)} << 11u << spare << 0u
      << true << QStringLiteral("c") << int(Qt::Key_C);
  QTest::newRow("a keycode just past a change of several")
      << Recording{Change({10, 198, 1, {'a', 'b'}}), Press(11)} << 11u << spare << 0u << false
      << QString() << 0;
  QTest::newRow("the server clock wrapped since the mapping")
      << Recording{Map(0xfffffff0u, kZhong), Press(5)} << 5u << spare << 0u << true << zhong
      << 0x4e2d;
  const auto typed = [](uint32_t sym) { return Recording{Map(7, sym), Press(7)}; };
  QTest::newRow("a character beyond the BMP")
      << typed(0x101F600) << 7u << spare << 0u << true << QStringLiteral("\U0001F600") << 0x1F600;
  QTest::newRow("a joiner") << typed(0x100200D) << 7u << spare << 0u << true
                            << QStringLiteral("\u200d") << 0x200d;
  QTest::newRow("an accented letter, Qt's key is its capital")
      << typed(0xe9) << 7u << spare << 0u << true << QStringLiteral("\u00e9")
      << int(Qt::Key_Eacute);
  // The core rules for the level, on a letter key's list.
  const Recording letter = {Change({7, kSpare, 4, {'a', 'A', 0x6c6, 0x6e6}}), Press(8)}; // a A ф Ф
  const Recording firstOnly = {Change({7, kSpare, 2, {'e', 0}}), Press(8)};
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
      << Recording{Change({7, kSpare, 4, {'a', 'A', 0, 0}}), Press(8)} << 8u << spare
      << kSecondGroup << true << QStringLiteral("a") << int(Qt::Key_A);
  QTest::newRow("only the first keysym: it, lower case")
      << firstOnly << 8u << spare << 0u << true << QStringLiteral("e") << int(Qt::Key_E);
  QTest::newRow("only the first keysym, with Shift: its upper case")
      << firstOnly << 8u << spare << kShift << true << QStringLiteral("E") << int(Qt::Key_E);
  QTest::newRow("only the first keysym, without case, with Shift: it")
      << Recording{Change({7, kSpare, 2, {kZhong, 0}}), Press(8)} << 8u << spare << kShift << true
      << zhong << 0x4e2d;
}

void KeymapHistoryTest::translatesWithTheMappingWhereTheKeyCame() {
  QFETCH(Recording, recording);
  QFETCH(uint, time);
  QFETCH(uint, keycode);
  QFETCH(uint, state);
  QFETCH(bool, known);
  QFETCH(QString, text);
  QFETCH(int, key);
  const auto history = HistoryOf(recording);
  const auto got = history->Translate({true, time, uint8_t(keycode)}, state);
  QCOMPARE(got.has_value(), known);
  if (!got) return;
  QCOMPARE(got->text, text);
  QCOMPARE(got->key, key);
  QCOMPARE(got->keysym == 0, text.isEmpty());
}

// Keys of one millisecond, and of one kind and keycode, are told apart by their order: the
// window reads them in the order the server delivered them, each with the mapping in force
// where it came; a key read drops those before it.
void KeymapHistoryTest::readsTheKeysOfOneMillisecondInTheirOrder() {
  const auto history = HistoryOf(kTypedInOneMillisecond);
  const QString zhong = QStringLiteral("\u4e2d"), wen = QStringLiteral("\u6587");
  QCOMPARE(history->Translate({true, 200, kSpare}, 0)->text, zhong);
  QCOMPARE(history->Translate({false, 200, kSpare}, 0)->text, zhong);
  QCOMPARE(int(history->KeysKept()), 2);
  // The second character's press, its release not read: the release stays known.
  QCOMPARE(history->Translate({true, 200, kSpare}, 0)->text, wen);
  QCOMPARE(int(history->KeysKept()), 1);
  QCOMPARE(history->Translate({false, 200, kSpare}, 0)->text, wen);
  QVERIFY(!history->Translate({false, 200, kSpare}, 0));
  // A key the window never read (Qt passed it on as it was) is dropped with the next one read.
  const auto skipping = HistoryOf(kTypedInOneMillisecond);
  QCOMPARE(skipping->Translate({false, 200, kSpare}, 0)->text, zhong);
  QCOMPARE(skipping->Translate({true, 200, kSpare}, 0)->text, wen);
  QCOMPARE(int(skipping->KeysKept()), 1);
}

// Whether a change after the key covers its keycode, with the changes recorded so far.
void KeymapHistoryTest::knowsLaterChanges() {
  const auto history = HistoryOf(kTypedTwice + Recording{Press(130)});
  QVERIFY(history->Translate({true, 106, kSpare}, 0)->remappedLater);
  QVERIFY(history->Translate({true, 118, kSpare}, 0)->remappedLater);
  QVERIFY(!history->Translate({true, 130, kSpare}, 0)->remappedLater);
  QVERIFY(history->Covers(kSpare));
  QVERIFY(!history->Covers(kSpare - 1));
  QVERIFY(!history->Covers(kSpare + 1));
  // A change of several keycodes covers the ones in its range only.
  const auto several =
      HistoryOf({Map(10, kZhong), Change({20, 190, 1, std::vector<uint32_t>(11, 'x')})});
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
  for (int category : {2, 3})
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
  const auto recording = RecordingHistory();
  KeymapHistory &history = *recording;
  AddRecorded(history,
              {uint8_t(category), uint8_t(header), swapped, 300,
               reinterpret_cast<const uint8_t *>(data.constData()), std::size_t(data.size())});
  QCOMPARE(history.Size(), std::size_t(changes));
  if (changes > 0) {
    history.AddKey({true, probe, kSpare});
    const auto got = history.Translate({true, probe, kSpare}, 0);
    QVERIFY(got);
    QCOMPARE(got->text, text);
    // The change's time: a key read before it leaves it whole, a key of its time ages it.
    const Clock::time_point now = Clock::now();
    history.Read(probe - 1, now);
    QVERIFY(!history.Expire(now));
    history.Read(probe, now);
    QVERIFY(history.Expire(now));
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

void KeymapHistoryTest::readsDeliveredKeys_data() {
  QTest::addColumn<int>("header");
  QTest::addColumn<bool>("swapped");
  QTest::addColumn<QByteArray>("data");
  QTest::addColumn<QString>("keys"); // kept, each "press|release time keycode"

  constexpr uint8_t kPress = 2, kRelease = 3;
  for (bool swapped : {false, true}) {
    const QByteArray order = swapped ? "the other byte order" : "this machine's byte order";
    const auto bytes = [swapped] { return Bytes{swapped, {}}; };
    QTest::addRow("a press and a release, %s", order.constData())
        << 0 << swapped << bytes().Key(kPress, kSpare, 600).Key(kRelease, kSpare, 601).out
        << QStringLiteral("press 600 200, release 601 200");
    QTest::addRow("each after its server time, %s", order.constData())
        << int(kServerTime) << swapped
        << bytes().Time(7).Key(kPress, 38, 600).Time(8).Key(kRelease, 38, 0xfffffffeu).out
        << QStringLiteral("press 600 38, release 4294967294 38");
  }
  const auto bytes = [] { return Bytes{}; };
  // A mapping notice, then a generic event of 8 more bytes, then a key.
  Bytes others = bytes().U8(34).U8(0).U16(9).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0);
  others.U8(35).U8(0).U16(9).U32(2).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0);
  QTest::newRow("other events, a generic one with more bytes: passed over")
      << 0 << false << others.Key(kPress, kSpare, 600).out << QStringLiteral("press 600 200");
  QTest::newRow("a key event cut short")
      << 0 << false << bytes().Key(kPress, kSpare, 600).Key(kRelease, kSpare, 601).out.chopped(1)
      << QStringLiteral("press 600 200");
  QTest::newRow("a generic event longer than the data")
      << 0 << false << bytes().U8(35).U8(0).U16(9).U32(1).out.leftJustified(32, '\0') << QString();
}

// The keys the server delivered to the application, in a block of recorded events.
void KeymapHistoryTest::readsDeliveredKeys() {
  QFETCH(int, header);
  QFETCH(bool, swapped);
  QFETCH(QByteArray, data);
  QFETCH(QString, keys);
  const auto history = HistoryOf({Map(1, kZhong)});
  AddRecorded(*history,
              {kFromServer, uint8_t(header), swapped, 300,
               reinterpret_cast<const uint8_t *>(data.constData()), std::size_t(data.size())});
  const QStringList expected = keys.isEmpty() ? QStringList() : keys.split(QStringLiteral(", "));
  QCOMPARE(int(history->KeysKept()), expected.size());
  // Each kept key is known by its kind, time and keycode, in order: reading it drops it alone.
  int left = int(expected.size());
  for (const QString &key : expected) {
    const QStringList fields = key.split(QLatin1Char(' '));
    history->Translate(
        {fields[0] == QLatin1String("press"), fields[1].toUInt(), uint8_t(fields[2].toUInt())}, 0);
    QVERIFY2(int(history->KeysKept()) == --left, qPrintable(key));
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
  // The keys at 106 and 130 on the spare keycode were delivered while recording.
  const Recording recording = kTypedTwice + Recording{Press(130), Release(130)};
  InstalledFilter installed(HistoryOf(recording));
  QLineEdit edit;
  QVERIFY(Focus(edit));
  for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
    Deliver(edit, type, key, keycode, keysym, text, time);
  QCOMPARE(edit.text(), typed);
  QCOMPARE(int(installed.filter.MarkersSent()), markers);
  QCOMPARE(int(installed.sent), markers);
  // A key read: the changes up to its time start ageing (a synthetic event says nothing).
  const auto changes = std::count_if(recording.begin(), recording.end(),
                                     [](const Recorded &r) { return r.change.has_value(); });
  const auto aged = std::count_if(recording.begin(), recording.end(), [&](const Recorded &r) {
    return r.change && time != 0 && keycode != 0 && r.change->time <= time;
  });
  installed.history->Expire(Clock::now() + KeymapHistory::kKeep + milliseconds(100));
  QCOMPARE(installed.history->Size(), std::size_t(changes - aged));
}

// The changes before a key reach the history only with the marker the filter sends for
// the key: the filter waits for it, and reads the key with them. When no marker comes,
// the key passes as Qt read it after the time limit.
void KeymapHistoryTest::filterReadsTheKeyOnceItsMarkerIsRecorded() {
  const auto history = RecordingHistory();
  std::thread recorder;
  bool delivers = true;
  uint32_t sent = 0;
  KeymapRepairFilter filter(history, [&] {
    ++sent;
    if (delivers && !recorder.joinable())
      recorder = std::thread([&history, marker = sent] {
        std::this_thread::sleep_for(milliseconds(20));
        Replay(*history, kTypedTwice);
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

QTEST_MAIN(KeymapHistoryTest)
#include "keymap_history_test.moc"
