// SPDX-License-Identifier: MIT
// The recording session's rules, apart from a display: what it asks of the server in each
// state as the history opens, closes and opens anew (never disabling a context whose data
// has not begun), and where each event takes it; and the reading of a recorded block into
// its elements, in their order.
#include "RecordedData.h"
#include "RecordingSession.h"

#include <gtest/gtest.h>

#include <cstring>
#include <variant>
#include <vector>

namespace {

using tintora::ui::After;
using tintora::ui::DeliveredKey;
using tintora::ui::Due;
using tintora::ui::MappingChange;
using tintora::ui::Marker;
using tintora::ui::ReadRecorded;
using tintora::ui::RecordedElement;
using tintora::ui::SessionEvent;
using tintora::ui::SessionState;
using tintora::ui::SessionStep;
using Wanted = tintora::ui::KeymapHistory::Wanted;

struct DueCase {
  const char *name;
  SessionState state;
  uint64_t enabledFor;
  Wanted wanted;
  bool quit;
  SessionStep step;
};

class SessionDue : public ::testing::TestWithParam<DueCase> {};

TEST_P(SessionDue, AsksTheServerForWhatTheHistoryWants) {
  const DueCase &c = GetParam();
  EXPECT_EQ(Due(c.state, c.enabledFor, c.wanted, c.quit), c.step);
}

constexpr Wanted kOpen{true, 3}, kClosed{false, 4}, kOpenedAnew{true, 5};
INSTANTIATE_TEST_SUITE_P(
    States, SessionDue,
    ::testing::Values(
        DueCase{"IdleClosedWaits", SessionState::Idle, 0, kClosed, false, SessionStep::Wait},
        DueCase{"IdleOpenEnables", SessionState::Idle, 0, kOpen, false, SessionStep::Enable},
        DueCase{"IdleQuittingEndsEvenWhenOpen", SessionState::Idle, 0, kOpen, true,
                SessionStep::End},
        DueCase{"EnablingClosedWaitsForTheData", SessionState::Enabling, 3, kClosed, false,
                SessionStep::Wait},
        DueCase{"EnablingQuittingWaitsForTheData", SessionState::Enabling, 3, kOpen, true,
                SessionStep::Wait},
        DueCase{"RecordingOpenWaits", SessionState::Recording, 3, kOpen, false, SessionStep::Wait},
        DueCase{"RecordingClosedDisables", SessionState::Recording, 3, kClosed, false,
                SessionStep::Disable},
        DueCase{"RecordingOpenedAnewDisables", SessionState::Recording, 3, kOpenedAnew, false,
                SessionStep::Disable},
        DueCase{"RecordingQuittingDisables", SessionState::Recording, 3, kOpen, true,
                SessionStep::Disable},
        DueCase{"DisablingOpenedAnewWaitsForTheEnd", SessionState::Disabling, 3, kOpenedAnew, false,
                SessionStep::Wait},
        DueCase{"DisablingQuittingWaitsForTheEnd", SessionState::Disabling, 3, kClosed, true,
                SessionStep::Wait}),
    [](const ::testing::TestParamInfo<DueCase> &row) { return row.param.name; });

struct AfterCase {
  const char *name;
  SessionState state;
  SessionEvent event;
  SessionState next;
};

class SessionAfter : public ::testing::TestWithParam<AfterCase> {};

TEST_P(SessionAfter, MovesByWhatHappened) {
  const AfterCase &c = GetParam();
  EXPECT_EQ(After(c.state, c.event), c.next);
}

INSTANTIATE_TEST_SUITE_P(
    Events, SessionAfter,
    ::testing::Values(AfterCase{"EnablingFromIdle", SessionState::Idle, SessionEvent::EnableSent,
                                SessionState::Enabling},
                      AfterCase{"RecordingOnceTheDataBegan", SessionState::Enabling,
                                SessionEvent::DataBegan, SessionState::Recording},
                      AfterCase{"DisablingARecording", SessionState::Recording,
                                SessionEvent::DisableSent, SessionState::Disabling},
                      AfterCase{"IdleOnceTheDataEnded", SessionState::Disabling,
                                SessionEvent::DataEnded, SessionState::Idle},
                      AfterCase{"IdleWhenTheDataEndsUnasked", SessionState::Recording,
                                SessionEvent::DataEnded, SessionState::Idle},
                      AfterCase{"IdleWhenTheDataEndsBeforeItBegan", SessionState::Enabling,
                                SessionEvent::DataEnded, SessionState::Idle}),
    [](const ::testing::TestParamInfo<AfterCase> &row) { return row.param.name; });

// Recorded client requests, each after its sequence number: a marker, a mapping change of
// one keycode, a request of another kind, a marker, then a mapping change cut short.
std::vector<uint8_t> Requests() {
  std::vector<uint8_t> out;
  const auto u32 = [&out](uint32_t v) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    out.insert(out.end(), b, b + 4);
  };
  const auto u16 = [&out](uint16_t v) {
    uint8_t b[2];
    std::memcpy(b, &v, 2);
    out.insert(out.end(), b, b + 2);
  };
  u32(700); // a marker
  out.insert(out.end(), {43, 0});
  u16(1);
  u32(701); // ChangeKeyboardMapping: one keycode, 200, two keysyms
  out.insert(out.end(), {100, 1});
  u16(4);
  out.insert(out.end(), {200, 2, 0, 0});
  u32(0x4e2d);
  u32(0x6587);
  u32(702); // NoOperation, two units long
  out.insert(out.end(), {127, 0});
  u16(2);
  u32(0);
  u32(703); // a marker
  out.insert(out.end(), {43, 0});
  u16(1);
  u32(704); // a mapping change whose keysyms are missing
  out.insert(out.end(), {100, 1});
  u16(4);
  out.insert(out.end(), {200, 2, 0, 0});
  return out;
}

// A block's elements come out in their order, each whole; what follows a truncated one is
// not read.
TEST(ReadRecorded, GivesTheElementsInTheirOrder) {
  const std::vector<uint8_t> data = Requests();
  constexpr uint8_t kFromClient = 1, kClientSequence = 4;
  const std::vector<RecordedElement> elements =
      ReadRecorded({kFromClient, kClientSequence, false, 300, data.data(), data.size()});
  ASSERT_EQ(elements.size(), 3u);
  ASSERT_TRUE(std::holds_alternative<Marker>(elements[0]));
  EXPECT_EQ(std::get<Marker>(elements[0]).sequence, 700u);
  ASSERT_TRUE(std::holds_alternative<MappingChange>(elements[1]));
  const auto &change = std::get<MappingChange>(elements[1]);
  EXPECT_EQ(change.time, 300u); // no time of its own: the block's
  EXPECT_EQ(change.firstKeycode, 200);
  EXPECT_EQ(change.keysymsPerKeycode, 2);
  EXPECT_EQ(change.keysyms, (std::vector<uint32_t>{0x4e2d, 0x6587}));
  ASSERT_TRUE(std::holds_alternative<Marker>(elements[2]));
  EXPECT_EQ(std::get<Marker>(elements[2]).sequence, 703u);
}

// A block of delivered events gives its key events only, and a block of a category that
// carries no protocol elements gives nothing.
TEST(ReadRecorded, KeepsKeysOfEventsAndNothingOfOtherCategories) {
  std::vector<uint8_t> event(32, 0);
  event[0] = 2; // a key press of keycode 38 at time 600
  event[1] = 38;
  const uint32_t time = 600;
  std::memcpy(event.data() + 4, &time, 4);
  std::vector<uint8_t> data(32, 0);
  data[0] = 34; // a mapping notice
  data.insert(data.end(), event.begin(), event.end());
  const std::vector<RecordedElement> keys =
      ReadRecorded({0, 0, false, 300, data.data(), data.size()});
  ASSERT_EQ(keys.size(), 1u);
  const auto &key = std::get<DeliveredKey>(keys[0]);
  EXPECT_TRUE(key.press);
  EXPECT_EQ(key.time, 600u);
  EXPECT_EQ(key.keycode, 38);
  for (const uint8_t category : {uint8_t{2}, uint8_t{3}, uint8_t{4}, uint8_t{5}})
    EXPECT_TRUE(ReadRecorded({category, 0, false, 300, data.data(), data.size()}).empty())
        << int(category);
}

} // namespace
