// SPDX-License-Identifier: MIT
// The keyboard map history's cost per key, under an X display (Xvfb): a key delivered as
// Qt delivers one from the server (to the focused window, with its server time and
// keycode) through the filter the history installs, press and release together, to a
// widget that takes it. BM_KeyboardKey is an arrow key (no text), BM_Letter a letter (with
// text), BM_UnreadKey a key Qt read without key code or text on a keycode no change covers,
// which waits for a round trip to the server at press and at release: what a round trip
// costs on this display. The program uses only the history's installing function, so
// that bench/keymap_bench.sh can compare it, in one run, with a build of another commit.
//
// Run: bench/keymap_bench.sh build/dev/bench/keymap_bench [OTHER_KEYMAP_BENCH]
#include "KeymapRepairFilter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// Takes every key it gets.
class KeySink : public QWidget {
protected:
  void keyPressEvent(QKeyEvent *event) override { event->accept(); }
  void keyReleaseEvent(QKeyEvent *event) override { event->accept(); }
};

KeySink *sink = nullptr;

// Press and release of one key, as Qt delivers a key from the server.
void Key(int key, uint32_t keycode, uint32_t keysym, const QString &text, uint32_t time) {
  for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
    QKeyEvent event(type, key, Qt::NoModifier, keycode, keysym, 0, text);
    event.setTimestamp(time);
    QApplication::sendEvent(sink->windowHandle(), &event);
  }
}

void BM_KeyboardKey(benchmark::State &state) {
  uint32_t time = 1000;
  for (auto _ : state)
    Key(Qt::Key_Right, 114, 0xff53, QString(), ++time); // Right
}
BENCHMARK(BM_KeyboardKey)->UseRealTime();

void BM_Letter(benchmark::State &state) {
  uint32_t time = 1000;
  for (auto _ : state)
    Key(Qt::Key_A, 38, 'a', QStringLiteral("a"), ++time);
}
BENCHMARK(BM_Letter)->UseRealTime();

void BM_UnreadKey(benchmark::State &state) {
  uint32_t time = 1000;
  for (auto _ : state)
    Key(0, 250, 0, QString(), ++time);
}
BENCHMARK(BM_UnreadKey)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  if (QGuiApplication::platformName() != QLatin1String("xcb") ||
      !tintora::ui::InstallKeymapHistory(app)) {
    std::fprintf(stderr, "keymap_bench: needs an X display that records (run it under Xvfb)\n");
    return 1;
  }
  KeySink window;
  sink = &window;
  window.setFocusPolicy(Qt::StrongFocus);
  window.resize(200, 100);
  window.show();
  window.activateWindow();
  // The focus, then time for the recording to begin.
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 10000 && QGuiApplication::focusWindow() != window.windowHandle())
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  const qint64 focused = waited.elapsed();
  while (waited.elapsed() < focused + 500)
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  if (QGuiApplication::focusWindow() != window.windowHandle()) {
    std::fprintf(stderr, "keymap_bench: the window never got the focus\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
