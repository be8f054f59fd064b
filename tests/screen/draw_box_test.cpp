// Frames: blanking in the colour current at the call, single-line edges in
// the frame's colour.
#include <gtest/gtest.h>

#include <string>

#include "host/host.h"
#include "screen/draw_box.h"
#include "tests/harness/door_session.h"

namespace {

using harness::DoorSession;
using harness::FixtureBoard;

// Fills rows 1 to 5 with X so that a test sees which cells a frame blanks.
void FillWithX() {
  HostSetColor(0x07);
  for (int row = 1; row <= 5; ++row) {
    HostGotoXY(1, row);
    HostPrintf("%s", std::string(79, 'X').c_str());
  }
}

std::string Edge(char first, char last, int inner) {
  return std::string(1, first) + std::string(inner, '\xc4') + std::string(1, last);
}

TEST(DrawBox, TitleFrameBlanksWithClearToEndOfLineAndDrawsItsEdges) {
  FixtureBoard board;
  DoorSession call(board);
  call.Run([] {
    FillWithX();
    HostSetColor(0x07);
    DrawBox(1, 1, 79, 3, 0x1F);
  });
  const auto& screen = call.Screen();
  EXPECT_EQ(call.CallsOf("HostClearEol").size(), 3u);
  EXPECT_EQ(screen.TextAt(1, 1, 79), Edge('\xda', '\xbf', 77));
  EXPECT_EQ(screen.TextAt(1, 2, 79), "\xb3" + std::string(77, ' ') + "\xb3");
  EXPECT_EQ(screen.TextAt(1, 3, 79), Edge('\xc0', '\xd9', 77));
  EXPECT_EQ(screen.TextAt(1, 4, 3), "XXX");  // below the frame: untouched
  // Edges in the frame's colour; the inside keeps the colour of the call.
  EXPECT_EQ(screen.AttributeAt(1, 1), 0x1F);
  EXPECT_EQ(screen.AttributeAt(79, 2), 0x1F);
  EXPECT_EQ(screen.AttributeAt(40, 3), 0x1F);
  EXPECT_EQ(screen.AttributeAt(40, 2), 0x07);
  // The cursor is left just behind the bottom-right corner.
  EXPECT_EQ(screen.CursorColumn(), 80);
  EXPECT_EQ(screen.CursorRow(), 3);
}

TEST(DrawBox, NarrowFrameBlanksExactlyItsWidthFromTheLeftColumn) {
  FixtureBoard board;
  DoorSession call(board);
  call.Run([] {
    FillWithX();
    HostSetColor(0x07);
    DrawBox(5, 2, 15, 4, 0x04);
  });
  const auto& screen = call.Screen();
  EXPECT_TRUE(call.CallsOf("HostClearEol").empty());
  int blanks = 0;
  for (const std::string& text : call.CallsOf("HostPrintf"))
    if (text == std::string(10, ' ')) ++blanks;
  EXPECT_EQ(blanks, 3);
  EXPECT_EQ(screen.TextAt(4, 2, 13), "X" + Edge('\xda', '\xbf', 9) + "X");
  EXPECT_EQ(screen.TextAt(4, 3, 13), "X\xb3" + std::string(9, ' ') + "\xb3X");
  EXPECT_EQ(screen.TextAt(4, 4, 13), "X" + Edge('\xc0', '\xd9', 9) + "X");
  EXPECT_EQ(screen.AttributeAt(15, 3), 0x04);
}

TEST(DrawBox, OneRowFrameGetsTheBottomEdgeOverTheTop) {
  FixtureBoard board;
  DoorSession call(board);
  call.Run([] { DrawBox(1, 5, 11, 5, 0x1F); });
  EXPECT_EQ(call.Screen().TextAt(1, 5, 11), Edge('\xc0', '\xd9', 9));
  // Both edges were printed, the top one first.
  const auto printed = call.Printed();
  EXPECT_LT(printed.find('\xda'), printed.find('\xc0'));
}

}  // namespace
