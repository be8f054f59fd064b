// What a call gives the caller's record: the drop file's security level (or
// the stored one, as the board says), the sysop's level, the areas a
// first-time caller starts with, and a name given in UTF-8 kept as CP437.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/users/user_file.h"
#include "board/users/users_command.h"
#include "tests/e2e/main_menu_call.h"
#include "tests/harness/captured_command.h"
#include "tests/harness/fixture_board.h"
#include "tests/harness/pty_call.h"

namespace {

using harness::AreaSelected;
using harness::FixtureBoard;
using harness::PtyCall;

// A board in UTF-8 with a public area, a sysops' area of level 100, a
// netmail area and an area whose bit lies beyond the caller's selection.
class CallerRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    board.Ini("Intro", "NO");
    board.Setting("utf8", "yes");
    board.Setting("sysop", "Sam Sysop");
    board.Area({.number = 1, .name = "General", .qwkTag = "GENERAL"});
    board.Area({.number = 2, .name = "Sysops", .qwkTag = "SYSOPS", .accessLevel = 100});
    board.Area({.number = 3, .name = "Netmail", .qwkTag = "NETMAIL", .netmail = true});
    board.Area({.number = 2897, .name = "Far", .qwkTag = "FAR"});
    board.Config();
    board.InstallModule();
  }

  // A DOOR32.SYS of a telnet caller with this name and security level.
  std::string Door32(const std::string& name, int level) {
    board.WriteFile("node1/DOOR32.SYS", harness::Door32Sys(name, level, 1, "alias"));
    return board.NodeDir(1) + "DOOR32.SYS";
  }

  // Runs a call to the main menu and leaves by Back.
  void Call(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {VELQUIN_BOARD_PROGRAM, "call", board.ConfigPath()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    PtyCall call(command);
    e2e::LeaveTheMenuByBack(call);
  }

  FixtureBoard board;
};

TEST_F(CallerRecord, TheDropFilesLevelOpensTheSysopsAreaAndAFirstCallerHasHisAreasSelected) {
  Call({"--drop", Door32("Jos\xc3\xa9 M\xc3\xbcller", 100)});
  UserRecord first = board.StoredUser(1);
  EXPECT_STREQ(first.name, "Jos\x82 M\x81ller");
  EXPECT_EQ(+first.accessLevel, 100);
  EXPECT_TRUE(AreaSelected(first, 1));
  EXPECT_TRUE(AreaSelected(first, 2)) << "the level-100 area is his to read";
  EXPECT_FALSE(AreaSelected(first, 3)) << "netmail never goes into packets";
  EXPECT_EQ(+first.countedDownloadKb, 0) << "area 2897 has no bit; nothing past the selection changes";

  // The BBS says his level is 20 now: the board takes that.
  Call({"--drop", Door32("Jos\xc3\xa9 M\xc3\xbcller", 20)});
  EXPECT_EQ(+board.StoredUser(1).accessLevel, 20);

  // A caller of level 10 starts without the sysops' area.
  Call({"--drop", Door32("Low Caller", 10)});
  UserRecord low = board.StoredUser(2);
  EXPECT_TRUE(AreaSelected(low, 1));
  EXPECT_FALSE(AreaSelected(low, 2));
}

TEST_F(CallerRecord, WithoutTheDropFilesLevelTheStoredOneHoldsAndTheSysopHasHis) {
  board.Setting("drop_file_level", "no").Setting("new_user_level", "15");
  board.Config();
  Call({"--drop", Door32("Jane Caller", 100)});
  EXPECT_EQ(+board.StoredUser(1).accessLevel, 15);
  EXPECT_FALSE(AreaSelected(board.StoredUser(1), 2));

  // The sysop, by name from a drop file that gives him less, and locally.
  Call({"--drop", Door32("SAM SYSOP", 5)});
  UserRecord sysop = board.StoredUser(2);
  EXPECT_EQ(+sysop.accessLevel, 255);
  EXPECT_TRUE(AreaSelected(sysop, 2));
  Call({"--local", "--user", "Sam Sysop"});
  EXPECT_EQ(+board.StoredUser(2).accessLevel, 255);
}

TEST_F(CallerRecord, ABoardOnAliasesKnowsTheCallerByTheAliasOfHisDropFile) {
  board.Setting("drop_file_name", "alias");
  board.Config();
  Call({"--drop", Door32("Jane Caller", 10)});
  EXPECT_STREQ(board.StoredUser(1).name, "alias");
}

TEST_F(CallerRecord, ABoardCanStartNewCallersWithNoAreaSelected) {
  board.Setting("new_user_areas", "none");
  board.Config();
  Call({"--local", "--user", "New Caller"});
  UserRecord user = board.StoredUser(1);
  for (int area : {1, 2, 3}) EXPECT_FALSE(AreaSelected(user, area)) << area;
}

// Clears an area's bit in a stored record, as a call in which the caller
// unselected it leaves the record.
void Unselect(FixtureBoard& board, uint16_t number, int area) {
  board::UserFile users(board.Config().userFile);
  std::string error;
  ASSERT_TRUE(users.Update(number, [&](UserRecord& user, std::string&) {
    user.combinedBoards[(area - 1) / 8] &= static_cast<uint8_t>(~(1 << ((area - 1) % 8)));
    return true;
  }, error)) << error;
}

TEST_F(CallerRecord, AnAreaForEveryCallerReachesTheCallersWhoWereThereOnce) {
  Call({"--local", "--user", "Low Caller"});   // user 1, level 10
  Call({"--drop", Door32("High Caller", 100)});  // user 2
  board.Area({.number = 4, .name = "News", .qwkTag = "NEWS", .selectedForAll = true});
  board.Area({.number = 5, .name = "Quiet", .qwkTag = "QUIET"});
  board.Area({.number = 6, .name = "Staff", .qwkTag = "STAFF", .accessLevel = 100,
              .selectedForAll = true});
  board.Config();

  Call({"--local", "--user", "Low Caller"});
  Call({"--drop", Door32("High Caller", 100)});
  UserRecord low = board.StoredUser(1), high = board.StoredUser(2);
  EXPECT_TRUE(AreaSelected(low, 4));
  EXPECT_FALSE(AreaSelected(low, 5)) << "selected = new reaches first-time callers only";
  EXPECT_FALSE(AreaSelected(low, 6)) << "his level does not open it";
  EXPECT_TRUE(AreaSelected(high, 4));
  EXPECT_TRUE(AreaSelected(high, 6));
  EXPECT_FALSE(AreaSelected(high, 5));
  EXPECT_NE(board.ReadFile("board.log").find("Low Caller: area 4 selected, as for every caller"),
            std::string::npos)
      << board.ReadFile("board.log");

  // He unselects it: no later call gives it back. Once his level opens
  // the staff area, his next call selects that, once.
  Unselect(board, 1, 4);
  Call({"--local", "--user", "Low Caller"});
  EXPECT_FALSE(AreaSelected(board.StoredUser(1), 4));
  std::string error;
  ASSERT_TRUE(board::UserFile(board.Config().userFile).Update(1, [](UserRecord& user, std::string&) {
    user.accessLevel = 100;
    return true;
  }, error)) << error;
  Call({"--local", "--user", "Low Caller"});
  EXPECT_TRUE(AreaSelected(board.StoredUser(1), 6));
  EXPECT_FALSE(AreaSelected(board.StoredUser(1), 4));

  // A first-time caller after them starts as new_user_areas says, and the
  // areas are his own from then on.
  board.Setting("new_user_areas", "none");
  board.Config();
  Call({"--local", "--user", "New Caller"});
  Call({"--local", "--user", "New Caller"});
  for (int area : {1, 4, 5}) EXPECT_FALSE(AreaSelected(board.StoredUser(3), area)) << area;
}

// The sysop changes the selection of a caller whose call is on: the call,
// when it ends, keeps what the sysop changed, and what the caller changed.
TEST_F(CallerRecord, WhatTheSysopSelectsDuringACallStaysWhenTheCallEnds) {
  board.Area({.number = 4, .name = "News", .qwkTag = "NEWS"});
  board.Config();
  Call({"--local", "--user", "Demo Caller"});
  Unselect(board, 1, 4);
  auto users = [&](std::vector<std::string> words) {
    words.insert(words.begin(), {"users", board.ConfigPath()});
    harness::CommandResult result = harness::RunCaptured(board::RunUsersCommand, words);
    EXPECT_EQ(result.status, 0) << result.err;
  };

  // The caller only looks at the menu.
  {
    PtyCall call(e2e::LocalCall(board));
    ASSERT_TRUE(call.WaitFor("Please make your choice")) << call.Screen().Dump();
    users({"select", "NEWS", "Demo Caller"});
    users({"unselect", "1", "--all"});
    e2e::LeaveTheMenuByBack(call);
  }
  EXPECT_TRUE(AreaSelected(board.StoredUser(1), 4));
  EXPECT_FALSE(AreaSelected(board.StoredUser(1), 1));

  // The caller turns every area off himself while the sysop selects area 1.
  {
    PtyCall call(e2e::LocalCall(board));
    ASSERT_TRUE(call.WaitFor("Please make your choice")) << call.Screen().Dump();
    users({"select", "GENERAL", "1"});
    call.Drain(200);
    call.Send("BF");
    ASSERT_TRUE(call.WaitFor("No areas selected")) << call.Screen().Dump();
    call.Send("\r");
    e2e::LeaveTheMenuByBack(call);
  }
  EXPECT_TRUE(AreaSelected(board.StoredUser(1), 1)) << "the call left area 1 as it found it";
  EXPECT_FALSE(AreaSelected(board.StoredUser(1), 4)) << "the caller's own change";
}

}  // namespace
