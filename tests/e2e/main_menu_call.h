// A call of the real program that goes to the main menu (Intro=NO) and
// leaves it by Back.
#pragma once

#include <gtest/gtest.h>

#include "tests/harness/pty_call.h"

namespace e2e {

// Waits for the main menu, presses Back and waits for the end: status 0.
inline void LeaveTheMenuByBack(harness::PtyCall& call) {
  ASSERT_TRUE(call.WaitFor("Please make your choice")) << call.Screen().Dump();
  call.Drain(200);
  call.Send("-");
  EXPECT_EQ(call.WaitExit(), 0) << call.Screen().Dump();
}

}  // namespace e2e
