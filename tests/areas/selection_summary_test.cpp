// The selection summary in its three forms, full-screen and plain, and the
// silent count the packet builder uses.
#include <gtest/gtest.h>

#include <string>

#include "areas/area_filter.h"
#include "areas/select_areas.h"
#include "areas/selection_summary.h"
#include "door/door_state.h"
#include "tests/areas/area_screen_fixture.h"
#include "tests/harness/door_session.h"

namespace {

using harness::DoorSession;
using harness::FixtureBoard;

// One number of ticked areas with the wording expected for each kind of terminal. The bar is
// compared as the start of the bottom row, so its padding is left out here, but the leading space
// that "%3d" gives a two-digit number belongs to it.
struct SummaryCase {
  int selected;
  std::string bar;        // full-screen bottom bar
  std::string plainText;  // plain caller's line
};

// None, one and several are worded differently. Only the last form prints a number through "%3d",
// hence " 12" in the bar, while the plain line has "12" straight after its indent.
const SummaryCase kSummaryCases[] = {
    {0, "No areas selected", "No areas selected ! Press [Enter] to continue. "},
    {1, "1 area selected", "One area selected ! Press [Enter] to continue. "},
    {12, " 12 areas selected", "12 areas selected ! Press [Enter] to continue. "},
};

// Ticks areas 1 to count whether or not the board has them or the caller may read them; 0 ticks
// nothing. It is run inside the call, just before the summary.
void SelectFirst(int count) {
  for (int area = 1; area <= count; ++area) SetAreaBit(area, true);
}

TEST(SelectionSummary, FullScreenBarShowsTheCountOnTheBottomRow) {
  for (const SummaryCase& c : kSummaryCases) {
    FixtureBoard board;
    areas_test::AddAreas(board, 1, 14);
    DoorSession call(board);
    // The one "\r" answers the summary's wait for a key; without it the call would end as a
    // hang-up instead of kReturned.
    EXPECT_EQ(call.Run([&] { SelectFirst(c.selected); ShowSelectionSummary(1); }, "\r"),
              board::EndReason::kReturned);
    EXPECT_EQ(Door().selectedAreaCount, c.selected);
    const harness::VirtualTerminal& screen = call.Screen();
    // "%-71s%5s " and "%3d %-67s%5s " both put "[Enter]" at column 72.
    EXPECT_EQ(screen.TextAt(1, 24, 79).substr(0, c.bar.size()), c.bar) << screen.Dump();
    // 71 columns come first in either format: one field of 71, or 3 + 1 + 67. "[Enter]" has 7
    // characters, so "%5s" prints it whole in columns 72 to 78 and the final space fills column
    // 79.
    EXPECT_EQ(screen.TextAt(72, 24, 8), "[Enter] ") << screen.Dump();
    EXPECT_EQ(screen.AttributeAt(1, 24), 0x1F);
    // Column 78 holds the closing bracket, so the bar's colour is checked at both ends of its
    // text.
    EXPECT_EQ(screen.AttributeAt(78, 24), 0x1F);
    EXPECT_NE(screen.RowText(2).find("Scanning combined boards selection..."), std::string::npos)
        << screen.Dump();
    EXPECT_EQ(screen.At(1, 1).character, 0xDA) << "the frame's top-left corner";
  }
}

TEST(SelectionSummary, PlainCallerGetsOneLineAndNoFrame) {
  for (const SummaryCase& c : kSummaryCases) {
    FixtureBoard board;
    areas_test::AddAreas(board, 1, 14);
    DoorSession call(board, {.ansi = false});
    EXPECT_EQ(call.Run([&] { SelectFirst(c.selected); ShowSelectionSummary(1); }, "\r"),
              board::EndReason::kReturned);
    const std::string printed = call.Printed();
    EXPECT_NE(printed.find("\x0c\x07                    Scanning combined boards selection..."),
              std::string::npos);
    // The line breaks, the indent and the closing tab are part of the match, so a different indent
    // or any text between the prompt and the tab fails.
    EXPECT_NE(printed.find("\n\n\n               " + c.plainText + "\t"), std::string::npos)
        << printed;
    EXPECT_EQ(printed.find("\xda"), std::string::npos) << "plain callers get no frame";
  }
}

// Seven bits are set but five areas count: 6 does not exist on this board and 7 needs a level
// above the caller's. A tick alone is therefore not enough to be counted.
TEST(SelectionSummary, SilentCountPrintsNothingAndWaitsForNoKey) {
  FixtureBoard board;
  areas_test::AddAreas(board, 1, 5);
  board.Area({.number = 7, .name = "Staff", .qwkTag = "STAFF", .accessLevel = 99});
  DoorSession call(board, {.screenLines = 30});
  // No keys at all: a wait for one would end the call as a hang-up.
  EXPECT_EQ(call.Run([] {
              SelectFirst(7);
              ShowSelectionSummary(0);
            }),
            board::EndReason::kReturned);
  EXPECT_EQ(Door().selectedAreaCount, 5);
  EXPECT_TRUE(call.Printed().empty()) << call.Printed();
  // Even the silent form moves the cursor once, to the bottom row. The 30-line screen shows that
  // the row follows the caller's setting and is not a fixed 24.
  EXPECT_EQ(call.CallsOf("HostGotoXY"), std::vector<std::string>{"1,30"});
}

// Both screens run in one call with nothing in between, so the summary must count the bits as the
// selection screen has just left them.
TEST(SelectionSummary, SeesAToggleOfTheSelectionScreenAtOnce) {
  FixtureBoard board;
  areas_test::AddAreas(board, 1, 3);
  DoorSession call(board);
  // Enter ticks area 1, "-" leaves, the summary's Enter ends it.
  EXPECT_EQ(call.Run([] {
              SelectAreas();
              ShowSelectionSummary(1);
            },
                     "\r-\r"),
            board::EndReason::kReturned);
  EXPECT_EQ(Door().selectedAreaCount, 1);
  EXPECT_EQ(call.Screen().TextAt(1, 24, 15), "1 area selected") << call.Screen().Dump();
}

}  // namespace
