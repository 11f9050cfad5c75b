// SPDX-License-Identifier: MIT
#include "MemoAccessible.h"

#include "MemoView.h"

#include <QAccessibleWidget>

#include <algorithm>

namespace tintora::ui {

namespace {

// A memo: a multi-line text, read-only or editable, named after its label.
class MemoAccessible : public QAccessibleWidget,
                       public QAccessibleTextInterface,
                       public QAccessibleEditableTextInterface {
public:
  explicit MemoAccessible(MemoView *view) : QAccessibleWidget(view, QAccessible::EditableText) {}

  void *interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface *>(this);
    if (type == QAccessible::EditableTextInterface && !View()->IsReadOnly())
      return static_cast<QAccessibleEditableTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.readOnly = View()->IsReadOnly();
    s.editable = !View()->IsReadOnly();
    s.multiLine = true;
    s.selectableText = true;
    return s;
  }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return View()->Text();
    return QAccessibleWidget::text(t); // the name: the accessible name, or the label's caption
  }

  void deleteText(int start, int end) override { replaceText(start, end, QString()); }
  void insertText(int offset, const QString &text) override { replaceText(offset, offset, text); }
  void replaceText(int start, int end, const QString &text) override {
    if (!Inside(start) || !Inside(end)) return;
    View()->SetSelection(start, end);
    View()->Insert(text);
  }

  // The text, with its line breaks as CR LF, in UTF-16 offsets.
  void selection(int index, int *start, int *end) const override {
    *start = *end = 0;
    const MemoDocument &model = View()->Document();
    if (index != 0 || !model.HasSelection()) return;
    *start = static_cast<int>(model.Selection().from);
    *end = static_cast<int>(model.Selection().to);
  }
  int selectionCount() const override { return View()->Document().HasSelection() ? 1 : 0; }
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int index) override {
    if (index == 0) View()->SetSelection(View()->CursorPosition(), View()->CursorPosition());
  }
  void setSelection(int index, int start, int end) override {
    if (index == 0 && Inside(start) && Inside(end)) View()->SetSelection(start, end);
  }
  int cursorPosition() const override { return static_cast<int>(View()->CursorPosition()); }
  void setCursorPosition(int position) override {
    if (Inside(position)) View()->SetSelection(position, position);
  }
  QString text(int start, int end) const override {
    const QString &all = View()->Layout().Text();
    start = std::clamp(start, 0, static_cast<int>(all.size()));
    end = std::clamp(end < 0 ? static_cast<int>(all.size()) : end, start,
                     static_cast<int>(all.size()));
    return all.mid(start, end - start);
  }
  int characterCount() const override { return static_cast<int>(View()->Layout().Text().size()); }
  QRect characterRect(int offset) const override {
    if (!Inside(offset)) return {};
    const QRect r = View()->CharacterRect(offset);
    return QRect(View()->viewport()->mapToGlobal(r.topLeft()), r.size());
  }
  int offsetAtPoint(const QPoint &point) const override {
    const QPoint at = View()->viewport()->mapFromGlobal(point);
    if (!View()->viewport()->rect().contains(at)) return -1;
    return static_cast<int>(View()->PositionAt(at));
  }
  void scrollToSubstring(int start, int end) override {
    View()->EnsureVisible(end);
    View()->EnsureVisible(start);
  }
  QString attributes(int offset, int *start, int *end) const override {
    // One run: the whole text has the memo's font and colours.
    Q_UNUSED(offset);
    *start = 0;
    *end = characterCount();
    return {};
  }

private:
  // Whether an offset is one of the text's positions (its end included); an offset
  // outside them is refused.
  bool Inside(int offset) const { return offset >= 0 && offset <= characterCount(); }
  MemoView *View() const { return static_cast<MemoView *>(widget()); }
};

QAccessibleInterface *Factory(const QString &className, QObject *object) {
  // Qt asks for each class from the object's own up its base classes, so a class
  // derived from the view comes here as MemoView.
  if (className == QLatin1String(MemoView::staticMetaObject.className()))
    return new MemoAccessible(static_cast<MemoView *>(object));
  return nullptr;
}

} // namespace

void AdoptAccessibleWith(QObject *object, AccessibleFactory factory) {
  QAccessible::installFactory(factory); // Qt keeps a factory once, however often given
  if (QAccessibleInterface *made = QAccessible::queryAccessibleInterface(object))
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void AdoptMemoAccessible(MemoView *view) { AdoptAccessibleWith(view, Factory); }

} // namespace tintora::ui
