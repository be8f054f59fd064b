// What a call gives the caller's record: the drop file's security level (or
// the stored one, as the board says), the sysop's level, the areas a
// first-time caller starts with, and a name given in UTF-8 kept as CP437.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/fixture_board.h"
#include "tests/e2e/main_menu_call.h"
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

}  // namespace
