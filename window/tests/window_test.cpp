// SPDX-License-Identifier: MIT
// The main window: its design, the start-up, the regeneration on every edit and
// colour choice, the failures, the progress bar, the copy button and the link.
#include "PreviewFile.h"
#include "TestSupport.h"
#include "Unit1.h"
#include "WindowFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <sys/stat.h>

using tintora::TColor;
using tintora::testing::ForumText;
using tintora::testing::PaneMarkup;
using tintora::testing::ReadFile;
using tintora::testing::Render;
using tintora::ui::Application;

namespace {

// The markup as the engine serialises it back from the page (a quote needs no entity in
// the text of an element).
QString AsServed(const std::string &markup) {
  return QString::fromUtf8(markup)
      .replace(QStringLiteral("<br />"), QStringLiteral("<br>"))
      .replace(QStringLiteral("&quot;"), QStringLiteral("\""));
}

// Types text into a widget: '\n' is Enter.
void Type(QWidget *w, const QString &text) {
  for (const QChar c : text) {
    if (c == QLatin1Char('\n'))
      QTest::keyClick(w, Qt::Key_Return);
    else
      QTest::keyClicks(w, QString(c));
  }
}

void ClearByKeyboard(QWidget *memo) {
  QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(memo, Qt::Key_Delete);
}

// The desktop's opener replaced for one test: PATH holds only a folder with a fake
// xdg-open that notes the address it gets and ends with the shell line `ending`, or no
// xdg-open at all. PATH comes back at the end.
class FakeOpener {
public:
  explicit FakeOpener(const std::optional<QByteArray> &ending) : path_(qgetenv("PATH")) {
    if (ending.has_value()) {
      QFile script(dir_.filePath(QStringLiteral("xdg-open")));
      const bool written = script.open(QIODevice::WriteOnly) &&
                           script.write("#!/bin/sh\nprintf '%s\\n' \"$*\" >>'" +
                                        QFile::encodeName(Noted()) + "'\n" + *ending + "\n") > 0;
      script.close();
      if (!written || !script.setPermissions(QFile::ReadOwner | QFile::ExeOwner))
        qFatal("cannot write the fake xdg-open");
    }
    qputenv("PATH", QFile::encodeName(dir_.path()));
  }
  ~FakeOpener() { qputenv("PATH", path_); }
  FakeOpener(const FakeOpener &) = delete;
  FakeOpener &operator=(const FakeOpener &) = delete;

  // The addresses xdg-open was given, one a line.
  QString Opened() const {
    QFile file(Noted());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

private:
  QString Noted() const { return dir_.filePath(QStringLiteral("opened")); }
  QTemporaryDir dir_;
  QByteArray path_;
};

} // namespace

class WindowTest : public QObject {
  Q_OBJECT
public:
  static void initMain() { tintora::ui::TApplication::SetStartAttributes(); }

private slots:
  void init();
  void cleanup();
  void designMatchesTheControlTable_data();
  void designMatchesTheControlTable();
  void frameFontsColorsAndTabOrder();
  void startUpBeforeAndAfterTheFirstTick();
  void editRegeneratesFileMemoAndPane_data();
  void editRegeneratesFileMemoAndPane();
  void aLongTextShowsFromAtMostOneSpanPerColorStep_data();
  void aLongTextShowsFromAtMostOneSpanPerColorStep();
  void emptyTextBlanksThePaneAndKeepsTheFile();
  void unwritableFileShowsOneErrorPerFault_data();
  void unwritableFileShowsOneErrorPerFault();
  void twoWindowsInOneFolderShowTheirOwnText();
  void previewInTheLocalesCharsetAndFolder_data();
  void previewInTheLocalesCharsetAndFolder();
  void progressReportsDriveTheBar_data();
  void progressReportsDriveTheBar();
  void swatchPressOpensTheDialog_data();
  void swatchPressOpensTheDialog();
  void copyPutsTheForumCodeOnTheClipboard_data();
  void copyPutsTheForumCodeOnTheClipboard();
  void linkOpensTheMakersPage_data();
  void linkOpensTheMakersPage();
  void returnAndEnterClickTheFocusedCopyButton_data();
  void returnAndEnterClickTheFocusedCopyButton();
  void aNewForumCodeStartsAtTheTopLeft();
  void everyControlHasARoleAndAName_data();
  void everyControlHasARoleAndAName();
  void bothMemosTellTheirTextToAccessibility();

private:
  // Creates and shows the window; with firstOutput, waits for the first tick's output
  // to be in the pane.
  void Start(bool firstOutput);
  // Waits until the pane has finished loading address (a file path or "about:blank").
  void WaitForPane(const QString &address);
  QString PreviewPath() const { return dir_->filePath(QStringLiteral("tintora.htm")); }

  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<TForm1> form_;
  QStringList errors_; // "title|message" per error box
  PaneProbe pane_;
  QByteArray lcAll_, language_; // the locale's variables as the test found them
};

void WindowTest::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  tintora::preview::OverrideExecutablePath(dir_->filePath(QStringLiteral("tintora")).toStdString());
  RecordErrorBoxes(errors_);
  lcAll_ = qgetenv("LC_ALL");
  language_ = qgetenv("LANGUAGE");
}

void WindowTest::cleanup() {
  EndForm(form_);
  qputenv("LC_ALL", lcAll_);
  qputenv("LANGUAGE", language_);
  std::setlocale(LC_ALL, "");
  Application().SetErrorSink(nullptr);
  tintora::preview::OverrideExecutablePath({});
  // Qt cannot name a folder named in another charset than UTF-8: removed by its bytes.
  std::error_code ignored;
  std::filesystem::remove_all(QFile::encodeName(dir_->path()).toStdString(), ignored);
  dir_->setAutoRemove(false);
  dir_.reset();
}

void WindowTest::Start(bool firstOutput) {
  StartForm(form_, pane_, firstOutput ? PreviewPath() : QString());
}

void WindowTest::WaitForPane(const QString &address) {
  pane_.WaitForLoad(0, address == QLatin1String("about:blank") ? QUrl(address)
                                                               : QUrl::fromLocalFile(address));
}

// ---- the design --------------------------------------------------------------------

void WindowTest::designMatchesTheControlTable_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QRect>("geometry");
  QTest::addColumn<QString>("caption");
  QTest::newRow("Memo1") << "Memo1" << QRect(112, 8, 481, 145) << "";
  QTest::newRow("Label5") << "Label5" << QRect(56, 24, 24, 13) << "文字";
  QTest::newRow("ProgressBar1") << "ProgressBar1" << QRect(253, 175, 340, 16) << "";
  QTest::newRow("Label6") << "Label6" << QRect(224, 178, 24, 13) << "预览";
  QTest::newRow("Shape1") << "Shape1" << QRect(120, 178, 65, 65) << "";
  QTest::newRow("Label3") << "Label3" << QRect(56, 202, 36, 13) << "起始色";
  QTest::newRow("WebBrowser1") << "WebBrowser1" << QRect(224, 194, 369, 150) << "";
  QTest::newRow("Shape2") << "Shape2" << QRect(120, 282, 65, 65) << "";
  QTest::newRow("Label4") << "Label4" << QRect(56, 306, 36, 13) << "结束色";
  QTest::newRow("Memo2") << "Memo2" << QRect(112, 368, 481, 145) << "";
  QTest::newRow("Button1") << "Button1" << QRect(600, 368, 33, 17) << "复制";
  QTest::newRow("Label7") << "Label7" << QRect(56, 384, 48, 13) << "论坛代码";
  QTest::newRow("Label1") << "Label1" << QRect(579, 533, 48, 13) << "Norvale";
  QTest::newRow("Label2") << "Label2" << QRect(627, 533, 24, 13) << "出品";
}

void WindowTest::designMatchesTheControlTable() {
  QFETCH(QString, name);
  QFETCH(QRect, geometry);
  QFETCH(QString, caption);
  Start(false);
  TForm1 &f = *form_;
  auto *w = f.findChild<QWidget *>(name, Qt::FindDirectChildrenOnly);
  QVERIFY(w != nullptr);
  QCOMPARE(w->parentWidget(), &f);
  QCOMPARE(w->geometry(), geometry);
  if (auto *label = qobject_cast<QLabel *>(w)) QCOMPARE(label->text(), caption);
  if (auto *button = qobject_cast<QPushButton *>(w)) QCOMPARE(button->text(), caption);
}

void WindowTest::frameFontsColorsAndTabOrder() {
  Start(false);
  TForm1 &f = *form_;
  QCOMPARE(f.windowTitle(), QStringLiteral("Tintora"));
  QCOMPARE(f.size(), QSize(675, 554));
  QCOMPARE(f.minimumSize(), QSize(675, 554));
  QCOMPARE(f.maximumSize(), QSize(675, 554));
  const Qt::WindowFlags flags = f.windowFlags();
  QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
  QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
  QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));

  // The icon: one 32 x 32 picture in at most 16 colours.
  const QImage icon(QStringLiteral(":/MAINICON"));
  QCOMPARE(icon.size(), QSize(32, 32));
  std::set<QRgb> colors;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      colors.insert(icon.pixel(x, y));
  QVERIFY(colors.size() <= 16 && colors.size() > 4);
  QVERIFY(!f.windowIcon().isNull());

  // Fonts and colours.
  QCOMPARE(f.font().family(), QStringLiteral("Tahoma"));
  QCOMPARE(f.font().pixelSize(), 11);
  QCOMPARE(f.Memo1->font().pixelSize(), 11);
  QCOMPARE(f.palette().color(QPalette::Window), QGuiApplication::palette().color(QPalette::Button));
  QVERIFY(f.Label1->font().underline());
  QCOMPARE(f.Label1->palette().color(QPalette::WindowText), QColor(0, 0, 255));
  QVERIFY(!f.Label2->font().underline());
  for (QWidget *w : {static_cast<QWidget *>(f.Label1), static_cast<QWidget *>(f.Shape1),
                     static_cast<QWidget *>(f.Shape2)})
    QCOMPARE(w->cursor().shape(), Qt::PointingHandCursor);

  // Memos: both scroll bars, the forum code box read-only.
  for (tintora::ui::TMemo *m : {f.Memo1, f.Memo2}) {
    QCOMPARE(m->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(m->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  }
  for (tintora::ui::TMemo *m : {f.Memo1, f.Memo2})
    QCOMPARE(m->ImeName, QStringLiteral("中文 (简体) - 微软拼音输入法 3.0 版"));
  QVERIFY(!f.Memo1->IsReadOnly());
  QVERIFY(f.Memo2->IsReadOnly());

  // Anchored to the bottom right: they follow that corner if the client area changes.
  f.setFixedSize(775, 604);
  QCOMPARE(f.Label1->geometry(), QRect(679, 583, 48, 13));
  QCOMPARE(f.ProgressBar1->geometry(), QRect(353, 225, 340, 16));
  QCOMPARE(f.Memo1->geometry(), QRect(112, 8, 481, 145));
  f.setFixedSize(675, 554);

  // Focus starts in Memo1; Tab walks Memo1, pane, bar, Memo2, button.
  QVERIFY(QTest::qWaitForWindowActive(&f));
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f.Memo1));
  const auto focusIn = [](QWidget *w) {
    QWidget *focus = QApplication::focusWidget();
    return focus != nullptr && (focus == w || w->isAncestorOf(focus));
  };
  QTest::keyClick(f.Memo1, Qt::Key_Tab);
  QVERIFY(focusIn(f.WebBrowser1));
  QCOMPARE(f.Memo1->Text(), QStringLiteral("Tintora\r\nTest\r\n")); // no tab typed
  f.Memo2->setFocus();
  QTest::keyClick(f.Memo2, Qt::Key_Backtab, Qt::ShiftModifier);
  QVERIFY(focusIn(f.WebBrowser1)); // the bar is passed over
  f.Memo2->setFocus();
  QTest::keyClick(f.Memo2, Qt::Key_Tab);
  QVERIFY(focusIn(f.Button1));
  QTest::keyClick(f.Button1, Qt::Key_Tab);
  QVERIFY(focusIn(f.Memo1)); // round again
}

// ---- start-up and regeneration -----------------------------------------------------

void WindowTest::startUpBeforeAndAfterTheFirstTick() {
  form_ = std::make_unique<TForm1>();
  TForm1 &f = *form_;
  // Before the first tick: the design state; the sample text was not an edit.
  QCOMPARE(f.Memo1->Text(), QStringLiteral("Tintora\r\nTest\r\n"));
  QCOMPARE(f.Memo2->Text(), QString());
  QCOMPARE(f.Shape1->BrushColor(), tintora::clMoneyGreen);
  QCOMPARE(f.Shape2->BrushColor(), tintora::clGreen);
  QVERIFY(!f.ProgressBar1->isHidden());
  QCOMPARE(f.ProgressBar1->minimum(), 0);
  QCOMPARE(f.ProgressBar1->maximum(), 100);
  QCOMPARE(f.ProgressBar1->value(), 0);
  QVERIFY(f.Timer1->isActive());
  QCOMPARE(f.Timer1->interval(), 100);
  QVERIFY(f.WebBrowser1->url().isEmpty());
  QVERIFY(!QFile::exists(PreviewPath()));
  form_.reset();

  Start(true);
  // After it: the sample's output everywhere, the timer off for good.
  const tintora::GradientOutput out =
      Render(QStringLiteral("Tintora\r\nTest\r\n"), tintora::clMoneyGreen, tintora::clGreen);
  QCOMPARE(form_->Memo2->Text(), ForumText(out));
  QVERIFY(form_->Memo2->Text().endsWith(QStringLiteral("[/color]\r\n")));
  QCOMPARE(ReadFile(PreviewPath()), QByteArray::fromStdString(out.previewMarkup));
  QString html;
  pane_.BodyHtml(html);
  QCOMPARE(html, AsServed(PaneMarkup(QStringLiteral("Tintora\r\nTest\r\n"))));
  QVERIFY(form_->ProgressBar1->isHidden()); // the finished load hid the bar
  QVERIFY(!form_->Timer1->isActive());
  QTest::qWait(250);
  QCOMPARE(pane_.loadsStarted, 1); // one tick, one regeneration
  QVERIFY(errors_.isEmpty());
}

void WindowTest::editRegeneratesFileMemoAndPane_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("pasted");
  QTest::addColumn<QString>("memoText");
  QTest::newRow("one character into an empty box") << "x"
                                                   << ""
                                                   << "x";
  QTest::newRow("a typed line break") << "Hi\nyou"
                                      << ""
                                      << "Hi\r\nyou";
  QTest::newRow("pasted Chinese with CR LF") << ""
                                             << "中文\r\n预览"
                                             << "中文\r\n预览";
  // The file and the forum code keep the text as it is; the pane's page escapes it.
  QTest::newRow("pasted markup characters") << ""
                                            << "a<b>&amp; \"[c]\""
                                            << "a<b>&amp; \"[c]\"";
}

void WindowTest::editRegeneratesFileMemoAndPane() {
  QFETCH(QString, typed);
  QFETCH(QString, pasted);
  QFETCH(QString, memoText);
  Start(true);
  ClearByKeyboard(form_->Memo1);
  WaitForPane(QStringLiteral("about:blank"));
  if (!typed.isEmpty()) Type(form_->Memo1, typed);
  if (!pasted.isEmpty()) {
    QGuiApplication::clipboard()->setText(pasted);
    form_->Memo1->Paste();
  }
  QCOMPARE(form_->Memo1->Text(), memoText);

  const tintora::GradientOutput out = Render(memoText, tintora::clMoneyGreen, tintora::clGreen);
  QCOMPARE(form_->Memo2->Text(), ForumText(out));
  QCOMPARE(ReadFile(PreviewPath()), QByteArray::fromStdString(out.previewMarkup));
  WaitForPane(PreviewPath());
  QString html, text;
  pane_.BodyHtml(html);
  pane_.BodyText(text);
  QCOMPARE(text, QString(memoText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  QCOMPARE(html, AsServed(PaneMarkup(memoText)));
  if (memoText == QLatin1String("x")) { // one character: the start colour
    QCOMPARE(form_->Memo2->Text(), QStringLiteral("[color=#C0DCC0]x[/color]"));
    QCOMPARE(html, QStringLiteral("<span style=\"color: #C0DCC0;\">x</span>"));
  }
  QVERIFY(errors_.isEmpty());
}

void WindowTest::aLongTextShowsFromAtMostOneSpanPerColorStep_data() {
  QTest::addColumn<int>("units");
  QTest::newRow("100,000 characters") << 100000;
  QTest::newRow("longer than the pane shows") << static_cast<int>(kPaneMostUnits) + 1000;
}

// A long pasted text with markup characters: the preview file holds a span for every
// character, the pane's page one for every colour step at most (1 + 3 x 255 between two
// colours), and the pane shows every character and line break of the text, up to the
// most it shows.
void WindowTest::aLongTextShowsFromAtMostOneSpanPerColorStep() {
  QFETCH(int, units);
  Start(true);
  const QString text = tintora::testing::SampleQString(units, 72);
  const QString shown = text.left(static_cast<qsizetype>(kPaneMostUnits));
  QGuiApplication::clipboard()->setText(text);
  const int loads = pane_.loadsStarted;
  form_->Memo1->SelectAll();
  form_->Memo1->Paste();
  QCOMPARE(form_->Memo1->Text(), text);
  QCOMPARE(ReadFile(PreviewPath()), QByteArray::fromStdString(Render(text).previewMarkup));
  pane_.WaitForLoad(loads, QUrl::fromLocalFile(PreviewPath()));
  QVariant page;
  tintora::testing::Evaluate(*form_->WebBrowser1->page(),
                             QStringLiteral("[document.querySelectorAll('span').length, "
                                            "document.querySelectorAll('br').length, "
                                            "document.body.textContent]"),
                             page);
  const QVariantList found = page.toList();
  QVERIFY2(found.value(0).toInt() <= 1 + 3 * 255, qPrintable(found.value(0).toString()));
  QCOMPARE(found.value(1).toInt(), shown.count(QStringLiteral("\r\n")));
  QCOMPARE(found.value(2).toString(), QString(shown).remove(QStringLiteral("\r\n")));
  QVERIFY(errors_.isEmpty());
}

void WindowTest::emptyTextBlanksThePaneAndKeepsTheFile() {
  Start(true);
  const QString forum = form_->Memo2->Text();
  const QByteArray file = ReadFile(PreviewPath());
  QVERIFY(!forum.isEmpty());

  ClearByKeyboard(form_->Memo1);
  QCOMPARE(form_->Memo1->Text(), QString());
  WaitForPane(QStringLiteral("about:blank"));
  QString html = QStringLiteral("?");
  pane_.BodyHtml(html);
  QCOMPARE(html, QString());
  QCOMPARE(form_->Memo2->Text(), forum);
  QCOMPARE(ReadFile(PreviewPath()), file);
  QVERIFY(errors_.isEmpty());

  QGuiApplication::clipboard()->setText(QStringLiteral("junk"));
  QTest::mouseClick(form_->Button1, Qt::LeftButton);
  QCOMPARE(QGuiApplication::clipboard()->text(), forum);
}

void WindowTest::unwritableFileShowsOneErrorPerFault_data() {
  QTest::addColumn<QString>("blocker");
  QTest::addColumn<int>("error");
  // Root ignores permission bits, so the folder is made unwritable in ways it cannot bypass.
  QTest::newRow("executable's folder is a regular file") << "file" << ENOTDIR;
  QTest::newRow("a folder in place of the preview file") << "folder" << EISDIR;
}

// A fault no folder of the user's own can mend (these fail beside the program for a reason
// that is not the folder's access or room): one error box, titled as the window, when it
// first happens, none more while it lasts; Memo2 follows every edit, the pane keeps its
// page; once the fault is gone, the file and the pane follow again, and the next fault
// shows its box.
void WindowTest::unwritableFileShowsOneErrorPerFault() {
  QFETCH(QString, blocker);
  QFETCH(int, error);
  Start(true);
  const QUrl shown = form_->WebBrowser1->Address();
  const int loads = pane_.loadsStarted;

  QString path;
  if (blocker == QLatin1String("file")) {
    QFile plain(dir_->filePath(QStringLiteral("bin")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    tintora::preview::OverrideExecutablePath(
        dir_->filePath(QStringLiteral("bin/tintora")).toStdString());
    path = dir_->filePath(QStringLiteral("bin/tintora.htm"));
  } else {
    QVERIFY(QFile::remove(PreviewPath()));
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("tintora.htm")));
    path = PreviewPath();
  }

  Type(form_->Memo1, QStringLiteral("ab"));
  QCOMPARE(errors_.size(), 1);
  const QString box = errors_.first();
  QVERIFY2(box.startsWith(form_->windowTitle() + QLatin1Char('|')), qPrintable(box));
  QVERIFY2(box.contains(path), qPrintable(box));
  QVERIFY2(box.contains(QString::fromLocal8Bit(std::strerror(error))), qPrintable(box));
  QCOMPARE(form_->Memo2->Text(), ForumText(Render(form_->Memo1->Text())));
  QTest::qWait(200);
  QCOMPARE(form_->WebBrowser1->Address(), shown);
  QCOMPARE(pane_.loadsStarted, loads); // the pane was not navigated

  ClearByKeyboard(form_->Memo1);
  WaitForPane(QStringLiteral("about:blank"));
  Type(form_->Memo1, QStringLiteral("z"));
  QCOMPARE(errors_.size(), 1); // emptying is no error, and the fault is the same
  QCOMPARE(form_->Memo2->Text(), ForumText(Render(QStringLiteral("z"))));

  // The fault gone: the file and the pane follow the next edit.
  tintora::preview::OverrideExecutablePath(dir_->filePath(QStringLiteral("tintora")).toStdString());
  if (blocker == QLatin1String("folder"))
    QVERIFY(QDir(dir_->path()).rmdir(QStringLiteral("tintora.htm")));
  Type(form_->Memo1, QStringLiteral("y"));
  const tintora::GradientOutput out = Render(QStringLiteral("zy"));
  QCOMPARE(ReadFile(PreviewPath()), QByteArray::fromStdString(out.previewMarkup));
  QCOMPARE(form_->Memo2->Text(), ForumText(out));
  WaitForPane(PreviewPath());
  QString text;
  pane_.BodyText(text);
  QCOMPARE(text, QStringLiteral("zy"));
  // It comes back: a new box.
  QVERIFY(QFile::remove(PreviewPath()));
  QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("tintora.htm")));
  Type(form_->Memo1, QStringLiteral("x"));
  QCOMPARE(errors_.size(), 2);
  QVERIFY2(errors_.last().contains(QString::fromLocal8Bit(std::strerror(EISDIR))),
           qPrintable(errors_.last()));
}

// Two windows of one program share its preview file; each pane shows its own window's
// text, also when the second window wrote the file last and the first one's renderer is
// killed and the pane loads its page again by itself.
void WindowTest::twoWindowsInOneFolderShowTheirOwnText() {
  Start(true);
  TForm1 second;
  PaneProbe secondPane;
  secondPane.Watch(second.WebBrowser1);
  second.show();
  QVERIFY(QTest::qWaitForWindowExposed(&second));
  QTRY_VERIFY(!second.Timer1->isActive());
  secondPane.WaitForLoad(0, QUrl::fromLocalFile(PreviewPath()));

  ClearByKeyboard(form_->Memo1);
  Type(form_->Memo1, QStringLiteral("first window"));
  pane_.WaitForLoad(pane_.loadsStarted - 1, QUrl::fromLocalFile(PreviewPath()));
  ClearByKeyboard(second.Memo1);
  Type(second.Memo1, QStringLiteral("second window"));
  secondPane.WaitForLoad(secondPane.loadsStarted - 1, QUrl::fromLocalFile(PreviewPath()));
  QCOMPARE(ReadFile(PreviewPath()),
           QByteArray::fromStdString(Render(QStringLiteral("second window")).previewMarkup));

  QSignalSpy ended(form_->WebBrowser1, &QWebEngineView::renderProcessTerminated);
  const qint64 renderer = form_->WebBrowser1->page()->renderProcessPid();
  QVERIFY(renderer > 0);
  const int loads = pane_.loadsStarted;
  QCOMPARE(::kill(static_cast<pid_t>(renderer), SIGKILL), 0);
  QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 20000);
  pane_.WaitForLoad(loads, QUrl::fromLocalFile(PreviewPath()));
  QString text;
  pane_.BodyText(text);
  QCOMPARE(text, QStringLiteral("first window"));
  QCOMPARE(form_->Memo2->Text(), ForumText(Render(QStringLiteral("first window"))));
  secondPane.BodyText(text);
  QCOMPARE(text, QStringLiteral("second window"));
}

void WindowTest::previewInTheLocalesCharsetAndFolder_data() {
  QTest::addColumn<QString>("locale");
  QTest::addColumn<QString>("folder"); // the program's folder, named in the locale's charset
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("reasons"); // a UTF-8 locale with the same system texts, or ""
  QTest::newRow("GBK, 下载") << "zh_CN.GBK"
                             << "下载"
                             << "中文预览"
                             << "zh_CN.UTF-8";
  // Charsets of glibc's locales that the browser engine does not know.
  QTest::newRow("GEORGIAN-PS") << "ka_GE.GEORGIAN-PS"
                               << "ფაილები"
                               << "ქართული ენა"
                               << "";
  QTest::newRow("KOI8-T") << "tg_TJ.KOI8-T"
                          << "Боргирӣ"
                          << "Тоҷикӣ забон"
                          << "";
  QTest::newRow("ARMSCII-8") << "hy_AM.ARMSCII-8"
                             << "Ֆայլեր"
                             << "Հայերեն լեզու"
                             << "";
  QTest::newRow("EUC-TW") << "zh_TW.EUC-TW"
                          << "下載"
                          << "中文預覽"
                          << "";
  QTest::newRow("PT154") << "kk_KZ.PT154"
                         << "Жүктеулер"
                         << "Қазақ тілі"
                         << "";
}

// The window in a locale whose charset is not UTF-8, from a folder named in that charset:
// the preview file lies in that folder and holds the markup in the locale's charset byte
// for byte; the pane shows the text, from a page in UTF-8 whose base is the file's own
// address (the folder's bytes kept); an error box names the folder and gives the
// system's reason as the characters they are.
void WindowTest::previewInTheLocalesCharsetAndFolder() {
  QFETCH(QString, locale);
  QFETCH(QString, folder);
  QFETCH(QString, text);
  QFETCH(QString, reasons);
  QString reason; // EISDIR's text in the locale's language
  if (!reasons.isEmpty()) {
    if (std::setlocale(LC_ALL, reasons.toLatin1().constData()) == nullptr)
      QSKIP("the locale is missing: scripts/make-test-locales.sh makes it");
    reason = QString::fromUtf8(std::strerror(EISDIR));
  }
  // The codec reads the environment, the system's texts the C library's locale.
  qputenv("LC_ALL", locale.toLatin1());
  qputenv("LANGUAGE", "");
  if (std::setlocale(LC_ALL, locale.toLatin1().constData()) == nullptr)
    QSKIP("the locale is missing: scripts/make-test-locales.sh makes it");
  const tintora::TextCodec codec = tintora::TextCodec::ForLocale();
  QVERIFY2(!codec.IsUtf8(), codec.Charset().c_str());
  const std::string name = codec.Encode(folder.toStdU16String());
  QVERIFY(QString::fromUtf8(name) != folder); // the folder's name is not UTF-8
  const std::string bin = QFile::encodeName(dir_->path()).toStdString() + "/" + name;
  QCOMPARE(::mkdir(bin.c_str(), 0700), 0);
  tintora::preview::OverrideExecutablePath(bin + "/tintora");
  const std::string file = bin + "/tintora.htm";
  const QUrl address = tintora::ui::FileUrl(file);

  Start(false);
  form_->Memo1->SelectAll();
  form_->Memo1->Insert(text);
  const tintora::GradientOutput out = Render(text);
  QCOMPARE(form_->Memo2->Text(), ForumText(out));
  std::ifstream written(file, std::ios::binary);
  QCOMPARE(std::string(std::istreambuf_iterator<char>(written), {}), out.previewMarkup);
  pane_.WaitForLoad(0, address);
  QString shown;
  pane_.BodyText(shown);
  QCOMPARE(shown, text);
  QVariant answer;
  tintora::testing::Evaluate(*form_->WebBrowser1->page(),
                             QStringLiteral("[document.characterSet, document.baseURI]"), answer);
  const QStringList page = answer.toStringList();
  QCOMPARE(page.value(0), QStringLiteral("UTF-8"));
  QCOMPARE(QUrl(page.value(1)).toEncoded(), address.toEncoded());

  // A folder in place of the file: the box names the folder and the reason as they read.
  QCOMPARE(::unlink(file.c_str()), 0);
  QCOMPARE(::mkdir(file.c_str(), 0700), 0);
  Type(form_->Memo1, QStringLiteral("x"));
  QCOMPARE(errors_.size(), 1);
  const QString box = errors_.first();
  QVERIFY2(box.contains(QLatin1Char('/') + folder + QStringLiteral("/tintora.htm\"")),
           qPrintable(box));
  if (!reason.isEmpty()) QVERIFY2(box.endsWith(QStringLiteral(": ") + reason), qPrintable(box));
  QVERIFY2(box.startsWith(QStringLiteral("Tintora|")), qPrintable(box));
}

void WindowTest::progressReportsDriveTheBar_data() {
  QTest::addColumn<QList<QPoint>>("reports"); // (Progress, ProgressMax) in order
  QTest::addColumn<bool>("visible");
  QTest::addColumn<int>("maximum");
  QTest::addColumn<int>("position");
  QTest::newRow("(0,0) hides") << QList<QPoint>{{0, 0}} << false << 100 << 0;
  QTest::newRow("(50,200)") << QList<QPoint>{{50, 200}} << true << 200 << 50;
  QTest::newRow("(0,200)") << QList<QPoint>{{50, 200}, {0, 200}} << true << 200 << 0;
  QTest::newRow("hidden keeps range and position")
      << QList<QPoint>{{50, 200}, {0, 0}} << false << 200 << 50;
  QTest::newRow("shown again") << QList<QPoint>{{0, 0}, {30, 100}} << true << 100 << 30;
}

void WindowTest::progressReportsDriveTheBar() {
  QFETCH(QList<QPoint>, reports);
  QFETCH(bool, visible);
  QFETCH(int, maximum);
  QFETCH(int, position);
  form_ = std::make_unique<TForm1>();
  form_->Timer1->stop(); // no regeneration, no load of its own
  for (const QPoint &r : reports)
    emit form_->WebBrowser1->ProgressChange(r.x(), r.y());
  QCOMPARE(!form_->ProgressBar1->isHidden(), visible);
  QCOMPARE(form_->ProgressBar1->maximum(), maximum);
  QCOMPARE(form_->ProgressBar1->value(), position);
}

void WindowTest::swatchPressOpensTheDialog_data() {
  QTest::addColumn<int>("swatch"); // 1 or 2
  QTest::addColumn<Qt::MouseButton>("button");
  QTest::addColumn<int>("stored"); // the swatch's colour before the press (-1: as designed)
  QTest::addColumn<bool>("confirm");
  QTest::addColumn<int>("chosen");
  QTest::newRow("start, left, red") << 1 << Qt::LeftButton << -1 << true << 0x0000FF;
  QTest::newRow("start, right, blue") << 1 << Qt::RightButton << -1 << true << 0xFF0000;
  QTest::newRow("end, middle, red") << 2 << Qt::MiddleButton << -1 << true << 0x0000FF;
  QTest::newRow("end, right, same colour") << 2 << Qt::RightButton << -1 << true << 0x008000;
  QTest::newRow("start, system colour")
      << 1 << Qt::LeftButton << int(tintora::clBtnFace) << true << int(tintora::clBtnFace);
  QTest::newRow("start, right, cancel") << 1 << Qt::RightButton << -1 << false << 0x0000FF;
  QTest::newRow("end, left, cancel") << 2 << Qt::LeftButton << -1 << false << 0x0000FF;
}

void WindowTest::swatchPressOpensTheDialog() {
  QFETCH(int, swatch);
  QFETCH(Qt::MouseButton, button);
  QFETCH(int, stored);
  QFETCH(bool, confirm);
  QFETCH(int, chosen);
  Start(true);
  tintora::ui::TShape *shape = swatch == 1 ? form_->Shape1 : form_->Shape2;
  if (stored != -1) shape->SetBrushColor(stored);
  const TColor before1 = form_->Shape1->BrushColor();
  const TColor before2 = form_->Shape2->BrushColor();
  const QString forum = form_->Memo2->Text();
  QVERIFY(QFile::remove(PreviewPath())); // a regeneration writes it again

  QList<TColor> offered;
  form_->ColorDialog1->SetRunner([&](QWidget *, TColor &color) {
    offered << color;
    if (confirm) color = chosen;
    return confirm;
  });
  QTest::mousePress(shape, button, {}, QPoint(30, 30));
  QTest::mouseRelease(shape, button, {}, QPoint(30, 30));

  QCOMPARE(offered, QList<TColor>{swatch == 1 ? before1 : before2}); // as stored, unresolved
  if (!confirm) {
    QCOMPARE(form_->Shape1->BrushColor(), before1);
    QCOMPARE(form_->Shape2->BrushColor(), before2);
    QCOMPARE(form_->Memo2->Text(), forum);
    QVERIFY(!QFile::exists(PreviewPath()));
    return;
  }
  QCOMPARE(shape->BrushColor(), chosen);
  const tintora::GradientOutput out =
      Render(QStringLiteral("Tintora\r\nTest\r\n"), form_->Shape1->BrushColor(),
             form_->Shape2->BrushColor());
  QCOMPARE(form_->Memo2->Text(), ForumText(out));
  QCOMPARE(ReadFile(PreviewPath()), QByteArray::fromStdString(out.previewMarkup));
  QCOMPARE(shape->grab().toImage().pixelColor(30, 30), tintora::ui::ToQColor(chosen));
  QVERIFY(errors_.isEmpty());
}

void WindowTest::copyPutsTheForumCodeOnTheClipboard_data() {
  QTest::addColumn<QString>("memoText"); // empty: the box before any output
  QTest::newRow("before any output") << "";
  QTest::newRow("two lines") << "A\r\nB";
  QTest::newRow("Chinese and a trailing break") << "中文\r\n";
}

void WindowTest::copyPutsTheForumCodeOnTheClipboard() {
  QFETCH(QString, memoText);
  form_ = std::make_unique<TForm1>();
  form_->Timer1->stop();
  form_->show();
  if (!memoText.isEmpty()) form_->Memo1->SetText(memoText);
  QGuiApplication::clipboard()->setText(QStringLiteral("junk"));
  QTest::mouseClick(form_->Button1, Qt::LeftButton);
  const QString copied = QGuiApplication::clipboard()->text();
  if (memoText.isEmpty()) {
    QCOMPARE(copied, QString());
    return;
  }
  const tintora::GradientOutput out = Render(memoText, tintora::clMoneyGreen, tintora::clGreen);
  QCOMPARE(copied, ForumText(out));
  QCOMPARE(copied.count(QStringLiteral("\r\n")), memoText.count(QStringLiteral("\r\n")));
  QVERIFY(!copied.contains(QRegularExpression(QStringLiteral("[^\r]\n"))));
}

void WindowTest::linkOpensTheMakersPage_data() {
  QTest::addColumn<bool>("installed");    // an xdg-open on the PATH
  QTest::addColumn<QByteArray>("ending"); // how it ends
  QTest::addColumn<QString>("error");     // the error box's reason; empty: no box
  QTest::newRow("xdg-open opens it") << true << QByteArray("exit 0") << "";
  QTest::newRow("xdg-open fails") << true << QByteArray("exit 3")
                                  << "xdg-open failed (exit status 3)";
  QTest::newRow("xdg-open crashes") << true << QByteArray("kill -SEGV $$") << "xdg-open crashed";
  QTest::newRow("no xdg-open on the PATH") << false << QByteArray() << "xdg-open was not found";
}

void WindowTest::linkOpensTheMakersPage() {
  QFETCH(bool, installed);
  QFETCH(QByteArray, ending);
  QFETCH(QString, error);
  const QString address = QStringLiteral("https://tintora.example.org/");
  FakeOpener fake(installed ? std::optional<QByteArray>(ending) : std::nullopt);
  Start(false);
  QTest::mouseClick(form_->Label1, Qt::LeftButton);
  const QString asked = installed ? address + "\n" : QString(); // asked once
  QTRY_COMPARE(fake.Opened(), asked);
  if (error.isEmpty()) {
    QTest::qWait(500); // the opener's end reaches the program
    QCOMPARE(errors_, QStringList());
    return;
  }
  QTRY_COMPARE(errors_.size(), 1);
  QVERIFY2(errors_[0].contains(QStringLiteral("Cannot open the page ") + address) &&
               errors_[0].contains(error),
           qPrintable(errors_[0]));
  QCOMPARE(fake.Opened(), asked);
}

void WindowTest::returnAndEnterClickTheFocusedCopyButton_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::addColumn<bool>("copies");
  QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << true;
  QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true;
  QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier) << true;
  QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << int(Qt::ControlModifier) << false;
  QTest::newRow("a letter") << int(Qt::Key_X) << int(Qt::NoModifier) << false;
}

void WindowTest::returnAndEnterClickTheFocusedCopyButton() {
  QFETCH(int, key);
  QFETCH(int, modifiers);
  QFETCH(bool, copies);
  Start(true);
  form_->Button1->setFocus();
  QVERIFY(form_->Button1->hasFocus());
  QSignalSpy clicked(form_->Button1, &QPushButton::clicked);
  QGuiApplication::clipboard()->setText(QStringLiteral("junk"));
  QTest::keyClick(form_->Button1, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
  QCOMPARE(clicked.count(), copies ? 1 : 0);
  QCOMPARE(QGuiApplication::clipboard()->text(),
           copies ? form_->Memo2->Text() : QStringLiteral("junk"));
  QCOMPARE(form_->Memo1->Text(), QStringLiteral("Tintora\r\nTest\r\n")); // nothing typed
}

void WindowTest::aNewForumCodeStartsAtTheTopLeft() {
  Start(true);
  TForm1 &f = *form_;
  ClearByKeyboard(f.Memo1);
  QGuiApplication::clipboard()->setText(tintora::testing::SampleQString(600, 0) + "\r\n" +
                                        tintora::testing::SampleQString(600, 20));
  f.Memo1->Paste();
  tintora::ui::TMemo &view = *f.Memo2;
  // One row per line in both memos: no wrapping, the long line reaches past the right edge.
  const auto lines = f.Memo1->Text().count(QStringLiteral("\r\n")) + 1;
  QVERIFY(lines > 20);
  QCOMPARE(f.Memo1->Layout().RowCount(), lines);
  QCOMPARE(view.Layout().RowCount(), lines);
  QVERIFY(f.Memo1->horizontalScrollBar()->maximum() > 1000);
  QVERIFY(view.horizontalScrollBar()->maximum() > 10000);
  view.setFocus();
  QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(&view, Qt::Key_Left, Qt::ShiftModifier);
  QVERIFY(view.verticalScrollBar()->value() > 0);
  QVERIFY(view.horizontalScrollBar()->value() > 0);

  Type(f.Memo1, QStringLiteral("z"));
  QCOMPARE(view.CursorPosition(), qsizetype(0));
  QVERIFY(view.SelectedText().isEmpty());
  QCOMPARE(view.verticalScrollBar()->value(), 0);
  QCOMPARE(view.horizontalScrollBar()->value(), 0);
}

void WindowTest::everyControlHasARoleAndAName_data() {
  QTest::addColumn<QString>("control");
  QTest::addColumn<int>("role");
  QTest::addColumn<QString>("name");
  QTest::newRow("Memo1") << "Memo1" << int(QAccessible::EditableText) << "文字";
  QTest::newRow("Shape1") << "Shape1" << int(QAccessible::ColorChooser) << "起始色";
  QTest::newRow("Shape2") << "Shape2" << int(QAccessible::ColorChooser) << "结束色";
  QTest::newRow("WebBrowser1") << "WebBrowser1" << -1 << "预览";
  QTest::newRow("Memo2") << "Memo2" << int(QAccessible::EditableText) << "论坛代码";
  QTest::newRow("Button1") << "Button1" << int(QAccessible::Button) << "复制";
  QTest::newRow("Label1") << "Label1" << int(QAccessible::Link) << "Norvale";
  QTest::newRow("Label2") << "Label2" << int(QAccessible::StaticText) << "出品";
  QTest::newRow("ProgressBar1") << "ProgressBar1" << int(QAccessible::ProgressBar) << "";
  QTest::newRow("the window") << "Form1" << int(QAccessible::Window) << "Tintora";
}

void WindowTest::everyControlHasARoleAndAName() {
  QFETCH(QString, control);
  QFETCH(int, role);
  QFETCH(QString, name);
  Start(false);
  TForm1 &f = *form_;
  QWidget *widget = control == f.objectName() ? &f : f.findChild<QWidget *>(control);
  QVERIFY(widget != nullptr);
  QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
  QVERIFY(iface != nullptr);
  if (role >= 0) QCOMPARE(int(iface->role()), role);
  QCOMPARE(iface->text(QAccessible::Name), name);
  if (control == QLatin1String("Label1")) { // the link opens the page when pressed
    FakeOpener fake(QByteArray("exit 0"));
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(fake.Opened(), QStringLiteral("https://tintora.example.org/\n"));
  }
  if (control.startsWith(QLatin1String("Shape"))) // a swatch tells its colour
    QCOMPARE(iface->text(QAccessible::Value),
             tintora::ui::ToQColor(static_cast<tintora::ui::TShape *>(widget)->BrushColor())
                 .name()
                 .toUpper());
}

void WindowTest::bothMemosTellTheirTextToAccessibility() {
  Start(true);
  const auto textOf = [](QWidget *w) {
    QAccessibleTextInterface *t = QAccessible::queryAccessibleInterface(w)->textInterface();
    return t == nullptr ? QStringLiteral("<no text interface>") : t->text(0, t->characterCount());
  };
  QCOMPARE(textOf(form_->Memo1), QStringLiteral("Tintora\r\nTest\r\n"));
  QCOMPARE(textOf(form_->Memo2), ForumText(Render(QStringLiteral("Tintora\r\nTest\r\n"))));
}

QTEST_MAIN(WindowTest)

#include "window_test.moc"
