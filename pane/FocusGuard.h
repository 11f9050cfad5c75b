// SPDX-License-Identifier: MIT
// The keyboard focus of a browser view taken only from the user: the engine focuses the
// view or its surfaces by itself (a new renderer, a navigation), and that focus goes back.
#pragma once

#include <QObject>
#include <QPointer>

class QEvent;
class QWidget;

namespace tintora::ui {

// Watches `view` and its children (the engine's surfaces, a new one for each renderer; all
// but `unwatched`) for focus they take with no reason of the user's (Qt::OtherFocusReason)
// while the focus is outside the view: that focus goes back to the widget outside the view
// that had it last, when it is still in the view's window, shown and enabled. Focus moving
// inside the view, which the user gave it, stays. Lives no longer than `view`.
class FocusGuard : public QObject {
public:
  FocusGuard(QWidget *view, const QObject *unwatched);
  ~FocusGuard() override;
  FocusGuard(const FocusGuard &) = delete;
  FocusGuard &operator=(const FocusGuard &) = delete;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void FocusChanged(QWidget *old, QWidget *now);
  bool Holds(const QWidget *widget) const;
  bool GiveFocusBack(QEvent *event);

  QWidget *view_;
  const QObject *unwatched_;
  QPointer<QWidget> outside_; // the focus widget outside the view, given back its focus
  bool focused_ = false;      // the focus is in the view
};

} // namespace tintora::ui
