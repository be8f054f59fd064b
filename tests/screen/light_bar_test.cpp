// The light-bar list: what it adds to the page, navigation with 8 and 2 (and
// the cursor keys), Enter, hot keys in both cases, the redraw key, and entry
// fields edited in place.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/host.h"
#include "screen/item_table.h"
#include "screen/light_bar.h"
#include "tests/harness/door_session.h"

namespace {

using harness::CallOptions;
using harness::DoorSession;
using harness::FixtureBoard;

char limitText[5];

// S (command), L (a field of three digits over limitText), B and - (commands),
// at column 27, rows 10 to 13.
void FourEntries() {
  const struct {
    char hotKey;
    ItemKind kind;
  } entries[] = {{'S', KindCommand}, {'L', KindEntryField}, {'B', KindCommand}, {'-', KindCommand}};
  ItemTable& items = Items();
  for (int i = 0; i < 4; ++i) {
    items.Column[i] = 27;
    items.Row[i] = static_cast<uint8_t>(10 + i);
    items.HotKey[i] = entries[i].hotKey;
    items.Kind[i] = entries[i].kind;
    items.Value[i] = entries[i].kind == KindEntryField ? 3 : 0;
    items.Text[i] = entries[i].kind == KindEntryField ? limitText : nullptr;
  }
  items.Column[4] = 0;
  std::strcpy(limitText, "400");
}

char RunMainMenuColours() { return RunLightBar(0x0D, 0x0E, 0x0A, 0, 73, 2, 0x13); }

int MarkerRow(DoorSession& call) {
  for (int row = 10; row <= 13; ++row)
    if (call.Screen().At(27, row).character == 0xFE) return row;
  return 0;
}

TEST(LightBar, DrawsBracketsHotKeysValuesHelpBarAndMarker) {
  for (int lines : {24, 25}) {
    FixtureBoard board;
    DoorSession call(board, CallOptions{.screenLines = lines});
    char key = 0;
    call.Run([&] {
      FourEntries();
      key = RunMainMenuColours();
    }, "-");
    const auto& screen = call.Screen();
    EXPECT_EQ(key, '-');
    EXPECT_EQ(screen.TextAt(29, 10, 3), "[S]");
    EXPECT_EQ(screen.AttributeAt(29, 10), 0x0D);
    EXPECT_EQ(screen.AttributeAt(30, 10), 0x0E);
    EXPECT_EQ(screen.AttributeAt(31, 10), 0x0D);
    EXPECT_EQ(screen.TextAt(29, 13, 3), "[-]");
    EXPECT_EQ(screen.TextAt(44, 11, 20), "400                 ");
    EXPECT_EQ(screen.AttributeAt(44, 11), 0x0A);
    EXPECT_EQ(screen.AttributeAt(63, 11), 0x0A);
    EXPECT_EQ(screen.TextAt(1, lines, 79),
              "       [8/2] Up/Down               [Enter] Select              [R] Redraw      ");
    EXPECT_EQ(screen.AttributeAt(1, lines), 0x1F);
    EXPECT_EQ(MarkerRow(call), 10);
  }
}

TEST(LightBar, NavigationAndChoice) {
  const struct {
    const char* keys;
    char expected;
    int markerRow;
  } cases[] = {
      {"s", 'S', 10},
      {"S", 'S', 10},
      {"\r", 'S', 10},
      {"8\r", 'S', 10},                // up on the first entry stays there
      {"22\r", 'B', 12},
      {"2222222\r", '-', 13},          // down on the last entry stays there
      {"2228\r", 'B', 12},
      {"\x1b[B\x1b[B\r", 'B', 12},     // cursor down arrives as 2
      {"2\x1b[A\r", 'S', 10},          // cursor up arrives as 8
      {"b", 'B', 10},                  // a hot key does not move the marker
      {"r", 'R', 10},
      {"R", 'R', 10},
      {"xq-", '-', 10},                // keys outside the set are dropped
  };
  for (const auto& c : cases) {
    FixtureBoard board;
    DoorSession call(board);
    char key = 0;
    call.Run([&] {
      FourEntries();
      key = RunMainMenuColours();
    }, c.keys);
    EXPECT_EQ(key, c.expected) << c.keys;
    EXPECT_EQ(MarkerRow(call), c.markerRow) << c.keys;
  }
}

TEST(LightBar, EntryFieldIsEditedInPlaceAndTheListGoesOn) {
  const struct {
    const char* keys;
    const char* text;  // the field's text after the list returned
    int markerRow;
  } cases[] = {
      {"l250\r-", "250", 10},  // the marker stays where it was
      {"L7\r-", "7", 10},
      {"2\r99\r-", "99", 11},  // Enter on the field edits it
      {"l\r-", "400", 10},      // an empty line keeps the old text
  };
  for (const auto& c : cases) {
    FixtureBoard board;
    DoorSession call(board);
    char key = 0;
    call.Run([&] {
      FourEntries();
      key = RunMainMenuColours();
    }, c.keys);
    EXPECT_EQ(key, '-') << c.keys;
    EXPECT_STREQ(limitText, c.text) << c.keys;
    EXPECT_EQ(MarkerRow(call), c.markerRow) << c.keys;
    EXPECT_EQ(call.CallsOf("HostInput"), std::vector<std::string>{"3,3"}) << c.keys;
    std::string shown = std::string(c.text) + std::string(20 - std::strlen(c.text), ' ');
    EXPECT_EQ(call.Screen().TextAt(44, 11, 20), shown) << c.keys;
    EXPECT_EQ(call.Screen().AttributeAt(44, 11), 0x0A) << c.keys;
  }
}

TEST(LightBar, EmptyEntryReprintsNothing) {
  FixtureBoard board;
  DoorSession call(board);
  call.Run([] {
    FourEntries();
    RunMainMenuColours();
  }, "l\r-");
  int reprints = 0;
  for (const std::string& text : call.CallsOf("HostPrintf"))
    if (text == "400                 ") ++reprints;
  EXPECT_EQ(reprints, 1);  // the first drawing only
}

TEST(LightBar, SharedHotKeyIsHandledInIndexOrder) {
  FixtureBoard board;
  DoorSession call(board);
  char key = 0;
  call.Run([&] {
    FourEntries();
    Items().HotKey[2] = 'L';  // the command B now shares the field's hot key
    key = RunMainMenuColours();
  }, "l12\r");
  EXPECT_EQ(key, 'L');
  EXPECT_STREQ(limitText, "12");
}

TEST(LightBar, EveryCallStartsOnTheFirstEntry) {
  FixtureBoard board;
  DoorSession call(board);
  char first = 0;
  char second = 0;
  call.Run([&] {
    FourEntries();
    first = RunMainMenuColours();
    second = RunMainMenuColours();
  }, "22r\r");
  EXPECT_EQ(first, 'R');
  EXPECT_EQ(second, 'S');
}

}  // namespace
