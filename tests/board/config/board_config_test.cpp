// board.cfg: settings, defaults, areas, and one clear line for each fault.
#include "board/config/board_config.h"
#include "board/config/umask.h"
#include "tests/harness/scratch_test.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Checks the loader of board.cfg by writing small config texts into a scratch directory, loading
// them, and comparing either the filled config or the error text. Load() does the writing and
// loading, and leaves its outcome in config_ and error_, which the test then reads. It clears the
// error but not the config, so a second load in one test is handed what the first one left there.
// Faults are expected as "path:line: message", so the line counts of the texts matter as much as
// their contents.
class BoardConfigTest : public harness::ScratchTest {
 protected:

  bool Load(const std::string& text) {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the loader opens it. A named stream would have to be closed first.
    std::ofstream(dir_ + "board.cfg", std::ios::binary) << text;
    error_.clear();
    return board::LoadBoardConfig(dir_ + "board.cfg", config_, error_);
  }

  board::BoardConfig config_;
  std::string error_;
};

const char* const kMinimal = "[board]\nsystem = system\nmodule = module/\n";

TEST_F(BoardConfigTest, ReadsEverySettingAndArea) {
  // The text uses CR LF line ends, and mixes case in "[Area 1]", "Yes", "None", "Alias" and "All"
  // to show that case does not matter there. Area 2 stands before area 1 so that file order and
  // number order differ.
  ASSERT_TRUE(Load(
      "# The demo board\r\n"
      "[board]\r\n"
      "name = Demo Board\r\n"
      "sysop = Sam Sysop\r\n"
      "system = system/\r\n"
      "module = /opt/velquin/module\r\n"
      "module_file = door.so\r\n"
      "nodes = nodes/n%d\r\n"
      "display = ansi/\r\n"
      "users = data/users.dat\r\n"
      "log = /var/log/board.log\r\n"
      "address = 2:280/464\r\n"
      "utf8 = Yes\r\n"
      "minutes = 45\r\n"
      "new_user_level = 20\r\n"
      "new_user_flags = AcZ\r\n"
      "sysop_area = 2\r\n"
      "date_day_first = yes\r\n"
      "hide_sysop = no\r\n"
      "new_user_areas = None\r\n"
      "sysop_level = 200\r\n"
      "drop_file_level = no\r\n"
      "passwords = secret/passwords.txt\r\n"
      "sign_up = yes\r\n"
      "login_seconds = 30\r\n"
      "drop_file_name = Alias\r\n"
      "seqdir = /var/spool/ftn/seq\r\n"
      "\r\n"
      "[area 2]\r\n"
      "name = Netmail\r\n"
      "base = /data/jam/netmail\r\n"
      "netmail = yes\r\n"
      "kind = 1\r\n"
      "[Area 1]\r\n"
      "name = General chat\r\n"
      "tag = GENERAL\r\n"
      "network = yes\r\n"
      "level = 10\r\n"
      "flags = B\r\n"
      "key = 77\r\n"
      "selected = All\r\n"))
      << error_;
  EXPECT_EQ(config_.configFile, dir_ + "board.cfg");
  EXPECT_EQ(config_.boardDirectory, dir_);
  EXPECT_EQ(config_.boardName, "Demo Board");
  EXPECT_EQ(config_.sysopName, "Sam Sysop");
  EXPECT_EQ(config_.systemDirectory, dir_ + "system/");
  EXPECT_EQ(config_.moduleDirectory, "/opt/velquin/module/");
  // A bare module_file is joined to the module directory, not to the directory of board.cfg as the
  // other relative paths are.
  EXPECT_EQ(config_.moduleFile, "/opt/velquin/module/door.so");  // the board's own copy of the door
  // The node number takes the place of %d and a closing slash is kept: "nodes/n%d" with 3 gives
  // "nodes/n3/".
  EXPECT_EQ(board::NodeDirectory(config_, 3), dir_ + "nodes/n3/");
  EXPECT_EQ(config_.displayDirectory, dir_ + "ansi/");
  EXPECT_EQ(config_.userFile, dir_ + "data/users.dat");
  EXPECT_EQ(config_.logFile, "/var/log/board.log");
  EXPECT_EQ(config_.networkAddress, "2:280/464");
  EXPECT_TRUE(config_.utf8);
  EXPECT_EQ(config_.minutesPerCall, 45);
  EXPECT_EQ(config_.newUserLevel, 20);
  // Each letter is one bit counted from A as bit 0, in either case: "AcZ" sets bits 0, 2 and 25.
  EXPECT_EQ(config_.newUserFlags, (1u << 0) | (1u << 2) | (1u << 25));
  EXPECT_EQ(config_.sysopArea, 2);
  EXPECT_TRUE(config_.dateDayFirst);
  EXPECT_FALSE(config_.hideSysopActivity);
  EXPECT_FALSE(config_.newUserAreas);
  EXPECT_EQ(config_.sysopLevel, 200);
  EXPECT_FALSE(config_.dropFileLevel);
  EXPECT_EQ(config_.passwordFile, dir_ + "secret/passwords.txt");
  EXPECT_TRUE(config_.signUp);
  EXPECT_EQ(config_.loginSeconds, 30);
  EXPECT_TRUE(config_.dropFileAlias);
  EXPECT_EQ(config_.seqDirectory, "/var/spool/ftn/seq/");

  // This has to stop the test on failure, since the lines below index into the vector.
  ASSERT_EQ(config_.areas.size(), 2u);
  const board::AreaConfig& netmail = config_.areas[0];  // in the order of the file
  EXPECT_EQ(netmail.number, 2);
  EXPECT_EQ(netmail.basePath, "/data/jam/netmail");
  EXPECT_TRUE(netmail.netmail);
  EXPECT_EQ(netmail.messageKind, 1);
  EXPECT_FALSE(netmail.selectedForAll) << "selected = new unless it says all";
  const board::AreaConfig& general = config_.areas[1];
  EXPECT_EQ(general.number, 1);
  EXPECT_EQ(general.name, "General chat");
  EXPECT_EQ(general.qwkTag, "GENERAL");
  EXPECT_TRUE(general.network);
  EXPECT_FALSE(general.netmail);
  EXPECT_EQ(general.accessLevel, 10);
  EXPECT_EQ(general.accessFlags, 1u << 1);
  EXPECT_EQ(general.privateMailKey, 77);
  // Area 1 gives no base, so its path is made from its number, under the directory of board.cfg.
  EXPECT_EQ(general.basePath, dir_ + "msgbase/area1");
  EXPECT_TRUE(general.selectedForAll);
}

TEST_F(BoardConfigTest, DefaultsFillWhatIsNotGiven) {
  ASSERT_TRUE(Load(kMinimal)) << error_;
  EXPECT_EQ(config_.moduleFile, "");  // the installed door
  EXPECT_EQ(board::NodeDirectory(config_, 1), dir_ + "node1/");
  EXPECT_EQ(board::NodeDirectory(config_, 12), dir_ + "node12/");
  // With no display setting, the display files are looked for in the system directory. The slash
  // is added, as kMinimal writes "system" without one.
  EXPECT_EQ(config_.displayDirectory, dir_ + "system/");
  EXPECT_EQ(config_.userFile, dir_ + "users.dat");
  EXPECT_EQ(config_.logFile, dir_ + "board.log");
  EXPECT_EQ(config_.minutesPerCall, 60);
  EXPECT_EQ(config_.newUserLevel, 10);
  EXPECT_FALSE(config_.utf8);
  EXPECT_TRUE(config_.newUserAreas);
  EXPECT_EQ(config_.sysopLevel, 255);
  EXPECT_TRUE(config_.dropFileLevel);
  EXPECT_EQ(config_.passwordFile, dir_ + "passwords.dat");
  EXPECT_FALSE(config_.signUp) << "nobody signs up unless the board says so";
  EXPECT_EQ(config_.loginSeconds, 60);
  EXPECT_FALSE(config_.dropFileAlias);
  EXPECT_EQ(config_.seqDirectory, "") << "serials from msgserial.dat";
  EXPECT_TRUE(config_.areas.empty());
}

TEST_F(BoardConfigTest, NamesOfABoardInUtf8AreKeptAsCp437AndMeasuredSo) {
  // 35 characters, but 45 bytes in UTF-8.
  const std::string longSysop = "J\xc3\xb6rg M\xc3\xbcller-L\xc3\xbc" "denscheid "
                                "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9xxxx";
  // The three umlauts and seven accented e's take two bytes each, so 35 characters make 45 bytes.
  // The literal is split before "denscheid" because d and e are hex digits and would be read as
  // part of the escape.
  ASSERT_EQ(longSysop.size(), 45u);
  const std::string text = std::string(kMinimal) + "name = Caf\xc3\xa9 \xe2\x82\xac\nsysop = " +
                           longSysop + "\n[area 1]\nname = M\xc3\xbcsli\ntag = M\xc3\x9cSLI\n";
  // A second [board] section after an area is allowed. As utf8 may come this late, a name's length
  // can only be judged once the whole file has been read.
  ASSERT_TRUE(Load(text + "[board]\nutf8 = yes\n")) << error_;  // the setting may come after the names
  // The accented e becomes the single CP437 byte 0x82, while the euro sign has no place in CP437
  // and becomes a question mark.
  EXPECT_EQ(config_.boardName, "Caf\x82 ?");
  EXPECT_EQ(config_.sysopName.size(), 35u);
  EXPECT_EQ(config_.sysopName.substr(0, 6), "J\x94rg M");
  EXPECT_EQ(config_.areas.at(0).name, "M\x81sli");
  EXPECT_EQ(config_.areas.at(0).qwkTag, "M\x9aSLI");

  // Without UTF-8 the bytes stand as they are, and count as bytes.
  EXPECT_FALSE(Load(text));
  // The sysop line is the fifth: three lines of kMinimal, then name, then sysop. Its 45 bytes now
  // exceed the limit of 35. config_ still has utf8 set from the load before, so this also shows
  // that a load does not take over old values.
  EXPECT_EQ(error_.rfind(dir_ + "board.cfg:5: 'sysop' is longer than 35", 0), 0u) << error_;
}

TEST_F(BoardConfigTest, RelativePathsAreTakenFromTheConfigsDirectory) {
  fs::create_directory(dir_ + "sub");
  std::string before = fs::current_path();
  // The working directory belongs to the whole process. The result is kept in a variable and the
  // old directory restored before it is checked, because a failing ASSERT returns at once and
  // would leave later tests running in the wrong place.
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  std::ofstream("sub/board.cfg") << kMinimal;
  bool loaded = board::LoadBoardConfig("sub/board.cfg", config_, error_);
  ASSERT_EQ(chdir(before.c_str()), 0);
  ASSERT_TRUE(loaded) << error_;
  EXPECT_EQ(config_.boardDirectory, dir_ + "sub/");
  EXPECT_EQ(config_.systemDirectory, dir_ + "sub/system/");
}

TEST_F(BoardConfigTest, EachFaultIsOneLineNamingFileAndLine) {
  const std::string longName(36, 'n');
  struct Case {
    std::string text;
    int line;
    const char* mentions;
  };
  // Many of these texts also lack system or module, yet the faulty line is the one reported, so
  // missing settings are looked for last. They are then reported at the last line of the file, as
  // the final two cases show. A repeated area is reported at its second header. Several values sit
  // just past a limit: 36 characters for a board name, 31 for an area name, 65536 for a level, 0
  // and 8193 for an area number.
  const Case cases[] = {
      {"[board]\nsystem = s\nmodule = m\ncolour = red\n", 4, "colour"},
      {"[boards]\n", 1, "[boards]"},
      {"system = s\n", 1, "system"},
      {"[board]\nsystem s\n", 2, "key = value"},
      {"[board]\nminutes = lots\n", 2, "minutes"},
      {"[board]\nminutes = 12x\n", 2, "minutes"},
      {"[board]\nutf8 = maybe\n", 2, "utf8"},
      {"[board]\nnew_user_areas = some\n", 2, "new_user_areas"},
      {"[board]\nsysop_level = 65536\n", 2, "sysop_level"},
      {"[board]\ndrop_file_level = 1\n", 2, "drop_file_level"},
      {"[board]\nsign_up = open\n", 2, "sign_up"},
      {"[board]\nlogin_seconds = 0\n", 2, "login_seconds"},
      {"[board]\npasswords =\n", 2, "passwords"},
      {"[board]\ndrop_file_name = handle\n", 2, "drop_file_name"},
      {"[board]\nseqdir =\n", 2, "seqdir"},
      {"[board]\nnew_user_flags = A1\n", 2, "new_user_flags"},
      {"[board]\nname = " + longName + "\n", 2, "name"},
      {"[board]\nsysop = " + longName + "\n", 2, "sysop"},
      {"[board]\nmodule = /" + std::string(52, 'm') + "\n", 2, "module"},
      {"[board]\nnodes = node/\n", 2, "%d"},
      {"[board]\nnodes = node%d%s/\n", 2, "%d"},
      {"[area 0]\n", 1, "area"},
      {"[area 8193]\n", 1, "area"},
      {"[area x]\n", 1, "area"},
      {"[area 5]\nname = A\n[area 5]\n", 3, "area 5"},
      {"[area 1]\nname = " + std::string(31, 'a') + "\n", 2, "name"},
      {"[area 1]\ntag = " + std::string(36, 'T') + "\n", 2, "tag"},
      {"[area 1]\nkind = 4\n", 2, "kind"},
      {"[area 1]\nlevel = 70000\n", 2, "level"},
      {"[area 1]\nselected = everyone\n", 2, "selected"},
      {"[area 1]\nsystem = s\n", 2, "system"},
      {"[board]\nmodule = m\n", 2, "system"},
      {"[board]\nsystem = s\n", 2, "module"},
  };
  for (const Case& c : cases) {
    board::BoardConfig untouched;
    // A marker value, which shows below that a refused file leaves the caller's config as it was.
    untouched.boardName = "kept";
    config_ = untouched;
    EXPECT_FALSE(Load(c.text)) << c.text;
    std::string prefix = dir_ + "board.cfg:" + std::to_string(c.line) + ": ";
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(error_.rfind(prefix, 0), 0u) << error_ << " for " << c.text;
    EXPECT_NE(error_.find(c.mentions), std::string::npos) << error_ << " for " << c.text;
    EXPECT_EQ(error_.find('\n'), std::string::npos) << error_;
    EXPECT_EQ(config_.boardName, "kept") << "a failed load changed the config";
  }
}

// umask is octal, 000 to 777; a board that names none gets 007. A umask
// that leaves other users of the machine a right is taken as the sysop
// gave it, and `check` warns of it.
TEST_F(BoardConfigTest, UmaskIsOctalAndWarnsWhenItLeavesOthersARight) {
  ASSERT_TRUE(Load(kMinimal)) << error_;
  EXPECT_EQ(config_.umask, 07u);
  EXPECT_EQ(board::UmaskWarning(config_), "");

  struct Taken {
    const char* value;
    unsigned umask;
    bool warns;
  };
  // The last octal digit holds the rights of other users, and anything but 7 there warns: 023
  // masks write and execute for them but leaves read. The limit is on the value and not on the
  // digits, so "0077" is taken as 077.
  for (const Taken& c : {Taken{"027", 027, false}, Taken{"7", 07, false}, Taken{"0077", 077, false},
                         Taken{"777", 0777, false}, Taken{"002", 02, true}, Taken{"000", 0, true},
                         Taken{"0", 0, true}, Taken{"023", 023, true}}) {
    ASSERT_TRUE(Load(std::string(kMinimal) + "umask = " + c.value + "\n")) << c.value << ": " << error_;
    EXPECT_EQ(config_.umask, c.umask) << c.value;
    const std::string warning = board::UmaskWarning(config_);
    EXPECT_EQ(!warning.empty(), c.warns) << c.value << ": " << warning;
    if (c.warns) EXPECT_NE(warning.find(dir_ + "board.cfg umask: 0"), std::string::npos) << warning;
  }

  struct Refused {
    const char* value;
    const char* says;
  };
  // Two refusals are told apart: text that is not purely octal digits, signs and inner blanks
  // included, and a number above 777. The long row of sevens exceeds what an unsigned int holds,
  // and must be refused as too large instead of wrapping to a small value.
  for (const Refused& c : {Refused{"", "octal"}, Refused{"8", "octal"}, Refused{"079", "octal"},
                           Refused{"0x7", "octal"}, Refused{"-1", "octal"}, Refused{"+7", "octal"},
                           Refused{"7 7", "octal"}, Refused{"rwx", "octal"}, Refused{"1000", "000 to 777"},
                           Refused{"7777777777777777777777", "000 to 777"}}) {
    EXPECT_FALSE(Load(std::string(kMinimal) + "name = kept\numask = " + c.value + "\n")) << c.value;
    EXPECT_EQ(error_.rfind(dir_ + "board.cfg:5: 'umask' ", 0), 0u) << error_;
    EXPECT_NE(error_.find(c.says), std::string::npos) << error_;
  }
}

TEST_F(BoardConfigTest, LongestNamesThatFitAreTaken) {
  // The other side of the limits in the fault cases: 35 characters for the board name and the tag,
  // 30 for an area name, and 8192 as the highest area number.
  ASSERT_TRUE(Load(std::string(kMinimal) + "name = " + std::string(35, 'b') + "\n[area 8192]\nname = " +
                   std::string(30, 'a') + "\ntag = " + std::string(35, 'T') + "\n"))
      << error_;
  EXPECT_EQ(config_.areas.at(0).number, 8192);
}

TEST_F(BoardConfigTest, MissingFileIsNamed) {
  EXPECT_FALSE(board::LoadBoardConfig(dir_ + "none.cfg", config_, error_));
  // A file that cannot be opened has no line to name, so only the path and its colon are expected.
  EXPECT_EQ(error_.rfind(dir_ + "none.cfg:", 0), 0u) << error_;
}

}  // namespace
