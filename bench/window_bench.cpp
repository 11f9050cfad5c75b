// One edit's whole cost in the window, offscreen: from a change of Memo1's text to
// Memo2 holding the new forum code (laid out and painted) and the preview file
// written. The pane loads on its own afterwards and is not timed.
//
// Run: build/release/bench/window_bench --benchmark_repetitions=5
//        --benchmark_report_aggregates_only=true
// BM_Edit (the window) compares with BM_RenderOnly (BuildGradient alone on the same
// text, into reused storage), both measured in the same run.
#include "Forms.h"
#include "Gradient.h"
#include "Preview.h"
#include "Unit1.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTextCursor>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unistd.h>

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

enum Sample { Post500, Text10000, OneLine10000 };

QString TextFor(int sample) {
  switch (sample) {
  case Post500:
    return SampleText(500, 60);
  case Text10000:
    return SampleText(10000, 72);
  default:
    return SampleText(10000, 0);
  }
}

const char *NameOf(int sample) {
  switch (sample) {
  case Post500:
    return "post 500 chars, lines of 60";
  case Text10000:
    return "text 10000 chars, lines of 72";
  default:
    return "text 10000 chars, one line";
  }
}

std::unique_ptr<QTemporaryDir> gDir;

void BM_Edit(benchmark::State &state) {
  const int sample = static_cast<int>(state.range(0));
  Form1->Memo1->SetText(TextFor(sample)); // an edit too, not timed
  QCoreApplication::processEvents();
  bool add = true;
  for (auto _ : state) {
    // One keystroke at the end: a character typed, then deleted the next time.
    QTextCursor cursor = Form1->Memo1->textCursor();
    cursor.movePosition(QTextCursor::End);
    if (add)
      cursor.insertText(QStringLiteral("x"));
    else
      cursor.deletePreviousChar();
    add = !add;
    Form1->Memo2->viewport()->repaint(); // lays out and paints what Memo2 shows
    Form1->Memo1->viewport()->repaint();
    state.PauseTiming();
    QCoreApplication::processEvents(); // the pane's navigation, off the clock
    state.ResumeTiming();
  }
  state.SetLabel(NameOf(sample));
  state.counters["forum_bytes"] =
      static_cast<double>(Form1->Memo2->Text().size()); // sanity: the output is there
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
// between the codes of two texts one character apart), laid out and painted; with
// the second argument 1, through QPlainTextEdit::setPlainText instead of SetText.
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
  const bool plain = state.range(1) != 0;
  int i = 0;
  for (auto _ : state) {
    if (plain) // the baseline: Qt's own setPlainText, as the memo replaced its text before
      Form1->Memo2->setPlainText(codes[i]);
    else
      Form1->Memo2->SetText(codes[i]);
    Form1->Memo2->viewport()->repaint();
    i ^= 1;
  }
  state.SetLabel(std::string(NameOf(sample)) + (plain ? ", setPlainText" : ", SetText"));
}

BENCHMARK(BM_Memo2Show)
    ->ArgsProduct({{Post500, Text10000, OneLine10000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Edit)->Arg(Post500)->Arg(Text10000)->Arg(OneLine10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderOnly)
    ->Arg(Post500)
    ->Arg(Text10000)
    ->Arg(OneLine10000)
    ->Unit(benchmark::kMillisecond);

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
