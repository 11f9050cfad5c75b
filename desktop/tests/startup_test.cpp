// SPDX-License-Identifier: MIT
// What the application sets up at start: the design's font (Tahoma from fonts-wine) and
// Qt's own texts in the user's language. The application object is made by
// StartApplication as in the program. The test runs twice: with
// LANG=zh_CN.UTF-8, as the window's users have it, and with LANG=C.UTF-8, where
// fontconfig's stand-in for Tahoma is a Latin face of other metrics (Noto Sans).
#include "Application.h"
#include "Colors.h"
#include "Controls.h"
#include "Startup.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLibraryInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace tintora::ui;

namespace {

bool HaveWineTahoma() {
  return QFileInfo::exists(QString::fromLatin1(kWineFontFolder) + QStringLiteral("/tahoma.ttf"));
}

// The texts Qt shows a user: a message box's buttons, the colour dialog's title and
// Cancel button, and the Copy entry of a text box's context menu.
struct QtTexts {
  QString ok, cancel, colorTitle, colorCancel, copy;
};

// What a user sees of Qt's texts in a locale: OK, Cancel, the colour dialog's title and
// Cancel, Copy; none for a locale outside the table.
QStringList ExpectedTexts(const QString &locale) {
  if (locale == QLatin1String("zh_CN")) return {"确定", "取消", "选择颜色", "取消", "复制(&C)"};
  if (locale == QLatin1String("de_DE"))
    return {"OK", "Abbrechen", "Farbauswahl", "Abbrechen", "&Kopieren"};
  if (locale == QLatin1String("C")) return {"OK", "Cancel", "Select Color", "Cancel", "&Copy"};
  return {};
}

QtTexts ShownTexts() {
  QtTexts texts;
  QMessageBox box(QMessageBox::Critical, QStringLiteral("t"), QStringLiteral("m"),
                  QMessageBox::Ok | QMessageBox::Cancel);
  texts.ok = box.button(QMessageBox::Ok)->text();
  texts.cancel = box.button(QMessageBox::Cancel)->text();
  QColorDialog dialog;
  texts.colorTitle = dialog.windowTitle();
  texts.colorCancel =
      dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->text();
  QPlainTextEdit edit;
  const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
  for (const QAction *action : menu->actions())
    if (action->text().contains(QStringLiteral("Ctrl+C")) ||
        action->text().contains(QStringLiteral("Strg+C")))
      texts.copy = action->text().section(QLatin1Char('\t'), 0, 0);
  return texts;
}

} // namespace

class StartupTest : public QObject {
  Q_OBJECT
private slots:
  void startUpSpeaksTheUsersLanguage();
  void qtTextsFollowTheLocale_data();
  void qtTextsFollowTheLocale();
  void designFontIsTheWineTahoma();
  void captionsFitTheirLabels_data();
  void captionsFitTheirLabels();
  void cleanupTestCase();
};

// Initialize loaded the catalogues for the locale of the test's environment (LANG).
void StartupTest::startUpSpeaksTheUsersLanguage() {
  const QStringList expected = ExpectedTexts(QLocale().name());
  QVERIFY2(!expected.isEmpty(), qPrintable(QLocale().name()));
  const QtTexts shown = ShownTexts();
  QCOMPARE(QStringList({shown.ok, shown.cancel, shown.colorTitle, shown.colorCancel, shown.copy}),
           expected);
}

void StartupTest::qtTextsFollowTheLocale_data() {
  QTest::addColumn<QString>("locale");
  QTest::addColumn<int>("catalogues");
  QTest::newRow("zh_CN") << "zh_CN" << 2;
  QTest::newRow("de_DE") << "de_DE" << 2;
  // No catalogue: Qt's own English texts.
  QTest::newRow("C") << "C" << 0;
}

void StartupTest::qtTextsFollowTheLocale() {
  QFETCH(QString, locale);
  QFETCH(int, catalogues);
  if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                         QStringLiteral("/qtbase_zh_CN.qm")))
    QSKIP("Qt's translations are not installed (qt6-translations-l10n)");
  const QStringList loaded = InstallQtTranslations(QLocale(locale));
  QCOMPARE(loaded.size(), catalogues);
  const QtTexts shown = ShownTexts();
  QCOMPARE(QStringList({shown.ok, shown.cancel, shown.colorTitle, shown.colorCancel, shown.copy}),
           ExpectedTexts(locale));
}

// "Tahoma" is the wine face, regular and bold, not a fallback with other metrics.
void StartupTest::designFontIsTheWineTahoma() {
  if (!HaveWineTahoma()) QSKIP("fonts-wine is not installed");
  const QStringList styles = QFontDatabase::styles(QStringLiteral("Tahoma"));
  QVERIFY2(styles.contains(QStringLiteral("Regular")) && styles.contains(QStringLiteral("Bold")),
           qPrintable(styles.join(QLatin1Char(','))));
  for (const bool bold : {false, true}) {
    QFont font = MakeFont(QStringLiteral("Tahoma"), -11);
    font.setBold(bold);
    const QFontInfo info(font);
    QCOMPARE(info.family(), QStringLiteral("Tahoma"));
    QCOMPARE(info.bold(), bold);
  }
  QVERIFY(RegisterDesignFonts(QStringLiteral("/nonexistent")).isEmpty());
}

// Every caption's ink, the link's underline included, lies inside its label (13 pixels
// high, as designed) in the design's font: the label is drawn with room around it, and
// nothing may show outside the designed size. With a face of other metrics the link's
// underline falls below it.
void StartupTest::captionsFitTheirLabels_data() {
  QTest::addColumn<QString>("caption");
  QTest::addColumn<int>("width");
  QTest::addColumn<bool>("underline");
  QTest::newRow("Label1, the link") << "Norvale" << 48 << true;
  QTest::newRow("Label2") << "出品" << 24 << false;
  QTest::newRow("Label3") << "起始色" << 36 << false;
  QTest::newRow("Label5") << "文字" << 24 << false;
  QTest::newRow("Label7") << "论坛代码" << 48 << false;
}

void StartupTest::captionsFitTheirLabels() {
  QFETCH(QString, caption);
  QFETCH(int, width);
  QFETCH(bool, underline);
  if (!HaveWineTahoma()) QSKIP("fonts-wine is not installed");
  TLabel label(caption, nullptr);
  label.setFont(MakeFont(QStringLiteral("Tahoma"), -11, underline));
  const QRect designed(0, 0, width, 13);
  label.resize(width + 20, 13 + 20);
  const QImage image = label.grab().toImage();
  const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
  int inside = 0;
  QStringList outside;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) == background) continue;
      if (designed.contains(x, y))
        ++inside;
      else if (outside.size() < 5)
        outside << QStringLiteral("(%1,%2)").arg(x).arg(y);
    }
  QVERIFY(inside > 0);
  QVERIFY2(outside.isEmpty(), qPrintable(QStringLiteral("ink outside %1x13 at %2")
                                             .arg(width)
                                             .arg(outside.join(QLatin1Char(' ')))));
}

void StartupTest::cleanupTestCase() { InstallQtTranslations(QLocale()); }

int main(int argc, char **argv) {
  auto app = StartApplication(argc, argv);
  StartupTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "startup_test.moc"
