// SPDX-License-Identifier: MIT
#include "KeymapHistory.h"

#include "Application.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

#include <xcb/record.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <xkbcommon/xkbcommon.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>

// Xlib's name of one of its displays (its header's macros clash with Qt's names).
extern "C" char *XDisplayString(Display *display);

namespace tintora::ui {

namespace {

constexpr uint8_t kChangeKeyboardMapping = 100; // the core requests' opcodes
constexpr uint8_t kGetInputFocus = 43;
constexpr uint32_t kShiftMask = 1u << 0, kLockMask = 1u << 1;
// The categories of a recorded block.
enum : uint8_t { kFromServer = 0, kFromClient = 1, kStartOfData = 4, kEndOfData = 5 };

// Whether server time a is at or before server time b; the X server's millisecond clock
// wraps around after 49 days. Also for request sequence numbers, which wrap the same way.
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

// The keysym of a keycode whose core list is `syms` under core state `state`, by the
// core protocol's rules: the group's pair (the first when the group has no symbol); a
// pair whose second is NoSymbol is the first's lower and upper case; Shift takes the
// second, Caps Lock the upper case.
uint32_t CoreKeysym(const uint32_t *syms, std::size_t count, uint32_t state) {
  const auto at = [&](std::size_t i) { return i < count ? syms[i] : 0u; };
  std::size_t group = std::size_t{2} * ((state >> 13) & 3u);
  if (at(group) == 0 && at(group + 1) == 0) group = 0;
  uint32_t lower = at(group), upper = at(group + 1);
  if (upper == 0) {
    upper = xkb_keysym_to_upper(lower);
    lower = xkb_keysym_to_lower(lower);
  }
  const uint32_t sym = (state & kShiftMask) ? upper : lower;
  return (state & kLockMask) ? xkb_keysym_to_upper(sym) : sym;
}

// Whether `change` gives keycode `keycode` its keysyms.
bool Covering(const MappingChange &change, uint32_t keycode) {
  const std::size_t per = change.keysymsPerKeycode;
  return keycode >= change.firstKeycode && per != 0 &&
         keycode - change.firstKeycode < change.keysyms.size() / per;
}

// Reads recorded protocol data: 16- and 32-bit fields in the recording connection's byte
// order (this machine's), or the other one for a swapped client's elements.
struct Reader {
  const uint8_t *data;
  std::size_t size;
  bool swapped;

  uint32_t U32(std::size_t at, bool elementOrder = true) const {
    uint32_t v;
    std::memcpy(&v, data + at, 4);
    return elementOrder && swapped ? __builtin_bswap32(v) : v;
  }
  uint16_t U16(std::size_t at) const {
    uint16_t v;
    std::memcpy(&v, data + at, 2);
    return swapped ? __builtin_bswap16(v) : v;
  }
};

} // namespace

void KeymapHistory::Open() {
  std::lock_guard lock(mutex_);
  if (state_ != State::Off || disabled_) return;
  state_ = State::Opened;
  ++request_;
}

void KeymapHistory::Close() {
  {
    std::lock_guard lock(mutex_);
    if (state_ == State::Off) return;
    state_ = State::Off;
    ++request_;
    changes_.clear();
    changesDropped_ = 0;
    ageing_ = 0;
    keys_.clear();
    lastMarker_.reset();
  }
  changed_.notify_all();
}

void KeymapHistory::Disable() {
  {
    std::lock_guard lock(mutex_);
    disabled_ = true;
  }
  Close();
}

void KeymapHistory::Begin(uint64_t request) {
  {
    std::lock_guard lock(mutex_);
    if (state_ != State::Opened || request != request_) return;
    state_ = State::Recording;
  }
  changed_.notify_all();
}

KeymapHistory::Wanted KeymapHistory::Request() const {
  std::lock_guard lock(mutex_);
  return {state_ != State::Off, request_};
}

KeymapHistory::State KeymapHistory::CurrentState() const {
  std::lock_guard lock(mutex_);
  return state_;
}

void KeymapHistory::AddChange(MappingChange change) {
  std::lock_guard lock(mutex_);
  if (state_ != State::Recording) return;
  changes_.push_back({std::move(change), std::nullopt});
}

void KeymapHistory::AddKey(DeliveredKey key) {
  std::lock_guard lock(mutex_);
  if (state_ != State::Recording) return;
  keys_.push_back({key, changesDropped_ + changes_.size()});
}

void KeymapHistory::Read(uint32_t time, Clock::time_point now) {
  bool started = false;
  std::function<void()> notice;
  {
    std::lock_guard lock(mutex_);
    started = ageing_ == 0;
    const std::size_t before = ageing_;
    for (; ageing_ < changes_.size() && AtOrBefore(changes_[ageing_].change.time, time); ++ageing_)
      changes_[ageing_].ageing = now;
    while (!keys_.empty() && !AtOrBefore(time, keys_.front().key.time))
      keys_.pop_front();
    started = started && ageing_ > before;
    if (started) notice = ageingNotice_;
  }
  if (notice) notice();
}

void KeymapHistory::SetAgeingNotice(std::function<void()> notice) {
  std::lock_guard lock(mutex_);
  ageingNotice_ = std::move(notice);
}

void KeymapHistory::AddMarker(uint32_t sequence) {
  {
    std::lock_guard lock(mutex_);
    if (state_ != State::Recording) return;
    if (!lastMarker_ || AtOrBefore(*lastMarker_, sequence)) lastMarker_ = sequence;
  }
  changed_.notify_all();
}

std::optional<KeymapHistory::Clock::time_point> KeymapHistory::Expire(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  while (ageing_ > 0 && *changes_.front().ageing < now - kKeep) {
    changes_.pop_front();
    ++changesDropped_;
    --ageing_;
  }
  if (ageing_ == 0) return std::nullopt;
  return *changes_.front().ageing + kKeep;
}

bool KeymapHistory::WaitForRecording(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, timeout, [&] { return state_ != State::Opened; });
  return state_ == State::Recording;
}

bool KeymapHistory::WaitForMarker(uint32_t sequence, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  const uint64_t request = request_;
  changed_.wait_for(lock, timeout, [&] {
    return state_ != State::Recording || request_ != request ||
           (lastMarker_ && AtOrBefore(sequence, *lastMarker_));
  });
  return state_ == State::Recording && request_ == request && lastMarker_ &&
         AtOrBefore(sequence, *lastMarker_);
}

std::optional<KeyTranslation> KeymapHistory::Translate(const DeliveredKey &key, uint32_t state) {
  std::optional<uint32_t> found; // the keysym of the last change before the key
  bool later = false;
  {
    std::lock_guard lock(mutex_);
    const auto kept = std::find_if(keys_.begin(), keys_.end(), [&](const KeptKey &k) {
      return k.key.press == key.press && k.key.time == key.time && k.key.keycode == key.keycode;
    });
    if (kept == keys_.end()) return std::nullopt;
    // The changes kept before the key, in the order they were recorded.
    const std::size_t before =
        kept->changesBefore > changesDropped_
            ? std::min<std::size_t>(kept->changesBefore - changesDropped_, changes_.size())
            : 0;
    keys_.erase(keys_.begin(), kept + 1);
    for (std::size_t i = changes_.size(); i-- > 0;) {
      const MappingChange &c = changes_[i].change;
      if (!Covering(c, key.keycode)) continue;
      if (i >= before) {
        later = true;
        continue;
      }
      const std::size_t per = c.keysymsPerKeycode;
      found = CoreKeysym(c.keysyms.data() + (key.keycode - c.firstKeycode) * per, per, state);
      break;
    }
  }
  if (!found) return std::nullopt;
  KeyTranslation out;
  out.keysym = *found;
  out.remappedLater = later;
  char utf8[8] = {};
  if (out.keysym != 0 && xkb_keysym_to_utf8(out.keysym, utf8, sizeof utf8) > 1)
    out.text = QString::fromUtf8(utf8);
  out.key = QtKeyFor(out.text);
  return out;
}

bool KeymapHistory::Covers(uint32_t keycode) const {
  std::lock_guard lock(mutex_);
  return std::any_of(changes_.begin(), changes_.end(),
                     [&](const Kept &kept) { return Covering(kept.change, keycode); });
}

std::size_t KeymapHistory::Size() const {
  std::lock_guard lock(mutex_);
  return changes_.size();
}

std::size_t KeymapHistory::KeysKept() const {
  std::lock_guard lock(mutex_);
  return keys_.size();
}

namespace {

// The events the server delivered, in `block`: each preceded by its server time when the
// element header asks for it (FromServerTime), in the recording connection's byte order; the
// event itself is in its client's order. An event is 32 bytes; a generic event and a reply
// carry as many 4-byte units more as their length field says.
void AddEvents(KeymapHistory &history, const RecordedBlock &block) {
  const std::size_t prefix = (block.elementHeader & XCB_RECORD_H_TYPE_FROM_SERVER_TIME) ? 4 : 0;
  const Reader r{block.data, block.size, block.clientSwapped};
  std::size_t at = 0;
  while (r.size - at >= prefix + 32) {
    at += prefix;
    const uint8_t type = r.data[at] & 0x7f;
    std::size_t length = 32;
    if (type == XCB_GE_GENERIC || type == 1 /* a reply */) length += std::size_t(r.U32(at + 4)) * 4;
    if (length > r.size - at) return;
    // A key event: its keycode in the detail byte, then its sequence number and its time.
    if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE)
      history.AddKey({type == XCB_KEY_PRESS, r.U32(at + 4), r.data[at + 1]});
    at += length;
  }
}

// The client requests in `block`: before each come, in this order and as the element header
// asks, its server time (FromClientTime), then its sequence number (FromClientSequence). These
// are in the recording connection's byte order; the request itself is in its client's order
// (`clientSwapped`).
void AddRequests(KeymapHistory &history, const RecordedBlock &block) {
  const uint8_t headers = block.elementHeader;
  const bool hasTime = headers & XCB_RECORD_H_TYPE_FROM_CLIENT_TIME;
  const bool hasSequence = headers & XCB_RECORD_H_TYPE_FROM_CLIENT_SEQUENCE;
  const Reader r{block.data, block.size, block.clientSwapped};
  std::size_t at = 0;
  while (at < r.size) {
    uint32_t time = block.serverTime;
    const std::size_t prefix = (hasTime ? 4 : 0) + (hasSequence ? 4 : 0);
    if (r.size - at < prefix + 4) return;
    if (hasTime) time = r.U32(at, false);
    const uint32_t sequence = hasSequence ? r.U32(at + prefix - 4, false) : 0;
    at += prefix;
    const std::size_t remaining = r.size - at;
    // A request: opcode, a data byte, its length in 4-byte units; a length of 0 is
    // followed by the real length (a big request), which also counts itself.
    std::size_t length = std::size_t(r.U16(at + 2)) * 4, body = at + 4;
    if (length == 0) {
      if (remaining < 8) return;
      length = std::size_t(r.U32(at + 4)) * 4;
      body = at + 8;
    }
    if (length < 4 || length > remaining) return;
    // ChangeKeyboardMapping: keycode count, then first keycode and keysyms per
    // keycode, two unused bytes, and count × per keysyms.
    const std::size_t end = at + length;
    if (r.data[at] == kChangeKeyboardMapping && end - body >= 4) {
      MappingChange change;
      change.time = time;
      change.firstKeycode = r.data[body];
      change.keysymsPerKeycode = r.data[body + 1];
      const std::size_t count = std::size_t(r.data[at + 1]) * change.keysymsPerKeycode;
      if (body + 4 + 4 * count > end) return;
      for (std::size_t i = 0; i < count; ++i)
        change.keysyms.push_back(r.U32(body + 4 + 4 * i));
      history.AddChange(std::move(change));
    } else if (r.data[at] == kGetInputFocus && hasSequence) {
      history.AddMarker(sequence);
    }
    at = end;
  }
}

} // namespace

void AddRecorded(KeymapHistory &history, const RecordedBlock &block) {
  // A block holds whole protocol elements of one category.
  if (block.category == kFromServer)
    AddEvents(history, block);
  else if (block.category == kFromClient)
    AddRequests(history, block);
}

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

namespace {

// The application's windows that get the keys because the pointer is in them: while the
// server's keyboard focus is PointerRoot (no window manager, or one whose focus follows
// the pointer), the top-level window under the pointer gets the keys. The server says so
// with the focus flag of the pointer's crossing events, and with focus events of the
// detail Pointer when the focus changes; the window loses the keys when the focus leaves
// it for another window; Qt counts a window focused only when the focus
// was set to that window itself. Reads these events from Qt's connection to the display
// before Qt handles them. Qt takes a window's enter event out of the queue when it handles
// the leave event before it, and hands it to no filter: a window left is therefore counted
// out only when the server says the pointer is not in it (any more) when the leave is read.
class PointerFocus : public QAbstractNativeEventFilter {
public:
  explicit PointerFocus(std::function<void()> changed) : changed_(std::move(changed)) {}

  // Reads the pointer's place on `connection`, the connection whose events come here.
  void SetConnection(xcb_connection_t *connection) { connection_ = connection; }

  bool Any() const { return !windows_.empty(); }

  bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override {
    if (eventType != "xcb_generic_event_t") return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    std::optional<bool> in;
    xcb_window_t window = 0;
    switch (event->response_type & 0x7f) {
    case XCB_FOCUS_IN: {
      const auto *focus = reinterpret_cast<const xcb_focus_in_event_t *>(event);
      if (focus->detail == XCB_NOTIFY_DETAIL_POINTER) in = true;
      window = focus->event;
      break;
    }
    case XCB_FOCUS_OUT: {
      // The focus left for another window (not one inside this one): the keys go there,
      // wherever the pointer is.
      const auto *focus = reinterpret_cast<const xcb_focus_out_event_t *>(event);
      if (focus->detail != XCB_NOTIFY_DETAIL_INFERIOR) in = false;
      window = focus->event;
      break;
    }
    case XCB_ENTER_NOTIFY:
    case XCB_LEAVE_NOTIFY: {
      // Crossings into and out of the window's own children do not move the keys.
      const auto *crossing = reinterpret_cast<const xcb_enter_notify_event_t *>(event);
      constexpr uint8_t kFocusFlag = 1; // the window is, or is inside, the focus
      if (crossing->detail != XCB_NOTIFY_DETAIL_INFERIOR &&
          (crossing->same_screen_focus & kFocusFlag) != 0) {
        window = crossing->event;
        in = (event->response_type & 0x7f) == XCB_ENTER_NOTIFY || PointerIn(crossing->root, window);
      }
      break;
    }
    default:
      break;
    }
    if (!in) return false;
    if (*in)
      windows_.insert(window);
    else
      windows_.erase(window);
    Application().Guard(changed_);
    return false;
  }

private:
  // Whether the pointer is in `window` or a window inside it, below `root`: the windows
  // under the pointer from the root down, one round trip each.
  bool PointerIn(xcb_window_t root, xcb_window_t window) const {
    if (connection_ == nullptr) return false;
    constexpr int kDepth = 16; // deeper than any window manager's frames
    xcb_window_t under = root;
    for (int i = 0; i < kDepth && under != XCB_WINDOW_NONE; ++i) {
      xcb_query_pointer_reply_t *reply =
          xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, under), nullptr);
      if (reply == nullptr) return false;
      const bool sameScreen = reply->same_screen != 0;
      under = reply->child;
      std::free(reply);
      if (!sameScreen) return false;
      if (under == window) return true;
    }
    return false;
  }

  std::function<void()> changed_;
  std::set<xcb_window_t> windows_;
  xcb_connection_t *connection_ = nullptr;
};

// Records the core keyboard mapping changes of all clients of a display into a history, the
// key events the server delivers to the application's own connection (in the server's order
// between the changes), and the markers (GetInputFocus requests) sent on a connection of its
// own, while the history is open; no device events, nothing delivered to another client and
// no other request. RECORD needs a connection that
// makes the context, enables and disables it, and one whose enabling request answers with
// the recorded data until the context is disabled; the markers go on a third one, the only
// client whose GetInputFocus requests the context records (the server does not record
// NoOperation, the cheapest request). A thread of its own owns the first two: it enables
// the context when the history opens, disables it when it closes (the server then records
// nothing), reads the data and drops the changes as they age.
class KeymapRecorder : public QObject {
public:
  KeymapRecorder(std::shared_ptr<KeymapHistory> history, QCoreApplication *app)
      : QObject(app), history_(std::move(history)) {
    history_->SetAgeingNotice([this] { Wake(); });
    // The filter leaves the application by itself when it goes.
    app->installNativeEventFilter(&pointerFocus_);
  }
  ~KeymapRecorder() override {
    history_->SetAgeingNotice({});
    if (thread_.joinable()) {
      quit_ = true;
      Wake();
      thread_.join();
    }
    if (control_ != nullptr) {
      if (context_ != 0) xcb_record_free_context(control_, context_);
      xcb_disconnect(control_);
    }
    if (data_ != nullptr) xcb_disconnect(data_);
    if (marker_ != nullptr) xcb_disconnect(marker_);
    if (wake_ >= 0) close(wake_);
  }
  KeymapRecorder(const KeymapRecorder &) = delete;
  KeymapRecorder &operator=(const KeymapRecorder &) = delete;

  // Reads the pointer's place on Qt's connection to the display.
  void SetConnection(xcb_connection_t *connection) { pointerFocus_.SetConnection(connection); }

  // Sends a marker request and returns its sequence number; its arrival in the recorded
  // data shows that every request the server handled before it was recorded.
  uint32_t SendMarker() {
    const xcb_get_input_focus_cookie_t marker = xcb_get_input_focus(marker_);
    xcb_discard_reply(marker_, marker.sequence);
    xcb_flush(marker_);
    return marker.sequence;
  }

  // Opens the history when a window of the application has the keyboard focus (the
  // thread then starts recording) and closes it otherwise (dropping what it kept; the
  // thread stops recording): the window Qt has focused, or one under the pointer while
  // the server gives the keys to the pointer's window.
  void FocusChanged() {
    if (QGuiApplication::focusWindow() != nullptr || pointerFocus_.Any())
      history_->Open();
    else
      history_->Close();
    Wake();
  }

  // Connects to display `display`, makes the context and starts the thread, which records
  // while the history is open; `application`: a resource id of the application's own
  // connection, whose delivered keys are recorded. False on any failure (no RECORD
  // extension, no display, a refused context).
  bool Start(const char *display, uint32_t application) {
    control_ = xcb_connect(display, nullptr);
    data_ = xcb_connect(display, nullptr);
    marker_ = xcb_connect(display, nullptr);
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (xcb_connection_has_error(control_) || xcb_connection_has_error(data_) ||
        xcb_connection_has_error(marker_) || wake_ < 0)
      return false;
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(control_, &xcb_record_id);
    if (ext == nullptr || !ext->present) return false;
    if (xcb_record_query_version_reply_t *v = xcb_record_query_version_reply(
            control_, xcb_record_query_version(control_, 1, 13), nullptr))
      std::free(v);
    else
      return false;
    const xcb_record_context_t context = xcb_generate_id(control_);
    // All clients: their mapping changes. Registered after, so that their ranges replace the
    // first ones for them: the marker connection, its mapping changes and markers; the
    // application's connection, its mapping changes and the keys delivered to it.
    xcb_record_range_t markers[2]{}, keys[2]{};
    markers[0].core_requests = {kChangeKeyboardMapping, kChangeKeyboardMapping};
    markers[1].core_requests = {kGetInputFocus, kGetInputFocus};
    keys[0].core_requests = markers[0].core_requests;
    keys[1].delivered_events = {XCB_KEY_PRESS, XCB_KEY_RELEASE};
    const xcb_record_client_spec_t all = XCB_RECORD_CS_ALL_CLIENTS;
    const xcb_record_client_spec_t self = xcb_get_setup(marker_)->resource_id_base;
    const auto headers = static_cast<xcb_record_element_header_t>(
        XCB_RECORD_H_TYPE_FROM_CLIENT_TIME | XCB_RECORD_H_TYPE_FROM_CLIENT_SEQUENCE);
    const xcb_void_cookie_t created =
        xcb_record_create_context_checked(control_, context, headers, 1, 1, &all, markers);
    xcb_generic_error_t *error = xcb_request_check(control_, created);
    if (error == nullptr) {
      context_ = context;
      error = xcb_request_check(control_, xcb_record_register_clients_checked(
                                              control_, context, headers, 1, 2, &self, markers));
    }
    if (error == nullptr)
      error =
          xcb_request_check(control_, xcb_record_register_clients_checked(
                                          control_, context, headers, 1, 2, &application, keys));
    if (error != nullptr) {
      std::free(error);
      return false;
    }
    thread_ = std::thread(&KeymapRecorder::Run, this);
    return true;
  }

private:
  void Wake() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wake_, &one, sizeof one);
  }

  void Run() {
    std::optional<uint64_t> enabled; // the request the enabled context records for
    bool started = false;            // its data began: the server enabled the context
    bool disabling = false;
    xcb_record_enable_context_cookie_t cookie{};
    // The context is disabled only once the data began: the enabling and the disabling go
    // on two connections, and a disabling the server handled first would do nothing, the
    // context then recording with no end.
    const auto mustDisable = [&] {
      const KeymapHistory::Wanted wanted = history_->Request();
      return enabled && started && !disabling &&
             (quit_ || !wanted.open || wanted.request != *enabled);
    };
    for (;;) {
      const KeymapHistory::Wanted wanted = history_->Request();
      if (mustDisable()) {
        // The data ends with a last block once the server stopped recording.
        xcb_record_disable_context(control_, context_);
        xcb_flush(control_);
        disabling = true;
      }
      if (!enabled && quit_) return;
      if (!enabled && wanted.open) {
        cookie = xcb_record_enable_context(data_, context_);
        xcb_flush(data_);
        enabled = wanted.request;
      }
      // Every block read so far; the enabling request has one reply per block.
      xcb_record_enable_context_reply_t *reply = nullptr;
      xcb_generic_error_t *error = nullptr;
      while (enabled && xcb_poll_for_reply(data_, cookie.sequence,
                                           reinterpret_cast<void **>(&reply), &error) != 0) {
        if (reply == nullptr) {
          // Refused, or the connection broke: nothing more can be recorded.
          std::free(error);
          history_->Disable();
          return;
        }
        if (reply->category == kStartOfData) {
          started = true;
          history_->Begin(*enabled);
        } else if (reply->category == kEndOfData) {
          enabled.reset();
          started = false;
          disabling = false;
        } else {
          AddRecorded(*history_,
                      {reply->category, reply->element_header, reply->client_swapped != 0,
                       reply->server_time, xcb_record_enable_context_data(reply),
                       static_cast<std::size_t>(xcb_record_enable_context_data_length(reply))});
        }
        std::free(reply);
        reply = nullptr;
      }
      if (xcb_connection_has_error(data_) || xcb_connection_has_error(control_)) {
        history_->Disable();
        return;
      }
      if ((!enabled && (quit_ || history_->Request().open)) || mustDisable()) continue;
      // Sleeps until data comes, the history opens or closes, changes start ageing, or the
      // oldest ageing one is due.
      int timeout = -1;
      const auto now = KeymapHistory::Clock::now();
      if (const auto expires = history_->Expire(now))
        timeout = static_cast<int>(
            std::chrono::ceil<std::chrono::milliseconds>(*expires - now).count() + 1);
      pollfd fds[2] = {{xcb_get_file_descriptor(data_), POLLIN, 0}, {wake_, POLLIN, 0}};
      poll(fds, 2, timeout);
      uint64_t wakes = 0;
      [[maybe_unused]] const ssize_t drained = read(wake_, &wakes, sizeof wakes);
    }
  }

  std::shared_ptr<KeymapHistory> history_;
  PointerFocus pointerFocus_{[this] { FocusChanged(); }};
  xcb_connection_t *control_ = nullptr;
  xcb_connection_t *data_ = nullptr;
  xcb_connection_t *marker_ = nullptr;
  xcb_record_context_t context_ = 0;
  int wake_ = -1; // an eventfd that wakes the thread
  std::atomic<bool> quit_{false};
  std::thread thread_;
};

} // namespace

KeymapRepairFilter *InstallKeymapHistory(QCoreApplication &app) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  Display *display = x11 != nullptr ? x11->display() : nullptr;
  if (display == nullptr) return nullptr;
  auto history = std::make_shared<KeymapHistory>();
  auto *recorder = new KeymapRecorder(history, &app);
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
