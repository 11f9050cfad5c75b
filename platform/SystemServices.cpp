// SPDX-License-Identifier: MIT
#include "SystemServices.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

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

void ShellOpen(const QString &address) { QDesktopServices::openUrl(QUrl(address)); }

} // namespace tintora::ui
