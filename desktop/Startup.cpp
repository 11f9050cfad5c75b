// SPDX-License-Identifier: MIT
#include "Startup.h"

#include "Application.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace tintora::ui {

QStringList RegisterDesignFonts(const QString &folder) {
  QStringList families;
  const QDir dir(folder);
  for (const char *file : {"tahoma.ttf", "tahomabd.ttf"}) {
    const QString path = dir.filePath(QString::fromLatin1(file));
    if (!QFileInfo::exists(path)) continue;
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0) continue;
    for (const QString &family : QFontDatabase::applicationFontFamilies(id))
      if (!families.contains(family)) families << family;
  }
  return families;
}

QStringList InstallQtTranslations(const QLocale &locale) {
  // The translators are children of the application object, named so that the next call
  // finds them: they end with it. Kept by an object of static lifetime, they would end at
  // exit() while the application still runs (Qt calls exit(1) when the display goes), and
  // each would send the application a language change from there.
  QCoreApplication *const app = QCoreApplication::instance();
  const QString name = QStringLiteral("tintora-qt-translation");
  for (QTranslator *old : app->findChildren<QTranslator *>(name, Qt::FindDirectChildrenOnly)) {
    QCoreApplication::removeTranslator(old);
    delete old;
  }

  QStringList loaded;
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  for (const char *catalogue : {"qtbase", "qtwebengine"}) {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(locale, QString::fromLatin1(catalogue), QStringLiteral("_"), folder))
      continue;
    translator->setObjectName(name);
    loaded << translator->filePath();
    translator->setParent(app);
    QCoreApplication::installTranslator(translator.release());
  }
  return loaded;
}

std::unique_ptr<QApplication> StartApplication(int &argc, char **argv) {
  TApplication::SetStartAttributes();
  auto app = std::make_unique<QApplication>(argc, argv);
  RegisterDesignFonts();
  InstallQtTranslations();
  return app;
}

} // namespace tintora::ui
