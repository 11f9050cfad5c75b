// SPDX-License-Identifier: MIT
#include "KeymapHistory.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>

#include <xcb/record.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace tintora::ui {

namespace {

constexpr uint8_t kChangeKeyboardMapping = 100; // the core requests' opcodes
constexpr uint8_t kGetInputFocus = 43;
constexpr uint32_t kShiftMask = 1u << 0, kLockMask = 1u << 1;
// The categories of a recorded block.
enum : uint8_t { kFromClient = 1, kStartOfData = 4, kEndOfData = 5 };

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

void KeymapHistory::AddChange(MappingChange change) {
  std::lock_guard lock(mutex_);
  changes_.push_back(std::move(change));
  if (changes_.size() > kCapacity) changes_.pop_front();
}

void KeymapHistory::AddMarker(uint32_t sequence) {
  {
    std::lock_guard lock(mutex_);
    if (!lastMarker_ || AtOrBefore(*lastMarker_, sequence)) lastMarker_ = sequence;
  }
  markerSeen_.notify_all();
}

bool KeymapHistory::WaitForMarker(uint32_t sequence, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return markerSeen_.wait_for(lock, timeout,
                              [&] { return lastMarker_ && AtOrBefore(sequence, *lastMarker_); });
}

std::optional<KeyTranslation> KeymapHistory::Translate(uint32_t time, uint32_t keycode,
                                                       uint32_t state) const {
  std::optional<uint32_t> found; // the keysym chosen so far; the latest change first
  std::optional<uint32_t> foundTime;
  bool later = false;
  {
    std::lock_guard lock(mutex_);
    for (auto it = changes_.rbegin(); it != changes_.rend(); ++it) {
      const MappingChange &c = *it;
      if (!Covering(c, keycode)) continue;
      if (!AtOrBefore(c.time, time)) {
        later = true;
        continue;
      }
      const std::size_t per = c.keysymsPerKeycode;
      // The changes of the key's millisecond, then the last one before it.
      if (foundTime && *foundTime != time) break;
      const uint32_t sym =
          CoreKeysym(c.keysyms.data() + (keycode - c.firstKeycode) * per, per, state);
      if (!found || (*found == 0 && sym != 0)) found = sym;
      foundTime = c.time;
      if (*found != 0) break;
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
                     [&](const MappingChange &c) { return Covering(c, keycode); });
}

std::size_t KeymapHistory::Size() const {
  std::lock_guard lock(mutex_);
  return changes_.size();
}

void AddRecorded(KeymapHistory &history, const RecordedBlock &block) {
  // A block holds whole protocol elements of one category; only client requests are
  // recorded. Before each request come, in this order and as the element header asks: its
  // server time (FromClientTime), then its sequence number (FromClientSequence). These
  // are in the recording connection's byte order; the request itself is in its client's
  // order (`clientSwapped`).
  if (block.category != kFromClient) return;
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

KeymapRepairFilter::KeymapRepairFilter(std::shared_ptr<const KeymapHistory> history,
                                       MarkerSender sendMarker, QObject *parent)
    : QObject(parent), history_(std::move(history)), sendMarker_(std::move(sendMarker)) {}

bool KeymapRepairFilter::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
  auto *key = static_cast<QKeyEvent *>(event);
  if (key == replacement_) return false;
  const bool empty = key->text().isEmpty();
  if (key->nativeScanCode() == 0 || key->timestamp() == 0 ||
      (!empty && !history_->Covers(key->nativeScanCode())))
    return false;
  const auto time = static_cast<uint32_t>(key->timestamp());
  // The server handled every change before the key before it made the key's event, and
  // the event reached us before we send the marker; the requests of all clients are
  // recorded in the order the server handled them. So once the marker was recorded, so
  // was every change before the key.
  history_->WaitForMarker(sendMarker_(), kWait);
  const std::optional<KeyTranslation> t =
      history_->Translate(time, key->nativeScanCode(), key->nativeModifiers());
  if (!t || t->text.isEmpty()) return false;
  // A key with text is read again only when Qt may have read a later keystroke's mapping
  // and gave another symbol; else Qt's reading, which knows the whole keyboard (levels,
  // layouts changed by other means than core mapping changes), stays.
  if (!empty && (!t->remappedLater || t->keysym == key->nativeVirtualKey())) return false;
  QKeyEvent replacement(key->type(), t->key, key->modifiers(), key->nativeScanCode(), t->keysym,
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

// Records the display's core keyboard mapping changes of all clients into a history, and
// the markers (GetInputFocus requests) sent on a connection of its own; no device events
// and no other request. RECORD needs a connection that makes and ends the context, and
// one whose enabling request answers with the recorded data until the context ends; the
// markers go on a third one, the only client whose GetInputFocus requests the context
// records (the server does not record NoOperation, the cheapest request). A thread reads
// the data connection.
class KeymapRecorder : public QObject {
public:
  KeymapRecorder(std::shared_ptr<KeymapHistory> history, QObject *parent)
      : QObject(parent), history_(std::move(history)) {}
  ~KeymapRecorder() override {
    if (thread_.joinable()) {
      // Ending the context ends the data with a last block; the thread then returns.
      xcb_record_disable_context(control_, context_);
      xcb_flush(control_);
      thread_.join();
    }
    if (control_ != nullptr) {
      if (context_ != 0) xcb_record_free_context(control_, context_);
      xcb_disconnect(control_);
    }
    if (data_ != nullptr) xcb_disconnect(data_);
    if (marker_ != nullptr) xcb_disconnect(marker_);
  }
  KeymapRecorder(const KeymapRecorder &) = delete;
  KeymapRecorder &operator=(const KeymapRecorder &) = delete;

  // Sends a marker request and returns its sequence number; its arrival in the recorded
  // data shows that every request the server handled before it was recorded.
  uint32_t SendMarker() {
    const xcb_get_input_focus_cookie_t marker = xcb_get_input_focus(marker_);
    xcb_discard_reply(marker_, marker.sequence);
    xcb_flush(marker_);
    return marker.sequence;
  }

  // Connects, makes and enables the context and starts the thread once the data began.
  // False on any failure (no RECORD extension, no display, a refused context).
  bool Start() {
    control_ = xcb_connect(nullptr, nullptr);
    data_ = xcb_connect(nullptr, nullptr);
    marker_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(control_) || xcb_connection_has_error(data_) ||
        xcb_connection_has_error(marker_))
      return false;
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(control_, &xcb_record_id);
    if (ext == nullptr || !ext->present) return false;
    if (xcb_record_query_version_reply_t *v = xcb_record_query_version_reply(
            control_, xcb_record_query_version(control_, 1, 13), nullptr))
      std::free(v);
    else
      return false;
    const xcb_record_context_t context = xcb_generate_id(control_);
    // All clients: their mapping changes. The marker connection (registered after, so
    // that these ranges replace the first ones for it): its mapping changes and markers.
    xcb_record_range_t ranges[2]{};
    ranges[0].core_requests = {kChangeKeyboardMapping, kChangeKeyboardMapping};
    ranges[1].core_requests = {kGetInputFocus, kGetInputFocus};
    const xcb_record_client_spec_t all = XCB_RECORD_CS_ALL_CLIENTS;
    const xcb_record_client_spec_t self = xcb_get_setup(marker_)->resource_id_base;
    const auto headers = static_cast<xcb_record_element_header_t>(
        XCB_RECORD_H_TYPE_FROM_CLIENT_TIME | XCB_RECORD_H_TYPE_FROM_CLIENT_SEQUENCE);
    const xcb_void_cookie_t created =
        xcb_record_create_context_checked(control_, context, headers, 1, 1, &all, ranges);
    xcb_generic_error_t *error = xcb_request_check(control_, created);
    if (error == nullptr) {
      context_ = context;
      error = xcb_request_check(control_, xcb_record_register_clients_checked(
                                              control_, context, headers, 1, 2, &self, ranges));
    }
    if (error != nullptr) {
      std::free(error);
      return false;
    }
    cookie_ = xcb_record_enable_context(data_, context_);
    xcb_flush(data_);
    // The first block says that the data begins.
    xcb_record_enable_context_reply_t *first =
        xcb_record_enable_context_reply(data_, cookie_, nullptr);
    const bool started = first != nullptr && first->category == kStartOfData;
    std::free(first);
    if (!started) return false;
    thread_ = std::thread(&KeymapRecorder::Run, this);
    return true;
  }

private:
  void Run() {
    // The enabling request has one reply per block, until the context ends.
    while (xcb_record_enable_context_reply_t *reply =
               xcb_record_enable_context_reply(data_, cookie_, nullptr)) {
      const bool end = reply->category == kEndOfData;
      AddRecorded(*history_,
                  {reply->category, reply->element_header, reply->client_swapped != 0,
                   reply->server_time, xcb_record_enable_context_data(reply),
                   static_cast<std::size_t>(xcb_record_enable_context_data_length(reply))});
      std::free(reply);
      if (end) return;
    }
  }

  std::shared_ptr<KeymapHistory> history_;
  xcb_connection_t *control_ = nullptr;
  xcb_connection_t *data_ = nullptr;
  xcb_connection_t *marker_ = nullptr;
  xcb_record_context_t context_ = 0;
  xcb_record_enable_context_cookie_t cookie_{};
  std::thread thread_;
};

} // namespace

bool InstallKeymapHistory(QCoreApplication &app) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
  auto history = std::make_shared<KeymapHistory>();
  auto *recorder = new KeymapRecorder(history, &app);
  if (!recorder->Start()) {
    delete recorder;
    return false;
  }
  // The filter is the recorder's child: it never sends a marker on a closed connection.
  app.installEventFilter(new KeymapRepairFilter(
      history, [recorder] { return recorder->SendMarker(); }, recorder));
  return true;
}

} // namespace tintora::ui
