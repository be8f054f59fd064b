// The key wait with its clock: only keys of the set, the board's time shown
// at once and again only when the minute changes, the cursor parked on the
// current entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host.h"
#include "screen/item_table.h"
#include "screen/wait_key_with_clock.h"
#include "tests/harness/door_session.h"

namespace {

using harness::DoorSession;
using harness::FixtureBoard;
using harness::Script;

void OneEntryAt(int column, int row) {
  Items().Column[0] = static_cast<uint8_t>(column);
  Items().Row[0] = static_cast<uint8_t>(row);
  Items().Column[1] = 0;
}

std::vector<std::string> ClockTexts(DoorSession& call) {
  std::vector<std::string> shown;
  for (const std::string& text : call.CallsOf("HostPrintf"))
    if (text.size() == 5 && text[2] == ':') shown.push_back(text);
  return shown;
}

TEST(WaitKeyWithClock, ReturnsOnlyKeysOfTheSetExactly) {
  const struct {
    const char* keys;
    char expected;
  } cases[] = {{"r8", '8'}, {"xyR", 'R'}, {"a\r", '\r'}};
  for (const auto& c : cases) {
    FixtureBoard board;
    DoorSession call(board);
    char key = 0;
    EXPECT_EQ(call.Run([&] { key = WaitKeyWithClock("8R\r", 0, 73, 2, 0x13, 0); }, c.keys),
              board::EndReason::kReturned);
    EXPECT_EQ(key, c.expected) << c.keys;
    // With the clock off the wait prints nothing and moves nothing.
    EXPECT_TRUE(call.CallsOf("HostPrintf").empty());
    EXPECT_TRUE(call.CallsOf("HostGotoXY").empty());
  }
}

TEST(WaitKeyWithClock, KeyOutsideTheSetIsDroppedAndTheWaitGoesOn) {
  FixtureBoard board;
  DoorSession call(board);
  // A lower-case r is not upper-case R; the script then runs out.
  EXPECT_EQ(call.Run([] { WaitKeyWithClock("8R", 0, 73, 2, 0x13, 0); }, "r"),
            board::EndReason::kHangUp);
}

TEST(WaitKeyWithClock, ClockShowsAtOnceAndAgainWhenTheMinuteTurns) {
  FixtureBoard board;
  DoorSession call(board);
  call.Clock().Set(2026, 12, 20, 12, 34, 59);
  call.Run(
      [] {
        OneEntryAt(27, 12);
        WaitKeyWithClock("x", 1, 73, 2, 0x13, 0);
      },
      Script().Pause(1).Keys("x"));
  EXPECT_EQ(ClockTexts(call), (std::vector<std::string>{"12:34", "12:35"}));
  EXPECT_EQ(call.Screen().TextAt(73, 2, 5), "12:35");
  EXPECT_EQ(call.Screen().AttributeAt(73, 2), 0x13);
  // After each repaint the cursor stands on the entry's marker cell.
  EXPECT_EQ(call.Screen().CursorColumn(), 27);
  EXPECT_EQ(call.Screen().CursorRow(), 12);
  EXPECT_EQ(call.CallsOf("HostPrintf").back(), "\x07");
}

TEST(WaitKeyWithClock, ClockIsNotRepaintedWithinTheMinute) {
  FixtureBoard board;
  DoorSession call(board);
  call.Clock().Set(2026, 12, 20, 9, 5, 0);
  call.Run(
      [] {
        OneEntryAt(27, 10);
        WaitKeyWithClock("x", 1, 73, 2, 0x13, 0);
      },
      Script().Pause(20).Pause(20).Keys("q").Pause(15).Keys("x"));
  EXPECT_EQ(ClockTexts(call), std::vector<std::string>{"09:05"});
}

}  // namespace
