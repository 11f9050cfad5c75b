// SPDX-License-Identifier: MIT
#include "KeymapRepairFilter.h"

#include "Application.h"
#include "RecordingSession.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

#include <xcb/xcb.h>

#include <optional>
#include <utility>

// Xlib's name of one of its displays (its header's macros clash with Qt's names).
extern "C" char *XDisplayString(Display *display);

namespace tintora::ui {

KeymapRepairFilter::KeymapRepairFilter(std::shared_ptr<KeymapHistory> history,
                                       MarkerSender sendMarker, QObject *parent)
    : QObject(parent), history_(std::move(history)), sendMarker_(std::move(sendMarker)) {}

bool KeymapRepairFilter::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
  // Qt delivers a key from the server to a window, which hands the same event to its focus
  // widget; reading it there only, its replacement takes Qt's own way once.
  if (!watched->isWindowType()) return false;
  auto *key = static_cast<QKeyEvent *>(event);
  if (key == replacement_ || key->nativeScanCode() == 0 || key->nativeScanCode() > 255 ||
      key->timestamp() == 0)
    return false;
  const auto time = static_cast<uint32_t>(key->timestamp());
  const uint32_t keycode = key->nativeScanCode();
  // No key from before this one comes any more: the changes up to it start ageing.
  history_->Read(time, KeymapHistory::Clock::now());
  // Qt's reading holds, at no cost, unless it gave no key code or a tool remapped the
  // keycode lately: the keys of a keyboard (arrows, modifiers, function keys, letters)
  // pass here. Whether the keycode was remapped after the key is known only once the
  // marker is recorded: the recording thread may not have read the latest changes yet.
  const bool noKey = key->key() == 0;
  if (!noKey && !history_->Covers(keycode)) return false;
  // The server handled every change before the key before it made the key's event, and
  // the event reached us before we send the marker; the requests of all clients are
  // recorded in the order the server handled them. So once the marker was recorded, so
  // was every change before the key. A marker sent before the recording began might be
  // handled before it: none is sent then.
  if (!history_->WaitForRecording(kWait)) return false;
  ++markersSent_;
  history_->WaitForMarker(sendMarker_(), kWait);
  const std::optional<KeyTranslation> t =
      history_->Translate({key->type() == QEvent::KeyPress, time, static_cast<uint8_t>(keycode)},
                          key->nativeModifiers());
  if (!t || t->text.isEmpty()) return false;
  // A key with a key code is read again only when Qt may have read a later keystroke's
  // mapping and gave another symbol; else Qt's reading, which knows the whole keyboard
  // (levels, layouts changed by other means than core mapping changes), stays.
  if (!noKey && (!t->remappedLater || t->keysym == key->nativeVirtualKey())) return false;
  QKeyEvent replacement(key->type(), t->key, key->modifiers(), keycode, t->keysym,
                        key->nativeModifiers(), t->text, key->isAutoRepeat(),
                        static_cast<quint16>(t->text.size()), key->device());
  replacement.setTimestamp(key->timestamp());
  replacement_ = &replacement;
  QCoreApplication::sendEvent(watched, &replacement);
  replacement_ = nullptr;
  key->setAccepted(replacement.isAccepted());
  return true;
}

KeymapRepairFilter *InstallKeymapHistory(QCoreApplication &app) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  Display *display = x11 != nullptr ? x11->display() : nullptr;
  if (display == nullptr) return nullptr;
  auto history = std::make_shared<KeymapHistory>();
  auto *recorder = new RecordingSession(history, &app);
  if (!recorder->Start(XDisplayString(display),
                       xcb_get_setup(x11->connection())->resource_id_base)) {
    delete recorder;
    return nullptr;
  }
  recorder->SetConnection(x11->connection());
  QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, recorder,
                   [recorder] { Application().Guard([&] { recorder->FocusChanged(); }); });
  recorder->FocusChanged();
  // The filter is the recorder's child: it never sends a marker on a closed connection.
  auto *filter = new KeymapRepairFilter(
      history, [recorder] { return recorder->SendMarker(); }, recorder);
  app.installEventFilter(filter);
  return filter;
}

} // namespace tintora::ui
