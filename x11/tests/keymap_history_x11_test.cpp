// SPDX-License-Identifier: MIT
// Keys read with the keyboard mapping in force where they came, on a real X display (the
// test runs under Xvfb): characters typed through a keycode remapped for one keystroke while
// the program is busy and while it is idle, with the focus on the window or following the
// pointer, a burst of 200 typed while it is blocked for 2 s (also with no pause between
// keys), no round trip for a keyboard's keys, nothing kept of what is typed into another
// program, the pointer leaving and coming back while the program is busy, and the recording
// ending after the focus came and went quickly.
#include "KeymapHistory.h"
#include "KeymapRepairFilter.h"

#include <QCursor>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

using std::chrono::milliseconds;
using tintora::ui::KeymapHistory;
using tintora::ui::KeymapRepairFilter;

class KeymapHistoryX11Test : public QObject {
  Q_OBJECT

private slots:
  void remappedKeysArriveWhileBusy();
  void remappedKeysArriveAtAnIdleWindow_data();
  void remappedKeysArriveAtAnIdleWindow();
  void aBurstTypedWhileBlockedArrivesWhole_data();
  void aBurstTypedWhileBlockedArrivesWhole();
  void keyboardKeysCostNoRoundTrip();
  void keepsNothingTypedIntoAnotherProgram();
  void pointerBackWhileBusyKeepsTheKeys();
  void endsAfterTheFocusCameAndWentQuickly();

private:
  KeymapRepairFilter *installed_ = nullptr;
  // The history installed on the display once, with a focused line edit; skips the test
  // without xdotool.
  bool InstallOnDisplay(QLineEdit &edit);
  // Types `text` with xdotool (through the X test extension, where the focus is) and waits
  // until it is done; `delay`: milliseconds between keys.
  static void Type(const QString &text, int delay = 12);
  // Starts typing `text` with xdotool at its own pace and returns at once.
  static void StartTyping(QProcess &typing, const QString &text, int delay = 12);
};

bool KeymapHistoryX11Test::InstallOnDisplay(QLineEdit &edit) {
  [] { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }();
  if (QTest::currentTestFailed()) return false;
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

void KeymapHistoryX11Test::StartTyping(QProcess &typing, const QString &text, int delay) {
  // xdotool reads its argument in the locale's charset: UTF-8 whatever the caller's.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
  typing.setProcessEnvironment(env);
  typing.start(QStringLiteral("xdotool"),
               {QStringLiteral("type"), QStringLiteral("--delay"), QString::number(delay), text});
}

void KeymapHistoryX11Test::Type(const QString &text, int delay) {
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
void KeymapHistoryX11Test::remappedKeysArriveWhileBusy() {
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

void KeymapHistoryX11Test::remappedKeysArriveAtAnIdleWindow_data() {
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
void KeymapHistoryX11Test::remappedKeysArriveAtAnIdleWindow() {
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

void KeymapHistoryX11Test::aBurstTypedWhileBlockedArrivesWhole_data() {
  QTest::addColumn<int>("delay"); // milliseconds between keys
  QTest::newRow("a key every millisecond") << 1;
  // The server handles a key, the restoring of its keycode and the next character's mapping
  // within one millisecond: their times cannot tell which mapping the key was typed with.
  QTest::newRow("no pause between keys") << 0;
}

// 200 characters no keymap has, typed while the main thread is blocked for 2 s: 400
// mapping changes, every one needed when the thread reads the keys afterwards.
void KeymapHistoryX11Test::aBurstTypedWhileBlockedArrivesWhole() {
  QFETCH(int, delay);
  QLineEdit edit;
  if (!InstallOnDisplay(edit)) return;
  QString line;
  for (int i = 0; i < 200; ++i)
    line += QChar(0x4e00 + i * 37);
  QProcess typing;
  StartTyping(typing, line, delay);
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
void KeymapHistoryX11Test::keyboardKeysCostNoRoundTrip() {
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
void KeymapHistoryX11Test::keepsNothingTypedIntoAnotherProgram() {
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

namespace {

// Sets the server's keyboard focus to follow the pointer (PointerRoot, as without a window
// manager); returns a point inside `edit` and one outside it, on the root window.
std::pair<QPoint, QPoint> FocusFollowsThePointer(const QLineEdit &edit) {
  xcb_connection_t *connection =
      qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
  xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT,
                      XCB_CURRENT_TIME);
  xcb_flush(connection);
  return {edit.mapToGlobal(edit.rect().center()),
          edit.mapToGlobal(QPoint(edit.width() + 40, edit.height() + 40))};
}

} // namespace

// The pointer leaves the window and comes back while the thread is busy: Qt takes the enter
// event out of the queue when it handles the leave, and no filter sees it. The window still
// gets the keys, and a character typed then arrives.
void KeymapHistoryX11Test::pointerBackWhileBusyKeepsTheKeys() {
  QLineEdit edit;
  if (!InstallOnDisplay(edit)) return;
  const auto [in, out] = FocusFollowsThePointer(edit);
  QCursor::setPos(in);
  QTRY_COMPARE(QGuiApplication::focusWindow(), nullptr);
  const KeymapHistory &history = installed_->History();
  QTRY_COMPARE(history.CurrentState(), KeymapHistory::State::Recording);
  for (int round = 0; round < 3; ++round) {
    QCursor::setPos(out);
    QCursor::setPos(in);
    // Busy while the server sends the leave and the enter.
    std::this_thread::sleep_for(milliseconds(300));
    QTest::qWait(300);
    QCOMPARE(history.CurrentState(), KeymapHistory::State::Recording);
  }
  Type(QStringLiteral("\u4e2d"));
  QTRY_COMPARE(edit.text(), QStringLiteral("\u4e2d"));
}

// The keys come and go faster than the server starts and stops the recording (it is
// started and stopped on two connections of its own): the pointer goes in and out of the
// window while the focus follows the pointer. Afterwards the history records while the
// window gets the keys, and the recording ends with the recorder (as with the program).
void KeymapHistoryX11Test::endsAfterTheFocusCameAndWentQuickly() {
  QLineEdit edit;
  if (!InstallOnDisplay(edit)) return;
  const auto [in, out] = FocusFollowsThePointer(edit);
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

QTEST_MAIN(KeymapHistoryX11Test)
#include "keymap_history_x11_test.moc"
