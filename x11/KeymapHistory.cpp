// SPDX-License-Identifier: MIT
#include "KeymapHistory.h"

#include <algorithm>
#include <utility>
#include <variant>

namespace tintora::ui {

// Mapping changes and delivered keys sit in two queues under one mutex, linked by a running change
// count that each key takes when it is added. Open and Begin move the state from Off through
// Opened to Recording, and only then do the Add methods keep anything. Read marks leading changes
// as ageing, Expire drops them from the front, and Translate finds a key and searches backwards
// for the change in force before it. Close empties both queues, and the request number tells one
// session from the next.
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
    // Closing takes a new number too, so a Begin still under way for the closed request no longer
    // matches.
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
  // Close locks the non-recursive mutex itself, hence the block above; with the flag already set,
  // no Open can slip in between.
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
  // The position counts from the start of the session, so dropping changes does not shift it: with
  // 3 dropped and 2 kept the key stores 5, and after one more drop Translate gets 5 - 4 = 1 change
  // before it.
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
    // Keys with exactly this time stay, since the key being read has yet to be translated.
    while (!keys_.empty() && !AtOrBefore(time, keys_.front().key.time))
      keys_.pop_front();
    started = started && ageing_ > before;
    if (started) notice = ageingNotice_;
  }
  // Called after unlocking, so the notice may use this history without deadlock.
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
  // The first ageing_ entries have their ageing time set, so the dereference needs no check.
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
  // Remembered so that a Close and a new Open during the wait cannot pass for the same session.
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
    // The key is used up even when no translation follows.
    keys_.erase(keys_.begin(), kept + 1);
    // Walks from the newest change back: covering ones at index before or higher came after the
    // key and only set later; the first one below it decides.
    for (std::size_t i = changes_.size(); i-- > 0;) {
      const MappingChange &c = changes_[i].change;
      if (!Covering(c, key.keycode)) continue;
      if (i >= before) {
        later = true;
        continue;
      }
      found = CoreKeysym(c, key.keycode, state);
      break;
    }
  }
  if (!found) return std::nullopt;
  KeyTranslation out;
  out.keysym = *found;
  out.remappedLater = later;
  out.text = KeysymText(out.keysym);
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

void AddRecorded(KeymapHistory &history, const RecordedBlock &block) {
  // Block order matters: AddKey counts the changes already added, and a marker tells waiters that
  // those before it are in.
  for (RecordedElement &element : ReadRecorded(block)) {
    if (auto *change = std::get_if<MappingChange>(&element))
      history.AddChange(std::move(*change));
    else if (const auto *key = std::get_if<DeliveredKey>(&element))
      history.AddKey(*key);
    else
      history.AddMarker(std::get<Marker>(element).sequence);
  }
}

} // namespace tintora::ui
