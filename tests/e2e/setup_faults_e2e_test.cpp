// Set-up faults a caller meets are written to the board's log as his call
// starts, while his screens stay the door's; without VELQUIN.INI the door
// says so and the call ends as a set-up error.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/main_menu_call.h"
#include "tests/harness/fixture_board.h"
#include "tests/harness/pty_call.h"

namespace {

using e2e::LocalCall;
using harness::FixtureBoard;
using harness::PtyCall;

// Three faults are planted, one each in the protocol file, VELQUIN.INI and board.cfg, and the call
// must still reach the menu and end with status 0.
TEST(SetupFaults, EachOneACallerMeetsIsInTheLogAndNotOnHisScreen) {
  FixtureBoard board;  // it has no PROTOCOL.PRO
  board.Ini("Intro", "NO").Ini("Id", "TEST").Ini("UploadPath", board.Dir() + "upload/");
  // The expected fault names VELQUIN.INI:4 because this is the fourth Ini entry, after Intro, Id
  // and UploadPath; another entry set before it would shift that number.
  board.Ini("Reader1", board.Dir() + "readers/GONE.ZIP");
  board.Area({.number = 1});
  board.Config();
  // Appended text falls into the file's last section, which the expected fault gives as [area 1].
  // The relative path is reported under the board's directory, so gone/general yields the missing
  // directory gone/.
  board.WriteFile("board.cfg", board.ReadFile("board.cfg") + "base = gone/general\n");
  board.InstallModule();

  PtyCall call(LocalCall(board));
  ASSERT_TRUE(call.WaitFor("Please make your choice")) << call.Screen().Dump();
  call.Drain(200);
  EXPECT_EQ(call.Screen().Dump().find("fault"), std::string::npos) << call.Screen().Dump();
  call.Send("-");
  EXPECT_EQ(call.WaitExit(), 0) << call.Screen().Dump();

  const std::string log = board.ReadFile("board.log");
  // Each fault is searched for separately, so their order in the log doesn't matter; the prefix
  // ties it to this node and caller.
  for (const std::string& fault :
       {"set-up fault: " + board.SystemDir() + "PROTOCOL.PRO: missing",
        "set-up fault: " + board.ModuleDir() + "VELQUIN.INI:4: Reader1=" + board.Dir() +
            "readers/GONE.ZIP: no such file",
        "set-up fault: " + board.Dir() + "board.cfg [area 1] base: the directory of its message base " +
            board.Dir() + "gone/ is missing"})
    EXPECT_NE(log.find("node 1 Demo Caller: " + fault), std::string::npos) << fault << "\n" << log;
}

TEST(SetupFaults, WithoutVelquinIniTheDoorSaysSoAndTheCallIsASetUpError) {
  FixtureBoard board;
  board.NoIni();
  board.Config();
  board.InstallModule();

  PtyCall call(LocalCall(board));
  ASSERT_TRUE(call.WaitFor("VELQUIN.INI NOT FOUND IN PEXPATH ! INFORM SYSOP...")) << call.Screen().Dump();
  call.Send("\r");
  ASSERT_TRUE(call.WaitFor("VELQUIN.INI: missing; the door refused the call")) << call.Screen().Dump();
  // Status 1 sets this ending apart from the 0 of a caller who leaves by the menu.
  EXPECT_EQ(call.WaitExit(), 1);

  const std::string log = board.ReadFile("board.log");
  EXPECT_NE(log.find("set-up fault: " + board.ModuleDir() + "VELQUIN.INI: missing"), std::string::npos) << log;
  EXPECT_NE(log.find("call ended, set-up error"), std::string::npos) << log;
}

}  // namespace
