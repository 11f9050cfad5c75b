// SPDX-License-Identifier: MIT
// The form library: memo line breaks, the handler guard, colours, the swatch, the
// anchors and the browser pane's navigation, encoding and progress reports.
#include "Forms.h"
#include "TextCodec.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

using namespace tintora;
using namespace tintora::ui;

namespace {

// A form with a button whose handler throws what the test asks for.
class ThrowingForm : public TForm {
public:
  ThrowingForm() {
    button = new TButton(QStringLiteral("go"), this);
    Place(button, 0, 0, 40, 20);
    Bind(button, &TButton::clicked, this, &ThrowingForm::ButtonClick);
  }
  TButton *button;
  // 1 throws a std::runtime_error, 2 throws an int, which is no std::exception and carries no
  // message, and any other value lets the click succeed.
  int what = 0;
  int ran = 0;
  void ButtonClick(TObject *) {
    // Counted before the throw, so clicks that fail are included.
    ++ran;
    if (what == 1) throw std::runtime_error("Cannot open clipboard: busy");
    if (what == 2) throw 42;
  }
};

// The pane's page as plain text, once the engine hands it over.
void BodyText(QWebEngineView &view, QString &text) {
  // toPlainText() answers later through its callback, so the flag tells an empty page apart from
  // an answer that has not come yet. The wait below keeps the event loop running for the answer to
  // arrive.
  bool done = false;
  view.page()->toPlainText([&](const QString &t) {
    text = t;
    done = true;
  });
  QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
}

void WriteBytes(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  // Truncate matters when a page is rewritten at the same path: without it, the 5 bytes of "third"
  // would leave the tail of the 22 bytes written before them. The file is flushed and closed when
  // f goes out of scope, so the content is complete once this returns.
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// fills a table first, and the test of the same name then runs once for each row, reading it with
// QFETCH.
class PlatformTest : public QObject {
  Q_OBJECT
public:
  // Qt Test calls initMain() before it constructs the application object, the last moment for
  // attributes that must be set ahead of it.
  static void initMain() { TApplication::SetStartAttributes(); }

private slots:
  void memoLineBreaks_data();
  void memoLineBreaks();
  void setTextReplacesWithoutAnUndoStep();
  void guardShowsEveryEscapingException();
  void systemColoursResolveThroughThePalette_data();
  void systemColoursResolveThroughThePalette();
  void shapeFillsAndReportsEveryButton_data();
  void shapeFillsAndReportsEveryButton();
  void anchorsKeepTheDistanceToTheirEdges();
  void browserReportsProgressAndReloadsTheSameFile();
  void browserShowsUndeclaredChinesePagesInEitherCharset_data();
  void browserShowsUndeclaredChinesePagesInEitherCharset();
};

// How the text reaches the memo: typed ('\n' is Enter, '\v' Shift+Enter), pasted, set.
enum Way { Typed, Pasted, Set };

void PlatformTest::memoLineBreaks_data() {
  QTest::addColumn<int>("way");
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("text");
  QTest::newRow("typed Enter") << int(Typed) << "A\nB"
                               << "A\r\nB";
  QTest::newRow("typed Shift+Enter") << int(Typed) << "A\vB"
                                     << "A\r\nB";
  QTest::newRow("pasted CR LF") << int(Pasted) << "X\r\nY\r\n"
                                << "X\r\nY\r\n";
  QTest::newRow("pasted LF") << int(Pasted) << "X\nY"
                             << "X\r\nY";
  QTest::newRow("pasted CR") << int(Pasted) << "X\rY"
                             << "X\r\nY";
  // Some Qt conversions, such as QTextDocument::toPlainText(), turn U+00A0 into an ordinary space;
  // this row requires it to come back unchanged.
  QTest::newRow("pasted no-break space")
      << int(Pasted) << QString::fromUtf8("a\u00A0b") << QString::fromUtf8("a\u00A0b");
  QTest::newRow("set CR LF") << int(Set) << "Tintora\r\nTest\r\n"
                             << "Tintora\r\nTest\r\n";
  QTest::newRow("set two breaks") << int(Set) << "a\r\n\r\nb"
                                  << "a\r\n\r\nb";
}

void PlatformTest::memoLineBreaks() {
  QFETCH(int, way);
  QFETCH(QString, input);
  QFETCH(QString, text);
  TMemo memo(nullptr);
  switch (way) {
  case Typed:
    // Sent one key at a time because the two breaks are presses of Return, with or without Shift,
    // and not characters to type.
    for (const QChar c : input) {
      if (c == QLatin1Char('\n'))
        QTest::keyClick(&memo, Qt::Key_Return);
      else if (c == QLatin1Char('\v'))
        QTest::keyClick(&memo, Qt::Key_Return, Qt::ShiftModifier);
      else
        QTest::keyClicks(&memo, QString(c));
    }
    break;
  case Pasted:
    // Paste() takes no text, so the input travels through the clipboard and replaces whatever was
    // there.
    QGuiApplication::clipboard()->setText(input);
    memo.Paste();
    break;
  case Set:
    memo.SetText(input);
    break;
  }
  QCOMPARE(memo.Text(), text);
}

void PlatformTest::setTextReplacesWithoutAnUndoStep() {
  TMemo memo(nullptr);
  memo.resize(200, 80);
  // Typing first gives the memo something to undo; on a fresh memo the Ctrl+Z check below would
  // prove nothing.
  QTest::keyClicks(&memo, QStringLiteral("typed"));
  // The spy starts after the typing, so it counts only the signals that SetText() causes.
  QSignalSpy changed(&memo, &TMemo::textChanged);
  memo.SetText(QStringLiteral("one\r\ntwo"));
  QCOMPARE(changed.count(), 1); // one change for the whole replacement
  QCOMPARE(memo.Text(), QStringLiteral("one\r\ntwo"));
  QCOMPARE(memo.Layout().RowCount(), 2);
  QCOMPARE(memo.CursorPosition(), qsizetype(0));
  QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier); // nothing to undo
  QCOMPARE(memo.Text(), QStringLiteral("one\r\ntwo"));
  memo.SetText(QString());
  QCOMPARE(memo.Text(), QString());
}

void PlatformTest::guardShowsEveryEscapingException() {
  QStringList shown;
  // The sink holds a reference to the local list, so it has to be removed before this function
  // returns.
  Application().SetErrorSink([&](const QString &title, const QString &message) {
    shown << title + QLatin1Char('|') + message;
  });
  ThrowingForm form;
  const QString title = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
  // The expected messages begin with the program's base name, so renaming the test binary breaks
  // this check.
  QCOMPARE(title, QStringLiteral("platform_test"));

  form.what = 1;
  QTest::mouseClick(form.button, Qt::LeftButton);
  // The same failure twice must be shown twice: a repeated message is not swallowed.
  QTest::mouseClick(form.button, Qt::LeftButton);
  form.what = 2;
  QTest::mouseClick(form.button, Qt::LeftButton);
  form.what = 0;
  QTest::mouseClick(form.button, Qt::LeftButton);
  Application().SetErrorSink(nullptr);

  QCOMPARE(form.ran, 4); // the program went on after each failure
  QCOMPARE(shown,
           QStringList({title + "|Cannot open clipboard: busy",
                        title + "|Cannot open clipboard: busy", title + "|Unknown exception"}));
}

void PlatformTest::systemColoursResolveThroughThePalette_data() {
  QTest::addColumn<int>("color");
  QTest::addColumn<QColor>("rgb");
  // The expected system colours are read from the running palette, so these rows hold under any
  // desktop theme.
  const QPalette pal = QGuiApplication::palette();
  // Red sits in the lowest byte, the reverse of the usual RRGGBB order: 0x0000FF is red.
  QTest::newRow("plain red") << int(0x0000FF) << QColor(255, 0, 0);
  QTest::newRow("plain blue") << int(clBlue) << QColor(0, 0, 255);
  QTest::newRow("money green") << int(clMoneyGreen) << QColor(0xC0, 0xDC, 0xC0);
  QTest::newRow("button face") << int(clBtnFace) << pal.color(QPalette::Button);
  QTest::newRow("window text") << int(clWindowText) << pal.color(QPalette::WindowText);
  // The top byte FF marks a system colour and the low byte is its index, here 0x0D = 13. As an int
  // the value is negative, -16777203.
  QTest::newRow("highlight (13)") << int(0xFF00000Du) << pal.color(QPalette::Highlight);
  QTest::newRow("no such index") << int(0xFF0000FFu) << QColor(0, 0, 0);
}

void PlatformTest::systemColoursResolveThroughThePalette() {
  QFETCH(int, color);
  QFETCH(QColor, rgb);
  QCOMPARE(ToQColor(color), rgb);
  QCOMPARE(ColorToRGB(color), FromQColor(rgb));
  // System colours are negative as ints, so a result of zero or more shows that the index has been
  // resolved to a plain colour.
  QVERIFY(ColorToRGB(color) >= 0);
}

void PlatformTest::shapeFillsAndReportsEveryButton_data() {
  QTest::addColumn<Qt::MouseButton>("button");
  QTest::newRow("left") << Qt::LeftButton;
  QTest::newRow("right") << Qt::RightButton;
  QTest::newRow("middle") << Qt::MiddleButton;
}

void PlatformTest::shapeFillsAndReportsEveryButton() {
  QFETCH(Qt::MouseButton, button);
  TShape shape(nullptr);
  // With an odd side of 65, pixel (32, 32) is the exact centre, well away from the outline.
  shape.resize(65, 65);
  shape.SetBrushColor(clMoneyGreen);
  const QImage image = shape.grab().toImage();
  QCOMPARE(image.pixelColor(32, 32), QColor(0xC0, 0xDC, 0xC0));
  QCOMPARE(image.pixelColor(0, 0), QColor(Qt::black)); // the default one-pixel pen

  QSignalSpy spy(&shape, &TShape::MouseDown);
  QTest::mousePress(&shape, button, Qt::ShiftModifier, QPoint(10, 20));
  QCOMPARE(spy.count(), 1);
  // Arguments 0, 2 and 3 of the signal are the button, x and y; argument 1 is not checked here.
  QCOMPARE(spy[0][0].value<Qt::MouseButton>(), button);
  QCOMPARE(spy[0][2].toInt(), 10);
  QCOMPARE(spy[0][3].toInt(), 20);
}

void PlatformTest::anchorsKeepTheDistanceToTheirEdges() {
  TForm form;
  form.SetClientSize(200, 100);
  auto *fixed = new TLabel(QStringLiteral("a"), &form);
  auto *corner = new TLabel(QStringLiteral("b"), &form);
  auto *wide = new TLabel(QStringLiteral("c"), &form);
  form.Place(fixed, 10, 10, 20, 13);
  // The right edge lies at 150 + 40 = 190, 10 short of 200, and the bottom at 80 + 13 = 93, 7
  // short of 100. At 260 by 130 that gives x = 260 - 10 - 40 = 210 and y = 130 - 7 - 13 = 110.
  form.Place(corner, 150, 80, 40, 13, akRight | akBottom);
  // Anchored on both sides, the label stretches: the form grows by 60, so the width goes from 180
  // to 240 while x stays 10.
  form.Place(wide, 10, 40, 180, 13, akLeft | akRight);
  QCOMPARE(form.size(), QSize(200, 100));
  QCOMPARE(form.minimumSize(), form.maximumSize()); // fixed size

  form.setFixedSize(260, 130);
  form.show(); // a hidden widget gets its resize event when it shows
  QCOMPARE(fixed->geometry(), QRect(10, 10, 20, 13));
  QCOMPARE(corner->geometry(), QRect(210, 110, 40, 13));
  QCOMPARE(wide->geometry(), QRect(10, 40, 240, 13));
}

void PlatformTest::browserReportsProgressAndReloadsTheSameFile() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("page.htm"));
  TWebBrowser pane(nullptr);
  pane.resize(300, 150);
  QList<QPair<int, int>> reports;
  connect(&pane, &TWebBrowser::OnProgressChange, this, [&](int p, int max) {
    reports.append({p, max});
  });

  // The path is the same in each round, so the URL does not change and only a real reload can show
  // the new content.
  for (const char *body : {"first version", "second, longer version", "third"}) {
    WriteBytes(path, body);
    // Cleared before navigating, or the closing (0, 0) of the previous round would end the wait at
    // once.
    reports.clear();
    pane.Navigate(path);
    QTRY_VERIFY_WITH_TIMEOUT(!reports.isEmpty() && reports.last() == qMakePair(0, 0), 20000);
    QCOMPARE(pane.url(), QUrl::fromLocalFile(path));
    QString text;
    BodyText(pane, text);
    QCOMPARE(text, QString::fromLatin1(body));
    QCOMPARE(reports.first(), qMakePair(0, 100));
    // The first report, (0, 100), and the last, (0, 0), are checked apart; the ones between must
    // stay within 0 to 100. With just two reports the loop does not run.
    for (qsizetype i = 1; i + 1 < reports.size(); ++i) {
      QCOMPARE(reports[i].second, 100);
      QVERIFY(reports[i].first >= 0 && reports[i].first <= 100);
    }
  }

  reports.clear();
  pane.Navigate(QStringLiteral("about:blank"));
  QTRY_VERIFY_WITH_TIMEOUT(!reports.isEmpty() && reports.last() == qMakePair(0, 0), 20000);
  QCOMPARE(pane.url(), QUrl(QStringLiteral("about:blank")));
  // A blank page yields empty text, so the variable starts as something else to show that the
  // answer really replaced it.
  QString text = QStringLiteral("?");
  BodyText(pane, text);
  QCOMPARE(text, QString());
}

void PlatformTest::browserShowsUndeclaredChinesePagesInEitherCharset_data() {
  QTest::addColumn<QString>("charset");
  QTest::newRow("UTF-8") << "UTF-8";
  QTest::newRow("GBK") << "GBK";
}

// A preview declares no charset. The pane gives the engine the locale's charset as its
// default, but the engine guesses the charset of such a page from its bytes (and the
// user's language) and prefers its guess; Chinese text in either charset the window
// writes shows as written.
void PlatformTest::browserShowsUndeclaredChinesePagesInEitherCharset() {
  QFETCH(QString, charset);
  const TextCodec codec = TextCodec::ForCharset(charset.toStdString());
  // The tags are ASCII and have the same bytes in both charsets; only the four characters differ,
  // taking 12 bytes in UTF-8 and 8 in GBK.
  const std::string bytes = "<span>" + codec.Encode(u"中文预览") + "</span>";
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("page.htm"));
  WriteBytes(path, QByteArray::fromStdString(bytes));

  // In the window's order: the encoding is set when the pane is made, the view makes its
  // page when it is shown, and the first navigation comes after that.
  TWebBrowser pane(nullptr);
  pane.SetDefaultTextEncoding(charset);
  pane.show();
  // Created before Navigate() so that the end of the load cannot be missed.
  QSignalSpy loaded(&pane, &QWebEngineView::loadFinished);
  pane.Navigate(path);
  QTRY_VERIFY_WITH_TIMEOUT(loaded.count() == 1, 20000);
  QString text;
  BodyText(pane, text);
  QCOMPARE(text, QStringLiteral("中文预览"));
}

QTEST_MAIN(PlatformTest)

#include "platform_test.moc"
