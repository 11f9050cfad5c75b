// SPDX-License-Identifier: MIT
// The preview pane on a real browser engine: each load reports its progress and shows
// the markup handed over, in the charset given (one the engine does not know too),
// whatever the file it came from holds by then; the core's escaped markup shows what the
// per-character markup shows; a page runs no script and reads no other file; edits
// during a load wait for it and load once, a blank page goes first, the context menu
// offers what works, the pane comes back by itself with its own page when its renderer
// process is killed, it never takes the keyboard focus on its own, and its pages go
// with it.
#include "Application.h"
#include "EscapedMarkup.h"
#include "Gradient.h"
#include "PageScript.h"
#include "PreviewPane.h"
#include "SampleText.h"
#include "TextCodec.h"
#include "WebBrowser.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineHistory>
#include <QWebEnginePage>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <memory>
#include <sys/stat.h>

using namespace tintora;

namespace {

// A page the engine takes a good while to load (about a second in the dev build), so
// that the other navigations of a case certainly reach it while it runs.
QByteArray SlowPage() {
  QByteArray html;
  for (int i = 0; i < 100000; ++i)
    html +=
        "<span style=\"color: #" + QByteArray::number(0x100000 + i, 16).toUpper() + ";\">x</span>";
  return html;
}

void WriteBytes(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(f.write(bytes), bytes.size());
}

const QString kBlank = QStringLiteral("about:blank");

// Writes markup to the file at path, as the window does, and shows it in the pane.
void Preview(ui::TWebBrowser &pane, const QString &path, const QByteArray &markup) {
  WriteBytes(path, markup);
  pane::ShowPreview(pane, QFile::encodeName(path).toStdString(), markup.toStdString());
}

// A window with a line edit beside the pane, the line edit holding the keyboard focus,
// and the pane's progress reports.
struct PaneBeside {
  QWidget window;
  QLineEdit *edit = new QLineEdit(&window);
  ui::TWebBrowser *pane = new ui::TWebBrowser(&window);
  QList<QPair<int, int>> reports;

  PaneBeside() {
    auto *layout = new QHBoxLayout(&window);
    layout->addWidget(edit);
    layout->addWidget(pane);
    window.resize(500, 150);
    QObject::connect(pane, &ui::TWebBrowser::ProgressChange, pane, [this](int p, int max) {
      reports.append({p, max});
    });
  }
  // Shows the window with the focus in the line edit.
  void Show() {
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), edit);
  }
  // Types text into whatever holds the focus; it must all reach the line edit.
  void TypeAndCheck(const QString &text) {
    const QString before = edit->text();
    QCOMPARE(QApplication::focusWidget(), edit);
    QTest::keyClicks(nullptr, text);
    QCOMPARE(edit->text(), before + text);
  }
  qint64 Renderer() const { return pane->page()->renderProcessPid(); }
  // Ends the pane's renderer process as the kernel would, and waits for the pane to see it.
  void KillRenderer() {
    QSignalSpy ended(pane, &QWebEngineView::renderProcessTerminated);
    const qint64 pid = Renderer();
    QVERIFY(pid > 0);
    QCOMPARE(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 20000);
  }
  // Waits until the pane shows text in a new renderer, the progress bar ended.
  void WaitForText(const QString &text) {
    QTRY_VERIFY_WITH_TIMEOUT(!pane->IsBusy() && Renderer() > 0, 30000);
    QString shown;
    tintora::testing::PageText(*pane->page(), shown);
    QCOMPARE(shown, text);
    QVERIFY(!reports.isEmpty());
    QCOMPARE(reports.last(), qMakePair(0, 0));
  }
};

} // namespace

class PaneTest : public QObject {
  Q_OBJECT
public:
  static void initMain() { ui::TApplication::SetStartAttributes(); }

private slots:
  void reportsProgressAndShowsEachMarkup();
  void pagesLiveInARuntimeFolderOfTheirOwn();
  void showsPagesInTheCharsetGiven_data();
  void showsPagesInTheCharsetGiven();
  void escapedMarkupShowsWhatEachCharacterInASpanShows_data();
  void escapedMarkupShowsWhatEachCharacterInASpanShows();
  void pagesRunNoScriptAndReadNoOtherFile();
  void navigationsDuringALoad_data();
  void navigationsDuringALoad();
  void finishedPageStaysWhileTheNextLoads();
  void contextMenuOffersWhatWorks();
  void comesBackWhenTheRendererIsKilled_data();
  void comesBackWhenTheRendererIsKilled();
  void rendererKilledAgainAndAgainBacksOff();
  void aBigPageIsLeftInANewRenderer_data();
  void aBigPageIsLeftInANewRenderer();
};

void PaneTest::reportsProgressAndShowsEachMarkup() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("page.htm"));
  ui::TWebBrowser pane(nullptr);
  pane.resize(300, 150);
  QList<QPair<int, int>> reports;
  connect(&pane, &ui::TWebBrowser::ProgressChange, this, [&](int p, int max) {
    reports.append({p, max});
  });

  for (const char *body : {"first version", "second, longer version", "third"}) {
    reports.clear();
    Preview(pane, path, body);
    QTRY_VERIFY_WITH_TIMEOUT(!reports.isEmpty() && reports.last() == qMakePair(0, 0), 20000);
    QCOMPARE(pane.Address(), QUrl::fromLocalFile(path));
    QString text;
    tintora::testing::PageText(*pane.page(), text);
    QCOMPARE(text, QString::fromLatin1(body));
    QCOMPARE(reports.first(), qMakePair(0, 100));
    for (qsizetype i = 1; i + 1 < reports.size(); ++i) {
      QCOMPARE(reports[i].second, 100);
      QVERIFY(reports[i].first >= 0 && reports[i].first <= 100);
    }
  }

  reports.clear();
  pane::ShowBlankPage(pane);
  QTRY_VERIFY_WITH_TIMEOUT(!reports.isEmpty() && reports.last() == qMakePair(0, 0), 20000);
  QCOMPARE(pane.url(), QUrl(kBlank));
  QString text = QStringLiteral("?");
  tintora::testing::PageText(*pane.page(), text);
  QCOMPARE(text, QString());
}

// The pages hold the user's text: they live in a folder of mode 0700 inside the user's
// runtime folder, refer to the file they came from (a folder named in GBK bytes keeps
// its bytes), and go with the pane.
void PaneTest::pagesLiveInARuntimeFolderOfTheirOwn() {
  QTemporaryDir runtime;
  const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
  auto pane = std::make_unique<ui::TWebBrowser>(nullptr);
  qputenv("XDG_RUNTIME_DIR", saved);
  const std::string folder = pane->PageFolder();
  QVERIFY2(QFile::decodeName(folder.c_str()).startsWith(runtime.path() + QLatin1Char('/')),
           folder.c_str());
  struct stat st {};
  QCOMPARE(::stat(folder.c_str(), &st), 0);
  QCOMPARE(st.st_mode & 07777, 0700u);

  // 下载 in GBK: not valid UTF-8.
  const std::string download =
      QFile::encodeName(runtime.path()).toStdString() + "/\xCF\xC2\xD4\xD8";
  QCOMPARE(::mkdir(download.c_str(), 0700), 0);
  const std::string file = download + "/tintora.htm";
  QSignalSpy loaded(pane.get(), &QWebEngineView::loadFinished);
  pane->resize(300, 150);
  pane->show();
  pane::ShowPreview(*pane, file, "<img src=\"pic.png\">text");
  QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 20000);
  const QByteArray address = "file://" + QFile::encodeName(runtime.path()) + "/%CF%C2%D4%D8/";
  QCOMPARE(pane->Address().toEncoded(), address + "tintora.htm");
  QVariant image;
  testing::Evaluate(*pane->page(), QStringLiteral("document.images[0].src"), image);
  QCOMPARE(QUrl(image.toString()).toEncoded(), address + "pic.png");

  pane.reset();
  QVERIFY(!QFileInfo::exists(QFile::decodeName(folder.c_str())));
}

void PaneTest::showsPagesInTheCharsetGiven_data() {
  QTest::addColumn<QString>("charset");
  QTest::addColumn<QString>("text");
  // Short GBK texts whose bytes are valid UTF-8 as well (园 is "d4 b0", U+0530 in UTF-8):
  // an engine that guesses the charset from the bytes shows them as other characters.
  for (const char16_t *text : {u"园", u"预", u"一", u"时", u"园之", u"说要", u"小同去", u"为之说",
                               u"也时要十", u"学前只没", u"中文预览"})
    QTest::addRow("GBK %s", qPrintable(QString::fromUtf16(text)))
        << "GBK" << QString::fromUtf16(text);
  for (const char16_t *text : {u"园", u"中文预览", u"ü", u"Grüße, café"})
    QTest::addRow("UTF-8 %s", qPrintable(QString::fromUtf16(text)))
        << "UTF-8" << QString::fromUtf16(text);
  for (const char16_t *text : {u"é", u"ñö", u"Grüße, café", u"naïve Ærø"})
    QTest::addRow("ISO-8859-1 %s", qPrintable(QString::fromUtf16(text)))
        << "ISO-8859-1" << QString::fromUtf16(text);
  // Charsets of glibc's locales that the engine does not know: it would read the page in
  // a charset of its own choice.
  QTest::newRow("GEORGIAN-PS") << "GEORGIAN-PS" << QString::fromUtf16(u"ქართული ენა");
  QTest::newRow("KOI8-T") << "KOI8-T" << QString::fromUtf16(u"Тоҷикӣ забон");
  QTest::newRow("ARMSCII-8") << "ARMSCII-8" << QString::fromUtf16(u"Հայերեն լեզու");
  QTest::newRow("EUC-TW") << "EUC-TW" << QString::fromUtf16(u"中文預覽");
  QTest::newRow("PT154") << "PT154" << QString::fromUtf16(u"Қазақ тілі");
}

// A preview declares no charset: the window writes it in the locale's charset and hands
// the pane that charset. The page shows the characters written, and the file keeps the
// bytes written.
void PaneTest::showsPagesInTheCharsetGiven() {
  QFETCH(QString, charset);
  QFETCH(QString, text);
  const TextCodec codec = TextCodec::ForCharset(charset.toStdString());
  const QByteArray bytes =
      QByteArray::fromStdString("<span>" + codec.Encode(text.toStdU16String()) + "</span>");
  QCOMPARE(codec.Decode(bytes.toStdString()), u"<span>" + text.toStdU16String() + u"</span>");
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("page.htm"));

  // In the window's order: the charset is set when the pane is made, the view makes its
  // page when it is shown, and the first navigation comes after that.
  ui::TWebBrowser pane(nullptr);
  pane.SetTextCodec(codec);
  pane.show();
  QSignalSpy loaded(&pane, &QWebEngineView::loadFinished);
  Preview(pane, path, bytes);
  QTRY_VERIFY_WITH_TIMEOUT(loaded.count() == 1, 20000);
  QString shown;
  tintora::testing::PageText(*pane.page(), shown);
  QCOMPARE(shown, text);
  QFile file(path);
  QVERIFY(file.open(QIODevice::ReadOnly));
  QCOMPARE(file.readAll(), bytes);
}

void PaneTest::escapedMarkupShowsWhatEachCharacterInASpanShows_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("charset");
  QTest::addColumn<bool>("oneColor"); // else from the window's start colour to its end colour
  auto add = [](const char *name, const std::u16string &text, const char *charset = "UTF-8",
                bool oneColor = false) {
    QTest::newRow(name) << QString::fromStdU16String(text) << charset << oneColor;
  };
  add("one character", u"x");
  add("a line of 3000 characters", testing::SampleText(3000, 0));
  add("5000 characters in lines of 72", testing::SampleText(5000, 72));
  add("emoji sequences", u"😀 👍🏽 👨‍👩‍👧 🇨🇳 ❤️ x");
  add("right to left", u"שלום עולם مرحبا بالعالم abc");
  add("combining marks", u"e\u0301 a\u0301\u0302 Z\u0335\u0336 \u0915\u094D\u0937");
  add("tags", u"a <b>bold</b> <i>x</i> </span> <!-- c --> <br>");
  add("script and picture", u"<script>document.title='ran'</script><img src=\"x.png\">");
  add("entities", u"&amp; &lt;b&gt; &#65; &quot; &");
  add("quotes", u"\"q\" 'a' <a href=\"x\">");
  add("spaces and tabs", u"a  b\t\tc \t d   ");
  add("leading spaces", u"  lead\r\n   next");
  add("CR LF", u"l1\r\nl2\r\nl3");
  add("an empty line", u"a\r\n\r\nb");
  add("a lone LF", u"a\nb");
  add("only a line break", u"\r\n");
  add("one colour: spaces and tabs", u"a  b \t c  ", "UTF-8", true);
  add("one colour: tags and entities", u"<b>x</b> &amp; \"q\"", "UTF-8", true);
  add("GBK", u"中文 <b>é</b> 😀 &amp;", "GBK");
}

// The window's pane shows the core's escaped markup, where neighbouring characters of one
// colour share a span: the engine holds the same characters, in the same colours and at
// the same places, as for the per-character markup (written in the same charset), and
// shows the same text; and the escaped page is only spans and line breaks, whatever the
// text holds.
void PaneTest::escapedMarkupShowsWhatEachCharacterInASpanShows() {
  QFETCH(QString, text);
  QFETCH(QString, charset);
  QFETCH(bool, oneColor);
  const TextCodec codec = TextCodec::ForCharset(charset.toStdString());
  const std::u16string units = text.toStdU16String();
  const TColor start = 0xC0DCC0;
  const TColor end = oneColor ? start : 0x008000;
  std::string escaped;
  BuildEscapedMarkup(units, start, end, codec, escaped);
  const std::string markups[2] = {BuildGradient(units, start, end, codec).previewMarkup, escaped};

  QTemporaryDir dir;
  QWidget window;
  auto *layout = new QHBoxLayout(&window);
  ui::TWebBrowser *panes[2];
  for (int i = 0; i < 2; ++i) {
    panes[i] = new ui::TWebBrowser(&window);
    panes[i]->setFixedSize(369, 150); // the window's pane
    panes[i]->SetTextCodec(codec);
    layout->addWidget(panes[i]);
  }
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  for (int i = 0; i < 2; ++i) {
    const QString path = dir.filePath(QString::number(i) + QStringLiteral(".htm"));
    pane::ShowPreview(*panes[i], QFile::encodeName(path).toStdString(), markups[i]);
  }
  QTRY_VERIFY_WITH_TIMEOUT(!panes[0]->IsBusy() && !panes[1]->IsBusy(), 20000);

  QList<testing::ShownCharacter> characters[2];
  QVariant shown[2];
  for (int i = 0; i < 2; ++i) {
    testing::ShownCharacters(*panes[i]->page(), characters[i]);
    testing::Evaluate(*panes[i]->page(), QStringLiteral("document.body.innerText"), shown[i]);
  }
  // Every character of the text, as the charset holds it, in the page literally.
  QString literal;
  for (const testing::ShownCharacter &c : characters[0])
    if (c.character != QLatin1String("<br>")) literal += c.character;
  QCOMPARE(
      literal,
      QString::fromStdU16String(codec.Decode(codec.Encode(units))).remove(QStringLiteral("\r\n")));
  // The same characters in the same colours at the same places: within half a pixel, as
  // the engine draws a run's glyphs from fractional offsets along the run, and a
  // character alone in a span from its own.
  QCOMPARE(characters[1].size(), characters[0].size());
  for (qsizetype i = 0; i < characters[0].size(); ++i) {
    const testing::ShownCharacter &want = characters[0][i], &got = characters[1][i];
    QCOMPARE(got.character, want.character);
    QCOMPARE(got.color, want.color);
    const QRectF &a = got.box, &b = want.box;
    const bool near =
        a.isNull() == b.isNull() &&
        std::max({std::abs(a.left() - b.left()), std::abs(a.top() - b.top()),
                  std::abs(a.right() - b.right()), std::abs(a.bottom() - b.bottom())}) <= 0.5;
    QVERIFY2(near, qPrintable(QStringLiteral("character %1 (%2) at %3,%4 %5x%6, not %7,%8 %9x%10")
                                  .arg(i)
                                  .arg(want.character)
                                  .arg(a.x())
                                  .arg(a.y())
                                  .arg(a.width())
                                  .arg(a.height())
                                  .arg(b.x())
                                  .arg(b.y())
                                  .arg(b.width())
                                  .arg(b.height())));
  }
  QCOMPARE(shown[1].toString(), shown[0].toString());
  QVariant onlySpans;
  testing::Evaluate(*panes[1]->page(),
                    QStringLiteral("[...document.body.querySelectorAll('*')].every(e => "
                                   "e.localName === 'br' || (e.localName === 'span' && "
                                   "e.parentElement === document.body))"),
                    onlySpans);
  QCOMPARE(onlySpans, QVariant(true));
}

// Whatever markup a page holds, the pane runs none of its scripts and loads no file but
// the page: no picture, style sheet or frame from beside the file the markup came from,
// nor from another folder.
void PaneTest::pagesRunNoScriptAndReadNoOtherFile() {
  QTemporaryDir dir;
  QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("other")));
  QImage picture(8, 8, QImage::Format_RGB32);
  picture.fill(Qt::red);
  for (const QString &folder : {dir.path(), dir.filePath(QStringLiteral("other"))}) {
    QVERIFY(picture.save(folder + QStringLiteral("/pic.png")));
    WriteBytes(folder + QStringLiteral("/style.css"), "body { color: rgb(1, 2, 3) }");
  }
  const QByteArray other = QUrl::fromLocalFile(dir.filePath(QStringLiteral("other"))).toEncoded();
  const QByteArray markup = "<link rel=\"stylesheet\" href=\"style.css\">"
                            "<link rel=\"stylesheet\" href=\"" +
                            other +
                            "/style.css\">"
                            "<img src=\"pic.png\"><img src=\"" +
                            other + "/pic.png\"><iframe src=\"" + other +
                            "/style.css\"></iframe>"
                            "<script>document.title = 'ran'</script>text";
  ui::TWebBrowser pane(nullptr);
  pane.resize(300, 150);
  pane.show();
  QSignalSpy loaded(&pane, &QWebEngineView::loadFinished);
  Preview(pane, dir.filePath(QStringLiteral("page.htm")), markup);
  QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 20000);
  QVariant found;
  testing::Evaluate(*pane.page(),
                    QStringLiteral("[document.title, getComputedStyle(document.body).color, "
                                   "document.images.length, document.images[0].naturalWidth, "
                                   "document.images[1].naturalWidth, "
                                   "String(document.querySelector('iframe').contentDocument)]"),
                    found);
  QCOMPARE(found.toStringList(), (QStringList{"", "rgb(0, 0, 0)", "2", "0", "0", "null"}));
}

void PaneTest::navigationsDuringALoad_data() {
  // Each step is a page name (its file holds the name; "slow" holds SlowPage()) shown
  // with ShowPreview, or "blank" for ShowBlankPage. The first step starts a load; the
  // others follow before the engine reports its start, or once it has.
  QTest::addColumn<QStringList>("steps");
  QTest::addColumn<bool>("afterStart");
  QTest::addColumn<QStringList>("pages"); // the pages the pane showed, in order
  QTest::addColumn<bool>("allPages");     // else only the last one is sure: a blank may
                                          // replace the slow page before or after it shows
  QTest::addColumn<int>("loads");         // loads started and finished
  const QStringList edits = {"slow", "b", "c", "d"};
  QTest::newRow("edits, at once") << edits << false << QStringList{"slow", "d"} << true << 2;
  QTest::newRow("edits, load started") << edits << true << QStringList{"slow", "d"} << true << 2;
  // A blank replaces the running load: the engine reports one load for both.
  const QStringList blank = {"slow", "b", "blank"};
  QTest::newRow("blank wins, at once") << blank << false << QStringList{"blank"} << false << 1;
  QTest::newRow("blank wins, load started") << blank << true << QStringList{"blank"} << false << 1;
  const QStringList edit = {"slow", "blank", "c"};
  QTest::newRow("edit after blank") << edit << true << QStringList{"c"} << false << 2;
}

void PaneTest::navigationsDuringALoad() {
  QFETCH(QStringList, steps);
  QFETCH(bool, afterStart);
  QFETCH(QStringList, pages);
  QFETCH(bool, allPages);
  QFETCH(int, loads);
  QTemporaryDir dir;
  ui::TWebBrowser pane(nullptr);
  auto path = [&](const QString &page) { return dir.filePath(page + QStringLiteral(".htm")); };
  auto url = [&](const QString &page) {
    return page == QLatin1String("blank") ? QUrl(kBlank) : QUrl::fromLocalFile(path(page));
  };

  pane.resize(300, 150);
  pane.show();
  QSignalSpy started(&pane, &QWebEngineView::loadStarted);
  QSignalSpy finished(&pane, &QWebEngineView::loadFinished);
  QList<QUrl> shown; // the page of each load that started
  connect(&pane, &QWebEngineView::loadStarted, this, [&] { shown << pane.Address(); });
  QList<QPair<int, int>> reports;
  connect(&pane, &ui::TWebBrowser::ProgressChange, this, [&](int p, int max) {
    reports.append({p, max});
  });

  for (qsizetype i = 0; i < steps.size(); ++i) {
    if (steps[i] == QLatin1String("blank"))
      pane::ShowBlankPage(pane);
    else
      Preview(pane, path(steps[i]),
              steps[i] == QLatin1String("slow") ? SlowPage() : steps[i].toUtf8());
    if (i == 0 && afterStart) QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 20000);
    QVERIFY(pane.IsBusy());
  }
  const QUrl last = url(pages.last());
  QTRY_VERIFY_WITH_TIMEOUT(!pane.IsBusy() && pane.Address() == last, 60000);
  QTest::qWait(300); // nothing further loads
  QCOMPARE(pane.Address(), last);
  QVERIFY(!pane.IsBusy());
  QString text;
  tintora::testing::PageText(*pane.page(), text);
  QCOMPARE(text, pages.last() == QLatin1String("blank") ? QStringLiteral("") : pages.last());

  // The pages shown: the running load always finished, and a step superseded before it
  // ran never showed ("b" waited behind the load and was replaced).
  QVERIFY2(!shown.contains(url(QStringLiteral("b"))), qPrintable(shown.last().toString()));
  if (allPages) {
    QList<QUrl> expected;
    for (const QString &page : pages)
      expected << url(page);
    QCOMPARE(shown, expected);
  }
  QCOMPARE(started.count(), loads);
  QCOMPARE(finished.count(), loads);
  for (const QList<QVariant> &args : finished)
    QVERIFY(args.at(0).toBool());
  QVERIFY(!pane.history()->canGoBack()); // no way back to an older page
  // Every load reported its start first and its end last.
  QVERIFY(!reports.isEmpty());
  QCOMPARE(reports.first(), qMakePair(0, 100));
  QCOMPARE(reports.last(), qMakePair(0, 0));
  QCOMPARE(reports.count(qMakePair(0, 0)), finished.count());
}

void PaneTest::finishedPageStaysWhileTheNextLoads() {
  QTemporaryDir dir;
  const QString first = dir.filePath(QStringLiteral("first.htm"));
  const QString slow = dir.filePath(QStringLiteral("slow.htm"));
  ui::TWebBrowser pane(nullptr);
  pane.resize(300, 150);
  pane.show();
  QVERIFY(QTest::qWaitForWindowExposed(&pane));
  Preview(pane, first, "<span style=\"font-size: 40px; color: #FF0000;\">first page</span>");
  QTRY_VERIFY_WITH_TIMEOUT(!pane.IsBusy(), 20000);
  const QImage finished = pane.grab().toImage();

  // While the slow page loads and is drawn bit by bit, the pane shows the first one.
  QSignalSpy ended(&pane, &QWebEngineView::loadFinished);
  Preview(pane, slow, SlowPage());
  int looks = 0;
  while (ended.isEmpty()) {
    QCOMPARE(pane.grab().toImage(), finished);
    ++looks;
    QTest::qWait(20);
  }
  QVERIFY(looks > 5);
  QTRY_VERIFY_WITH_TIMEOUT(!pane.IsBusy(), 20000);
  QVERIFY(pane.grab().toImage() != finished); // the slow page, drawn
}

void PaneTest::contextMenuOffersWhatWorks() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("menu.htm"));
  ui::TWebBrowser pane(nullptr);
  pane.resize(300, 150);
  pane.show();
  QVERIFY(QTest::qWaitForWindowExposed(&pane));
  QSignalSpy started(&pane, &QWebEngineView::loadStarted);
  QSignalSpy finished(&pane, &QWebEngineView::loadFinished);
  Preview(pane, path, "<span style=\"font-size: 40px\">hello menu</span>");
  QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);

  // Opens the menu with a right click on the page and returns it.
  auto openMenu = [&]() -> QMenu * {
    QWidget *surface = pane.focusProxy() ? pane.focusProxy() : &pane;
    QTest::mouseClick(surface, Qt::RightButton, {}, QPoint(40, 20));
    auto popup = [] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); };
    return QTest::qWaitFor(popup, 20000) ? popup() : nullptr;
  };
  auto offered = [](QMenu *menu) {
    QList<QAction *> actions;
    for (QAction *a : menu->actions())
      if (!a->isSeparator() && a->isVisible()) actions << a;
    return actions;
  };
  const QList<QAction *> expected = {pane.pageAction(QWebEnginePage::Copy),
                                     pane.pageAction(QWebEnginePage::SelectAll),
                                     pane.pageAction(QWebEnginePage::Reload)};

  QMenu *menu = openMenu();
  QVERIFY(menu);
  QCOMPARE(offered(menu), expected);  // no Back, Forward, Save page or View page source
  QVERIFY(!expected[0]->isEnabled()); // nothing selected: nothing to copy
  QVERIFY(expected[1]->isEnabled() && expected[2]->isEnabled());
  expected[1]->trigger(); // Select All
  menu->close();
  QTRY_VERIFY(!QApplication::activePopupWidget());

  QGuiApplication::clipboard()->setText(QStringLiteral("junk"));
  menu = openMenu();
  QVERIFY(menu);
  QCOMPARE(offered(menu), expected);
  QVERIFY(expected[0]->isEnabled());
  expected[0]->trigger(); // Copy
  menu->close();
  QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), QStringLiteral("hello menu"),
                            20000);

  menu = openMenu();
  QVERIFY(menu);
  expected[2]->trigger(); // Reload
  menu->close();
  QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 20000);
  QCOMPARE(started.count(), 2);
  QTRY_VERIFY(!pane.IsBusy()); // the reloaded page drawn
  QString text;
  tintora::testing::PageText(*pane.page(), text);
  QCOMPARE(text, QStringLiteral("hello menu"));
}

void PaneTest::comesBackWhenTheRendererIsKilled_data() {
  QTest::addColumn<bool>("duringALoad");
  QTest::newRow("idle") << false;
  QTest::newRow("during a load") << true;
}

// The renderer killed while the pane shows a page, or while it loads a long one with an
// edit waiting: the pane loads the newest page by itself, made from the markup it was
// given (another window has written the file since), the progress bar ends, and the line
// edit beside it keeps the focus through the kill, the reload and the next loads.
void PaneTest::comesBackWhenTheRendererIsKilled() {
  QFETCH(bool, duringALoad);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("page.htm"));
  const QString slow = dir.filePath(QStringLiteral("slow.htm"));
  PaneBeside w;
  w.Show();
  Preview(*w.pane, path, "first");
  w.WaitForText(QStringLiteral("first"));
  w.TypeAndCheck(QStringLiteral("ab"));
  const qint64 first = w.Renderer();

  if (duringALoad) {
    QSignalSpy started(w.pane, &QWebEngineView::loadStarted);
    Preview(*w.pane, slow, SlowPage());
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 20000);
    Preview(*w.pane, path, "edited"); // waits for the slow load
    QVERIFY(w.pane->IsBusy());
  }
  WriteBytes(path, "another window's text"); // the same file, written by another window
  // What the bar last showed when the pane heard of the end (progress of the load the
  // renderer made before it died may still arrive first).
  QPair<int, int> atTheEnd{-1, -1};
  const QMetaObject::Connection heard =
      connect(w.pane, &QWebEngineView::renderProcessTerminated, w.pane,
              [&] { atTheEnd = w.reports.isEmpty() ? atTheEnd : w.reports.last(); });
  w.KillRenderer();
  disconnect(heard);
  if (duringALoad) QCOMPARE(atTheEnd, qMakePair(0, 0)); // the bar ended at once
  w.TypeAndCheck(QStringLiteral("cd"));
  w.WaitForText(duringALoad ? QStringLiteral("edited") : QStringLiteral("first"));
  QVERIFY(w.Renderer() != first);
  w.TypeAndCheck(QStringLiteral("ef"));

  // The next loads in the new renderer, the blank page among them, leave the focus too.
  Preview(*w.pane, path, "next");
  w.WaitForText(QStringLiteral("next"));
  pane::ShowBlankPage(*w.pane);
  w.WaitForText(QString());
  Preview(*w.pane, path, "next");
  w.WaitForText(QStringLiteral("next"));
  w.TypeAndCheck(QStringLiteral("gh"));
  QCOMPARE(w.edit->text(), QStringLiteral("abcdefgh"));
}

// Every new renderer killed as soon as it appears: the pane restarts it after a wait that
// grows, not over and over, and once the renderers live it shows the page again.
void PaneTest::rendererKilledAgainAndAgainBacksOff() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("page.htm"));
  PaneBeside w;
  w.Show();
  Preview(*w.pane, path, "survivor");
  w.WaitForText(QStringLiteral("survivor"));

  QSignalSpy started(w.pane, &QWebEngineView::loadStarted);
  QSignalSpy ended(w.pane, &QWebEngineView::renderProcessTerminated);
  qint64 killed = 0;
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 3000) {
    const qint64 pid = w.Renderer();
    if (pid > 0 && pid != killed) {
      QCOMPARE(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
      killed = pid;
    }
    QTest::qWait(2);
  }
  // A restart at once, then waits of a quarter, half and one second: four or five loads
  // in three seconds, where a pane restarting at once would make dozens. (The engine may
  // end a renderer of its own besides, so the loads are what is counted.)
  const QString counts = QStringLiteral("%1 renderers ended, %2 loads started")
                             .arg(ended.count())
                             .arg(started.count());
  QVERIFY2(ended.count() >= 2 && started.count() <= 6, qPrintable(counts));
  qInfo("%s", qPrintable(counts));
  QCOMPARE(QApplication::focusWidget(), w.edit);
  w.WaitForText(QStringLiteral("survivor"));
  w.TypeAndCheck(QStringLiteral("still here"));
}

void PaneTest::aBigPageIsLeftInANewRenderer_data() {
  // Pages shown one after the other: "big" (more markup than kBigPageBytes), "big edited"
  // (the same, longer), "small", "next" (small too) or "blank". The pane waits for each
  // page to be shown before the next, except that the second comes while the first loads
  // when `during` is set.
  QTest::addColumn<QStringList>("pages");
  QTest::addColumn<bool>("during");
  QTest::addColumn<bool>("newRenderer"); // the last page shows in another renderer than the first
  QTest::newRow("big, then small") << QStringList{"big", "small"} << false << true;
  QTest::newRow("big, then blank") << QStringList{"big", "blank"} << false << true;
  QTest::newRow("big, then big edited") << QStringList{"big", "big edited"} << false << false;
  QTest::newRow("small, then small") << QStringList{"small", "next"} << false << false;
  // The blank replaces the running load in the same renderer; the next page leaves it.
  QTest::newRow("big, blank while it loads, then small")
      << QStringList{"big", "blank", "small"} << true << true;
}

// A renderer keeps the memory a big page took: a big page replaced by a small or blank
// one is left behind with its renderer, which ends; an edit of a big page, or small
// pages, keep theirs. Either way every page shows, and the focus stays beside the pane.
void PaneTest::aBigPageIsLeftInANewRenderer() {
  QFETCH(QStringList, pages);
  QFETCH(bool, during);
  QFETCH(bool, newRenderer);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("page.htm"));
  QByteArray big;
  while (big.size() <= ui::TWebBrowser::kBigPageBytes)
    big += "big page ";
  auto markup = [&](const QString &page) {
    return page == QLatin1String("big")          ? big
           : page == QLatin1String("big edited") ? big + "edited"
                                                 : page.toLatin1();
  };
  PaneBeside w;
  w.Show();
  QSignalSpy started(w.pane, &QWebEngineView::loadStarted);
  qint64 first = 0;
  for (qsizetype i = 0; i < pages.size(); ++i) {
    if (pages[i] == QLatin1String("blank"))
      pane::ShowBlankPage(*w.pane);
    else
      Preview(*w.pane, path, markup(pages[i]));
    if (i == 0 && during) {
      QTRY_VERIFY_WITH_TIMEOUT(!started.isEmpty() && w.Renderer() > 0, 20000);
    } else {
      w.WaitForText(pages[i] == QLatin1String("blank")
                        ? QString()
                        : QString::fromLatin1(markup(pages[i]).trimmed()));
    }
    if (i == 0) first = w.Renderer();
  }
  QVERIFY(first > 0);
  QCOMPARE(w.Renderer() != first, newRenderer);
  // The renderer left behind ends.
  if (newRenderer)
    QTRY_VERIFY_WITH_TIMEOUT(::kill(static_cast<pid_t>(first), 0) != 0 && errno == ESRCH, 20000);
  else
    QCOMPARE(::kill(static_cast<pid_t>(first), 0), 0);
  w.TypeAndCheck(QStringLiteral("typed"));
}

QTEST_MAIN(PaneTest)

#include "pane_test.moc"
