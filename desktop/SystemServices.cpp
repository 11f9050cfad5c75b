// SPDX-License-Identifier: MIT
#include "SystemServices.h"

#include "Application.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>

#include <stdexcept>

namespace tintora::ui {

void ClipboardSetText(const QString &text) {
  // The platform reports no failure of its own: on X11, when another program took the
  // clipboard after the last event this program saw, the display keeps that program as
  // the owner and Qt only logs a warning (its ownsClipboard() still says yes). The
  // clipboard holds the text only if it hands back the very data just given to it.
  QClipboard *clipboard = QGuiApplication::clipboard();
  auto *data = new QMimeData;
  data->setText(text);
  clipboard->setMimeData(data); // the clipboard owns data from here on
  if (clipboard->mimeData() != data)
    throw std::runtime_error("Cannot set the clipboard: the display did not make this program "
                             "its owner (another program holds it)");
}

namespace {

// The message of a failed opening (an exception carries it in the locale's charset,
// as the error box reads it).
QString CannotOpen(const QString &address, const QString &why) {
  return QStringLiteral("Cannot open the page %1 in a browser: %2").arg(address, why);
}

} // namespace

void ShellOpen(const QString &address) {
  // xdg-open rather than Qt's own opener: Qt reports only whether a program started,
  // not whether the page was opened.
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (opener.isEmpty())
    throw std::runtime_error(
        CannotOpen(address, QStringLiteral("xdg-open was not found (it comes with xdg-utils)"))
            .toLocal8Bit()
            .toStdString());
  // The opener may run as long as the browser it starts (xdg-open waits for a browser
  // that does not hand the page to one already running): it is nobody's child, so that
  // closing the window never ends it, and it deletes itself once it ends. Its output
  // goes where the program's does, and no pipe is left for the browser to write into.
  auto *process = new QProcess;
  process->setProgram(opener);
  process->setArguments({address});
  process->setStandardInputFile(QProcess::nullDevice());
  process->setProcessChannelMode(QProcess::ForwardedChannels);
  QObject::connect(
      process, &QProcess::finished, process,
      [process, address](int exitCode, QProcess::ExitStatus status) {
        process->deleteLater();
        Application().Guard([&] {
          if (status == QProcess::CrashExit)
            Application().ShowException(CannotOpen(address, QStringLiteral("xdg-open crashed")));
          else if (exitCode != 0)
            Application().ShowException(CannotOpen(
                address, QStringLiteral("xdg-open failed (exit status %1)").arg(exitCode)));
        });
      });
  process->start();
  if (!process->waitForStarted()) {
    const QString why = process->errorString();
    delete process;
    throw std::runtime_error(
        CannotOpen(address, QStringLiteral("xdg-open did not start: %1").arg(why))
            .toLocal8Bit()
            .toStdString());
  }
}

} // namespace tintora::ui
