// SPDX-License-Identifier: MIT
#include "Startup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>
#include <vector>

namespace tintora::ui {

// Loads the font files and Qt translation catalogues that are present, skips the rest without an
// error, and returns what was really loaded, so an empty list means nothing was.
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
  // The translators installed by the last call; the application keeps pointers to them.
  static std::vector<std::unique_ptr<QTranslator>> installed;
  // Each translator leaves the application before clear() destroys it, so a repeated call replaces
  // the earlier set instead of adding to it.
  for (const auto &translator : installed)
    QCoreApplication::removeTranslator(translator.get());
  installed.clear();

  QStringList loaded;
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  for (const char *catalogue : {"qtbase", "qtwebengine"}) {
    auto translator = std::make_unique<QTranslator>();
    // On failure the translator is destroyed with this iteration, before it was ever installed.
    if (!translator->load(locale, QString::fromLatin1(catalogue), QStringLiteral("_"), folder))
      continue;
    QCoreApplication::installTranslator(translator.get());
    loaded << translator->filePath();
    // Moving the unique_ptr keeps the translator at the same address, so the pointer installed
    // above stays valid.
    installed.push_back(std::move(translator));
  }
  return loaded;
}

} // namespace tintora::ui
