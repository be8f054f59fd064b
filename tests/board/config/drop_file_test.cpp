// Drop files: the caller DOOR32.SYS and DOOR.SYS describe, and their faults.
#include "board/config/drop_file.h"
#include "tests/harness/scratch_test.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace {

namespace fs = std::filesystem;

class DropFileTest : public harness::ScratchTest {
 protected:

  // Writes lines with the given line end and reads the file back.
  bool Read(const std::string& name, const std::vector<std::string>& lines,
            const std::string& end = "\r\n",
            board::DropName wanted = board::DropName::kRealName) {
    std::ofstream out(dir_ + name, std::ios::binary);
    for (const std::string& line : lines) out << line << end;
    out.close();
    error_.clear();
    return board::ReadDropFile(dir_ + name, info_, error_, wanted);
  }

  board::DropInfo info_;
  std::string error_;
};

std::vector<std::string> Door32(const std::string& commType, const std::string& baud,
                                const std::string& emulation = "1") {
  return {commType, "5", baud, "Demo BBS 1.0", "17", "Jane Caller", "jane", "20", "45",
          emulation, "3"};
}

// The 52-line DOOR.SYS; the lines the board reads are set, the rest filler.
std::vector<std::string> DoorSys(const std::string& port, const std::string& graphics,
                                 const std::string& pageLength = "25") {
  std::vector<std::string> lines(52, "0");
  lines[0] = port;
  lines[1] = "38400";
  lines[3] = "2";
  lines[9] = "John Doe";
  lines[14] = "110";
  lines[18] = "30";
  lines[19] = graphics;
  lines[20] = pageLength;
  lines[35] = "johnny";
  return lines;
}

TEST_F(DropFileTest, Door32GivesTheCaller) {
  ASSERT_TRUE(Read("DOOR32.SYS", Door32("2", "57600"))) << error_;
  EXPECT_EQ(info_.name, "Jane Caller");
  EXPECT_EQ(info_.node, 3);
  EXPECT_EQ(info_.speed, 57600u);
  EXPECT_EQ(info_.minutesLeft, 45);
  EXPECT_TRUE(info_.ansi);
  EXPECT_EQ(info_.screenLines, 24);
  EXPECT_EQ(info_.level, 20);
}

TEST_F(DropFileTest, Door32SpeedAndEmulation) {
  struct Case {
    const char* commType;
    const char* baud;
    const char* emulation;
    uint32_t speed;
    bool ansi;
  };
  const Case cases[] = {
      {"0", "38400", "1", 0, true},       // a local call has speed 0 whatever line 3 says
      {"1", "19200", "0", 19200, false},  // serial, plain ASCII
      {"2", "0", "2", 115200, true},      // a remote line never passes for the local console
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Read("door32.sys", Door32(c.commType, c.baud, c.emulation), "\n")) << error_;
    EXPECT_EQ(info_.speed, c.speed) << c.commType << " " << c.baud;
    EXPECT_EQ(info_.ansi, c.ansi) << c.emulation;
  }
}

TEST_F(DropFileTest, DoorSysGivesTheCaller) {
  ASSERT_TRUE(Read("DOOR.SYS", DoorSys("COM1:", "GR"))) << error_;
  EXPECT_EQ(info_.name, "John Doe");
  EXPECT_EQ(info_.node, 2);
  EXPECT_EQ(info_.speed, 38400u);
  EXPECT_EQ(info_.minutesLeft, 30);
  EXPECT_TRUE(info_.ansi);
  EXPECT_EQ(info_.screenLines, 25);
  EXPECT_EQ(info_.level, 110);

  ASSERT_TRUE(Read("door.sys", DoorSys("COM0:  ", "NG", "0"), "\n")) << error_;
  EXPECT_EQ(info_.speed, 0u);
  EXPECT_FALSE(info_.ansi);
  EXPECT_EQ(info_.screenLines, 24);
}

// Some BBSes write only the first 20 lines of DOOR.SYS: the page length
// and the lines after it take their defaults.
TEST_F(DropFileTest, ADoorSysOfTwentyLinesIsRead) {
  std::vector<std::string> lines = DoorSys("COM2:", "GR");
  lines.resize(20);
  ASSERT_TRUE(Read("DOOR.SYS", lines)) << error_;
  EXPECT_EQ(info_.name, "John Doe");
  EXPECT_EQ(info_.node, 2);
  EXPECT_EQ(info_.speed, 38400u);
  EXPECT_EQ(info_.minutesLeft, 30);
  EXPECT_TRUE(info_.ansi);
  EXPECT_EQ(info_.screenLines, 24);
  EXPECT_EQ(info_.level, 110);

  lines.resize(19);
  EXPECT_FALSE(Read("DOOR.SYS", lines));
  EXPECT_EQ(error_, dir_ + "DOOR.SYS:20: too few lines (20 needed, 19 found)");
}

// A board that runs on aliases names the caller by his alias (DOOR32.SYS
// line 7, DOOR.SYS line 36); his real name stands in where the file gives
// none. Without it the real name holds, the alias only for an empty one.
TEST_F(DropFileTest, ABoardOnAliasesTakesTheAlias) {
  using board::DropName;
  std::vector<std::string> door32 = Door32("2", "2400");
  ASSERT_TRUE(Read("DOOR32.SYS", door32, "\r\n", DropName::kAlias)) << error_;
  EXPECT_EQ(info_.name, "jane");
  ASSERT_TRUE(Read("DOOR32.SYS", door32, "\r\n", DropName::kRealName)) << error_;
  EXPECT_EQ(info_.name, "Jane Caller");
  door32[6] = "  ";
  ASSERT_TRUE(Read("DOOR32.SYS", door32, "\r\n", DropName::kAlias)) << error_;
  EXPECT_EQ(info_.name, "Jane Caller");

  std::vector<std::string> doorSys = DoorSys("COM1:", "GR");
  ASSERT_TRUE(Read("DOOR.SYS", doorSys, "\r\n", DropName::kAlias)) << error_;
  EXPECT_EQ(info_.name, "johnny");
  ASSERT_TRUE(Read("DOOR.SYS", doorSys, "\r\n", DropName::kRealName)) << error_;
  EXPECT_EQ(info_.name, "John Doe");
  doorSys.resize(20);
  ASSERT_TRUE(Read("DOOR.SYS", doorSys, "\r\n", DropName::kAlias)) << error_;
  EXPECT_EQ(info_.name, "John Doe") << "a short DOOR.SYS has no alias";
}

TEST_F(DropFileTest, TrailingBlanksAreIgnored) {
  std::vector<std::string> lines = Door32("2 ", "2400  ");
  lines[5] = "Jane Caller   ";
  ASSERT_TRUE(Read("DOOR32.SYS", lines)) << error_;
  EXPECT_EQ(info_.name, "Jane Caller");
  EXPECT_EQ(info_.speed, 2400u);
}

// Only the line end (and the blanks around the name) is cut off: a control
// byte in a name stays, for the user file to refuse the caller.
TEST_F(DropFileTest, ANameKeepsItsControlBytes) {
  struct Case {
    const char* form;
    size_t line;  // from 0
    std::string written, read;
  };
  const Case cases[] = {
      {"DOOR32.SYS", 5, std::string(1, '\0'), std::string(1, '\0')},
      {"DOOR32.SYS", 5, std::string("Demo Caller\0x", 13), std::string("Demo Caller\0x", 13)},
      {"DOOR32.SYS", 5, "Jane Caller\t", "Jane Caller\t"},
      {"DOOR32.SYS", 5, "\x0cJane", "\x0cJane"},
      {"DOOR32.SYS", 5, "  Jane Caller \r", "Jane Caller \r"},
      {"DOOR.SYS", 9, "John\tDoe", "John\tDoe"},
      {"DOOR.SYS", 9, " John Doe  ", "John Doe"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines =
        std::string(c.form) == "DOOR.SYS" ? DoorSys("COM1:", "GR") : Door32("2", "2400");
    lines[c.line] = c.written;
    ASSERT_TRUE(Read(c.form, lines)) << error_;
    EXPECT_EQ(info_.name, c.read) << c.form << " line " << c.line + 1;
  }
  // The alias stands in only for an empty real name.
  std::vector<std::string> lines = Door32("2", "2400");
  lines[5] = "";
  lines[6] = "\x7fjane";
  ASSERT_TRUE(Read("DOOR32.SYS", lines)) << error_;
  EXPECT_EQ(info_.name, "\x7fjane");
}

TEST_F(DropFileTest, FaultsNameTheFileAndTheLine) {
  struct Case {
    std::string name;
    std::vector<std::string> lines;
    int line;
  };
  std::vector<std::string> shortDoor32 = Door32("2", "2400");
  shortDoor32.resize(8);
  std::vector<std::string> badNode = Door32("2", "2400");
  badNode[10] = "three";
  std::vector<std::string> noName = Door32("2", "2400");
  noName[5] = "  ";
  noName[6] = "";
  std::vector<std::string> badCommType = Door32("7", "2400");
  std::vector<std::string> badMinutes = DoorSys("COM1:", "GR");
  badMinutes[18] = "-5";
  std::vector<std::string> doorSysNoName = DoorSys("COM1:", "GR");
  doorSysNoName[9] = "";
  std::vector<std::string> shortDoorSys = DoorSys("COM1:", "GR");
  shortDoorSys.resize(15);
  std::vector<std::string> badLevel = Door32("2", "2400");
  badLevel[7] = "sysop";
  std::vector<std::string> doorSysBadLevel = DoorSys("COM1:", "GR");
  doorSysBadLevel[14] = "70000";
  const Case cases[] = {
      {"DOOR32.SYS", shortDoor32, 9},   {"DOOR32.SYS", badNode, 11},
      {"DOOR32.SYS", noName, 6},        {"DOOR32.SYS", badCommType, 1},
      {"DOOR.SYS", badMinutes, 19},     {"DOOR.SYS", doorSysNoName, 10},
      {"DOOR.SYS", shortDoorSys, 16},   {"DOOR.SYS", DoorSys("LPT1:", "GR"), 1},
      {"DOOR32.SYS", badLevel, 8},      {"DOOR.SYS", doorSysBadLevel, 15},
  };
  for (const Case& c : cases) {
    info_ = board::DropInfo{};
    info_.name = "untouched";
    EXPECT_FALSE(Read(c.name, c.lines));
    std::string prefix = dir_ + c.name + ":" + std::to_string(c.line) + ": ";
    EXPECT_EQ(error_.rfind(prefix, 0), 0u) << error_ << ", expected " << prefix;
    EXPECT_EQ(info_.name, "untouched");
    fs::remove(dir_ + c.name);
  }
}

TEST_F(DropFileTest, MissingOrUnknownFileIsRefused) {
  EXPECT_FALSE(board::ReadDropFile(dir_ + "DOOR32.SYS", info_, error_));
  EXPECT_EQ(error_.rfind(dir_ + "DOOR32.SYS:", 0), 0u) << error_;
  EXPECT_FALSE(Read("DORINFO1.DEF", Door32("2", "2400")));
  EXPECT_EQ(error_.rfind(dir_ + "DORINFO1.DEF:", 0), 0u) << error_;
}

}  // namespace
