// docs/first-board.md, step by step with the real program: a board from
// init, checked, a user added, a message posted into the sysops' area, a
// call by DOOR32.SYS whose level opens that area, and the packet it leaves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/main_menu_call.h"
#include "tests/harness/pty_call.h"
#include "tests/harness/scratch_test.h"

namespace {

class FirstBoard : public harness::ScratchTest {
 protected:
  // Runs a command of the board program to its end; its exit status.
  int Run(std::vector<std::string> words, std::string* shown = nullptr) {
    words.insert(words.begin(), VELQUIN_BOARD_PROGRAM);
    harness::PtyCall run(words, 24, dir_);
    int status = run.WaitExit();
    if (shown) *shown = run.Screen().Raw();
    return status;
  }
};

TEST_F(FirstBoard, FromInitToTheFirstCallersPacket) {
  const std::string cfg = dir_ + "bbs/board.cfg";
  ASSERT_EQ(Run({"init", dir_ + "bbs", "--name", "Harbour BBS", "--sysop", "Sam Sysop"}), 0);
  std::string shown;
  ASSERT_EQ(Run({"check", cfg}, &shown), 0) << shown;
  ASSERT_EQ(Run({"users", cfg, "add", "Jane Caller", "--level", "100"}, &shown), 0) << shown;
  EXPECT_NE(shown.find("2 areas selected"), std::string::npos) << shown;
  ASSERT_EQ(Run({"users", cfg, "select", "GENERAL", "--all"}, &shown), 0) << shown;
  EXPECT_NE(shown.find("area 1 (GENERAL) selected for 0 of 2 callers; 2 had it selected already"),
            std::string::npos)
      << shown;
  Write("note.txt", "Welcome to the sysops area.\n");
  ASSERT_EQ(Run({"msgbase", cfg, "post", "SYSOPS", "--from", "Sam Sysop", "--to", "All", "--subject",
                 "Welcome, sysops", "--file", dir_ + "note.txt"}),
            0);

  // A local call (comm type 0) from a BBS that gives Jane level 100.
  Write("DOOR32.SYS", "0\r\n0\r\n0\r\nHarbour BBS\r\n2\r\nJane Caller\r\nJane\r\n100\r\n60\r\n1\r\n1\r\n");
  harness::PtyCall call({VELQUIN_BOARD_PROGRAM, "call", cfg, "--drop", dir_ + "DOOR32.SYS"}, 24, dir_);
  ASSERT_TRUE(call.WaitFor("[Enter]")) << call.Screen().Dump();  // the intro
  call.Send("\r");
  ASSERT_TRUE(call.WaitFor("2 areas selected")) << call.Screen().Dump();
  call.Send("\r");
  ASSERT_TRUE(call.WaitFor("Please make your choice")) << call.Screen().Dump();
  call.Drain(200);
  call.Send("D");
  ASSERT_TRUE(call.WaitFor("Modify LastReadPointers ?")) << call.Screen().Dump();
  call.Send("y");
  e2e::LeaveTheMenuByBack(call);

  // The packet holds the sysops' area with its message.
  const std::string unpack = "cd " + dir_ + " && unzip -qo bbs/node1/HARB1.QWK -d packet";
  ASSERT_EQ(std::system(unpack.c_str()), 0);
  const std::string control = Read("packet/CONTROL.DAT");
  EXPECT_NE(control.find("Harbour BBS\r\n"), std::string::npos) << control;
  EXPECT_NE(control.find("\r\n2\r\nSYSOPS\r\n"), std::string::npos) << control;
  EXPECT_NE(Read("packet/MESSAGES.DAT").find("Welcome to the sysops area."), std::string::npos);
  EXPECT_FALSE(Read("packet/002.NDX").empty());
}

}  // namespace
