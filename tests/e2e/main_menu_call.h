// Calls of the real program: the command of Demo Caller's local call, and
// a call that goes to the main menu (Intro=NO) and leaves it by Back.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/fixture_board.h"
#include "tests/harness/pty_call.h"

namespace e2e {

// Demo Caller's local call on the board, on a screen of 24 lines.
inline std::vector<std::string> LocalCall(const harness::FixtureBoard& board) {
  return {VELQUIN_BOARD_PROGRAM, "call", board.ConfigPath(), "--local", "--user", "Demo Caller",
          "--lines", "24"};
}

// Waits for the main menu, presses Back and waits for the end: status 0.
inline void LeaveTheMenuByBack(harness::PtyCall& call) {
  ASSERT_TRUE(call.WaitFor("Please make your choice")) << call.Screen().Dump();
  call.Drain(200);
  call.Send("-");
  EXPECT_EQ(call.WaitExit(), 0) << call.Screen().Dump();
}

// From the main menu: turns every area on ("All Boards", On) and presses D,
// "Create Mail & Download"; what comes after D is the test's to wait for.
inline void SelectEveryAreaAndPressD(harness::PtyCall& call) {
  call.Send("B");
  ASSERT_TRUE(call.WaitFor("All Boards [O]n")) << call.Screen().Dump();
  call.Send("O");
  ASSERT_TRUE(call.WaitFor("[Enter]")) << call.Screen().Dump();
  call.Send("\r");
  call.Drain(300);
  call.Send("D");
}

}  // namespace e2e
