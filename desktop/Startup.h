// SPDX-License-Identifier: MIT
// What the application sets up at start for the desktop it runs on: the window
// design's font, Qt's own texts in the user's language and error boxes kept above their
// windows.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

#include <memory>

class QApplication;

namespace tintora::ui {

// Debian's fonts-wine: a free Tahoma with the design font's metrics, in a folder that
// fontconfig does not search.
inline constexpr const char *kWineFontFolder = "/usr/share/wine/fonts";

// Adds the Tahoma faces (regular and bold) found in folder to the application's font
// database, so "Tahoma" resolves to them rather than to another face with other metrics.
// Missing or unreadable files are skipped. Returns the families added. Needs the
// application object.
QStringList RegisterDesignFonts(const QString &folder = QString::fromLatin1(kWineFontFolder));

// Loads Qt's own translations (qtbase, qtwebengine) for locale from Qt's translations
// folder and installs them on the application, replacing those a previous call
// installed: the colour dialog, the context menus and the message boxes' buttons then
// speak the user's language. The window's own captions are not translated. Returns the
// catalogues loaded (none for English, or when qt6-translations-l10n is missing). Needs the
// application object; the translations end with it.
QStringList InstallQtTranslations(const QLocale &locale = QLocale());

// Creates the Qt application object, with what must be set before it first
// (TApplication::SetStartAttributes), registers the design's font (RegisterDesignFonts),
// loads Qt's own texts for the user's locale (InstallQtTranslations).
std::unique_ptr<QApplication> StartApplication(int &argc, char **argv);

} // namespace tintora::ui
