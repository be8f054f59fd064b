// The last-read pointer editor over a real JAM base: Enter, then "*" sets
// the pointer to 0 and "+" to the newest message; the pages are those of
// the selection screen without check marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "areas/area_filter.h"
#include "areas/edit_last_read.h"
#include "areas/select_areas.h"
#include "board/msgbase/message_base.h"
#include "tests/areas/area_screen_fixture.h"
#include "tests/harness/door_session.h"

namespace {

using areas_test::AddAreas;
using areas_test::kNavigationHelp;
using areas_test::MarkerAt;
using harness::DoorSession;
using harness::FixtureBoard;
using Position = std::pair<int, int>;

constexpr const char* kCaller = "Demo Caller";
constexpr const char* kChoiceBar =
    "[+] Set to Last Msg  [*] Set to First Msgs                             [-] Back";
constexpr const char* kSettingBar =
    "Setting LastReadPointer to Last Message, Please wait...                        ";

// Areas 1 to 12; area 12 holds three messages.
struct PointerBoard {
  FixtureBoard board;
  long first = 0, second = 0, newest = 0;
  PointerBoard() {
    AddAreas(board, 1, 12);
    first = board.Message(12, {.subject = "One"});
    second = board.Message(12, {.subject = "Two"});
    newest = board.Message(12, {.subject = "Three"});
  }
  // Opens the message base anew for each call, so the value comes from what the editor stored and
  // not from anything the fixture keeps.
  uint32_t Pointer(uint16_t area) {
    board::MessageBase base(board.Config());
    return base.GetLastRead(area, 1, kCaller);
  }
  void SetPointer(uint16_t area, uint32_t value) {
    board::MessageBase base(board.Config());
    base.SetLastRead(area, 1, kCaller, value);
  }
};

// The marker starts on area 1 and moves one entry for each "2", so eleven of them reach area 12.
const std::string kToArea12(11, '2');

TEST(EditLastRead, EnterThenAChoiceMovesThePointerOfTheAreaUnderTheMarker) {
  enum Start { kZero, kFirst, kNewest };
  struct Case {
    Start start;
    char choice;
    Start expected;
  };
  // Starting from the first message shows that "*" goes to 0 and not to that message. It is also
  // the start for "-", because a wrong move to either 0 or the newest message would then be seen.
  const Case cases[] = {
      {kNewest, '*', kZero},   {kFirst, '*', kZero},    {kZero, '+', kNewest},
      {kFirst, '+', kNewest},  {kNewest, '+', kNewest}, {kFirst, '-', kFirst},
  };
  for (const Case& c : cases) {
    // A new board for each case, so no pointer carries over from the case before.
    PointerBoard fixture;
    auto value = [&](Start s) -> uint32_t {
      return s == kZero ? 0 : s == kFirst ? fixture.first : fixture.newest;
    };
    fixture.SetPointer(12, value(c.start));
    DoorSession call(fixture.board);
    // Enter opens the choice bar for area 12, the choice closes it, and the last "-" leaves the
    // page. With "-" as the choice, the first one only goes back to the page.
    const std::string keys = kToArea12 + "\r" + c.choice + "-";
    ASSERT_EQ(call.Run([] { EditLastRead(); }, keys.c_str()), board::EndReason::kReturned);
    const std::string label = std::string("choice ") + c.choice + " from " + std::to_string(c.start);
    EXPECT_EQ(fixture.Pointer(12), value(c.expected)) << label;
    // The neighbour's pointer must stay at 0, which would catch an editor that is off by one
    // entry.
    EXPECT_EQ(fixture.Pointer(11), 0u) << label;
    const auto sets = call.CallsOf("HostSetLastRead");
    if (c.choice == '-')
      EXPECT_TRUE(sets.empty()) << label;
    else
      EXPECT_EQ(sets, std::vector<std::string>{"12,1," + std::to_string(value(c.expected))}) << label;
    // After the choice the page's own help bar is back on row 24 and the marker still stands on
    // area 12.
    EXPECT_EQ(call.Screen().TextAt(1, 24, 79), kNavigationHelp) << label;
    EXPECT_EQ(MarkerAt(call.Screen(), 24), Position(1, 12)) << label;
    // The two bars are replaced before the run ends, so they are looked for in all that was
    // printed and not on the final screen.
    const std::string printed = call.Printed();
    EXPECT_NE(printed.find(kChoiceBar), std::string::npos) << label;
    EXPECT_EQ(printed.find(kSettingBar) != std::string::npos, c.choice == '+') << label;
  }
}

// Without Enter first, "*" is a way out and not a choice. The pointer starts on the second
// message, so a move to 0 or to the newest would show. One fixture serves all three key scripts
// because none of them may change it.
TEST(EditLastRead, StarOrMinusInTheKeyLoopLeavesAndChangesNothing) {
  PointerBoard fixture;
  fixture.SetPointer(12, fixture.second);
  for (const char* keys : {"*", "-", "Qq22*"}) {
    DoorSession call(fixture.board);
    EXPECT_EQ(call.Run([] { EditLastRead(); }, keys), board::EndReason::kReturned) << keys;
    EXPECT_TRUE(call.CallsOf("HostSetLastRead").empty()) << keys;
    EXPECT_EQ(fixture.Pointer(12), static_cast<uint32_t>(fixture.second));
  }
}

// Runs both screens on the same board with the same bits set, turns one page and compares all 24
// rows. Area 71 is above the caller's level, so the list has a gap that both must skip alike.
TEST(EditLastRead, ShowsTheSelectionScreensPagesWithoutCheckMarks) {
  FixtureBoard board;
  AddAreas(board, 1, 70);
  board.Area({.number = 71, .name = "Staff", .qwkTag = "STAFF", .accessLevel = 99});
  AddAreas(board, 72, 80);
  auto pageRows = [&](bool selection) {
    DoorSession call(board);
    call.Run(
        [selection] {
          // Every third area is selected, so the selection screen has check marks to show; the
          // editor must show none although the bits are set.
          for (int area = 1; area <= 80; area += 3) SetAreaBit(area, true);
          if (selection) SelectAreas(); else EditLastRead();
        },
        "3-");
    std::string rows;
    for (int row = 1; row <= 24; ++row) rows += call.Screen().RowText(row) + "\n";
    return rows;
  };
  std::string selection = pageRows(true);
  const std::string editor = pageRows(false);
  EXPECT_EQ(editor.find('\xfb'), std::string::npos) << editor;
  // With the check marks blanked, the rows must match exactly, the help bar included.
  std::replace(selection.begin(), selection.end(), '\xfb', ' ');
  EXPECT_EQ(editor, selection);
  EXPECT_NE(editor.find(" 80. Area 80"), std::string::npos) << "second page, past the staff area";
}

}  // namespace
