// SPDX-License-Identifier: MIT
#include "AboveOwner.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

namespace tintora::ui {

namespace {

// Watches the owner's native window; lives as long as the box (its parent), and Qt drops
// the filter with it.
class OwnerWatch : public QObject {
public:
  OwnerWatch(QWidget *box, QWidget *owner) : QObject(box), box_(box), owner_(owner) {
    owner->installEventFilter(this);
  }

  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched != owner_ || event->type() != QEvent::WinIdChange) return false;
    const WId ownerId = owner_->internalWinId();
    const WId boxId = box_->internalWinId();
    if (ownerId == 0 || boxId == 0) return false; // no native window yet
    if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
      const auto transientFor = static_cast<xcb_window_t>(ownerId);
      xcb_change_property(x11->connection(), XCB_PROP_MODE_REPLACE,
                          static_cast<xcb_window_t>(boxId), XCB_ATOM_WM_TRANSIENT_FOR,
                          XCB_ATOM_WINDOW, 32, 1, &transientFor);
    }
    // The owner's new window is mapped after this event: the box goes over it after that.
    QMetaObject::invokeMethod(box_, &QWidget::raise, Qt::QueuedConnection);
    return false;
  }

private:
  QWidget *box_;
  QWidget *owner_;
};

} // namespace

void KeepAboveOwner(QWidget *box, QWidget *owner) { new OwnerWatch(box, owner); }

} // namespace tintora::ui
