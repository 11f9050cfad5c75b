// SPDX-License-Identifier: MIT
#include "FocusGuard.h"

#include <QApplication>
#include <QChildEvent>
#include <QFocusEvent>
#include <QWidget>

namespace tintora::ui {

FocusGuard::FocusGuard(QWidget *view, const QObject *unwatched)
    : view_(view), unwatched_(unwatched) {
  view->installEventFilter(this);
  connect(qApp, &QApplication::focusChanged, this, &FocusGuard::FocusChanged);
}

FocusGuard::~FocusGuard() { view_->removeEventFilter(this); }

// The engine focuses the view or its surface by itself (a new renderer, a navigation)
// with no reason of the user's: the focus goes back to the widget that had it. Focus
// moving inside the view, which the user gave it, stays.
bool FocusGuard::GiveFocusBack(QEvent *event) {
  if (event->type() != QEvent::FocusIn || focused_ ||
      static_cast<QFocusEvent *>(event)->reason() != Qt::OtherFocusReason || !outside_ ||
      outside_->window() != view_->window() || !outside_->isVisible() || !outside_->isEnabled())
    return false;
  outside_->setFocus(Qt::OtherFocusReason);
  return true;
}

bool FocusGuard::eventFilter(QObject *watched, QEvent *event) {
  // The engine's surfaces (a new one for each renderer) are watched as they come.
  if (watched == view_ && event->type() == QEvent::ChildAdded) {
    QObject *child = static_cast<QChildEvent *>(event)->child();
    if (child != unwatched_) child->installEventFilter(this);
  }
  if (watched == unwatched_) return false;
  return GiveFocusBack(event);
}

bool FocusGuard::Holds(const QWidget *widget) const {
  return widget == view_ || view_->isAncestorOf(widget);
}

void FocusGuard::FocusChanged(QWidget *, QWidget *now) {
  if (now == nullptr) return; // the window lost the focus; it comes back where it was
  focused_ = Holds(now);
  if (!focused_) outside_ = now;
}

} // namespace tintora::ui
