// The area selection screen: two columns of areas a page, the marker moved
// with the keypad keys, Enter ticking the area under it; and the board's
// plain list for callers without a full-screen terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "areas/area_filter.h"
#include "areas/select_areas.h"
#include "host/host.h"
#include "tests/areas/area_screen_fixture.h"
#include "tests/harness/door_session.h"

namespace {

using areas_test::AddAreas;
using areas_test::AreaShownAt;
using areas_test::kNavigationHelp;
using areas_test::MarkerAt;
using harness::DoorSession;
using harness::FixtureBoard;
using Position = std::pair<int, int>;

// Runs the screen with keys (it is left with "-" after them) and tells
// whether the call came back from it.
bool RunScreen(DoorSession& call, const std::string& keys) {
  return call.Run([] { SelectAreas(); }, harness::Script(keys.c_str()).Keys("-")) ==
         board::EndReason::kReturned;
}

TEST(SelectAreas, PageHasTwoColumnsAndTheHelpBarOnTheBottomRow) {
  struct Case {
    int lines;
    int firstRight;  // area at the top of the right column
    int lastShown;   // area in the last slot
  };
  for (const Case& c : {Case{24, 24, 46}, Case{25, 25, 48}, Case{20, 20, 38}}) {
    FixtureBoard board;
    AddAreas(board, 1, 60);
    DoorSession call(board, {.screenLines = c.lines});
    ASSERT_TRUE(RunScreen(call, ""));
    const harness::VirtualTerminal& screen = call.Screen();
    const int bottom = c.lines - 1;
    EXPECT_EQ(AreaShownAt(screen, 1, 1), 1) << screen.Dump();
    EXPECT_EQ(AreaShownAt(screen, 1, bottom), bottom);
    EXPECT_EQ(AreaShownAt(screen, 40, 1), c.firstRight);
    EXPECT_EQ(AreaShownAt(screen, 40, bottom), c.lastShown);
    EXPECT_EQ(screen.TextAt(1, c.lines, 79), kNavigationHelp);
    EXPECT_EQ(screen.AttributeAt(1, c.lines), 0x1F);
    EXPECT_EQ(screen.TextAt(10, 1, 6), "Area 1");
    EXPECT_EQ(screen.TextAt(8, 1, 1), ".");
    EXPECT_EQ(MarkerAt(screen, c.lines), Position(1, 1));
  }
}

TEST(SelectAreas, SelectedAreasCarryACheckMark) {
  FixtureBoard board;
  AddAreas(board, 1, 4);
  DoorSession call(board);
  ASSERT_EQ(call.Run(
                [] {
                  SetAreaBit(2, true);
                  SelectAreas();
                },
                "-"),
            board::EndReason::kReturned);
  EXPECT_EQ(call.Screen().At(3, 2).character, 0xFB) << call.Screen().Dump();
  EXPECT_EQ(call.Screen().At(3, 1).character, ' ');
  EXPECT_EQ(call.Screen().At(3, 3).character, ' ');
  EXPECT_NE(call.Printed().find("  \x02\xfb \x05  2. \x03" "Area 2"), std::string::npos);
}

// 100 areas on a 24-line screen: pages of 1-46, 47-92 and 93-100.
TEST(SelectAreas, NavigationKeysAtTheEdges) {
  struct Case {
    std::string keys;
    int topLeftArea;  // which page is shown
    Position marker;
  };
  const std::string downToBottomLeft(22, '2');
  const Case cases[] = {
      {"", 1, {1, 1}},
      {"8", 1, {1, 1}},                          // up on slot 0 of the first page
      {"222", 1, {1, 4}},
      {"2228", 1, {1, 3}},
      {downToBottomLeft + "2", 1, {40, 1}},      // down from the bottom of the left column
      {downToBottomLeft + "28", 1, {1, 23}},
      {"6", 1, {40, 1}},
      {"64", 1, {1, 1}},
      {"4", 1, {1, 1}},                          // left in the left column
      {"66", 1, {40, 1}},                        // right in the right column
      {"6" + std::string(22, '2') + "2", 47, {1, 1}},  // down on the last slot pages on
      {"3", 47, {1, 1}},
      {"32", 47, {1, 2}},
      {"38", 1, {40, 23}},                       // up on slot 0 goes back a page
      {"33", 93, {1, 1}},
      {"333", 93, {1, 1}},                       // page down on a partial page
      {"33" + std::string(7, '2'), 93, {1, 8}},  // the last area
      {"33" + std::string(8, '2'), 93, {1, 8}},  // down at the end of the list
      {"336", 93, {1, 1}},                       // no right column
      {"339", 47, {40, 23}},                     // page up shows the last slot
      {"3397", 1, {1, 1}},                       // home
      {"339" "9", 1, {40, 23}},
      {"33999", 1, {1, 1}},                      // page up on the first page
      {"2227", 1, {1, 1}},                       // home on the first page
      {"222Rr", 1, {1, 4}},                      // redraw keeps the slot
      {"22Qq", 1, {1, 3}},
      {"337", 1, {1, 1}},
  };
  FixtureBoard board;
  AddAreas(board, 1, 100);
  for (const Case& c : cases) {
    DoorSession call(board);
    ASSERT_TRUE(RunScreen(call, c.keys)) << c.keys;
    EXPECT_EQ(AreaShownAt(call.Screen(), 1, 1), c.topLeftArea) << "keys " << c.keys;
    EXPECT_EQ(MarkerAt(call.Screen(), 24), c.marker) << "keys " << c.keys << "\n"
                                                      << call.Screen().Dump();
  }
}

TEST(SelectAreas, LeftMovesOnlyFromTheRightColumnOnTwentyFiveLines) {
  FixtureBoard board;
  AddAreas(board, 1, 60);
  struct Case {
    std::string keys;
    Position marker;
  };
  const std::string toSlot23(23, '2');
  for (const Case& c : {Case{toSlot23, {1, 24}}, Case{toSlot23 + "4", {1, 24}},
                        Case{toSlot23 + "6", {40, 24}}, Case{toSlot23 + "64", {1, 24}},
                        Case{toSlot23 + "2", {40, 1}}, Case{toSlot23 + "24", {1, 1}}}) {
    DoorSession call(board, {.screenLines = 25});
    ASSERT_TRUE(RunScreen(call, c.keys));
    EXPECT_EQ(MarkerAt(call.Screen(), 25), c.marker) << c.keys << "\n" << call.Screen().Dump();
  }
}

TEST(SelectAreas, TenAreasLeaveNoWayRightOrDown) {
  FixtureBoard board;
  AddAreas(board, 1, 10);
  for (const char* keys : {"6", "3", "9"}) {
    DoorSession call(board);
    ASSERT_TRUE(RunScreen(call, keys));
    EXPECT_EQ(MarkerAt(call.Screen(), 24), Position(1, 1)) << keys;
    EXPECT_EQ(AreaShownAt(call.Screen(), 1, 1), 1);
  }
  DoorSession call(board);
  ASSERT_TRUE(RunScreen(call, std::string(12, '2')));
  EXPECT_EQ(MarkerAt(call.Screen(), 24), Position(1, 10));
}

TEST(SelectAreas, EnterTogglesTheMarkAndMovesToTheNextLine) {
  FixtureBoard board;
  AddAreas(board, 1, 10);
  DoorSession call(board);
  ASSERT_EQ(call.Run(
                [] {
                  SetAreaBit(1, true);
                  SelectAreas();
                },
                "\r\r-"),
            board::EndReason::kReturned);
  const harness::VirtualTerminal& screen = call.Screen();
  EXPECT_EQ(screen.At(3, 1).character, ' ') << "a space over the old check mark";
  EXPECT_EQ(screen.At(3, 2).character, 0xFB);
  EXPECT_EQ(MarkerAt(screen, 24), Position(1, 3));
  EXPECT_EQ(call.User().combinedBoards[0], 0x02);
}

TEST(SelectAreas, EnterOnTheLastAreaKeepsTheMarkerThere) {
  FixtureBoard board;
  AddAreas(board, 1, 10);
  DoorSession call(board);
  ASSERT_TRUE(RunScreen(call, std::string(9, '2') + "\r"));
  EXPECT_EQ(MarkerAt(call.Screen(), 24), Position(1, 10));
  EXPECT_EQ(call.Screen().At(3, 10).character, 0xFB);
  EXPECT_EQ(call.User().combinedBoards[1], 0x02);
}

TEST(SelectAreas, AreasThatCannotBeReadAreNotShown) {
  FixtureBoard board;
  board.Area({.number = 1, .name = "Open", .qwkTag = "OPEN"})
      .Area({.number = 2, .name = "Netmail", .qwkTag = "NET", .netmail = true})
      .Area({.number = 3, .name = "Staff", .qwkTag = "STAFF", .accessLevel = 99})
      .Area({.number = 9, .name = "Nine", .qwkTag = "NINE"});
  DoorSession call(board);
  ASSERT_TRUE(RunScreen(call, "2\r"));
  EXPECT_EQ(AreaShownAt(call.Screen(), 1, 2), 9);
  EXPECT_EQ(AreaShownAt(call.Screen(), 1, 3), 0);
  EXPECT_EQ(call.User().combinedBoards[1], 0x01) << "area 9 ticked";
  EXPECT_EQ(call.User().combinedBoards[0], 0x00);
}

// A full page whose last slot holds the last area: down and page down lead
// to a page with no lines; up, page up and home lead back.
TEST(SelectAreas, PageWithNoLinesShowsOnlyTheHelpBar) {
  FixtureBoard board;
  AddAreas(board, 1, 46);
  const std::string toLast = "6" + std::string(22, '2');
  struct Case {
    std::string keys;
    int topLeftArea;
    Position marker;
  };
  const Case cases[] = {
      {"3", 0, {0, 0}},           {toLast + "2", 0, {0, 0}},  {"3\r2643", 0, {0, 0}},
      {"38", 1, {40, 23}},        {"39", 1, {40, 23}},        {"37", 1, {1, 1}},
  };
  for (const Case& c : cases) {
    DoorSession call(board);
    ASSERT_TRUE(RunScreen(call, c.keys));
    const harness::VirtualTerminal& screen = call.Screen();
    EXPECT_EQ(AreaShownAt(screen, 1, 1), c.topLeftArea) << c.keys << "\n" << screen.Dump();
    EXPECT_EQ(MarkerAt(screen, 24), c.marker) << c.keys;
    EXPECT_EQ(screen.TextAt(1, 24, 79), kNavigationHelp);
    if (c.topLeftArea == 0) {
      for (int row = 1; row <= 23; ++row)
        EXPECT_EQ(screen.RowText(row).find_first_not_of(' '), std::string::npos) << row;
    }
  }
  DoorSession call(board);
  ASSERT_TRUE(RunScreen(call, "3\r"));
  EXPECT_EQ(call.User().combinedBoards[0], 0) << "Enter on an empty page ticks nothing";
}

// 600 areas, the last numbered 8192: fourteen pages on 24 lines, the last
// one with two areas, far past what 8-bit page starts could hold.
TEST(SelectAreas, PagesThroughSixHundredAreasToTheEndAndBack) {
  FixtureBoard board;
  AddAreas(board, 1, 599);
  board.Area({.number = 8192, .name = "Last", .qwkTag = "LAST"});
  {
    DoorSession call(board);
    ASSERT_TRUE(RunScreen(call, std::string(20, '3') + "2\r"));
    EXPECT_EQ(AreaShownAt(call.Screen(), 1, 1), 599) << call.Screen().Dump();
    EXPECT_EQ(AreaShownAt(call.Screen(), 1, 2), 8192);
    EXPECT_EQ(MarkerAt(call.Screen(), 24), Position(1, 2));
    const UserRecord& user = call.User();
    EXPECT_TRUE(std::all_of(std::begin(user.combinedBoards), std::end(user.combinedBoards),
                            [](uint8_t byte) { return byte == 0; }))
        << "area 8192 lies past combinedBoards: Enter changes no bit";
    EXPECT_EQ(call.Screen().At(3, 2).character, ' ');
  }
  {
    DoorSession call(board);
    ASSERT_TRUE(RunScreen(call, std::string(20, '3') + std::string(12, '9')));
    EXPECT_EQ(AreaShownAt(call.Screen(), 1, 1), 47);
    EXPECT_EQ(AreaShownAt(call.Screen(), 40, 23), 92);
    EXPECT_EQ(MarkerAt(call.Screen(), 24), Position(40, 23));
  }
  {
    DoorSession call(board);
    ASSERT_TRUE(RunScreen(call, std::string(13, '3') + "8" + std::string(13 * 46, '8')));
    EXPECT_EQ(AreaShownAt(call.Screen(), 1, 1), 1);
    EXPECT_EQ(MarkerAt(call.Screen(), 24), Position(1, 1));
  }
  {
    DoorSession call(board);
    ASSERT_TRUE(RunScreen(call, std::string(13, '3') + "7"));
    EXPECT_EQ(AreaShownAt(call.Screen(), 1, 1), 1);
  }
}

TEST(SelectAreas, SixtyLineScreenFillsBothColumns) {
  FixtureBoard board;
  AddAreas(board, 1, 130);
  DoorSession call(board, {.screenLines = 60});
  ASSERT_TRUE(RunScreen(call, "3"));
  EXPECT_EQ(AreaShownAt(call.Screen(), 1, 1), 119) << call.Screen().Dump();
  EXPECT_EQ(call.Screen().TextAt(1, 60, 79), kNavigationHelp);
}

TEST(SelectAreas, PlainCallerGetsTheBoardsAreaList) {
  FixtureBoard board;
  board.Area({.number = 1, .name = "Open", .qwkTag = "OPEN"})
      .Area({.number = 2, .name = "Second", .qwkTag = "TWO"})
      .Area({.number = 3, .name = "Staff", .qwkTag = "STAFF", .accessLevel = 99})
      .Area({.number = 4, .name = "Netmail", .qwkTag = "NET", .netmail = true})
      .Area({.number = 3000, .name = "Far away", .qwkTag = "FAR"});
  DoorSession call(board, {.ansi = false});
  // Tick 2, try the staff area, the netmail area and the one past the
  // bitmap, tick 1 twice, then an empty entry ends it.
  ASSERT_EQ(call.Run([] { SelectAreas(); }, "2\r3\r4\r3000\r1\r1\r\r"),
            board::EndReason::kReturned);
  EXPECT_EQ(call.CallsOf("HostMenuFunction"), std::vector<std::string>{"28,"});
  EXPECT_EQ(call.User().combinedBoards[0], 0x02);
  const std::string screen = call.Screen().Raw();
  EXPECT_NE(screen.find("    1. [ ] Open"), std::string::npos) << screen;
  EXPECT_NE(screen.find("    2. [X] Second"), std::string::npos);
  EXPECT_NE(screen.find(" 3000.     Far away"), std::string::npos);
  EXPECT_EQ(screen.find("Staff"), std::string::npos);
  EXPECT_EQ(screen.find("Netmail"), std::string::npos);
  EXPECT_EQ(screen.find("\x1b"), std::string::npos) << "plain callers get no escape sequence";
  EXPECT_EQ(call.CallsOf("HostGotoXY").size(), 0u) << "no page of the full screen";
}

}  // namespace
