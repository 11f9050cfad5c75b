// SPDX-License-Identifier: MIT
#include "Controls.h"

#include "Accessibility.h"
#include "Colors.h"

#include <QApplication>
#include <QColorDialog>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QScreen>

namespace tintora::ui {

TForm::TForm(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
  AdoptAccessible(this);
  SetColor(clBtnFace);
}

void TForm::SetClientSize(int width, int height) {
  // Set before the resize, since resizeEvent measures from it: with the old size still here,
  // anchored controls would be shifted by the difference.
  designClient_ = QSize(width, height);
  setFixedSize(width, height);
}

void TForm::SetColor(TColor color) {
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ToQColor(color));
  setPalette(pal);
  setAutoFillBackground(true);
}

void TForm::Place(QWidget *control, int left, int top, int width, int height, TAnchors anchors) {
  control->setGeometry(left, top, width, height);
  // Controls anchored left and top keep their geometry at any form size, so only the others are
  // recorded for resizeEvent.
  if (anchors != (akLeft | akTop))
    anchored_.push_back({control, QRect(left, top, width, height), anchors});
}

void TForm::SetTabOrder(std::vector<QWidget *> controls) {
  tabOrder_.assign(controls.begin(), controls.end());
}

bool TForm::focusNextPrevChild(bool next) {
  const auto n = static_cast<int>(tabOrder_.size());
  QWidget *focus = QApplication::focusWidget();
  int at = -1;
  for (int i = 0; i < n && focus != nullptr; ++i) {
    QWidget *w = tabOrder_[static_cast<std::size_t>(i)];
    // The focus may sit in a child of a listed control, which then counts as that control.
    if (w != nullptr && (w == focus || w->isAncestorOf(focus))) at = i;
  }
  if (n == 0 || at < 0) return QWidget::focusNextPrevChild(next);
  for (int step = 1; step <= n; ++step) {
    // Adding n before the second remainder keeps the index in range going backwards: with n = 3
    // and at = 0, step 1 gives -1, then 2. Step n comes back to the starting control.
    const int i = ((at + (next ? step : -step)) % n + n) % n;
    QWidget *w = tabOrder_[static_cast<std::size_t>(i)];
    if (w != nullptr && w->isVisibleTo(this) && w->isEnabled() && w->focusPolicy() & Qt::TabFocus) {
      w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
  }
  // With no control to take it, the focus stays put; true keeps Qt from looking for a candidate
  // outside the list.
  return true;
}

void TForm::showEvent(QShowEvent *event) {
  // Only the first show centres the form; a later one leaves it where the user moved it.
  if (!centred_) {
    centred_ = true;
    if (QScreen *screen = this->screen()) {
      QRect frame = frameGeometry();
      frame.moveCenter(screen->availableGeometry().center());
      move(frame.topLeft());
    }
  }
  QWidget::showEvent(event);
}

void TForm::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // No design size is set before SetClientSize, so there is nothing to measure from.
  if (designClient_.isEmpty()) return;
  const int dx = width() - designClient_.width();
  const int dy = height() - designClient_.height();
  for (const Anchored &a : anchored_) {
    if (a.control.isNull()) continue;
    // Starts from the design rectangle, not the current one, so repeated resizes add up no error.
    // If the form grows from 300 to 320 wide, dx is 20: a control anchored right only moves 20 to
    // the right, one anchored left and right becomes 20 wider.
    QRect r = a.design;
    if ((a.anchors & akRight) != 0) {
      if ((a.anchors & akLeft) != 0)
        r.setWidth(r.width() + dx);
      else
        r.moveLeft(r.left() + dx);
    }
    if ((a.anchors & akBottom) != 0) {
      if ((a.anchors & akTop) != 0)
        r.setHeight(r.height() + dy);
      else
        r.moveTop(r.top() + dy);
    }
    a.control->setGeometry(r);
  }
}

// ---- controls ----------------------------------------------------------------------

TLabel::TLabel(const QString &caption, QWidget *parent) : QLabel(caption, parent) {
  AdoptAccessible(this);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setTextFormat(Qt::PlainText);
}

void TLabel::SetColor(TColor color) {
  QPalette pal = palette();
  // The colour is resolved here, once: a system colour does not follow a later palette change
  // until this is called again.
  pal.setColor(QPalette::Window, ToQColor(color));
  setPalette(pal);
  setAutoFillBackground(true);
}

void TLabel::SetFontColor(TColor color) {
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, ToQColor(color));
  setPalette(pal);
}

bool TLabel::ReportsClicks() const {
  return isSignalConnected(QMetaMethod::fromSignal(&TLabel::Click));
}

void TLabel::mousePressEvent(QMouseEvent *event) {
  pressed_ = event->button() == Qt::LeftButton;
  QLabel::mousePressEvent(event);
}

void TLabel::mouseReleaseEvent(QMouseEvent *event) {
  // A click needs a left press and a left release, both on the label; dragging off before the
  // release cancels it.
  const bool click =
      pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  QLabel::mouseReleaseEvent(event);
  if (click) emit Click();
}

TShape::TShape(QWidget *parent) : QWidget(parent) { AdoptAccessible(this); }

void TShape::SetBrushColor(TColor color) {
  // Kept unresolved; paintEvent resolves a system colour at each painting.
  brushColor_ = color;
  update();
}

void TShape::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(ToQColor(brushColor_));
  // A one-pixel outline reaches one pixel past the rectangle's size, so a width of 20 needs 19
  // here to keep the right edge at x = 19, inside the widget.
  p.drawRect(QRect(0, 0, width() - 1, height() - 1));
}

void TShape::mousePressEvent(QMouseEvent *event) {
  const QPoint at = event->position().toPoint();
  emit MouseDown(event->button(), event->modifiers(), at.x(), at.y());
}

TMemo::TMemo(QWidget *parent) : MemoView(parent) {}

void TMemo::SetScrollBars(TScrollStyle style) {
  const bool h = style == ssHorizontal || style == ssBoth;
  const bool v = style == ssVertical || style == ssBoth;
  setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(v ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

TButton::TButton(const QString &caption, QWidget *parent) : QPushButton(caption, parent) {}

void TButton::keyPressEvent(QKeyEvent *event) {
  // A push button outside a dialog takes only Space; Return and keypad Enter click
  // the focused button too, as on the desktop the window's design comes from.
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // Keypad Enter carries KeypadModifier, which is masked out; with Ctrl, Shift or Alt held the key
  // goes to the base class.
  if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    // A held key clicks once; its repeats are accepted without a click.
    if (!event->isAutoRepeat()) click();
    event->accept();
    return;
  }
  QPushButton::keyPressEvent(event);
}

TProgressBar::TProgressBar(QWidget *parent) : QProgressBar(parent) {
  setRange(0, 100);
  setValue(0);
  setTextVisible(false);
}

TColorDialog::TColorDialog(QObject *parent) : QObject(parent) {}

bool TColorDialog::Execute() {
  QWidget *owner = qobject_cast<QWidget *>(parent());
  if (runner_) return runner_(owner, Color);
  const QColor chosen = QColorDialog::getColor(ToQColor(Color), owner);
  // A cancelled dialog returns an invalid colour, and Color keeps its value.
  if (!chosen.isValid()) return false;
  // Confirming replaces a system colour reference by the plain colour chosen.
  Color = FromQColor(chosen);
  return true;
}

} // namespace tintora::ui
