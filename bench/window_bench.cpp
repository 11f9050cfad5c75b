// One edit's whole cost in the window, offscreen: from a change of Memo1's text to
// Memo2 holding the new forum code (laid out and painted) and the preview file
// written. The pane loads on its own afterwards and is not timed.
//
// Run: build/release/bench/window_bench --benchmark_repetitions=5
//        --benchmark_report_aggregates_only=true
// BM_Edit (the window) compares with BM_RenderOnly (BuildGradient alone on the same
// text, into reused storage), and with Memo2 showing its text as Qt's text document
// did before (the memo made editable for that run), all measured in the same run.
// BM_BigPaste pastes a 1,000,000-character text (half in lines, half one line) into
// Memo1 and reports the process's peak memory; BM_TypeIntoBigText types into it;
// BM_EditAfterBig then edits the 10,000-character text again, to compare with BM_Edit
// before the big one, and reports the memory still held.
//
// The preview pane (run alone: --benchmark_filter=Pane): BM_PaneLoad times one load of
// the preview file, from the navigation to the engine's end of the load. BM_PaneTyping
// types a character at the end of a 10,000-character text every 125 ms and counts the
// navigations the pane starts, the loads that finish and the ones replaced before they
// finish; it reports the longest gap between finished loads, the longest wait from an
// edit to a finished load (a gap less the time the pane had nothing new to show) and
// the time from the last keystroke until the pane shows the final text (the page holds
// it, and no picture of an older page covers it), also as multiples of one load of
// that text. The same source builds against a pane that replaces its running load at
// every edit, for a comparison in one run.
#include "Forms.h"
#include "Gradient.h"
#include "Preview.h"
#include "Unit1.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTimer>
#include <QWebEnginePage>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A typed text: words, Chinese and punctuation, with a line break every lineLength
// characters (none when lineLength is 0).
QString SampleText(int chars, int lineLength) {
  const QString pieces[] = {QStringLiteral("Hello forum "), QStringLiteral("你好世界"),
                            QStringLiteral("[b]bold[/b] "), QStringLiteral("渐变颜色"),
                            QStringLiteral("<&> "),         QStringLiteral("Tintora 2026 "),
                            QStringLiteral("测试，")};
  QString s;
  int column = 0;
  for (int i = 0; s.size() < chars; i = (i * 5 + 3) % 7) {
    for (const QChar c : pieces[i]) {
      if (s.size() >= chars) break;
      if (lineLength > 0 && column == lineLength) {
        s += QStringLiteral("\r\n");
        column = 0;
        continue;
      }
      s += c;
      ++column;
    }
  }
  return s;
}

enum Sample { Post500, Text10000, OneLine10000, Big1M, Text100000 };

QString TextFor(int sample) {
  switch (sample) {
  case Post500:
    return SampleText(500, 60);
  case Text10000:
    return SampleText(10000, 72);
  case OneLine10000:
    return SampleText(10000, 0);
  case Text100000:
    return SampleText(100000, 72);
  default: // half in lines of 72, half one line
    return SampleText(500000, 72) + QStringLiteral("\r\n") + SampleText(500000, 0);
  }
}

const char *NameOf(int sample) {
  switch (sample) {
  case Post500:
    return "post 500 chars, lines of 60";
  case Text10000:
    return "text 10000 chars, lines of 72";
  case OneLine10000:
    return "text 10000 chars, one line";
  case Text100000:
    return "text 100000 chars, lines of 72";
  default:
    return "text 1000000 chars, half in lines, half one line";
  }
}

std::unique_ptr<QTemporaryDir> gDir;

// A figure from /proc/self/status in MiB: VmHWM is the peak resident memory, VmRSS
// the current one.
double StatusMiB(const char *key) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray &line : f.readAll().split('\n'))
    if (line.startsWith(key))
      return line.mid(qstrlen(key) + 1).trimmed().split(' ')[0].toDouble() / 1024;
  return -1;
}

// One keystroke at the end of Memo1: a character typed, or the last one deleted.
void TypeAtEnd(bool add) {
  QTextCursor cursor = Form1->Memo1->textCursor();
  cursor.movePosition(QTextCursor::End);
  if (add)
    cursor.insertText(QStringLiteral("x"));
  else
    cursor.deletePreviousChar();
}

// Both memos laid out and painted, as the screen would show them.
void PaintMemos() {
  Form1->Memo2->repaint(); // the memo and the view over it
  Form1->Memo1->viewport()->repaint();
}

// The timed loop of an edit: one keystroke at the end of Memo1 per iteration, typed
// and deleted in turn, both memos painted.
void TimeEdits(benchmark::State &state) {
  bool add = true;
  for (auto _ : state) {
    TypeAtEnd(add);
    add = !add;
    PaintMemos();
    state.PauseTiming();
    QCoreApplication::processEvents(); // the pane's navigation, off the clock
    state.ResumeTiming();
  }
}

// Memo2 as before: a QPlainTextEdit holding its text in Qt's text document. The memo
// shows its text in the lightweight view only while read-only.
struct OldMemo2 {
  explicit OldMemo2(bool on) : on_(on) {
    if (on_) Form1->Memo2->setReadOnly(false);
  }
  ~OldMemo2() {
    if (on_) Form1->Memo2->setReadOnly(true);
  }
  bool on_;
};

// One edit; with the second argument 1, Memo2 shows the forum code as Qt's text
// document did before.
void BM_Edit(benchmark::State &state) {
  const int sample = static_cast<int>(state.range(0));
  const OldMemo2 old(state.range(1) != 0);
  Form1->Memo1->SetText(TextFor(sample)); // an edit too, not timed
  QCoreApplication::processEvents();
  TimeEdits(state);
  state.SetLabel(std::string(NameOf(sample)) + (old.on_ ? ", Memo2 as text document" : ""));
  state.counters["forum_bytes"] =
      static_cast<double>(Form1->Memo2->Text().size()); // sanity: the output is there
  state.counters["rss_MiB"] = StatusMiB("VmRSS:");
}

// The big paste: Memo1 emptied, then 1,000,000 characters pasted from the clipboard,
// regenerated, both memos painted. Reports the process's peak resident memory.
void BM_BigPaste(benchmark::State &state) {
  const QString big = TextFor(Big1M);
  for (auto _ : state) {
    state.PauseTiming();
    Form1->Memo1->SetText(QStringLiteral("x"));
    QCoreApplication::processEvents();
    QGuiApplication::clipboard()->setText(big);
    state.ResumeTiming();
    Form1->Memo1->paste();
    PaintMemos();
    state.PauseTiming();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  state.SetLabel(NameOf(Big1M));
  state.counters["forum_chars"] = static_cast<double>(Form1->Memo2->Text().size());
  state.counters["peak_rss_MiB"] = StatusMiB("VmHWM:");
}

// A character typed at the end of Memo1 holding the 1,000,000 characters: the whole
// edit (argument 0), or Memo1 alone (argument 1: its change signal blocked, so no
// regeneration runs).
void BM_TypeIntoBigText(benchmark::State &state) {
  const bool memo1Only = state.range(0) != 0;
  Form1->Memo1->SetText(TextFor(Big1M));
  QCoreApplication::processEvents();
  bool add = true;
  for (auto _ : state) {
    {
      const QSignalBlocker blocker(memo1Only ? Form1->Memo1 : nullptr);
      TypeAtEnd(add);
    }
    add = !add;
    PaintMemos();
    state.PauseTiming();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  state.SetLabel(std::string(NameOf(Big1M)) + (memo1Only ? ", Memo1 alone" : ", whole edit"));
  state.counters["peak_rss_MiB"] = StatusMiB("VmHWM:");
}

// After the big text: the 10,000-character text edited again, as in BM_Edit. Reports
// the resident memory once the big text is gone.
void BM_EditAfterBig(benchmark::State &state) {
  const int sample = static_cast<int>(state.range(0));
  Form1->Memo1->SetText(TextFor(Big1M));
  QCoreApplication::processEvents();
  Form1->Memo1->SetText(TextFor(sample));
  QCoreApplication::processEvents();
  TimeEdits(state);
  state.SetLabel(std::string(NameOf(sample)) + ", after the big text");
  state.counters["rss_MiB"] = StatusMiB("VmRSS:");
  state.counters["peak_rss_MiB"] = StatusMiB("VmHWM:");
}

void BM_RenderOnly(benchmark::State &state) {
  const int sample = static_cast<int>(state.range(0));
  const QString text = TextFor(sample);
  const std::u16string u(reinterpret_cast<const char16_t *>(text.utf16()),
                         static_cast<std::size_t>(text.size()));
  const tintora::TextCodec codec = tintora::TextCodec::ForLocale();
  tintora::GradientOutput out;
  for (auto _ : state) {
    tintora::BuildGradient(u, tintora::clMoneyGreen, tintora::clGreen, codec, out);
    benchmark::DoNotOptimize(out.forumCode.data());
  }
  state.SetLabel(NameOf(sample));
}

// Memo2's share: the window's forum code box showing a new forum code (alternating
// between the codes of two texts one character apart), laid out and painted. The
// second argument: 0 the memo as it is (its read-only view), 1 the memo holding the
// text in Qt's text document through SetText, 2 the same through Qt's setPlainText.
void BM_Memo2Show(benchmark::State &state) {
  const int sample = static_cast<int>(state.range(0));
  const QString text = TextFor(sample);
  const tintora::TextCodec codec = tintora::TextCodec::ForLocale();
  QString codes[2];
  for (int i = 0; i < 2; ++i) {
    const QString t = i == 0 ? text : text + QStringLiteral("x");
    const std::u16string u(reinterpret_cast<const char16_t *>(t.utf16()),
                           static_cast<std::size_t>(t.size()));
    const std::u16string f = codec.Decode(
        tintora::BuildGradient(u, tintora::clMoneyGreen, tintora::clGreen, codec).forumCode);
    codes[i] = QString::fromUtf16(f.data(), static_cast<qsizetype>(f.size()));
  }
  const auto way = state.range(1);
  const OldMemo2 old(way != 0);
  int i = 0;
  for (auto _ : state) {
    if (way == 2)
      Form1->Memo2->setPlainText(codes[i]);
    else
      Form1->Memo2->SetText(codes[i]);
    Form1->Memo2->repaint();
    i ^= 1;
  }
  static const char *const kWays[] = {", view", ", text document (SetText)",
                                      ", text document (setPlainText)"};
  state.SetLabel(std::string(NameOf(sample)) + kWays[way]);
}

// ---- the preview pane ----------------------------------------------------------------

// The pane's page, counting the navigations handed to the engine: every one starts a
// load, whether that load finishes or a later navigation replaces it.
class CountingPage : public QWebEnginePage {
public:
  using QWebEnginePage::QWebEnginePage;
  int navigations = 0;
  std::vector<double> navigatedMs; // when each navigation came, on the watch's clock
  const QElapsedTimer *clock = nullptr;

protected:
  bool acceptNavigationRequest(const QUrl &, NavigationType, bool isMainFrame) override {
    if (isMainFrame) {
      ++navigations;
      navigatedMs.push_back(static_cast<double>(clock->nsecsElapsed()) / 1e6);
    }
    return true;
  }
};

// What the pane does, on one clock: its navigations and the ends of its loads.
struct PaneWatch {
  CountingPage *page;
  QElapsedTimer clock;
  int started = 0;                // loads the engine reported starting
  std::vector<double> finishedMs; // when each load the engine reported ended

  PaneWatch() : page(new CountingPage(Form1->WebBrowser1)) {
    Form1->WebBrowser1->setPage(page);
    Form1->WebBrowser1->SetDefaultTextEncoding(
        QString::fromStdString(tintora::TextCodec::ForLocale().Charset()));
    clock.start();
    page->clock = &clock;
    QObject::connect(Form1->WebBrowser1, &QWebEngineView::loadStarted, page, [this] { ++started; });
    QObject::connect(Form1->WebBrowser1, &QWebEngineView::loadFinished, page,
                     [this] { finishedMs.push_back(Now()); });
  }
  ~PaneWatch() {
    QObject::disconnect(Form1->WebBrowser1, nullptr, page, nullptr);
    Form1->WebBrowser1->setPage(nullptr); // the view makes a page of its own again
    Form1->WebBrowser1->SetDefaultTextEncoding(
        QString::fromStdString(tintora::TextCodec::ForLocale().Charset()));
    delete page;
  }
  double Now() const { return static_cast<double>(clock.nsecsElapsed()) / 1e6; }
  int Finished() const { return static_cast<int>(finishedMs.size()); }

  // Runs the event loop until `until` ms on the clock, sleeping while there is nothing to do.
  void RunUntil(double until) const {
    const double left = until - Now();
    if (left <= 0) return;
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(left) + 1, &loop, &QEventLoop::quit);
    loop.exec();
  }
  // Waits until every load has ended and none started for 300 ms.
  void Settle() const {
    for (double quiet = Now();;) {
      const int before = started + Finished();
      RunUntil(Now() + 50);
      if (started + Finished() != before || started > Finished()) quiet = Now();
      if (Now() - quiet >= 300 || Now() > 120000) return;
    }
  }
  // One load of path from an idle pane: ms from the navigation to the end of the load.
  double LoadMs(const QString &path) {
    Settle();
    const int before = Finished();
    const double t = Now();
    Form1->WebBrowser1->Navigate(path);
    while (Finished() == before && Now() - t < 120000)
      RunUntil(Now() + 5);
    return finishedMs.back() - t;
  }
  // The number of span elements in the page, as the engine reports it.
  int Spans() const {
    int spans = -1;
    bool done = false;
    page->runJavaScript(QStringLiteral("document.querySelectorAll('span').length"),
                        [&](const QVariant &v) {
                          spans = v.toInt();
                          done = true;
                        });
    while (!done && Now() < 600000)
      RunUntil(Now() + 5);
    return spans;
  }
};

// True while a picture of the previous page covers the pane's view (a pane that keeps
// the finished page on screen until the next one is drawn).
bool PaneCovered() {
  const auto *curtain = Form1->WebBrowser1->findChild<QLabel *>();
  return curtain != nullptr && curtain->isVisible();
}

QString PanePreviewPath() { return gDir->filePath(QStringLiteral("tintora.htm")); }

QByteArray ReadPreview() {
  QFile f(PanePreviewPath());
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void BM_PaneLoad(benchmark::State &state) {
  const int sample = static_cast<int>(state.range(0));
  PaneWatch watch;
  Form1->Memo1->SetText(TextFor(sample));
  for (auto _ : state)
    state.SetIterationTime(watch.LoadMs(PanePreviewPath()) / 1000);
  state.SetLabel(NameOf(sample));
  state.counters["file_KiB"] = static_cast<double>(QFileInfo(PanePreviewPath()).size()) / 1024;
}

void BM_PaneTyping(benchmark::State &state) {
  const int sample = static_cast<int>(state.range(0));
  const int keystrokes = static_cast<int>(state.range(1));
  constexpr double kEveryMs = 125;
  for (auto _ : state) {
    PaneWatch watch;
    Form1->Memo1->SetText(TextFor(sample));
    std::vector<double> loads;
    for (int i = 0; i < 3; ++i)
      loads.push_back(watch.LoadMs(PanePreviewPath()));
    std::sort(loads.begin(), loads.end());
    const double loadMs = loads[1];
    watch.Settle();

    const int navigations0 = watch.page->navigations;
    const int started0 = watch.started;
    const std::size_t finished0 = watch.finishedMs.size();
    const double first = watch.Now();
    std::vector<double> keys; // when each keystroke came
    for (int k = 0; k < keystrokes; ++k) {
      watch.RunUntil(first + k * kEveryMs);
      keys.push_back(watch.Now());
      TypeAtEnd(true); // the whole edit: file, Memo2, the pane's navigation
    }
    const double last = watch.Now();
    const QByteArray file = ReadPreview();
    const int finalSpans = static_cast<int>(file.count("<span"));
    double shown = -1;
    while (watch.Now() - last < 120000) {
      if (watch.Spans() == finalSpans && !PaneCovered()) {
        shown = watch.Now();
        break;
      }
      watch.RunUntil(watch.Now() + 20);
    }
    watch.Settle();

    // The gaps between finished loads: from the first keystroke to the first end of a
    // load, between ends, and from the last end to the final text in the page. A wait
    // is the part of a gap with an edit not yet shown: it starts at the end of a load
    // or at the first keystroke after it.
    std::vector<double> ends{first};
    for (std::size_t i = finished0; i < watch.finishedMs.size(); ++i)
      if (watch.finishedMs[i] > ends.back() && watch.finishedMs[i] < shown)
        ends.push_back(watch.finishedMs[i]);
    ends.push_back(shown);
    double longestGap = 0;
    double longestWait = 0;
    for (std::size_t i = 1; i < ends.size(); ++i) {
      longestGap = std::max(longestGap, ends[i] - ends[i - 1]);
      const auto key = std::lower_bound(keys.begin(), keys.end(), ends[i - 1]);
      if (key != keys.end() && *key < ends[i]) longestWait = std::max(longestWait, ends[i] - *key);
    }
    // Each finished load of the run, from the last navigation before its end.
    std::vector<double> durations;
    for (std::size_t i = finished0; i < watch.finishedMs.size(); ++i) {
      const auto &nav = watch.page->navigatedMs;
      const auto after = std::lower_bound(nav.begin(), nav.end(), watch.finishedMs[i]);
      if (after != nav.begin() && *(after - 1) >= first)
        durations.push_back(watch.finishedMs[i] - *(after - 1));
    }
    std::sort(durations.begin(), durations.end());
    const int navigations = watch.page->navigations - navigations0;
    const int finished = static_cast<int>(watch.finishedMs.size() - finished0);
    state.SetIterationTime((shown - first) / 1000);
    state.counters["load_ms"] = loadMs;
    state.counters["typing_load_ms"] = durations.empty() ? -1 : durations[durations.size() / 2];
    state.counters["navigations"] = navigations;
    state.counters["loads_started"] = watch.started - started0;
    state.counters["loads_finished"] = finished;
    state.counters["cancelled"] = navigations - finished;
    state.counters["longest_gap_ms"] = longestGap;
    state.counters["longest_gap_loads"] = longestGap / loadMs;
    state.counters["longest_wait_ms"] = longestWait;
    state.counters["longest_wait_loads"] = longestWait / loadMs;
    state.counters["last_key_to_shown_ms"] = shown - last;
    state.counters["last_key_to_shown_loads"] = (shown - last) / loadMs;
  }
  state.SetLabel(std::string(NameOf(sample)) + ", a character every 125 ms");
}

BENCHMARK(BM_Memo2Show)
    ->ArgsProduct({{Post500, Text10000, OneLine10000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memo2Show)->Args({Big1M, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Edit)
    ->ArgsProduct({{Post500, Text10000, OneLine10000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderOnly)
    ->Arg(Post500)
    ->Arg(Text10000)
    ->Arg(OneLine10000)
    ->Arg(Big1M)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaneLoad)
    ->Arg(Post500)
    ->Arg(Text10000)
    ->Arg(Text100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(7);
BENCHMARK(BM_PaneTyping)
    ->Args({Text10000, 40})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5);
// The big text last, in this order: before it, BM_Edit above is the baseline.
BENCHMARK(BM_BigPaste)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TypeIntoBigText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_EditAfterBig)->Arg(OneLine10000)->Arg(Text10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  // A headless run: no display, and the browser engine refuses root with its sandbox.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  auto app = tintora::ui::TApplication::Initialize(argc, argv);
  gDir = std::make_unique<QTemporaryDir>();
  tintora::preview::OverrideExecutablePath(gDir->filePath(QStringLiteral("tintora")).toStdString());
  auto form = std::make_unique<TForm1>();
  Form1 = form.get();
  Form1->Timer1->stop();
  Form1->show();
  QCoreApplication::processEvents();

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  form.reset();
  gDir.reset();
  return 0;
}
