// The position marker: drawn on the current entry, wiped only on its two
// neighbours.
#include <gtest/gtest.h>

#include "board/terminal/console.h"
#include "host/host.h"
#include "screen/item_table.h"
#include "screen/move_marker.h"
#include "tests/harness/door_session.h"

namespace {

using harness::DoorSession;
using harness::FixtureBoard;

// Four entries at column 5, rows 10 to 13, each marker cell holding an X.
void FourEntriesMarkedX() {
  ItemTable& items = Items();
  for (int i = 0; i < 4; ++i) {
    items.Column[i] = 5;
    items.Row[i] = static_cast<uint8_t>(10 + i);
    HostGotoXY(5, 10 + i);
    HostPrintf("X");
  }
  items.Column[4] = 0;
}

TEST(MoveMarker, DrawsTheMarkerAndWipesOnlyTheNeighbours) {
  const struct {
    uint8_t index;
    const char* cells;  // rows 10 to 13 after the move
  } cases[] = {
      {0, "\xfe XX"},  // nothing before entry 0 is touched
      {1, " \xfe X"},
      {3, "XX \xfe"},  // nothing after the last entry is touched
  };
  for (const auto& c : cases) {
    FixtureBoard board;
    DoorSession call(board);
    call.Run([&] {
      FourEntriesMarkedX();
      MoveMarker(c.index);
    });
    std::string cells;
    for (int row = 10; row <= 13; ++row) cells += static_cast<char>(call.Screen().At(5, row).character);
    EXPECT_EQ(cells, c.cells) << "entry " << int(c.index);
    EXPECT_EQ(call.Screen().AttributeAt(5, 10 + c.index), board::ColourOfCode(0x11));
  }
}

TEST(MoveMarker, MarkerIsTheColourCodeAndTheSmallSquare) {
  FixtureBoard board;
  DoorSession call(board);
  call.Run([] {
    FourEntriesMarkedX();
    MoveMarker(2);
  });
  EXPECT_EQ(call.CallsOf("HostPrintf").back(), "\x11\xfe");
  EXPECT_EQ(call.CallsOf("HostGotoXY").back(), "5,12");
}

}  // namespace
