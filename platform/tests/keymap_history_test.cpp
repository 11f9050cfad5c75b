// SPDX-License-Identifier: MIT
// Keys read with the keyboard mapping of their time: the choice of mapping in a history
// whose changes share milliseconds with keys, the core rules for Shift, Caps Lock and
// groups, the reading of recorded protocol data in both byte orders, the filter that
// replaces a key Qt read without text, and (under Xvfb, keymap_history_x11) characters
// typed through a keycode remapped for one keystroke while the program is busy.
#include "KeymapHistory.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <cstring>
#include <memory>
#include <thread>

using tintora::ui::AddRecorded;
using tintora::ui::KeymapHistory;
using tintora::ui::KeymapRepairFilter;
using tintora::ui::MappingChange;

namespace {

constexpr uint8_t kSpare = 200; // the keycode a typing tool remaps
constexpr uint32_t kShift = 1u << 0;
constexpr uint32_t kLock = 1u << 1;
constexpr uint32_t kSecondGroup = 1u << 13;
constexpr uint32_t kZhong = 0x1004e2d, kWen = 0x1006587; // 中, 文

// A typing tool's change: the spare keycode gives `sym` at both levels (0: taken back).
MappingChange Spare(uint32_t time, uint32_t sym) { return {time, kSpare, 2, {sym, sym}}; }

using Changes = QList<MappingChange>;

std::shared_ptr<KeymapHistory> HistoryOf(const Changes &changes) {
  auto history = std::make_shared<KeymapHistory>();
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
  void translatesWithTheMappingOfTheKeysTime_data();
  void translatesWithTheMappingOfTheKeysTime();
  void keepsABoundedHistory();
  void knowsLaterChangesAndCoveredKeycodes();
  void readsRecordedData_data();
  void readsRecordedData();
  void waitsForTheMarkerToBeRecorded();
  void filterReplacesKeysReadWithAnotherMapping_data();
  void filterReplacesKeysReadWithAnotherMapping();
  void filterReadsTheKeyOnceItsMarkerIsRecorded();
  void offscreenInstallsNothing();
  void remappedKeysArriveWhileBusy();
};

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

void KeymapHistoryTest::keepsABoundedHistory() {
  KeymapHistory history;
  const uint32_t last = KeymapHistory::kCapacity + 10; // even: restored
  for (uint32_t t = 1; t <= last; ++t)
    history.AddChange(Spare(t * 10, t % 2 ? kWen : 0));
  QCOMPARE(history.Size(), KeymapHistory::kCapacity);
  // The oldest changes are forgotten; the newest are kept.
  QVERIFY(!history.Translate(10 * (last - KeymapHistory::kCapacity) + 3, kSpare, 0));
  const auto kept = history.Translate(10 * (last - KeymapHistory::kCapacity + 1) + 3, kSpare, 0);
  QVERIFY(kept);
  QCOMPARE(kept->text, QStringLiteral("\u6587"));
  const auto restored = history.Translate(10 * last + 3, kSpare, 0);
  QVERIFY(restored);
  QCOMPARE(restored->text, QString());
}

// Whether the key was remapped after its time, and which keycodes a change covers.
void KeymapHistoryTest::knowsLaterChangesAndCoveredKeycodes() {
  const auto history = HistoryOf(kTypedTwice);
  QVERIFY(history->Translate(106, kSpare, 0)->remappedLater);
  QVERIFY(history->Translate(118, kSpare, 0)->remappedLater);
  QVERIFY(!history->Translate(124, kSpare, 0)->remappedLater);
  QVERIFY(history->Covers(kSpare));
  QVERIFY(!history->Covers(kSpare - 1));
  QVERIFY(!history->Covers(kSpare + 1));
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
  KeymapHistory history;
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

// A key waits for the recording thread: it returns as soon as its marker is noted, also
// when the sequence numbers wrapped, and after the time limit when it never is.
void KeymapHistoryTest::waitsForTheMarkerToBeRecorded() {
  KeymapHistory history;
  std::thread recorder([&history] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    history.AddMarker(0xfffffff0u);
    history.AddMarker(1000);
  });
  QVERIFY(history.WaitForMarker(1000, std::chrono::seconds(30)));
  recorder.join();
  QVERIFY(history.WaitForMarker(0xfffffff0u, std::chrono::milliseconds(0)));
  QElapsedTimer waited;
  waited.start();
  QVERIFY(!history.WaitForMarker(1001, std::chrono::milliseconds(50)));
  QVERIFY(waited.elapsed() >= 49);
}

void KeymapHistoryTest::filterReplacesKeysReadWithAnotherMapping_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<uint>("keycode");
  QTest::addColumn<uint>("keysym");
  QTest::addColumn<QString>("text");
  QTest::addColumn<uint>("time");
  QTest::addColumn<QString>("typed");

  const uint spare = kSpare;
  const QString zhong = QStringLiteral("\u4e2d");
  // What Qt gives for the spare keycode when it read the map after the restoring.
  QTest::newRow("read without text") << 0 << spare << 0u << QString() << 106u << zhong;
  QTest::newRow("read with the right map") << 0x4e2d << spare << kZhong << zhong << 106u << zhong;
  QTest::newRow("read with the next character's map")
      << 0x6587 << spare << kWen << QStringLiteral("\u6587") << 106u << zhong;
  QTest::newRow("a key with text, not remapped after its time, passes untouched")
      << int(Qt::Key_B) << spare << uint('b') << QStringLiteral("b") << 130u << QStringLiteral("b");
  QTest::newRow("a key with text on a keycode no change covers")
      << int(Qt::Key_B) << 56u << uint('b') << QStringLiteral("b") << 106u << QStringLiteral("b");
  QTest::newRow("a keycode with no symbol at the key's time")
      << 0 << spare << 0u << QString() << 130u << QString();
  QTest::newRow("without a server time (a synthetic event)")
      << 0 << spare << 0u << QString() << 0u << QString();
  QTest::newRow("without a keycode (a synthetic event)")
      << int(Qt::Key_B) << 0u << 0u << QStringLiteral("b") << 106u << QStringLiteral("b");
}

void KeymapHistoryTest::filterReplacesKeysReadWithAnotherMapping() {
  QFETCH(int, key);
  QFETCH(uint, keycode);
  QFETCH(uint, keysym);
  QFETCH(QString, text);
  QFETCH(uint, time);
  QFETCH(QString, typed);
  const auto history = HistoryOf(kTypedTwice);
  // A recorder whose markers are recorded at once; the filter waits for each.
  uint32_t sent = 0;
  KeymapRepairFilter filter(history, [&history, &sent] {
    history->AddMarker(++sent);
    return sent;
  });
  qApp->installEventFilter(&filter);
  QLineEdit edit;
  for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
    QKeyEvent event(type, key, Qt::NoModifier, keycode, keysym, 0, text);
    event.setTimestamp(time);
    QApplication::sendEvent(&edit, &event);
  }
  qApp->removeEventFilter(&filter);
  QCOMPARE(edit.text(), typed);
}

// The changes before a key reach the history only with the marker the filter sends for
// the key: the filter waits for it, and reads the key with them. When no marker comes,
// the key passes as Qt read it after the time limit.
void KeymapHistoryTest::filterReadsTheKeyOnceItsMarkerIsRecorded() {
  const auto history = std::make_shared<KeymapHistory>();
  std::thread recorder;
  bool delivers = true;
  uint32_t sent = 0;
  KeymapRepairFilter filter(history, [&] {
    ++sent;
    if (delivers && !recorder.joinable())
      recorder = std::thread([&history, marker = sent] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (const MappingChange &c : kTypedTwice)
          history->AddChange(c);
        history->AddMarker(marker);
      });
    return sent;
  });
  qApp->installEventFilter(&filter);
  QLineEdit edit;
  const auto press = [&edit](uint32_t time) {
    QKeyEvent event(QEvent::KeyPress, 0, Qt::NoModifier, kSpare, 0, 0, QString());
    event.setTimestamp(time);
    QApplication::sendEvent(&edit, &event);
  };
  press(106);
  recorder.join();
  QCOMPARE(edit.text(), QStringLiteral("\u4e2d"));
  delivers = false;
  QElapsedTimer waited;
  waited.start();
  press(118);
  QVERIFY(waited.elapsed() >= KeymapRepairFilter::kWait.count() - 1);
  qApp->removeEventFilter(&filter);
  QCOMPARE(sent, 2u);
  // The changes recorded by then still give the key its character.
  QCOMPARE(edit.text(), QStringLiteral("\u4e2d\u6587"));
}

void KeymapHistoryTest::offscreenInstallsNothing() {
  if (QGuiApplication::platformName() == QLatin1String("xcb"))
    QSKIP("runs on the offscreen platform (keymap_history_test)");
  QVERIFY(!tintora::ui::InstallKeymapHistory(*qApp));
  QCOMPARE(qApp->findChildren<KeymapRepairFilter *>().size(), 0);
}

// Types through the X test extension at the typing tool's own pace while the main thread
// is busy: the tool maps each character the keymap lacks to a spare keycode for one
// keystroke, and every one of them is restored before the program reads the keys, so Qt
// alone reads every such key with a restored map.
void KeymapHistoryTest::remappedKeysArriveWhileBusy() {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    QSKIP("needs an X display: keymap_history_x11 runs this test under Xvfb");
  const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
  if (xdotool.isEmpty()) QSKIP("xdotool is not installed");
  QVERIFY(tintora::ui::InstallKeymapHistory(*qApp));
  QLineEdit edit;
  edit.show();
  edit.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&edit));
  const QString line = QStringLiteral("H\u00e9 \u4e2d\u6587 <b>&[i] x\U0001F600y a\u200db");
  QString expected;
  for (int round = 0; round < 3; ++round) {
    QProcess typing;
    // xdotool reads its argument in the locale's charset: UTF-8 whatever the caller's.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    typing.setProcessEnvironment(env);
    typing.start(xdotool, {QStringLiteral("type"), line});
    // Busy: no event is handled until every key was sent and every mapping restored.
    QVERIFY(typing.waitForFinished(30000));
    QCOMPARE(typing.exitCode(), 0);
    expected += line;
    QTRY_COMPARE(edit.text(), expected);
  }
}

QTEST_MAIN(KeymapHistoryTest)
#include "keymap_history_test.moc"
