// SPDX-License-Identifier: MIT
#include "Accessibility.h"

#include "Colors.h"
#include "Controls.h"
#include "MemoAccessible.h" // AdoptAccessibleWith: one way to adopt any control

#include <QAccessibleWidget>
#include <QLabel>

namespace tintora::ui {

namespace {

// A swatch: a colour chooser that tells its colour and opens its dialog when pressed.
class SwatchAccessible : public QAccessibleWidget {
public:
  explicit SwatchAccessible(TShape *shape) : QAccessibleWidget(shape, QAccessible::ColorChooser) {}
  QString text(QAccessible::Text t) const override {
    // Both texts give the colour as #RRGGBB. ToQColor first resolves a system colour reference and
    // takes red from the low byte, so a brush colour of 0x0000FF is told as #FF0000.
    if (t == QAccessible::Description || t == QAccessible::Value)
      return ToQColor(Shape()->BrushColor()).name(QColor::HexRgb).toUpper();
    return QAccessibleWidget::text(t);
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString &name) override {
    // Sends the signal a mouse press sends, as a left press at 0, 0 without modifiers, so handlers
    // bound to MouseDown need no second path.
    if (name == pressAction()) emit Shape()->MouseDown(Qt::LeftButton, Qt::NoModifier, 0, 0);
  }

private:
  TShape *Shape() const { return static_cast<TShape *>(widget()); }
};

// A label: static text, or a link when it reports clicks (pressed as a click); it
// names its buddy.
class LabelAccessible : public QAccessibleWidget {
public:
  explicit LabelAccessible(TLabel *label) : QAccessibleWidget(label, QAccessible::StaticText) {}
  QAccessible::Role role() const override {
    // Asked anew on each query, because handlers are connected after the label's constructor has
    // run; the role given to the base class there is only a starting value.
    return Label()->ReportsClicks() ? QAccessible::Link : QAccessible::StaticText;
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return Label()->text();
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.linked = Label()->ReportsClicks();
    return s;
  }
  QList<QPair<QAccessibleInterface *, QAccessible::Relation>>
  relations(QAccessible::Relation match) const override {
    auto found = QAccessibleWidget::relations(match);
    // The buddy is added only when the caller's filter asks for Labelled, and after whatever
    // relations the base class found.
    if ((match & QAccessible::Labelled) && Label()->buddy() != nullptr)
      found.append(
          {QAccessible::queryAccessibleInterface(Label()->buddy()), QAccessible::Labelled});
    return found;
  }
  QStringList actionNames() const override {
    return Label()->ReportsClicks() ? QStringList{pressAction()} : QStringList{};
  }
  void doAction(const QString &name) override {
    if (name == pressAction() && Label()->ReportsClicks()) emit Label()->Click();
  }

private:
  TLabel *Label() const { return static_cast<TLabel *>(widget()); }
};

// Qt offers the object's own class name first, then those of its base classes, so a form derived
// from TForm is matched at TForm's turn. The exact match on the name is what makes each
// static_cast valid; nullptr leaves the object to other factories.
QAccessibleInterface *Factory(const QString &className, QObject *object) {
  if (className == QLatin1String(TShape::staticMetaObject.className()))
    return new SwatchAccessible(static_cast<TShape *>(object));
  if (className == QLatin1String(TLabel::staticMetaObject.className()))
    return new LabelAccessible(static_cast<TLabel *>(object));
  if (className == QLatin1String(TForm::staticMetaObject.className()))
    return new QAccessibleWidget(static_cast<TForm *>(object), QAccessible::Window);
  return nullptr;
}

} // namespace

void AdoptAccessible(QObject *control) { AdoptAccessibleWith(control, Factory); }

} // namespace tintora::ui
