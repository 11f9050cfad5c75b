// SPDX-License-Identifier: MIT
// Keys read with the keyboard map of their time: the choice of map in a history whose
// changes share milliseconds with keys, the translation under modifiers and groups, the
// filter that replaces a key Qt read with another map, and (under Xvfb, keymap_history_x11)
// characters typed through a keycode remapped for one keystroke while the program is busy.
#include "KeymapHistory.h"

#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <xkbcommon/xkbcommon.h>

#include <memory>
#include <optional>

using tintora::ui::KeymapHistory;
using tintora::ui::KeymapRepairFilter;

namespace {

constexpr uint32_t kSpareKeycode = 200; // no symbol in the base map
constexpr uint32_t kLetterKeycode = 38; // a/A in the first group, ф/Ф in the second
constexpr uint32_t kShift = 1u << 0;
constexpr uint32_t kLock = 1u << 1;
constexpr uint32_t kSecondGroup = 1u << 13;

// A whole keyboard map with the spare keycode mapped to `spare` (keysym names, e.g.
// "U4E2D"; empty: no symbol), built from its text as a server's map would be.
std::shared_ptr<xkb_keymap> Keymap(const QString &spare) {
  const QString spareKey =
      spare.isEmpty() ? QString() : QStringLiteral("key <SPAR> { [ %1 ] };").arg(spare);
  const QByteArray text = QStringLiteral(R"(xkb_keymap {
  xkb_keycodes { minimum = 8; maximum = 255; <LFSH> = 50; <AC01> = 38; <SPAR> = 200; };
  xkb_types {
    type "ONE_LEVEL" { modifiers = none; level_name[Level1] = "Any"; };
    type "ALPHABETIC" { modifiers = Shift+Lock; map[Shift] = Level2; map[Lock] = Level2;
                        level_name[Level1] = "Base"; level_name[Level2] = "Caps"; };
  };
  xkb_compatibility { interpret Any+AnyOf(all) { action = SetMods(modifiers=modMapMods); }; };
  xkb_symbols {
    key <LFSH> { [ Shift_L ] };
    key <AC01> { type = "ALPHABETIC", symbols[Group1] = [ a, A ],
                 symbols[Group2] = [ Cyrillic_ef, Cyrillic_EF ] };
    %1
    modifier_map Shift { <LFSH> };
  };
};)")
                              .arg(spareKey)
                              .toUtf8();
  xkb_context *context = xkb_context_new(static_cast<xkb_context_flags>(
      XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
  xkb_keymap *keymap = xkb_keymap_new_from_string(
      context, text.constData(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
  xkb_context_unref(context);
  return {keymap, &xkb_keymap_unref};
}

// One change of map: its server time (none: the map found at start) and the spare
// keycode's symbol; or a time from which the map is not known.
struct Change {
  std::optional<uint32_t> time;
  QString spare;
  bool known = true;
};
using Changes = QList<Change>;

std::shared_ptr<KeymapHistory> HistoryOf(const Changes &changes) {
  auto history = std::make_shared<KeymapHistory>();
  for (const Change &c : changes)
    history->Add(c.time, c.known ? Keymap(c.spare) : nullptr);
  return history;
}

// An auto-type tool's keystroke on the spare keycode: mapped at 100, taken back at 112,
// with the next character mapped in the same millisecond.
const Changes kTypedTwice = {{std::nullopt, QString()},
                             {100, QStringLiteral("U4E2D")},
                             {112, QString()},
                             {112, QStringLiteral("U6587")},
                             {124, QString()}};

} // namespace

Q_DECLARE_METATYPE(Changes)

class KeymapHistoryTest : public QObject {
  Q_OBJECT
private slots:
  void translatesWithTheMapOfTheKeysTime_data();
  void translatesWithTheMapOfTheKeysTime();
  void keepsABoundedHistory();
  void filterReplacesKeysReadWithAnotherMap_data();
  void filterReplacesKeysReadWithAnotherMap();
  void offscreenInstallsNothing();
  void remappedKeysArriveWhileBusy();
};

void KeymapHistoryTest::translatesWithTheMapOfTheKeysTime_data() {
  QTest::addColumn<Changes>("changes");
  QTest::addColumn<uint>("time");
  QTest::addColumn<uint>("keycode");
  QTest::addColumn<uint>("state");
  QTest::addColumn<bool>("known");
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("key");

  const uint spare = kSpareKeycode;
  const QString zhong = QStringLiteral("\u4e2d"), wen = QStringLiteral("\u6587");
  QTest::newRow("between the mapping and its restoring")
      << kTypedTwice << 106u << spare << 0u << true << zhong << 0x4e2d;
  QTest::newRow("in the millisecond of the mapping")
      << kTypedTwice << 100u << spare << 0u << true << zhong << 0x4e2d;
  QTest::newRow("restored and mapped anew in the key's millisecond: the latest with a symbol")
      << kTypedTwice << 112u << spare << 0u << true << wen << 0x6587;
  QTest::newRow("the next character's key")
      << kTypedTwice << 118u << spare << 0u << true << wen << 0x6587;
  QTest::newRow("after the last restoring: no symbol")
      << kTypedTwice << 125u << spare << 0u << true << QString() << 0;
  QTest::newRow("before the first change: the map found at start")
      << kTypedTwice << 99u << spare << 0u << true << QString() << 0;
  QTest::newRow("restored in the key's millisecond, nothing mapped before")
      << Changes{{std::nullopt, QString()}, {50, QString()}} << 50u << spare << 0u << true
      << QString() << 0;
  // The map was read only after the next character's mapping and its restoring.
  const Changes missed = {{std::nullopt, QString()},
                          {100, QStringLiteral("U4E2D")},
                          {112, QString(), false},
                          {124, QString()}};
  QTest::newRow("changes too fast to read: not known")
      << missed << 118u << spare << 0u << false << QString() << 0;
  QTest::newRow("changes too fast to read: the map before them")
      << missed << 106u << spare << 0u << true << zhong << 0x4e2d;
  QTest::newRow("changes too fast to read: the key's millisecond has a map with a symbol")
      << missed << 112u << spare << 0u << true << zhong << 0x4e2d;
  QTest::newRow("changes too fast to read: the map read after them")
      << missed << 124u << spare << 0u << true << QString() << 0;
  QTest::newRow("older than every map kept")
      << Changes{{100, QStringLiteral("U4E2D")}} << 99u << spare << 0u << false << QString() << 0;
  QTest::newRow("the server clock wrapped since the mapping")
      << Changes{{std::nullopt, QString()}, {0xfffffff0u, QStringLiteral("U4E2D")}} << 5u << spare
      << 0u << true << zhong << 0x4e2d;
  QTest::newRow("a character beyond the BMP")
      << Changes{{std::nullopt, QStringLiteral("U1F600")}} << 7u << spare << 0u << true
      << QStringLiteral("\U0001F600") << 0x1F600;
  QTest::newRow("a joiner") << Changes{{std::nullopt, QStringLiteral("U200D")}} << 7u << spare << 0u
                            << true << QStringLiteral("\u200d") << 0x200d;
  QTest::newRow("an accented letter, Qt's key is its capital")
      << Changes{{std::nullopt, QStringLiteral("eacute")}} << 7u << spare << 0u << true
      << QStringLiteral("\u00e9") << int(Qt::Key_Eacute);
  QTest::newRow("a letter") << kTypedTwice << 7u << uint(kLetterKeycode) << 0u << true
                            << QStringLiteral("a") << int(Qt::Key_A);
  QTest::newRow("a letter with Shift") << kTypedTwice << 7u << uint(kLetterKeycode) << kShift
                                       << true << QStringLiteral("A") << int(Qt::Key_A);
  QTest::newRow("a letter with Caps Lock") << kTypedTwice << 7u << uint(kLetterKeycode) << kLock
                                           << true << QStringLiteral("A") << int(Qt::Key_A);
  QTest::newRow("a letter in the second group")
      << kTypedTwice << 7u << uint(kLetterKeycode) << kSecondGroup << true
      << QStringLiteral("\u0444") << 0x424;
  QTest::newRow("a letter in the second group with Shift")
      << kTypedTwice << 7u << uint(kLetterKeycode) << (kSecondGroup | kShift) << true
      << QStringLiteral("\u0424") << 0x424;
}

void KeymapHistoryTest::translatesWithTheMapOfTheKeysTime() {
  QFETCH(Changes, changes);
  QFETCH(uint, time);
  QFETCH(uint, keycode);
  QFETCH(uint, state);
  QFETCH(bool, known);
  QFETCH(QString, text);
  QFETCH(int, key);
  const auto history = HistoryOf(changes);
  QCOMPARE(history->Size(), std::size_t(changes.size()));
  const auto got = history->Translate(time, keycode, state);
  QCOMPARE(got.has_value(), known);
  if (!got) return;
  QCOMPARE(got->text, text);
  QCOMPARE(got->key, key);
  QCOMPARE(got->keysym == 0, text.isEmpty());
}

void KeymapHistoryTest::keepsABoundedHistory() {
  KeymapHistory history;
  history.Add(std::nullopt, Keymap(QStringLiteral("U4E2D")));
  const uint32_t last = KeymapHistory::kCapacity + 10; // even: restored
  for (uint32_t t = 1; t <= last; ++t)
    history.Add(t * 10, Keymap(t % 2 ? QStringLiteral("U6587") : QString()));
  QCOMPARE(history.Size(), KeymapHistory::kCapacity);
  // The map found at start and the oldest changes are forgotten; the newest are kept.
  QVERIFY(!history.Translate(5, kSpareKeycode, 0));
  QVERIFY(!history.Translate(10 * (last - KeymapHistory::kCapacity), kSpareKeycode, 0));
  const auto kept = history.Translate(10 * (last - KeymapHistory::kCapacity + 1), kSpareKeycode, 0);
  QVERIFY(kept);
  QCOMPARE(kept->text, QStringLiteral("\u6587"));
  const auto mapped = history.Translate(10 * (last - 1) + 3, kSpareKeycode, 0);
  QVERIFY(mapped);
  QCOMPARE(mapped->text, QStringLiteral("\u6587"));
  const auto restored = history.Translate(10 * last + 3, kSpareKeycode, 0);
  QVERIFY(restored);
  QCOMPARE(restored->text, QString());
}

void KeymapHistoryTest::filterReplacesKeysReadWithAnotherMap_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<uint>("keycode");
  QTest::addColumn<uint>("keysym");
  QTest::addColumn<QString>("text");
  QTest::addColumn<uint>("time");
  QTest::addColumn<QString>("typed");

  const uint spare = kSpareKeycode;
  const QString zhong = QStringLiteral("\u4e2d");
  // What Qt gives for the spare keycode when it read the map after the restoring.
  QTest::newRow("read with the restored map") << 0 << spare << 0u << QString() << 106u << zhong;
  QTest::newRow("read with the next character's map")
      << 0x6587 << spare << 0x1006587u << QStringLiteral("\u6587") << 106u << zhong;
  QTest::newRow("read with the right map")
      << 0x4e2d << spare << 0x1004e2du << zhong << 106u << zhong;
  QTest::newRow("a keycode with no symbol at the key's time")
      << 0 << spare << 0u << QString() << 130u << QString();
  QTest::newRow("without a server time (a synthetic event)")
      << 0 << spare << 0u << QString() << 0u << QString();
  QTest::newRow("without a keycode (a synthetic event)")
      << int(Qt::Key_B) << 0u << 0u << QStringLiteral("b") << 106u << QStringLiteral("b");
}

void KeymapHistoryTest::filterReplacesKeysReadWithAnotherMap() {
  QFETCH(int, key);
  QFETCH(uint, keycode);
  QFETCH(uint, keysym);
  QFETCH(QString, text);
  QFETCH(uint, time);
  QFETCH(QString, typed);
  KeymapRepairFilter filter(HistoryOf(kTypedTwice));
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

void KeymapHistoryTest::offscreenInstallsNothing() {
  if (QGuiApplication::platformName() == QLatin1String("xcb"))
    QSKIP("runs on the offscreen platform (keymap_history_test)");
  QVERIFY(!tintora::ui::InstallKeymapHistory(*qApp));
  QCOMPARE(qApp->findChildren<KeymapRepairFilter *>().size(), 0);
}

// Types through the X test extension while the main thread is busy: an auto-type tool
// maps each character the keymap lacks to a spare keycode for one keystroke, and every
// one of them is restored before the program reads the keys. Each mapping lasts about
// 50 ms (--delay 100), time enough for the reading thread on a loaded machine; the main
// thread is busy all along, so Qt alone reads every such key with a restored map.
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
    typing.start(xdotool,
                 {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("100"), line});
    // Busy: no event is handled until every key was sent and every mapping restored.
    QVERIFY(typing.waitForFinished(30000));
    QCOMPARE(typing.exitCode(), 0);
    expected += line;
    QTRY_COMPARE(edit.text(), expected);
  }
}

QTEST_MAIN(KeymapHistoryTest)
#include "keymap_history_test.moc"
