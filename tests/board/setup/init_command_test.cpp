// velquin-board init: a new, empty board that passes check, with every key
// of VELQUIN.INI, PROTOCOL.PRO, the module and the sysop as its one user.
#include "board/setup/init_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "board/call/check_command.h"
#include "board/config/board_config.h"
#include "board/config/door_settings.h"
#include "board/config/ini_file.h"
#include "board/jam/jam_reader.h"
#include "board/users/user_file.h"
#include "tests/harness/captured_command.h"
#include "tests/harness/scratch_test.h"

namespace {

using harness::CommandResult;
using harness::ExpectRefusedInOneLine;
using harness::RunCaptured;

class InitCommand : public harness::ScratchTest {};

TEST_F(InitCommand, MakesAnEmptyBoardThatPassesCheckWithTheSysopAsItsUser) {
  const std::string board = dir_ + "bbs";
  CommandResult init = RunCaptured(board::RunInitCommand, {"init", board, "--name", "The Harbour BBS",
                                                           "--sysop", "Sam Sysop"});
  ASSERT_EQ(init.status, 0) << init.err;
  EXPECT_NE(init.out.find("velquin-board check " + board + "/board.cfg\n"), std::string::npos) << init.out;
  EXPECT_NE(init.out.find("user 1, the sysop Sam Sysop, level 255"), std::string::npos) << init.out;

  CommandResult check = RunCaptured(board::RunCheckCommand, {"check", board + "/board.cfg"});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(check.out, board + "/board.cfg: no faults; the board is ready for calls\n");

  board::BoardConfig config;
  std::string error;
  ASSERT_TRUE(board::LoadBoardConfig(board + "/board.cfg", config, error)) << error;
  EXPECT_EQ(config.boardName, "The Harbour BBS");
  ASSERT_EQ(config.areas.size(), 2u);
  for (const board::AreaConfig& area : config.areas) {
    board::jam::Reader reader;
    ASSERT_TRUE(reader.Open(area.basePath).ok());
    EXPECT_EQ(reader.SlotCount(), 0u) << "no demo messages on a new board";
  }

  board::UserFile users(config.userFile);
  std::vector<UserRecord> all;
  ASSERT_TRUE(users.LoadAll(all, error)) << error;
  ASSERT_EQ(all.size(), 1u);
  EXPECT_STREQ(all[0].name, "Sam Sysop");
  EXPECT_EQ(+all[0].accessLevel, 255);
  EXPECT_EQ(all[0].combinedBoards[0], 0x03) << "both areas selected";

  // Every key of the door stands in VELQUIN.INI, set or as an example to fill in.
  const std::string ini = Read("bbs/module/VELQUIN.INI");
  for (const board::DoorSetting& setting : board::DoorSettings()) {
    std::string key = setting.key;
    if (size_t mark = key.find("%d"); mark != std::string::npos) key.replace(mark, 2, "1");
    bool listed = ini.find("\n" + key + "=") != std::string::npos ||
                  ini.find("\n;" + key + "=") != std::string::npos;
    EXPECT_TRUE(listed) << key;
  }
  char id[32];
  EXPECT_TRUE(board::IniRead(board + "/module/VELQUIN", "Id", id, sizeof id));
  EXPECT_STREQ(id, "THEHARBO");
  EXPECT_TRUE(board::IniRead(board + "/module/VELQUIN", "UploadPath", id, sizeof id));
}

TEST_F(InitCommand, RefusesABoardThatIsThereAndADirectoryTooLongAndMakesNothing) {
  ASSERT_EQ(RunCaptured(board::RunInitCommand, {"init", dir_ + "bbs"}).status, 0);
  const std::string before = Read("bbs/board.cfg");
  CommandResult again = RunCaptured(board::RunInitCommand, {"init", dir_ + "bbs", "--name", "Other"});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("exists"), std::string::npos) << again.err;
  EXPECT_EQ(Read("bbs/board.cfg"), before);

  // The module directory must fit the door's records: 52 characters.
  const std::string deep = dir_ + std::string(50, 'd');
  CommandResult tooLong = RunCaptured(board::RunInitCommand, {"init", deep});
  EXPECT_EQ(tooLong.status, 1);
  EXPECT_NE(tooLong.err.find("'module' is longer than 52"), std::string::npos) << tooLong.err;
  EXPECT_FALSE(std::filesystem::exists(deep));

  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"init"}, {"init", dir_ + "x", "--colour", "red"},
        {"init", dir_ + "y", "--sysop", "Two\nLines"}})
    ExpectRefusedInOneLine(RunCaptured(board::RunInitCommand, words), words);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "y/board.cfg"));
}

}  // namespace
