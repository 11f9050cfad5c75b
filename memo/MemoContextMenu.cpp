// SPDX-License-Identifier: MIT
#include "MemoContextMenu.h"

#include "MemoControl.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>

namespace tintora::ui {

namespace {

// An entry of an edit box's context menu: Qt's own text in the user's language (from Qt's
// translations, in the context of Qt's edit box), followed after a tab by its shortcut as
// Qt's menus show it, unless the application hides shortcuts in context menus; the
// entry's name and its icon from the desktop's theme, as in Qt's box.
QAction *AddEntry(QMenu &menu, const char *text, QKeySequence::StandardKey key, const char *name,
                  const char *icon, bool enabled) {
  QString label = QCoreApplication::translate("QWidgetTextControl", text);
  if (key != QKeySequence::UnknownKey &&
      !QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus))
    label += QLatin1Char('\t') + QKeySequence(key).toString(QKeySequence::NativeText);
  QAction *action = menu.addAction(label);
  action->setObjectName(QString::fromLatin1(name));
  const QIcon themed = QIcon::fromTheme(QString::fromLatin1(icon));
  if (!themed.isNull()) action->setIcon(themed);
  action->setEnabled(enabled);
  return action;
}

} // namespace

std::unique_ptr<QMenu> CreateMemoContextMenu(MemoControl &control, QWidget *parent) {
  const MemoDocument &document = control.Document();
  const bool selected = document.HasSelection();
  const bool readOnly = control.IsReadOnly();
  auto menu = std::make_unique<QMenu>(parent);
  QMenu &m = *menu;
  MemoControl *c = &control;
  if (!readOnly) {
    QObject::connect(
        AddEntry(m, "&Undo", QKeySequence::Undo, "edit-undo", "edit-undo", document.CanUndo()),
        &QAction::triggered, c, &MemoControl::Undo);
    QObject::connect(
        AddEntry(m, "&Redo", QKeySequence::Redo, "edit-redo", "edit-redo", document.CanRedo()),
        &QAction::triggered, c, &MemoControl::Redo);
    m.addSeparator();
    QObject::connect(AddEntry(m, "Cu&t", QKeySequence::Cut, "edit-cut", "edit-cut", selected),
                     &QAction::triggered, c, &MemoControl::Cut);
  }
  QObject::connect(AddEntry(m, "&Copy", QKeySequence::Copy, "edit-copy", "edit-copy", selected),
                   &QAction::triggered, c, &MemoControl::Copy);
  if (!readOnly) {
    const QMimeData *clip = QGuiApplication::clipboard()->mimeData();
    QObject::connect(AddEntry(m, "&Paste", QKeySequence::Paste, "edit-paste", "edit-paste",
                              clip != nullptr && !clip->text().isEmpty()),
                     &QAction::triggered, c, &MemoControl::Paste);
    QObject::connect(
        AddEntry(m, "Delete", QKeySequence::UnknownKey, "edit-delete", "edit-delete", selected),
        &QAction::triggered, c, &MemoControl::DeleteSelection);
  }
  m.addSeparator();
  QObject::connect(AddEntry(m, "Select All", QKeySequence::SelectAll, "select-all",
                            "edit-select-all", !document.Text().isEmpty()),
                   &QAction::triggered, c, &MemoControl::SelectAll);
  return menu;
}

} // namespace tintora::ui
