// SPDX-License-Identifier: MIT
// The form library: memo line breaks, the handler guard, colours, the swatch and the
// anchors.
#include "Forms.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

using namespace tintora;
using namespace tintora::ui;

namespace {

// A form with a button whose handler throws what the test asks for.
class ThrowingForm : public TForm {
public:
  // The button is created with the form as its parent, so the form deletes it and the raw pointer
  // stays valid as long as the form does.
  ThrowingForm() {
    button = new TButton(QStringLiteral("go"), this);
    Place(button, 0, 0, 40, 20);
    // The guard test relies on this binding: what ButtonClick throws must end up in the error sink
    // and not leave the click.
    Bind(button, &TButton::clicked, this, &ThrowingForm::ButtonClick);
  }
  TButton *button;
  // 0 lets the handler return normally, 1 throws a std::exception with a message, 2 throws an int,
  // which carries no message to show.
  int what = 0;
  // Counted before the throw, so failing runs count too.
  int ran = 0;
  void ButtonClick(TObject *) {
    ++ran;
    if (what == 1) throw std::runtime_error("Cannot open clipboard: busy");
    if (what == 2) throw 42;
  }
};

} // namespace

// Each test builds its own widgets; the error sink and the clipboard belong to the whole process
// and outlive a single test.
class FormsTest : public QObject {
  Q_OBJECT
public:
  // Qt Test calls initMain before QTEST_MAIN creates the application object, so the attributes are
  // in place when it starts.
  static void initMain() { TApplication::SetStartAttributes(); }

private slots:
  // Qt Test pairs a slot with the one of the same name plus _data and runs it once for each row.
  void memoLineBreaks_data();
  void memoLineBreaks();
  void setTextReplacesWithoutAnUndoStep();
  void guardShowsEveryEscapingException();
  void systemColorsResolveThroughThePalette_data();
  void systemColorsResolveThroughThePalette();
  void shapeFillsAndReportsEveryButton_data();
  void shapeFillsAndReportsEveryButton();
  void anchorsKeepTheDistanceToTheirEdges();
};

// How the text reaches the memo: typed ('\n' is Enter, '\v' Shift+Enter), pasted, set.
enum Way { Typed, Pasted, Set };

// The way is stored as an int, so the enum needs no metatype declaration.
void FormsTest::memoLineBreaks_data() {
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
  // The no-break space must come back as U+00A0, not turned into a plain space.
  QTest::newRow("pasted no-break space")
      << int(Pasted) << QString::fromUtf8("a\u00A0b") << QString::fromUtf8("a\u00A0b");
  QTest::newRow("set CR LF") << int(Set) << "Tintora\r\nTest\r\n"
                             << "Tintora\r\nTest\r\n";
  QTest::newRow("set two breaks") << int(Set) << "a\r\n\r\nb"
                                  << "a\r\n\r\nb";
}

void FormsTest::memoLineBreaks() {
  QFETCH(int, way);
  QFETCH(QString, input);
  QFETCH(QString, text);
  TMemo memo(nullptr);
  switch (way) {
  case Typed:
    // Sent key by key, because Enter and Shift+Enter must arrive as key events: "A\vB" becomes A,
    // Shift+Return, B.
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
    QGuiApplication::clipboard()->setText(input);
    memo.Paste();
    break;
  case Set:
    memo.SetText(input);
    break;
  }
  // Whichever way the text came in, a line break reads back as CR LF.
  QCOMPARE(memo.Text(), text);
}

void FormsTest::setTextReplacesWithoutAnUndoStep() {
  TMemo memo(nullptr);
  memo.resize(200, 80);
  QTest::keyClicks(&memo, QStringLiteral("typed"));
  // Created after the typing, so only the signals of SetText are counted.
  QSignalSpy changed(&memo, &TMemo::Change);
  memo.SetText(QStringLiteral("one\r\ntwo"));
  QCOMPARE(changed.count(), 1); // one change for the whole replacement
  QCOMPARE(memo.Text(), QStringLiteral("one\r\ntwo"));
  QCOMPARE(memo.Layout().RowCount(), 2);
  // Typing left the cursor after five characters; replacing the text puts it back at the start.
  QCOMPARE(memo.CursorPosition(), qsizetype(0));
  // If SetText had kept the undo history, this would bring "typed" back or empty the memo.
  QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier); // nothing to undo
  QCOMPARE(memo.Text(), QStringLiteral("one\r\ntwo"));
  memo.SetText(QString());
  QCOMPARE(memo.Text(), QString());
}

void FormsTest::guardShowsEveryEscapingException() {
  QStringList shown;
  Application().SetErrorSink([&](const QString &title, const QString &message) {
    shown << title + QLatin1Char('|') + message;
  });
  ThrowingForm form;
  const QString title = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
  // The expected titles depend on the executable's name without its suffix, so renaming the test
  // program breaks this line.
  QCOMPARE(title, QStringLiteral("forms_test"));

  form.what = 1;
  QTest::mouseClick(form.button, Qt::LeftButton);
  // The same failure again must be reported again, not merged with the first.
  QTest::mouseClick(form.button, Qt::LeftButton);
  form.what = 2;
  QTest::mouseClick(form.button, Qt::LeftButton);
  form.what = 0;
  QTest::mouseClick(form.button, Qt::LeftButton);
  // The sink refers to the local list, so it goes before the comparisons below, which return at
  // once when they fail.
  Application().SetErrorSink(nullptr);

  QCOMPARE(form.ran, 4); // the program went on after each failure
  // Four clicks give three reports: the last one runs with what at 0 and throws nothing.
  QCOMPARE(shown,
           QStringList({title + "|Cannot open clipboard: busy",
                        title + "|Cannot open clipboard: busy", title + "|Unknown exception"}));
}

void FormsTest::systemColorsResolveThroughThePalette_data() {
  QTest::addColumn<int>("color");
  QTest::addColumn<QColor>("rgb");
  const QPalette pal = QGuiApplication::palette();
  // Red sits in the lowest byte, so 0x0000FF is red and not blue.
  QTest::newRow("plain red") << int(0x0000FF) << QColor(255, 0, 0);
  QTest::newRow("plain blue") << int(clBlue) << QColor(0, 0, 255);
  QTest::newRow("money green") << int(clMoneyGreen) << QColor(0xC0, 0xDC, 0xC0);
  // Expected values come from the running palette, since they vary with the desktop theme.
  QTest::newRow("button face") << int(clBtnFace) << pal.color(QPalette::Button);
  QTest::newRow("window text") << int(clWindowText) << pal.color(QPalette::WindowText);
  // The high byte 0xFF marks a system colour and the low byte is its index: 0x0D is 13, the
  // highlight.
  QTest::newRow("highlight (13)") << int(0xFF00000Du) << pal.color(QPalette::Highlight);
  QTest::newRow("no such index") << int(0xFF0000FFu) << QColor(0, 0, 0);
}

void FormsTest::systemColorsResolveThroughThePalette() {
  QFETCH(int, color);
  QFETCH(QColor, rgb);
  QCOMPARE(ToQColor(color), rgb);
  QCOMPARE(ColorToRGB(color), FromQColor(rgb));
  // A system colour is negative as an int because its top bit is set, so a result of 0 or more
  // shows it was resolved.
  QVERIFY(ColorToRGB(color) >= 0);
}

void FormsTest::shapeFillsAndReportsEveryButton_data() {
  QTest::addColumn<Qt::MouseButton>("button");
  QTest::newRow("left") << Qt::LeftButton;
  QTest::newRow("right") << Qt::RightButton;
  QTest::newRow("middle") << Qt::MiddleButton;
}

void FormsTest::shapeFillsAndReportsEveryButton() {
  QFETCH(Qt::MouseButton, button);
  TShape shape(nullptr);
  shape.resize(65, 65);
  shape.SetBrushColor(clMoneyGreen);
  const QImage image = shape.grab().toImage();
  QCOMPARE(image.pixelColor(32, 32), QColor(0xC0, 0xDC, 0xC0));
  // The corner belongs to the outline, the centre pixel above to the brush.
  QCOMPARE(image.pixelColor(0, 0), QColor(Qt::black)); // the default one-pixel pen

  QSignalSpy spy(&shape, &TShape::MouseDown);
  QTest::mousePress(&shape, button, Qt::ShiftModifier, QPoint(10, 20));
  // Must hold before spy[0] is read below.
  QCOMPARE(spy.count(), 1);
  QCOMPARE(spy[0][0].value<Qt::MouseButton>(), button);
  QCOMPARE(spy[0][2].toInt(), 10);
  QCOMPARE(spy[0][3].toInt(), 20);
}

void FormsTest::anchorsKeepTheDistanceToTheirEdges() {
  TForm form;
  form.SetClientSize(200, 100);
  auto *fixed = new TLabel(QStringLiteral("a"), &form);
  auto *corner = new TLabel(QStringLiteral("b"), &form);
  auto *wide = new TLabel(QStringLiteral("c"), &form);
  form.Place(fixed, 10, 10, 20, 13);
  // Anchored right and bottom only, so it moves with that corner and keeps its size.
  form.Place(corner, 150, 80, 40, 13, akRight | akBottom);
  form.Place(wide, 10, 40, 180, 13, akLeft | akRight);
  QCOMPARE(form.size(), QSize(200, 100));
  QCOMPARE(form.minimumSize(), form.maximumSize()); // fixed size

  // Minimum and maximum are equal, so a plain resize would be held at 200 by 100; this moves both
  // limits. The form grows by 60 and 30.
  form.setFixedSize(260, 130);
  form.show(); // a hidden widget gets its resize event when it shows
  QCOMPARE(fixed->geometry(), QRect(10, 10, 20, 13));
  // 150 + 60 = 210 and 80 + 30 = 110, still 10 from the right edge and 7 from the bottom.
  QCOMPARE(corner->geometry(), QRect(210, 110, 40, 13));
  // Held at both sides, it stretches instead of moving: 180 + 60 = 240.
  QCOMPARE(wide->geometry(), QRect(10, 40, 240, 13));
}

QTEST_MAIN(FormsTest)

#include "forms_test.moc"
