// The real board program in a pseudo-terminal: the caller walks the main
// menu with the cursor keys and leaves by Back.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/main_menu_call.h"
#include "tests/harness/fixture_board.h"
#include "tests/harness/pty_call.h"

namespace {

using harness::FixtureBoard;
using harness::PtyCall;

constexpr const char* kDown = "\x1b[B";
constexpr const char* kUp = "\x1b[A";

// The row of the marker (CP437 0xFE) in the menu's column, 0 when none.
int MarkerRow(PtyCall& call) {
  for (int row = 10; row <= 22; ++row)
    if (call.Screen().At(27, row).character == 0xFE) return row;
  return 0;
}

TEST(BoardProgram, CallerWalksTheMenuWithCursorKeysAndLeavesByBack) {
  FixtureBoard board;
  board.Ini("Intro", "NO");
  board.Setting("utf8", "yes");  // the terminal here reads UTF-8
  board.Config();
  board.InstallModule();
  PtyCall call(e2e::LocalCall(board));
  ASSERT_TRUE(call.WaitFor("Please make your choice")) << call.Screen().Dump();
  call.Drain(300);
  EXPECT_EQ(MarkerRow(call), 10);
  EXPECT_EQ(call.Screen().TextAt(33, 22, 4), "Back");
  EXPECT_EQ(call.Screen().TextAt(8, 24, 13), "[8/2] Up/Down");

  call.Send(kDown);
  call.Send(kDown);
  call.Drain(300);
  EXPECT_EQ(MarkerRow(call), 12) << call.Screen().Dump();
  call.Send(kUp);
  call.Drain(300);
  EXPECT_EQ(MarkerRow(call), 11);

  for (int i = 0; i < 12; ++i) call.Send(kDown);
  call.Drain(300);
  EXPECT_EQ(MarkerRow(call), 22) << call.Screen().Dump();
  call.Send("\r");
  EXPECT_EQ(call.WaitExit(), 0) << call.Screen().Dump();
}

}  // namespace
