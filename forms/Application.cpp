// SPDX-License-Identifier: MIT
#include "Application.h"

#include "Utf16Text.h"

#include <QApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMessageBox>

namespace tintora::ui {

void TApplication::SetStartAttributes() {
  // The browser engine shares OpenGL contexts with the widgets; this must come first.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // The browser engine's account of its context (GL type, surface, its command line) is
  // for developers: off, unless QT_LOGGING_RULES turns it on (Qt applies those rules
  // after these).
  QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
}

QString TApplication::Title() const {
  if (mainForm_ != nullptr && !mainForm_->windowTitle().isEmpty()) return mainForm_->windowTitle();
  return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

void TApplication::ShowException(const std::exception &e) noexcept {
  QString message;
  try {
    message = FromBytes(TextCodec::ForLocale(), e.what());
  } catch (...) {
    message = QString::fromLatin1(e.what()); // every byte shows as some character
  }
  ShowException(message);
}

void TApplication::ShowException(const QString &message) noexcept {
  try {
    if (sink_) {
      sink_(Title(), message);
      return;
    }
    // The box belongs to the window the user works in, else to the main form while it is
    // shown: it stays above that window and blocks it.
    QWidget *owner = QApplication::activeWindow();
    if (owner == nullptr && mainForm_ != nullptr && mainForm_->isVisible()) owner = mainForm_;
    QMessageBox box(QMessageBox::Critical, Title(), message, QMessageBox::Ok, owner);
    if (owner != nullptr && keepAbove_ != nullptr) keepAbove_(&box, owner);
    box.exec();
  } catch (...) {
    // Nothing more can be shown; the program goes on.
  }
}

int TApplication::Run() {
  if (mainForm_ != nullptr) mainForm_->show();
  const int rc = QApplication::exec();
  forms_.clear(); // the forms go before the application object
  return rc;
}

// The forms end when the message loop returns (Run), before the Qt application object.
// Forms still here mean that the process ends through exit() called from inside the loop:
// Qt calls exit(1) when the display's connection breaks (the X server ended, the user
// logged out). exit() destroys the objects of static lifetime in the reverse order of
// their making, so Qt's own made after this one (QtGui's accessibility tables, made as
// the forms' widgets were) are gone, and destroying a widget now would use them: a
// hidden widget reports itself to accessibility. The forms stay to the end of the
// process, as Qt leaves its own objects.
TApplication::~TApplication() {
  for (auto &form : forms_)
    static_cast<void>(form.release());
}

TApplication &Application() {
  static TApplication app;
  return app;
}

} // namespace tintora::ui
