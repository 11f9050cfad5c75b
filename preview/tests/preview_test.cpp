// SPDX-License-Identifier: MIT
// The preview file: where it lies beside the executable and how it is written.
#include "Application.h"
#include "Preview.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

using namespace tintora;

class PreviewTest : public QObject {
  Q_OBJECT
public:
  static void initMain() { ui::TApplication::SetStartAttributes(); }

private slots:
  void pathBesideTheExecutable_data();
  void pathBesideTheExecutable();
  void writeReplacesTheFileWithExactlyTheMarkup();
  void writeFailureNamesThePathAndTheReason_data();
  void writeFailureNamesThePathAndTheReason();
};

void PreviewTest::pathBesideTheExecutable_data() {
  QTest::addColumn<QString>("exe");
  QTest::addColumn<QString>("file");
  QTest::newRow("tool") << "/opt/D/tool.exe"
                        << "/opt/D/tool.htm";
  QTest::newRow("a.b") << "/opt/D/a.b.exe"
                       << "/opt/D/a.b.htm";
  QTest::newRow("no extension") << "/opt/D/tintora"
                                << "/opt/D/tintora.htm";
  QTest::newRow("dotted folder") << "/home/u/my.tools/tintora"
                                 << "/home/u/my.tools/tintora.htm";
  QTest::newRow("dotted folder, extension") << "/a.b/c.d/tool.bin"
                                            << "/a.b/c.d/tool.htm";
  QTest::newRow("bare name") << "tintora"
                             << "tintora.htm";
}

void PreviewTest::pathBesideTheExecutable() {
  QFETCH(QString, exe);
  QFETCH(QString, file);
  QCOMPARE(QString::fromStdString(preview::PreviewFilePath(exe.toStdString())), file);
}

void PreviewTest::writeReplacesTheFileWithExactlyTheMarkup() {
  QTemporaryDir dir;
  const std::string path = dir.filePath(QStringLiteral("tintora.htm")).toStdString();
  const std::string longer(5000, 'x');
  const std::string markup = "<span style=\"color: #C0DCC0;\">\xE4\xB8\xAD</span><br />";
  preview::WritePreviewFile(path, longer);
  preview::WritePreviewFile(path, markup); // a shorter text leaves nothing of the old one
  QFile f(QString::fromStdString(path));
  QVERIFY(f.open(QIODevice::ReadOnly));
  QCOMPARE(f.readAll(), QByteArray::fromStdString(markup));
  QCOMPARE(f.size(), qint64(markup.size()));
}

void PreviewTest::writeFailureNamesThePathAndTheReason_data() {
  QTest::addColumn<QString>("blocker"); // what is in the way, relative to the folder
  QTest::addColumn<QString>("file");    // the preview file, relative to the folder
  QTest::addColumn<int>("error");
  // Root ignores permission bits, so these fail for real whoever runs the tests.
  QTest::newRow("parent is a regular file") << "plain"
                                            << "plain/tintora.htm" << ENOTDIR;
  QTest::newRow("a folder in place of the file") << "tintora.htm/"
                                                 << "tintora.htm" << EISDIR;
  QTest::newRow("missing folder") << ""
                                  << "gone/tintora.htm" << ENOENT;
}

void PreviewTest::writeFailureNamesThePathAndTheReason() {
  QFETCH(QString, blocker);
  QFETCH(QString, file);
  QFETCH(int, error);
  QTemporaryDir dir;
  if (blocker.endsWith(QLatin1Char('/'))) {
    QVERIFY(QDir(dir.path()).mkdir(blocker.chopped(1)));
  } else if (!blocker.isEmpty()) {
    QFile f(dir.filePath(blocker));
    QVERIFY(f.open(QIODevice::WriteOnly));
  }
  const std::string path = dir.filePath(file).toStdString();
  try {
    preview::WritePreviewFile(path, "<span>x</span>");
    QFAIL("the write did not fail");
  } catch (const FileError &e) {
    QCOMPARE(e.Error(), error);
    const std::string message = e.what();
    QVERIFY2(message.find(path) != std::string::npos, e.what());
    QVERIFY2(message.find(std::strerror(error)) != std::string::npos, e.what());
  }
}

QTEST_MAIN(PreviewTest)

#include "preview_test.moc"
