// SPDX-License-Identifier: MIT
#include "KeymapHistory.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <xcb/xcb.h>
// The extension's header names a member `explicit`, a C++ keyword.
#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <cerrno>
#include <cstdlib>
#include <thread>
#include <vector>

namespace tintora::ui {

namespace {

// Whether server time a is at or before server time b; the X server's millisecond clock
// wraps around after 49 days.
bool AtOrBefore(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) <= 0; }

// Qt's key code for a key that types `text`: the upper-case form of its first character,
// a digit's Qt digit key.
int QtKeyFor(const QString &text) {
  if (text.isEmpty()) return 0;
  if (text.front().isDigit()) return Qt::Key_0 + text.front().digitValue();
  const QString upper = text.toUpper();
  if (upper.size() > 1 && upper[0].isHighSurrogate() && upper[1].isLowSurrogate())
    return static_cast<int>(QChar::surrogateToUcs4(upper[0], upper[1]));
  return upper[0].unicode();
}

KeyTranslation TranslateWith(xkb_keymap *keymap, uint32_t keycode, uint32_t state) {
  KeyTranslation out;
  std::unique_ptr<xkb_state, decltype(&xkb_state_unref)> xs(xkb_state_new(keymap),
                                                            &xkb_state_unref);
  if (!xs) return out;
  // The core state: the eight real modifiers in the low byte, the group in bits 13-14.
  xkb_state_update_mask(xs.get(), state & 0xffu, 0, 0, 0, 0, (state >> 13) & 3u);
  out.keysym = xkb_state_key_get_one_sym(xs.get(), keycode);
  if (out.keysym == XKB_KEY_NoSymbol) return out;
  const int size = xkb_state_key_get_utf8(xs.get(), keycode, nullptr, 0);
  if (size > 0) {
    std::vector<char> utf8(static_cast<std::size_t>(size) + 1);
    xkb_state_key_get_utf8(xs.get(), keycode, utf8.data(), utf8.size());
    out.text = QString::fromUtf8(utf8.data(), size);
  }
  out.key = QtKeyFor(out.text);
  return out;
}

} // namespace

void KeymapHistory::Add(std::optional<uint32_t> time, std::shared_ptr<xkb_keymap> keymap) {
  Entry dropped; // released after the lock
  std::lock_guard lock(mutex_);
  entries_.push_back({time, std::move(keymap)});
  if (entries_.size() > kCapacity) {
    dropped = std::move(entries_.front());
    entries_.pop_front();
  }
}

std::optional<KeyTranslation> KeymapHistory::Translate(uint32_t time, uint32_t keycode,
                                                       uint32_t state) const {
  // The candidates, latest first: every entry of the key's millisecond and the last one
  // before it (an entry without a time is before every time).
  std::vector<std::shared_ptr<xkb_keymap>> candidates;
  {
    std::lock_guard lock(mutex_);
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
      if (it->time && !AtOrBefore(*it->time, time)) continue;
      candidates.push_back(it->keymap);
      if (!it->time || *it->time != time) break;
    }
  }
  // The latest candidate that gives a symbol; else the latest, when it is known.
  std::optional<KeyTranslation> latest;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (!candidates[i]) continue;
    KeyTranslation t = TranslateWith(candidates[i].get(), keycode, state);
    if (t.keysym != XKB_KEY_NoSymbol) return t;
    if (i == 0) latest = std::move(t);
  }
  return latest;
}

std::size_t KeymapHistory::Size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

KeymapRepairFilter::KeymapRepairFilter(std::shared_ptr<const KeymapHistory> history,
                                       QObject *parent)
    : QObject(parent), history_(std::move(history)) {}

bool KeymapRepairFilter::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
  auto *key = static_cast<QKeyEvent *>(event);
  if (key->nativeScanCode() == 0 || key->timestamp() == 0) return false;
  const std::optional<KeyTranslation> t = history_->Translate(
      static_cast<uint32_t>(key->timestamp()), key->nativeScanCode(), key->nativeModifiers());
  // The same keysym: Qt read the key with the right map. No text: nothing is lost that
  // a replacement could bring.
  if (!t || t->keysym == key->nativeVirtualKey() || t->text.isEmpty()) return false;
  QKeyEvent replacement(key->type(), t->key, key->modifiers(), key->nativeScanCode(), t->keysym,
                        key->nativeModifiers(), t->text, key->isAutoRepeat(),
                        static_cast<quint16>(t->text.size()), key->device());
  replacement.setTimestamp(key->timestamp());
  QCoreApplication::sendEvent(watched, &replacement);
  key->setAccepted(replacement.isAccepted());
  return true;
}

namespace {

// Reads the core keyboard's map on a connection of its own, at start and at each
// change, and adds it to a history; a thread waits for the changes.
class KeymapWatcher : public QObject {
public:
  KeymapWatcher(std::shared_ptr<KeymapHistory> history, QObject *parent)
      : QObject(parent), history_(std::move(history)) {}
  ~KeymapWatcher() override {
    if (thread_.joinable()) {
      const uint64_t one = 1;
      if (write(wake_, &one, sizeof one) < 0) std::abort(); // the thread would never end
      thread_.join();
    }
    if (wake_ >= 0) close(wake_);
    if (connection_ != nullptr) xcb_disconnect(connection_);
  }
  KeymapWatcher(const KeymapWatcher &) = delete;
  KeymapWatcher &operator=(const KeymapWatcher &) = delete;

  // Connects, selects the keyboard extension's notices of a new keyboard and of a map
  // change, reads the map in force and starts the thread. False on any failure.
  bool Start() {
    context_->context = xkb_context_new(static_cast<xkb_context_flags>(
        XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    if (context_->context == nullptr) return false;
    connection_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection_)) return false;
    if (!xkb_x11_setup_xkb_extension(
            connection_, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &baseEvent_, nullptr))
      return false;
    device_ = xkb_x11_get_core_keyboard_device_id(connection_);
    if (device_ < 0) return false;
    constexpr uint16_t events =
        XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    constexpr uint16_t parts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                               XCB_XKB_MAP_PART_MODIFIER_MAP |
                               XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS |
                               XCB_XKB_MAP_PART_KEY_BEHAVIORS | XCB_XKB_MAP_PART_VIRTUAL_MODS |
                               XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    xcb_void_cookie_t selected = xcb_xkb_select_events_checked(
        connection_, XCB_XKB_ID_USE_CORE_KBD, events, 0, events, parts, parts, nullptr);
    if (xcb_generic_error_t *error = xcb_request_check(connection_, selected)) {
      std::free(error);
      return false;
    }
    if (!RecordFirst()) return false;
    wake_ = eventfd(0, EFD_CLOEXEC);
    if (wake_ < 0) return false;
    thread_ = std::thread(&KeymapWatcher::Run, this);
    return true;
  }

private:
  // Reads the map in force, as the one found at start.
  bool RecordFirst() {
    std::shared_ptr<xkb_keymap> keymap = ReadKeymap();
    history_->Add(std::nullopt, keymap);
    return keymap != nullptr;
  }

  // Reads the map in force. The maps share one xkb_context, whose count of references
  // is not atomic: a map is built and released under the context's lock.
  std::shared_ptr<xkb_keymap> ReadKeymap() {
    std::unique_lock lock(context_->mutex);
    xkb_keymap *keymap = xkb_x11_keymap_new_from_device(context_->context, connection_, device_,
                                                        XKB_KEYMAP_COMPILE_NO_FLAGS);
    lock.unlock();
    if (keymap == nullptr) return nullptr;
    return {keymap, [context = context_](xkb_keymap *k) {
              std::lock_guard released(context->mutex);
              xkb_keymap_unref(k);
            }};
  }

  // Takes every event received or waiting on the connection and adds the server time of
  // each change of the core keyboard's map to `before`, or, with a request's sequence
  // number, to `after` when the server made the change after it handled that request.
  void TakeChanges(std::vector<uint32_t> &before, std::vector<uint32_t> &after,
                   std::optional<uint16_t> request) {
    while (xcb_generic_event_t *event = xcb_poll_for_event(connection_)) {
      bool change = false;
      if ((event->response_type & 0x7f) == baseEvent_) {
        const auto *notice = reinterpret_cast<const xcb_xkb_map_notify_event_t *>(event);
        change = notice->deviceID == device_ && (notice->xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY ||
                                                 notice->xkbType == XCB_XKB_MAP_NOTIFY);
        // An event carries the sequence number of the last request the server handled.
        const bool late = request && static_cast<int16_t>(
                                         static_cast<uint16_t>(notice->sequence - *request)) >= 0;
        if (change) (late ? after : before).push_back(notice->time);
      }
      std::free(event);
    }
  }

  // Reads the map after the changes in `pending` and keeps it from the latest one's time
  // on. The notices that come meanwhile tell which changes the map already has (the
  // server made them before it answered) and which it has not (they stay in `pending`).
  // When one map has several changes, the maps between them were never read: from the
  // first change to the last, the history holds no map.
  void Record(std::vector<uint32_t> &pending) {
    // The map's first request follows this one.
    const auto marker = static_cast<uint16_t>(xcb_no_operation(connection_).sequence + 1);
    std::shared_ptr<xkb_keymap> keymap = ReadKeymap();
    std::vector<uint32_t> later;
    TakeChanges(pending, later, marker);
    if (!keymap || pending.front() != pending.back()) history_->Add(pending.front(), nullptr);
    if (keymap) history_->Add(pending.back(), std::move(keymap));
    pending = std::move(later);
  }

  void Run() {
    // The thread must read a map within the few milliseconds a mapping lasts, also when
    // the machine is busy; it sleeps nearly always. Where the system allows it, it runs
    // before the program's other threads.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -10);
    pollfd fds[2] = {{xcb_get_file_descriptor(connection_), POLLIN, 0}, {wake_, POLLIN, 0}};
    std::vector<uint32_t> pending, none;
    for (;;) {
      TakeChanges(pending, none, std::nullopt);
      if (xcb_connection_has_error(connection_)) return;
      if (!pending.empty()) {
        Record(pending); // then look again for notices that came meanwhile
        continue;
      }
      if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
      if (fds[1].revents != 0) return;
    }
  }

  struct SharedContext {
    std::mutex mutex;
    xkb_context *context = nullptr;
    SharedContext() = default;
    SharedContext(const SharedContext &) = delete;
    SharedContext &operator=(const SharedContext &) = delete;
    ~SharedContext() { xkb_context_unref(context); }
  };

  std::shared_ptr<KeymapHistory> history_;
  std::shared_ptr<SharedContext> context_ = std::make_shared<SharedContext>();
  xcb_connection_t *connection_ = nullptr;
  int32_t device_ = -1;
  uint8_t baseEvent_ = 0;
  int wake_ = -1;
  std::thread thread_;
};

} // namespace

bool InstallKeymapHistory(QCoreApplication &app) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
  auto history = std::make_shared<KeymapHistory>();
  auto *watcher = new KeymapWatcher(history, &app);
  if (!watcher->Start()) {
    delete watcher;
    return false;
  }
  app.installEventFilter(new KeymapRepairFilter(history, &app));
  return true;
}

} // namespace tintora::ui
