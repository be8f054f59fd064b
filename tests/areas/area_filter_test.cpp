// Which areas a caller may see and which go into the packet: the one rule
// that the screens, the summary, the builder and the commit share.
#include <gtest/gtest.h>

#include <vector>

#include "areas/area_filter.h"
#include "areas/selection_summary.h"
#include "door/door_state.h"
#include "host/host.h"
#include "tests/harness/door_session.h"

namespace {

using harness::DoorSession;
using harness::FixtureBoard;

constexpr uint32_t kFlagB = 1u << 1;

// Area 1 open, 2 netmail, 3 above the caller's level, 4 asks for flag B,
// 5 missing, 6 open, 3000 open but past the end of the selection bitmap.
void MixedBoard(FixtureBoard& board) {
  board.Area({.number = 1, .name = "Open", .qwkTag = "OPEN"})
      .Area({.number = 2, .name = "Netmail", .qwkTag = "NET", .netmail = true})
      .Area({.number = 3, .name = "Staff", .qwkTag = "STAFF", .accessLevel = 50})
      .Area({.number = 4, .name = "Flagged", .qwkTag = "FLAG", .accessFlags = kFlagB})
      .Area({.number = 6, .name = "Also open", .qwkTag = "ALSO"})
      .Area({.number = 3000, .name = "Far away", .qwkTag = "FAR"});
}

// Sets the bits of the refused areas too, so that a false under selected for areas 2 to 5 comes
// from the filter and not from a bit that was never set.
TEST(AreaFilter, ListableAndSelectedFollowExistenceAccessNetmailAndBit) {
  FixtureBoard board;
  MixedBoard(board);
  DoorSession call(board);
  struct Case {
    int area;
    bool listable;
    bool selected;  // with every bit of 1..6 and 3000 set
  };
  // Area 3000 is the one case where the two answers differ: it can be read, but its bit does not
  // fit the bitmap. 0 and 8193 check that numbers outside the valid range are refused by both
  // functions.
  const Case cases[] = {{1, true, true},   {2, false, false}, {3, false, false},
                        {4, false, false}, {5, false, false}, {6, true, true},
                        {3000, true, false}, {0, false, false}, {8193, false, false}};
  call.Run([&] {
    for (int area : {1, 2, 3, 4, 5, 6, 3000}) SetAreaBit(area, true);
    AreaRecord record;
    for (const Case& c : cases) {
      EXPECT_EQ(ReadListableArea(c.area, record), c.listable) << "area " << c.area;
      EXPECT_EQ(ReadSelectedArea(c.area, record), c.selected) << "area " << c.area;
    }
    EXPECT_FALSE(IsAreaBitSet(3000)) << "a bit past combinedBoards cannot be set";
    // Areas 1, 6 and 3000; the count goes by access alone and does not look at the selection.
    EXPECT_EQ(CountListableAreas(), 3);
    // The summary leaves its count in the door state. Of the bits set above only those of areas 1
    // and 6 belong to areas this caller may read, hence 2.
    ShowSelectionSummary(0);
    EXPECT_EQ(Door().selectedAreaCount, 2) << "bits of unreadable areas are not counted";
  });
}

// The same board with a caller who has level 50 and flag B: areas 3 and 4 join 1, 6 and 3000,
// which makes five. Netmail stays out whatever the caller's rights.
TEST(AreaFilter, AccessFlagsTheCallerHasLetHimIn) {
  FixtureBoard board;
  MixedBoard(board);
  DoorSession call(board, {.accessLevel = 50, .accessFlags = kFlagB});
  call.Run([] {
    AreaRecord record;
    EXPECT_TRUE(ReadListableArea(3, record));
    EXPECT_TRUE(ReadListableArea(4, record));
    EXPECT_FALSE(ReadListableArea(2, record)) << "netmail is never listable";
    EXPECT_EQ(CountListableAreas(), 5);
  });
}

// Area n is bit (n - 1) % 8 of byte (n - 1) / 8, lowest bit first: area 10 gives byte 1, bit 1, so
// 0x02. The last area that fits must land in the top bit of the last byte.
TEST(AreaFilter, BitsFollowTheBitmapLayout) {
  FixtureBoard board;
  MixedBoard(board);
  DoorSession call(board);
  call.Run([] {
    SetAreaBit(1, true);
    SetAreaBit(10, true);
    SetAreaBit(kCombinedBoardsAreas, true);
    const UserRecord& user = CurrentUser();
    EXPECT_EQ(user.combinedBoards[0], 0x01);
    EXPECT_EQ(user.combinedBoards[1], 0x02);
    EXPECT_EQ(user.combinedBoards[sizeof user.combinedBoards - 1], 0x80);
    SetAreaBit(10, false);
    EXPECT_EQ(user.combinedBoards[1], 0x00);
    EXPECT_TRUE(IsAreaBitSet(kCombinedBoardsAreas));
  });
}

// The board has no areas here, so the walk is shown to follow the bits alone. The pairs 8, 9 and
// 16, 17 lie on both sides of a byte boundary, and 1000 comes after a long run of empty bytes.
TEST(AreaFilter, NextAreaBitVisitsEverySetBitInOrder) {
  FixtureBoard board;
  DoorSession call(board);
  call.Run([] {
    EXPECT_EQ(NextAreaBit(0), 0) << "no bit set";
    const std::vector<int> set = {1, 8, 9, 16, 17, 1000, kCombinedBoardsAreas - 1, kCombinedBoardsAreas};
    for (int area : set) SetAreaBit(area, true);
    std::vector<int> visited;
    // 0 is both the start value and the end mark, which works because no area has the number 0.
    for (int area = NextAreaBit(0); area != 0; area = NextAreaBit(area)) visited.push_back(area);
    EXPECT_EQ(visited, set);
    // The search begins after the area given; if it returned 8 again, the loop above would never
    // end.
    EXPECT_EQ(NextAreaBit(8), 9);
    EXPECT_EQ(NextAreaBit(kCombinedBoardsAreas), 0);
    EXPECT_EQ(NextAreaBit(kHighestArea), 0);
  });
}

// Both areas exist, but one is netmail and the other is above the caller's level. ProcessReplies
// turns an upload away on this count of zero.
TEST(AreaFilter, NoReadableAreaCountsZero) {
  FixtureBoard board;
  board.Area({.number = 2, .name = "Netmail", .qwkTag = "NET", .netmail = true})
      .Area({.number = 3, .name = "Staff", .qwkTag = "STAFF", .accessLevel = 50});
  DoorSession call(board);
  call.Run([] { EXPECT_EQ(CountListableAreas(), 0); });
}

}  // namespace
