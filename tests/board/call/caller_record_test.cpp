// The caller's record as the door sees it during the call and as the board
// stores it after: a stored private-mail key equal to the areas' "no key"
// opens nothing, and is kept as it was.
#include <gtest/gtest.h>

#include "host/host.h"
#include "tests/harness/door_session.h"

namespace {

TEST(CallerRecord, AKeyOfNoKeyIsNoKeyToTheDoorAndStoredAsItWas) {
  struct Case {
    uint16_t stored;
    int setByTheDoor;  // -1: the door leaves the key alone
    uint16_t seen;
    uint16_t storedAfter;
  };
  const Case cases[] = {
      {0xFFFF, -1, 0, 0xFFFF},
      {7, -1, 7, 7},
      {0, -1, 0, 0},
      {0xFFFF, 5, 0, 5},
  };
  for (const Case& c : cases) {
    harness::FixtureBoard board;
    harness::DoorSession call(board, {.privateMailKey = c.stored});
    uint16_t seen = 1;
    call.Run([&] {
      seen = CurrentUser().privateMailKey;
      if (c.setByTheDoor >= 0) CurrentUser().privateMailKey = static_cast<uint16_t>(c.setByTheDoor);
    });
    EXPECT_EQ(seen, c.seen) << c.stored;
    EXPECT_EQ(call.Call().StoredRecord().privateMailKey, c.storedAfter) << c.stored;
  }
}

}  // namespace
