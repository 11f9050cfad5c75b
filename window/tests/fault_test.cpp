// SPDX-License-Identifier: MIT
// Faults at the preview file and the clipboard, made to happen for real: a read-only
// file system, a full one, a folder in place of the file, a file system that fills while
// the user types, and another program holding the clipboard. With no folder of the
// user's own to take the file, a file fault shows one error box naming the file and the
// system's reason while it lasts; Memo2 follows every edit and the pane keeps its page;
// the next edit after the fault is gone works again. With a folder of the user's own,
// the preview moves there when the program's folder fills up, and no box shows. No
// descriptor stays open over many failed regenerations.
//
// The file system faults need mounting (root, or CAP_SYS_ADMIN): the program moves into
// a mount namespace of its own before Qt starts any thread, so its mounts are invisible
// to the rest of the machine and vanish with the process. The clipboard fault needs an X
// display: fault_test_x11 runs that test under Xvfb on Qt's X11 platform.
#include "PreviewFile.h"
#include "TestSupport.h"
#include "Unit1.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

using tintora::testing::ForumText;
using tintora::testing::ReadFile;
using tintora::testing::Render;
using tintora::ui::Application;

namespace {

// Why this process cannot mount file systems of its own; empty when it can.
QString &MountBlocker() {
  static QString why;
  return why;
}

// The targets of this process's open descriptors.
QStringList OpenFiles() {
  QStringList targets;
  const QDir fds(QStringLiteral("/proc/self/fd"));
  for (const QString &fd : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System))
    targets << QFile::symLinkTarget(fds.filePath(fd));
  return targets;
}

QString Reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

} // namespace

class FaultTest : public QObject {
  Q_OBJECT
public:
  static void initMain();

private slots:
  void init();
  void cleanup();
  void fileFaultShowsOneBoxAndKeepsThePaneUntilItIsGone_data();
  void fileFaultShowsOneBoxAndKeepsThePaneUntilItIsGone();
  void fileSystemFillingDuringTypingMovesThePreview();
  void clipboardHeldByAnotherProgram();

private:
  // Mounts a 64 KiB tmpfs on the program's folder; the reason when it cannot.
  QString MountSmallFileSystem();
  // Turns a fault on or off: "read-only", "full" or "folder".
  void SetFault(const QString &fault, bool on);
  // Creates and shows the window and waits for the first output in the pane.
  void Start();

  QString Folder() const { return dir_->filePath(QStringLiteral("bin")); }
  QString PreviewPath() const { return Folder() + QStringLiteral("/tintora.htm"); }
  QString FillerPath() const { return Folder() + QStringLiteral("/filler"); }

  std::unique_ptr<QTemporaryDir> dir_;
  bool mounted_ = false;
  std::unique_ptr<TForm1> form_;
  std::unique_ptr<QProcess> holder_; // another program holding the clipboard
  QStringList errors_;               // "title|message" per error box
  PaneProbe pane_;
};

void FaultTest::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("bin")));
  tintora::preview::OverrideExecutablePath((Folder() + QStringLiteral("/tintora")).toStdString());
  RecordErrorBoxes(errors_);
}

void FaultTest::cleanup() {
  // Runs after a failed check too: nothing mounted or started outlives the test.
  EndForm(form_);
  if (holder_) {
    holder_->kill();
    holder_->waitForFinished(5000);
    holder_.reset();
  }
  if (mounted_) {
    const QByteArray folder = QFile::encodeName(Folder());
    if (::umount2(folder.constData(), MNT_DETACH) != 0)
      qWarning("cannot unmount %s: %s", folder.constData(), std::strerror(errno));
    mounted_ = false;
  }
  Application().SetErrorSink(nullptr);
  tintora::preview::OverrideExecutablePath({});
  qputenv("XDG_RUNTIME_DIR", "");
  dir_.reset();
}

QString FaultTest::MountSmallFileSystem() {
  if (!MountBlocker().isEmpty()) return MountBlocker();
  const QByteArray folder = QFile::encodeName(Folder());
  if (::mount("tintora-fault", folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
              "size=64k,mode=0755") != 0)
    return QStringLiteral("cannot mount a tmpfs on %1 (%2): mounting needs root or "
                          "CAP_SYS_ADMIN")
        .arg(Folder(), Reason(errno));
  mounted_ = true;
  return {};
}

void FaultTest::SetFault(const QString &fault, bool on) {
  const QByteArray folder = QFile::encodeName(Folder());
  if (fault == QLatin1String("read-only")) {
    const unsigned long flags = MS_REMOUNT | MS_NOSUID | MS_NODEV | (on ? MS_RDONLY : 0);
    QVERIFY2(::mount("tintora-fault", folder.constData(), "tmpfs", flags, nullptr) == 0,
             std::strerror(errno));
  } else if (fault == QLatin1String("full")) {
    if (!on) {
      QVERIFY(QFile::remove(FillerPath()));
      return;
    }
    // Another file takes every free block.
    const int fd =
        ::open(QFile::encodeName(FillerPath()).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    QVERIFY2(fd >= 0, std::strerror(errno));
    const std::string block(4096, 'f');
    ssize_t n = 0;
    while ((n = ::write(fd, block.data(), block.size())) > 0) {
    }
    const int error = errno;
    ::close(fd);
    QCOMPARE(n, ssize_t(-1));
    QCOMPARE(error, ENOSPC);
  } else {
    QVERIFY(fault == QLatin1String("folder"));
    if (on) {
      QVERIFY(QFile::remove(PreviewPath()));
      QVERIFY(QDir(Folder()).mkdir(QStringLiteral("tintora.htm")));
    } else {
      QVERIFY(QDir(Folder()).rmdir(QStringLiteral("tintora.htm")));
    }
  }
}

void FaultTest::Start() {
  StartForm(form_, pane_, PreviewPath());
  QVERIFY(errors_.isEmpty());
}

// ---- the preview file --------------------------------------------------------------

void FaultTest::fileFaultShowsOneBoxAndKeepsThePaneUntilItIsGone_data() {
  QTest::addColumn<QString>("fault");
  QTest::addColumn<int>("error");
  QTest::addColumn<QString>("fileAfter"); // what the failed write leaves at the path
  // Root ignores permission bits, so a read-only mount stands for a read-only folder.
  QTest::newRow("read-only file system") << "read-only" << EROFS << "old markup";
  // The new markup goes to a temporary file that the full file system cannot hold: it is
  // removed, and the previous file stays whole.
  QTest::newRow("full file system") << "full" << ENOSPC << "old markup";
  QTest::newRow("a folder in place of the file") << "folder" << EISDIR << "folder";
}

void FaultTest::fileFaultShowsOneBoxAndKeepsThePaneUntilItIsGone() {
  QFETCH(QString, fault);
  QFETCH(int, error);
  QFETCH(QString, fileAfter);
  if (fault != QLatin1String("folder")) {
    const QString why = MountSmallFileSystem();
    if (!why.isEmpty()) QSKIP(qPrintable(why));
  }
  Start();
  if (QTest::currentTestFailed()) return;
  const QByteArray oldMarkup = ReadFile(PreviewPath());
  const QUrl shown = form_->WebBrowser1->Address();
  QString shownText;
  pane_.BodyText(shownText);
  QVERIFY(shownText.startsWith(QStringLiteral("Tintora")));
  const int loads = pane_.loadsStarted;

  SetFault(fault, true);
  if (QTest::currentTestFailed()) return;
  // One edit, pasted at the end: its markup (about 8 KB) is larger than the space the
  // full file system has left for a temporary file.
  form_->Memo1->SetSelection(form_->Memo1->Text().size(), form_->Memo1->Text().size());
  form_->Memo1->Insert(QString(200, QLatin1Char('x')));
  QCOMPARE(errors_.size(), 1);
  const QString message = errors_.first();
  QVERIFY2(message.startsWith(QStringLiteral("Tintora|")),
           qPrintable(message)); // the window's name
  QVERIFY2(message.contains(QLatin1Char('"') + PreviewPath() + QLatin1Char('"')),
           qPrintable(message));
  QVERIFY2(message.contains(Reason(error)), qPrintable(message));

  const tintora::GradientOutput wanted = Render(form_->Memo1->Text());
  const QByteArray markup = QByteArray::fromStdString(wanted.previewMarkup);
  QVERIFY(markup.size() > 4096);
  if (fileAfter == QLatin1String("old markup")) {
    QCOMPARE(ReadFile(PreviewPath()), oldMarkup);
  } else {
    QVERIFY(QFileInfo(PreviewPath()).isDir());
  }
  // Nothing but the file (or folder) and the filler: no temporary file stays behind.
  const QStringList entries =
      QDir(Folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  QStringList expected{QStringLiteral("tintora.htm")};
  if (fault == QLatin1String("full")) expected.prepend(QStringLiteral("filler"));
  QCOMPARE(entries, expected);

  // Memo2 follows the edit; the pane keeps what it showed: no navigation, the same page.
  QCOMPARE(form_->Memo2->Text(), ForumText(wanted));
  QTest::qWait(300);
  QCOMPARE(form_->WebBrowser1->Address(), shown);
  QCOMPARE(pane_.loadsStarted, loads);
  QString text;
  pane_.BodyText(text);
  QCOMPARE(text, shownText);

  // Many failed regenerations leave no descriptor open, whichever call failed, show no
  // further box for the same fault, and Memo2 follows each.
  const QStringList before = OpenFiles();
  for (int i = 0; i < 200; ++i) {
    QTest::keyClick(form_->Memo1, Qt::Key_Y);
    if (i % 50 == 0) QCOMPARE(form_->Memo2->Text(), ForumText(Render(form_->Memo1->Text())));
  }
  QCOMPARE(errors_.size(), 1);
  const QStringList after = OpenFiles();
  const QStringList leaked = after.filter(PreviewPath());
  QVERIFY2(leaked.isEmpty(), qPrintable(leaked.join(QLatin1Char(' '))));
  QCOMPARE(after.size(), before.size());
  QCOMPARE(form_->Memo2->Text(), ForumText(Render(form_->Memo1->Text())));
  QCOMPARE(pane_.loadsStarted, loads);

  // The fault is gone: the next edit writes the file, fills Memo2 and reloads the pane.
  SetFault(fault, false);
  if (QTest::currentTestFailed()) return;
  QTest::keyClick(form_->Memo1, Qt::Key_Z);
  QCOMPARE(errors_.size(), 1);
  const QString memoText = form_->Memo1->Text();
  QVERIFY(memoText.endsWith(QString(200, QLatin1Char('y')) + QLatin1Char('z')));
  const tintora::GradientOutput out = Render(memoText);
  QCOMPARE(ReadFile(PreviewPath()), QByteArray::fromStdString(out.previewMarkup));
  QCOMPARE(form_->Memo2->Text(), ForumText(out));
  pane_.WaitForLoad(loads);
  QCOMPARE(form_->WebBrowser1->Address(), shown);
  pane_.BodyText(text);
  QCOMPARE(text, QString(memoText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

// The program's folder fills up while the user types, with a runtime folder of the
// user's own at hand: the preview moves there at the keystroke that no longer fits, no
// error box shows, Memo2 and the pane follow every edit, and the file beside the program
// keeps the last markup that fitted, whole.
void FaultTest::fileSystemFillingDuringTypingMovesThePreview() {
  const QString why = MountSmallFileSystem();
  if (!why.isEmpty()) QSKIP(qPrintable(why));
  const QString runtime = dir_->filePath(QStringLiteral("run"));
  QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("run")));
  QVERIFY(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner));
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
  Start(); // cleanup() takes the runtime folder away again
  if (QTest::currentTestFailed()) return;
  const QString moved = runtime + QStringLiteral("/tintora/tintora.htm");

  // Typing until the markup (about 40 bytes a character) no longer fits in 64 KiB.
  QByteArray lastBeside;
  int typed = 0;
  while (!QFileInfo::exists(moved) && typed < 3000) {
    QTest::keyClick(form_->Memo1, Qt::Key_W);
    ++typed;
    if (!QFileInfo::exists(moved)) lastBeside = ReadFile(PreviewPath());
  }
  QVERIFY2(QFileInfo::exists(moved), "the program's folder never filled up");
  QVERIFY(errors_.isEmpty());
  const QString text = form_->Memo1->Text();
  const tintora::GradientOutput out = Render(text);
  QCOMPARE(ReadFile(moved), QByteArray::fromStdString(out.previewMarkup));
  QCOMPARE(form_->Memo2->Text(), ForumText(out));
  QCOMPARE(ReadFile(PreviewPath()), lastBeside); // the last markup that fitted, whole
  pane_.WaitForLoad(pane_.loadsStarted - 1, QUrl::fromLocalFile(moved));
  QString shown;
  pane_.BodyText(shown);
  QCOMPARE(shown, QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  const QStringList entries =
      QDir(Folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  QCOMPARE(entries, QStringList{QStringLiteral("tintora.htm")}); // no temporary file left
}

// ---- the clipboard -----------------------------------------------------------------

void FaultTest::clipboardHeldByAnotherProgram() {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    QSKIP("another program can hold the clipboard only on a display: fault_test_x11 runs "
          "this test under Xvfb (the offscreen clipboard lives inside the process)");
  Start();
  if (QTest::currentTestFailed()) return;
  const QString forum = form_->Memo2->Text();
  const QUrl shown = form_->WebBrowser1->Address();
  const int loads = pane_.loadsStarted;
  QClipboard *clipboard = QGuiApplication::clipboard();

  // Before the fault the copy works, and the program owns the clipboard.
  form_->Button1->click();
  QVERIFY(errors_.isEmpty());
  const QMimeData *ours = clipboard->mimeData();
  QCOMPARE(ours->text(), forum);

  // Another program takes the clipboard after the last event this program has seen.
  // X11 refuses an owner whose time is older than the clipboard's last change, so the
  // next copy, with no new event in between, cannot take it back. Until it fails,
  // nothing here lets the program see an event.
  holder_ = std::make_unique<QProcess>();
  holder_->start(QStringLiteral("xclip"),
                 {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i"),
                  QStringLiteral("-quiet")});
  QVERIFY2(holder_->waitForStarted(5000), "xclip is missing (scripts/install-deps.sh)");
  holder_->write("held by another program");
  QVERIFY(holder_->waitForBytesWritten(5000));
  holder_->closeWriteChannel();
  for (int i = 0; i < 250 && clipboard->mimeData() == ours; ++i)
    QThread::msleep(20);
  QVERIFY2(clipboard->mimeData() != ours, "xclip did not take the clipboard");

  form_->Button1->click(); // the button's click, without an X event of its own
  QCOMPARE(errors_.size(), 1);
  QVERIFY2(errors_.first().startsWith(QStringLiteral("Tintora|Cannot set the clipboard: ")),
           qPrintable(errors_.first()));
  QVERIFY2(errors_.first().contains(QStringLiteral("another program holds it")),
           qPrintable(errors_.first()));
  QCOMPARE(clipboard->text(), QStringLiteral("held by another program")); // not ours
  QCOMPARE(form_->Memo2->Text(), forum);
  QCOMPARE(form_->WebBrowser1->Address(), shown);
  QCOMPARE(pane_.loadsStarted, loads);

  // The other program is gone and the display's events have come in, as before the
  // user's next click: the copy works again, and other programs read the forum code.
  holder_->kill();
  QVERIFY(holder_->waitForFinished(5000));
  QTest::qWait(300);
  form_->Button1->click();
  QCOMPARE(errors_.size(), 1);
  QCOMPARE(clipboard->text(), forum);
  QProcess reader; // reads while this program answers its request
  reader.start(QStringLiteral("xclip"),
               {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")});
  QVERIFY(reader.waitForStarted(5000));
  QTRY_VERIFY_WITH_TIMEOUT(reader.state() == QProcess::NotRunning, 10000);
  QCOMPARE(reader.exitCode(), 0);
  QCOMPARE(QString::fromUtf8(reader.readAllStandardOutput()), forum);
}

void FaultTest::initMain() {
  // A mount namespace of the program's own, with nothing shared back, before any thread
  // exists so that every thread (the browser engine's too) sees the test's mounts.
  if (::unshare(CLONE_NEWNS) != 0)
    MountBlocker() = QStringLiteral("cannot enter a mount namespace of its own (%1): mounting "
                                    "needs root or CAP_SYS_ADMIN")
                         .arg(Reason(errno));
  else if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    MountBlocker() = QStringLiteral("cannot make its mounts private (%1)").arg(Reason(errno));
  tintora::ui::TApplication::SetStartAttributes();
}

QTEST_MAIN(FaultTest)

#include "fault_test.moc"
