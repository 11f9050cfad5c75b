// SPDX-License-Identifier: MIT
// One edit's whole cost in the window, offscreen: from a change of Memo1's text to
// Memo2 holding the new forum code (laid out and painted) and the preview file
// written. The pane loads on its own afterwards and is not timed.
//
// Run: build/release/bench/window_bench --benchmark_repetitions=5
//        --benchmark_report_aggregates_only=true
// BM_Edit (the window) compares with BM_RenderOnly (BuildGradient alone on the same
// text, into reused storage), all measured in the same run. BM_Memo2Show times Memo2
// alone beside Qt's own memo (QPlainTextEdit, unwrapped) showing the same forum code.
// BM_TypeAtEnd types at the end of a long single line (10,000 and 100,000 characters),
// of 1,000,000 rows of 5 characters, of 100,000 characters in rows that each hold an
// emoji and a skin tone, and of the 1,000,000-character text: the whole edit, Memo1
// alone, and Qt's memo alone holding the same text. BM_Paint paints Memo1
// showing a letter with 40,000 combining marks, beside Qt's memo. BM_BigPaste pastes the
// 1,000,000-character text (half in lines, half one line) into Memo1 and reports the process's peak
// memory; BM_EditAfterBig then edits the 10,000-character texts again, to compare with
// BM_Edit, and reports the memory still held.
//
// The preview pane (run alone: --benchmark_filter=Pane): BM_PaneLoad times loads of the
// preview, from the navigation to the engine's end of the load (load_ms) and to the
// page drawn (shown_ms), of the page the window hands the pane (its escaped markup, one
// span per colour run, written as a UTF-8 page of the pane's own) and, alternating with
// it in the same run, of the preview file's per-character markup handed to the pane the
// same way (per_char_*): medians of the iterations, their ratio, and the median of each
// iteration's ratio of the two loads (load_pair_ratio). The window's charset is the
// locale's: run it under LC_ALL=zh_CN.gbk for GBK. BM_PanePaste pastes a text of 100,000
// or 1,000,000 characters (lines of 72) over a short one and times it until the pane
// shows it, then a character typed at its end until the pane shows that; it reports the
// memory of the program with the engine's processes (their proportional set sizes
// summed) before the paste, at the peak, 4 s after the box was emptied, and 4 s after
// one character was then typed. BM_PaneTyping
// types a character at the end of a 10,000-character text every 125 ms and counts the
// navigations the pane starts, the loads that finish and the ones replaced before they
// finish; it reports the longest gap between finished loads, the longest wait from an
// edit to a finished load (a gap less the time the pane had nothing new to show), the
// same two between pages shown (a picture of an older page taken away), the median and
// the slowest load of the run, and the time from the last keystroke until the pane
// shows the final text (the page holds it, and no picture of an older page covers it),
// also as multiples of one load of that text. docs/performance.md says how to build it
// against a pane that replaces its running load at every edit, for a comparison.
#include "Forms.h"
#include "Gradient.h"
#include "KeymapRepairFilter.h"
#include "PreviewFile.h"
#include "ProcessMemory.h"
#include "Startup.h"
#include "TestSupport.h"
#include "Unit1.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

enum Sample {
  Post500,
  Text10000,
  OneLine10000,
  Big1M,
  OneLine100000,
  Text100000,
  Rows1M,
  Marks40000,
  Text1M,
  EmojiRows100000
};

QString TextFor(int sample) {
  using tintora::testing::SampleQString;
  switch (sample) {
  case Post500:
    return SampleQString(500, 60);
  case Text10000:
    return SampleQString(10000, 72);
  case OneLine10000:
    return SampleQString(10000, 0);
  case OneLine100000:
    return SampleQString(100000, 0);
  case Text100000:
    return SampleQString(100000, 72);
  case Rows1M: // 1,000,000 rows of 5 characters
    return SampleQString(7 * 1000000 - 2, 5);
  case Marks40000: // one letter and 40,000 zero-width combining marks
    return QStringLiteral("a") + QString(40000, QChar(0x0301));
  case Text1M:
    return SampleQString(1000000, 72);
  case EmojiRows100000: { // rows of 60 characters, each with an emoji and a skin tone
    const QString row = SampleQString(54, 0) + QStringLiteral(" \U0001F600 \U0001F44D\U0001F3FD");
    QStringList rows(100000 / (row.size() + 2), row);
    return rows.join(QStringLiteral("\r\n"));
  }
  default: // half in lines of 72, half one line
    return SampleQString(500000, 72) + QStringLiteral("\r\n") + SampleQString(500000, 0);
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
  case OneLine100000:
    return "text 100000 chars, one line";
  case Text100000:
    return "text 100000 chars, lines of 72";
  case Rows1M:
    return "text of 1000000 rows of 5 chars";
  case Marks40000:
    return "a letter and 40000 combining marks";
  case Text1M:
    return "text 1000000 chars, lines of 72";
  case EmojiRows100000:
    return "text 100000 chars, lines of 60 with an emoji and a skin tone";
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

// Qt's own memo beside the window's, for comparison: a QPlainTextEdit, unwrapped, with
// both scroll bars, at Memo2's place and in the window's font.
QPlainTextEdit *QtMemo() {
  static QPlainTextEdit *memo = [] {
    auto *m = new QPlainTextEdit(Form1);
    m->setGeometry(Form1->Memo2->geometry());
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m->hide();
    return m;
  }();
  return memo;
}

// Replaces a QPlainTextEdit's text in one edit (cheaper than setPlainText, which lays
// a long paragraph out twice).
void ReplaceAll(QPlainTextEdit *memo, const QString &text) {
  QTextCursor all(memo->document());
  all.select(QTextCursor::Document);
  all.insertText(text);
}

// One keystroke at the end of a memo: a character typed, or the last one deleted.
void TypeAtEnd(tintora::ui::TMemo *memo, bool add) {
  const qsizetype end = memo->Text().size();
  memo->SetSelection(add ? end : end - 1, end);
  memo->Insert(add ? QStringLiteral("x") : QString());
}

void TypeAtEnd(QPlainTextEdit *memo, bool add) {
  QTextCursor cursor = memo->textCursor();
  cursor.movePosition(QTextCursor::End);
  if (add)
    cursor.insertText(QStringLiteral("x"));
  else
    cursor.deletePreviousChar();
  memo->setTextCursor(cursor);
}

// Both memos laid out and painted, as the screen would show them.
void PaintMemos() {
  Form1->Memo2->viewport()->repaint();
  Form1->Memo1->viewport()->repaint();
}

// The timed loop of an edit: one keystroke at the end of Memo1 per iteration, typed
// and deleted in turn, both memos painted.
void TimeEdits(benchmark::State &state) {
  bool add = true;
  for (auto _ : state) {
    TypeAtEnd(Form1->Memo1, add);
    add = !add;
    PaintMemos();
    state.PauseTiming();
    QCoreApplication::processEvents(); // the pane's navigation, off the clock
    state.ResumeTiming();
  }
}

// One edit.
void BM_Edit(benchmark::State &state) {
  const int sample = static_cast<int>(state.range(0));
  Form1->Memo1->SetText(TextFor(sample)); // an edit too, not timed
  QCoreApplication::processEvents();
  TimeEdits(state);
  state.SetLabel(NameOf(sample));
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
    Form1->Memo1->Paste();
    PaintMemos();
    state.PauseTiming();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  state.SetLabel(NameOf(Big1M));
  state.counters["forum_chars"] = static_cast<double>(Form1->Memo2->Text().size());
  state.counters["peak_rss_MiB"] = StatusMiB("VmHWM:");
}

// A character typed at the end of a memo holding a long text (first argument): the
// whole edit (second argument 0); Memo1 alone (1: its change signal blocked, so no
// regeneration runs); Qt's own memo alone, holding the same text (2).
void BM_TypeAtEnd(benchmark::State &state) {
  const int sample = static_cast<int>(state.range(0));
  const auto who = state.range(1);
  QPlainTextEdit *qt = who == 2 ? QtMemo() : nullptr;
  if (qt != nullptr) {
    qt->show();
    qt->raise();
    ReplaceAll(qt, TextFor(sample));
  } else {
    Form1->Memo1->SetText(TextFor(sample));
  }
  QCoreApplication::processEvents();
  bool add = true;
  for (auto _ : state) {
    if (qt != nullptr) {
      TypeAtEnd(qt, add);
      qt->viewport()->repaint();
    } else {
      {
        const QSignalBlocker blocker(who == 1 ? Form1->Memo1 : nullptr);
        TypeAtEnd(Form1->Memo1, add);
      }
      PaintMemos();
    }
    add = !add;
    state.PauseTiming();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  if (qt != nullptr) {
    ReplaceAll(qt, QString());
    qt->hide();
  }
  static const char *const kWho[] = {", whole edit", ", Memo1 alone", ", Qt's memo alone"};
  state.SetLabel(std::string(NameOf(sample)) + kWho[who]);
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
  const std::u16string u = tintora::testing::ToU16(text);
  const tintora::TextCodec codec = tintora::TextCodec::ForLocale();
  tintora::GradientOutput out;
  for (auto _ : state) {
    tintora::BuildGradient(u, tintora::clMoneyGreen, tintora::clGreen, codec, out);
    benchmark::DoNotOptimize(out.forumCode.data());
  }
  state.SetLabel(NameOf(sample));
}

// One paint of the memo showing a text (the letter with 40,000 marks): Memo1 (second
// argument 0) or Qt's memo holding the same text (1).
void BM_Paint(benchmark::State &state) {
  const int sample = static_cast<int>(state.range(0));
  QPlainTextEdit *qt = state.range(1) == 1 ? QtMemo() : nullptr;
  QWidget *viewport = nullptr;
  if (qt != nullptr) {
    qt->show();
    qt->raise();
    ReplaceAll(qt, TextFor(sample));
    viewport = qt->viewport();
  } else {
    Form1->Memo1->SetText(TextFor(sample));
    viewport = Form1->Memo1->viewport();
  }
  QCoreApplication::processEvents();
  viewport->repaint(); // laid out once, off the clock
  for (auto _ : state)
    viewport->repaint();
  if (qt != nullptr) {
    ReplaceAll(qt, QString());
    qt->hide();
  }
  state.SetLabel(std::string(NameOf(sample)) + (qt != nullptr ? ", Qt's memo" : ", Memo1"));
}

// Memo2's share: the window's forum code box showing a new forum code (alternating
// between the codes of two texts one character apart), laid out and painted. The
// second argument: 0 Memo2; 1 Qt's own memo in its place, the text replaced in one
// edit; 2 the same through setPlainText.
void BM_Memo2Show(benchmark::State &state) {
  const int sample = static_cast<int>(state.range(0));
  const QString text = TextFor(sample);
  QString codes[2];
  for (int i = 0; i < 2; ++i) {
    const QString t = i == 0 ? text : text + QStringLiteral("x");
    codes[i] = tintora::testing::ForumText(tintora::testing::Render(t));
  }
  const auto way = state.range(1);
  QPlainTextEdit *qt = way != 0 ? QtMemo() : nullptr;
  if (qt != nullptr) {
    qt->setReadOnly(true);
    qt->show();
    qt->raise();
  }
  int i = 0;
  for (auto _ : state) {
    if (way == 0) {
      Form1->Memo2->SetText(codes[i]);
      Form1->Memo2->viewport()->repaint();
    } else {
      if (way == 1)
        ReplaceAll(qt, codes[i]);
      else
        qt->setPlainText(codes[i]);
      qt->viewport()->repaint();
    }
    i ^= 1;
  }
  if (qt != nullptr) {
    ReplaceAll(qt, QString());
    qt->setReadOnly(false);
    qt->hide();
  }
  static const char *const kWays[] = {", Memo2", ", Qt's memo (one edit)",
                                      ", Qt's memo (setPlainText)"};
  state.SetLabel(std::string(NameOf(sample)) + kWays[way]);
}

// ---- the preview pane ----------------------------------------------------------------

// The processor time this thread has used, in ms: the pane's own work for a navigation,
// which other programs on the machine do not lengthen as they lengthen its wall time.
double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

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

// Notes when a widget is hidden, on the watch's clock.
class HideWatch : public QObject {
public:
  HideWatch(QWidget *widget, const QElapsedTimer &clock) : QObject(widget), clock_(clock) {
    widget->installEventFilter(this);
  }
  std::vector<double> hiddenMs;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Hide)
      hiddenMs.push_back(static_cast<double>(clock_.nsecsElapsed()) / 1e6);
    return QObject::eventFilter(watched, event);
  }

private:
  const QElapsedTimer &clock_;
};

// True while a picture of the previous page covers the pane's view (a pane that keeps
// the finished page on screen until the next one is drawn).
QLabel *PaneCurtain() { return Form1->WebBrowser1->findChild<QLabel *>(); }
bool PaneCovered() { return PaneCurtain() != nullptr && PaneCurtain()->isVisible(); }

// What the pane does, on one clock: its navigations, the ends of its loads and the
// moments a picture of an older page stops covering a newer one.
struct PaneWatch {
  CountingPage *page;
  QElapsedTimer clock;
  int started = 0;                     // loads the engine reported starting
  std::vector<double> finishedMs;      // when each load the engine reported ended
  std::unique_ptr<HideWatch> revealed; // none for a pane that shows loads uncovered

  PaneWatch() : page(new CountingPage(Form1->WebBrowser1)) {
    Form1->WebBrowser1->setPage(page); // the pane hands it the window's encoding at each load
    clock.start();
    page->clock = &clock;
    if (QLabel *curtain = PaneCurtain()) revealed = std::make_unique<HideWatch>(curtain, clock);
    QObject::connect(Form1->WebBrowser1, &QWebEngineView::loadStarted, page, [this] { ++started; });
    QObject::connect(Form1->WebBrowser1, &QWebEngineView::loadFinished, page,
                     [this] { finishedMs.push_back(Now()); });
  }
  ~PaneWatch() {
    QObject::disconnect(Form1->WebBrowser1, nullptr, page, nullptr);
    Form1->WebBrowser1->setPage(nullptr); // the view makes a page of its own again
    delete page;
  }
  double navigateCpuMs = 0; // the processor time of the last navigation call itself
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
  // One load of next from an idle pane: ms from the navigation to the end of the load;
  // shownMs, if given, to the page drawn.
  double LoadMs(const tintora::ui::Page &next, double *shownMs = nullptr) {
    Settle();
    const int before = Finished();
    const double t = Now();
    const double cpu = ThreadCpuMs();
    Form1->WebBrowser1->Navigate(next);
    navigateCpuMs = ThreadCpuMs() - cpu;
    while (Finished() == before && Now() - t < 120000)
      RunUntil(Now() + 5);
    const double loaded = finishedMs.back() - t;
    if (shownMs != nullptr) {
      while (Form1->WebBrowser1->IsBusy() && Now() - t < 120000)
        RunUntil(Now() + 1);
      *shownMs = Now() - t;
    }
    return loaded;
  }
  // The number of span elements in the page, as the engine reports it.
  int Spans() const {
    int spans = -1;
    bool done = false;
    page->runJavaScript(QStringLiteral("document.querySelectorAll('span').length"),
                        QWebEngineScript::ApplicationWorld, [&](const QVariant &v) {
                          spans = v.toInt();
                          done = true;
                        });
    while (!done && Now() < 600000)
      RunUntil(Now() + 5);
    return spans;
  }
};

QString PanePreviewPath() { return gDir->filePath(QStringLiteral("tintora.htm")); }

// The window's newest preview as the pane is handed it: the escaped markup of Memo1's
// text, with the preview file's address.
tintora::ui::Page PanePage() {
  return tintora::ui::Page::Markup(
      QByteArray::fromStdString(tintora::testing::PaneMarkup(Form1->Memo1->Text())),
      QUrl::fromLocalFile(PanePreviewPath()));
}

// The same text as the preview file's per-character markup, handed to the pane the same way.
tintora::ui::Page PerCharacterPage() {
  return tintora::ui::Page::Markup(tintora::testing::ReadFile(PanePreviewPath()),
                                   QUrl::fromLocalFile(PanePreviewPath()));
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

// Each iteration loads the text twice, from the pane's page and from the per-character
// markup, in turn first, so that both meet the same load of the machine; the time of an
// iteration is the pane's page's load.
void BM_PaneLoad(benchmark::State &state) {
  const int sample = static_cast<int>(state.range(0));
  PaneWatch watch;
  Form1->Memo1->SetText(TextFor(sample));
  const tintora::ui::Page pages[2] = {PanePage(), PerCharacterPage()};
  std::vector<double> loaded[2], shown[2]; // [0] the pane's page, [1] per character
  std::vector<double> navigateCpu;         // the pane's page
  bool perCharFirst = false;
  for (auto _ : state) {
    for (const int way : {perCharFirst ? 1 : 0, perCharFirst ? 0 : 1}) {
      double shownMs = 0;
      loaded[way].push_back(watch.LoadMs(pages[way], &shownMs));
      shown[way].push_back(shownMs);
      if (way == 0) navigateCpu.push_back(watch.navigateCpuMs);
    }
    perCharFirst = !perCharFirst;
    state.SetIterationTime(loaded[0].back() / 1000);
  }
  state.SetLabel(std::string(NameOf(sample)) + ", " + tintora::TextCodec::ForLocale().Charset());
  state.counters["page_KiB"] = static_cast<double>(pages[0].markup->size()) / 1024;
  state.counters["per_char_KiB"] = static_cast<double>(pages[1].markup->size()) / 1024;
  state.counters["load_ms"] = Median(loaded[0]);
  state.counters["per_char_load_ms"] = Median(loaded[1]);
  state.counters["load_ratio"] = Median(loaded[0]) / Median(loaded[1]);
  // The median of each iteration's own ratio: the two loads of an iteration follow each
  // other, so a change in the machine's load between iterations cancels out.
  std::vector<double> pairs;
  for (std::size_t i = 0; i < loaded[0].size(); ++i)
    pairs.push_back(loaded[0][i] / loaded[1][i]);
  state.counters["load_pair_ratio"] = Median(pairs);
  state.counters["navigate_cpu_ms"] = Median(navigateCpu);
  state.counters["shown_ms"] = Median(shown[0]);
  state.counters["per_char_shown_ms"] = Median(shown[1]);
  state.counters["shown_ratio"] = Median(shown[0]) / Median(shown[1]);
}

// Runs the event loop until the pane shows its newest page (its load ended and the page
// drawn); returns the ms from `from` on the clock.
double UntilPaneShows(const QElapsedTimer &clock, double from) {
  while (Form1->WebBrowser1->IsBusy() && clock.elapsed() < 600000)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  return static_cast<double>(clock.nsecsElapsed()) / 1e6 - from;
}

// Runs the event loop for ms milliseconds.
void RunFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// A user's big paste: the box holds a short post the pane shows; the text is pasted over
// it (Ctrl+V), then one character typed at its end; then the box is emptied and one
// character typed. Times the paste and the keystroke until the pane shows them, and
// measures the memory of the program with the engine's processes.
void BM_PanePaste(benchmark::State &state) {
  const int sample = static_cast<int>(state.range(0));
  const QString text = TextFor(sample);
  QElapsedTimer clock;
  clock.start();
  auto now = [&] { return static_cast<double>(clock.nsecsElapsed()) / 1e6; };
  std::vector<double> paste, pasteEdit, pasteLoaded, key, keyEdit, keyLoaded, start, peak, emptied,
      emptiedProgram, startProgram, after, afterRenderer;
  double loadedAt = 0; // the end of the latest load, on the clock
  const QMetaObject::Connection loaded = QObject::connect(
      Form1->WebBrowser1, &QWebEngineView::loadFinished, Form1, [&] { loadedAt = now(); });
  for (auto _ : state) {
    Form1->Memo1->SetText(TextFor(Post500));
    UntilPaneShows(clock, now());
    RunFor(1000);
    start.push_back(tintora::bench::TreePssMiB(getpid()));
    startProgram.push_back(tintora::bench::PssMiB(getpid()));
    QGuiApplication::clipboard()->setText(text);
    tintora::bench::PeakSampler sampler(getpid(), 25);
    double t = now();
    Form1->Memo1->SelectAll();
    Form1->Memo1->Paste();
    pasteEdit.push_back(now() - t);
    paste.push_back(UntilPaneShows(clock, t));
    pasteLoaded.push_back(loadedAt - t);
    t = now();
    TypeAtEnd(Form1->Memo1, true);
    keyEdit.push_back(now() - t);
    key.push_back(UntilPaneShows(clock, t));
    keyLoaded.push_back(loadedAt - t);
    peak.push_back(sampler.Stop());

    Form1->Memo1->SelectAll();
    Form1->Memo1->Insert(QString());
    UntilPaneShows(clock, now());
    RunFor(4000);
    emptied.push_back(tintora::bench::TreePssMiB(getpid()));
    emptiedProgram.push_back(tintora::bench::PssMiB(getpid()));
    TypeAtEnd(Form1->Memo1, true);
    UntilPaneShows(clock, now());
    RunFor(4000);
    after.push_back(tintora::bench::TreePssMiB(getpid()));
    const qint64 renderer = Form1->WebBrowser1->page()->renderProcessPid();
    afterRenderer.push_back(renderer > 0 ? tintora::bench::PssMiB(static_cast<pid_t>(renderer))
                                         : 0);
    state.SetIterationTime(paste.back() / 1000);
  }
  QObject::disconnect(loaded);
  state.SetLabel(NameOf(sample));
  state.counters["paste_shown_ms"] = Median(paste);
  state.counters["key_shown_ms"] = Median(key);
  // The edit itself (Memo1, the regeneration, Memo2, the preview file, the navigation).
  state.counters["paste_edit_ms"] = Median(pasteEdit);
  state.counters["key_edit_ms"] = Median(keyEdit);
  // The end of the pane's load (the page is drawn after it).
  state.counters["paste_loaded_ms"] = Median(pasteLoaded);
  state.counters["key_loaded_ms"] = Median(keyLoaded);
  state.counters["start_MiB"] = Median(start);
  state.counters["start_program_MiB"] = Median(startProgram);
  state.counters["peak_MiB"] = Median(peak);
  // 4 s after the box was emptied (Memo2 still holds the forum code, and Memo1 the undo
  // step that brings the text back), with the program's own share.
  state.counters["emptied_MiB"] = Median(emptied);
  state.counters["emptied_minus_start_MiB"] = Median(emptied) - Median(start);
  state.counters["emptied_program_MiB"] = Median(emptiedProgram);
  state.counters["after_MiB"] = Median(after);
  state.counters["after_minus_start_MiB"] = Median(after) - Median(start);
  state.counters["after_renderer_MiB"] = Median(afterRenderer);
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
      loads.push_back(watch.LoadMs(PanePage()));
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
      TypeAtEnd(Form1->Memo1, true); // the whole edit: file, Memo2, the pane's navigation
    }
    const double last = watch.Now();
    // The final text shows at the last end of a load, or, when a picture of an older
    // page covered the view, when it was taken away: both noted as they happen, not
    // polled, so that asking the page what it holds does not slow its load.
    watch.Settle();
    const int finalSpans = static_cast<int>(PanePage().markup->count("<span"));
    if (watch.Spans() != finalSpans || PaneCovered()) {
      state.SkipWithError("the pane does not show the final text");
      return;
    }
    double shown = watch.finishedMs.back();
    if (watch.revealed && !watch.revealed->hiddenMs.empty())
      shown = std::max(shown, watch.revealed->hiddenMs.back());

    // The gaps between finished loads: from the first keystroke to the first end of a
    // load, between ends, and from the last end to the final text in the page. A wait
    // is the part of a gap with an edit not yet shown: it starts at the end of a load
    // or at the first keystroke after it.
    const auto gaps = [&](const std::vector<double> &moments, double &longestGap,
                          double &longestWait) {
      std::vector<double> ends{first};
      for (const double t : moments)
        if (t > ends.back() && t < shown) ends.push_back(t);
      ends.push_back(shown);
      longestGap = longestWait = 0;
      for (std::size_t i = 1; i < ends.size(); ++i) {
        longestGap = std::max(longestGap, ends[i] - ends[i - 1]);
        const auto key = std::lower_bound(keys.begin(), keys.end(), ends[i - 1]);
        if (key != keys.end() && *key < ends[i])
          longestWait = std::max(longestWait, ends[i] - *key);
      }
    };
    double longestGap = 0, longestWait = 0;
    gaps(
        {watch.finishedMs.begin() + static_cast<std::ptrdiff_t>(finished0), watch.finishedMs.end()},
        longestGap, longestWait);
    // The same between pages shown: a picture of an older page taken away (a pane that
    // shows its loads uncovered shows a page at the end of each load).
    double longestShownGap = longestGap, longestShownWait = longestWait;
    if (watch.revealed && !watch.revealed->hiddenMs.empty())
      gaps(watch.revealed->hiddenMs, longestShownGap, longestShownWait);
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
    state.counters["typing_load_max_ms"] = durations.empty() ? -1 : durations.back();
    state.counters["navigations"] = navigations;
    state.counters["loads_started"] = watch.started - started0;
    state.counters["loads_finished"] = finished;
    state.counters["cancelled"] = navigations - finished;
    state.counters["longest_gap_ms"] = longestGap;
    state.counters["longest_gap_loads"] = longestGap / loadMs;
    state.counters["longest_wait_ms"] = longestWait;
    state.counters["longest_wait_loads"] = longestWait / loadMs;
    state.counters["longest_shown_gap_ms"] = longestShownGap;
    state.counters["longest_shown_gap_loads"] = longestShownGap / loadMs;
    state.counters["longest_shown_wait_ms"] = longestShownWait;
    state.counters["longest_shown_wait_loads"] = longestShownWait / loadMs;
    state.counters["last_key_to_shown_ms"] = shown - last;
    state.counters["last_key_to_shown_loads"] = (shown - last) / loadMs;
  }
  state.SetLabel(std::string(NameOf(sample)) + ", a character every 125 ms");
}

BENCHMARK(BM_Memo2Show)
    ->ArgsProduct({{Post500, Text10000, OneLine10000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memo2Show)->Args({OneLine100000, 0})->Args({Big1M, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Edit)->Arg(Post500)->Arg(Text10000)->Arg(OneLine10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderOnly)
    ->Arg(Post500)
    ->Arg(Text10000)
    ->Arg(OneLine10000)
    ->Arg(OneLine100000)
    ->Arg(Big1M)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeAtEnd)
    ->ArgsProduct({{OneLine10000, OneLine100000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);
// A keystroke at the end of 100,000 characters whose every row holds an emoji and a
// skin tone, which the forum code box shows again whole.
BENCHMARK(BM_TypeAtEnd)->ArgsProduct({{EmojiRows100000}, {0, 1}})->Unit(benchmark::kMillisecond);
// A keystroke at the end of 1,000,000 short rows: Memo1 alone and Qt's memo alone.
BENCHMARK(BM_TypeAtEnd)->ArgsProduct({{Rows1M}, {1, 2}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paint)->ArgsProduct({{Marks40000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaneLoad)
    ->Arg(Post500)
    ->Arg(Text10000)
    ->Arg(Text100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(21);
BENCHMARK(BM_PanePaste)
    ->Arg(Text100000)
    ->Arg(Text1M)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3);
// At 10,000 characters a load is shorter than the time between two keystrokes; at
// 100,000 it is longer, and edits come while a load runs.
BENCHMARK(BM_PaneTyping)
    ->Args({Text10000, 40})
    ->Args({Text100000, 40})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5);
// The big text last, in this order: before it, BM_Edit above is the baseline.
BENCHMARK(BM_BigPaste)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TypeAtEnd)
    ->ArgsProduct({{Big1M}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);
BENCHMARK(BM_EditAfterBig)->Arg(OneLine10000)->Arg(Text10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  // A headless run: no display, and the browser engine refuses root with its sandbox.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  auto app = tintora::ui::StartApplication(argc, argv);
  tintora::ui::InstallKeymapHistory(*app);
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
