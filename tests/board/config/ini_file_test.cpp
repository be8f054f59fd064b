// Configuration files: reading keys, and rewriting a file in one rename.
#include "board/config/ini_file.h"
#include "board/dos/file_runtime.h"
#include "tests/harness/scratch_test.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

namespace fs = std::filesystem;

class IniFileTest : public harness::ScratchTest {
 protected:
  std::string Value(const std::string& key, int size = 64) {
    char buffer[64];
    std::fill(std::begin(buffer), std::end(buffer), 'X');
    bool found = board::IniRead(dir_ + "VELQUIN", key, buffer, size);
    EXPECT_LT(std::strlen(buffer), static_cast<size_t>(size));
    return found ? std::string(buffer) : "<missing:" + std::string(buffer) + ">";
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(IniFileTest, ReadsKeysWithoutRegardToCase) {
  Write("velquin.ini",
        "; the door's keys\r\n"
        "[Packet]\r\n"
        "# Id=COMMENTED\r\n"
        "  Id =  VELQUIN  \r\n"
        "id=SECOND\r\n"
        "Archiver=ZIP\n"
        "Empty=\r\n"
        "NoEquals\r\n"
        "Limit=400");
  EXPECT_EQ(Value("ID"), "VELQUIN");        // blanks trimmed, the first match wins
  EXPECT_EQ(Value("archiver"), "ZIP");      // LF alone ends a line too
  EXPECT_EQ(Value("Empty"), "");
  EXPECT_EQ(Value("Limit"), "400");         // a last line without a line end
  EXPECT_EQ(Value("NoEquals"), "<missing:>");
  EXPECT_EQ(Value("Packet"), "<missing:>");
  EXPECT_EQ(Value("Serial"), "<missing:>");
}

TEST_F(IniFileTest, CutsTheValueToTheBuffer) {
  Write("VELQUIN.INI", "Id=ABCDEFGH\r\n");
  EXPECT_EQ(Value("Id", 5), "ABCD");
  EXPECT_EQ(Value("Id", 1), "");
  char untouched = 'X';
  EXPECT_FALSE(board::IniRead(dir_ + "VELQUIN", "Id", &untouched, 0));
  EXPECT_EQ(untouched, 'X');
}

TEST_F(IniFileTest, MissingFileReadsAsNoKey) {
  EXPECT_EQ(Value("Id"), "<missing:>");
}

TEST_F(IniFileTest, WriteReplacesOneValueAndKeepsEveryOtherLine) {
  const std::string before =
      "; keep me\r\n"
      "[Section]\r\n"
      "Id = OLD \r\n"
      "Other=1\n"
      "id=SECOND\r\n";
  Write("MAILER.INI", before);
  ASSERT_TRUE(board::IniWrite(dir_ + "mailer", "ID", "NEW"));
  EXPECT_EQ(Read("MAILER.INI"),
            "; keep me\r\n"
            "[Section]\r\n"
            "Id = NEW\r\n"
            "Other=1\n"
            "id=SECOND\r\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"MAILER.INI"}));  // no temporary left

  std::string replaced = Read("MAILER.INI");
  ASSERT_TRUE(board::IniWrite(dir_ + "MAILER", "Serial", "7"));
  EXPECT_EQ(Read("MAILER.INI"), replaced + "Serial=7\r\n");
}

TEST_F(IniFileTest, WriteAppendsWithTheFilesLineEnds) {
  Write("VELQUIN.INI", "A=1\nB=2");
  ASSERT_TRUE(board::IniWrite(dir_ + "VELQUIN", "C", "3"));
  EXPECT_EQ(Read("VELQUIN.INI"), "A=1\nB=2\nC=3\n");
}

TEST_F(IniFileTest, WriteMakesAMissingFile) {
  ASSERT_TRUE(board::IniWrite(dir_ + "VELQUIN", "Packet", "12"));
  EXPECT_EQ(Read("VELQUIN.INI"), "Packet=12\r\n");
  EXPECT_EQ(Value("packet"), "12");
}

TEST_F(IniFileTest, WriteRefusesLineBreaksThatWouldMakeNewKeys) {
  Write("VELQUIN.INI", "A=1\r\n");
  EXPECT_FALSE(board::IniWrite(dir_ + "VELQUIN", "A", "2\r\nSysopPassword=x"));
  EXPECT_FALSE(board::IniWrite(dir_ + "VELQUIN", "A=B", "2"));
  EXPECT_FALSE(board::IniWrite(dir_ + "VELQUIN", "", "2"));
  EXPECT_EQ(Read("VELQUIN.INI"), "A=1\r\n");
}

// The same key reads what a write gave it; a key no line could hold is
// refused by the write rather than written where no read finds it.
TEST_F(IniFileTest, AKeyReadsWhatItsWriteGaveIt) {
  ASSERT_TRUE(board::IniWrite(dir_ + "VELQUIN", " Serial ", "12"));
  EXPECT_EQ(Value(" Serial "), "12");
  EXPECT_EQ(Value("Serial"), "12");
  for (const char* key : {"#Id", ";Id", "[Id]", " #Id"}) {
    EXPECT_FALSE(board::IniWrite(dir_ + "VELQUIN", key, "X")) << key;
    EXPECT_EQ(Value(key), "<missing:>") << key;
  }
  EXPECT_EQ(Read("VELQUIN.INI"), "Serial=12\r\n");
}

// A file cut between the CR and the LF of its last line: the CR is no part
// of the value, and a write leaves that value as it reads.
TEST_F(IniFileTest, ALastLineEndCutShortEndsTheLine) {
  Write("VELQUIN.INI", "Id=VQ\r\nArchiver=ZIP\r");
  EXPECT_EQ(Value("Archiver"), "ZIP");
  ASSERT_TRUE(board::IniWrite(dir_ + "VELQUIN", "Serial", "3"));
  EXPECT_EQ(Value("Archiver"), "ZIP");
  EXPECT_EQ(Read("VELQUIN.INI"), "Id=VQ\r\nArchiver=ZIP\r\nSerial=3\r\n");
}

// A write that cannot finish its temporary file (here the file-size limit
// stops it) leaves the old file whole and no temporary behind.
TEST_F(IniFileTest, FailedWriteLeavesTheOldFileIntact) {
  const std::string before = "Id=VELQUIN\r\nSerial=1\r\n";
  Write("VELQUIN.INI", before);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{8, 8};
    setrlimit(RLIMIT_FSIZE, &limit);
    bool written = board::IniWrite(dir_ + "VELQUIN", "Serial", "2");
    _exit(written ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write reported success";
  EXPECT_EQ(Read("VELQUIN.INI"), before);
  EXPECT_EQ(Names(), (std::vector<std::string>{"VELQUIN.INI"}));
}

// A writer killed before its rename leaves its temporary file; the next
// write removes it, but not the file of a writer still at work, nor a file
// of the sysop's that only looks alike.
TEST_F(IniFileTest, WriteRemovesWhatAKilledWriterLeftBehind) {
  Write("VELQUIN.INI", "Serial=1\r\n");
  for (const char* name : {"VELQUIN.INI.tmp99999-0", "VELQUIN.INI.tmp99998-3", "VELQUIN.INI.tmpnotes"})
    Write(name, "Serial=2\r\n");
  int live = open((dir_ + "VELQUIN.INI.tmp99998-3").c_str(), O_RDWR);
  ASSERT_TRUE(board::LockWholeFile(live));
  ASSERT_TRUE(board::IniWrite(dir_ + "VELQUIN", "Serial", "4"));
  close(live);
  EXPECT_EQ(Names(), (std::vector<std::string>{"VELQUIN.INI", "VELQUIN.INI.tmp99998-3", "VELQUIN.INI.tmpnotes"}));
  EXPECT_EQ(Value("Serial"), "4");
}

// A call reads VELQUIN.INI whole once and serves every key from it; it
// reads the file again only when it changed: another node's rewrite (a new
// file renamed over it), an edit in place (its time), or the call's own write.
TEST_F(IniFileTest, ACallReadsEachFileOnceAndAgainOnlyWhenItChanged) {
  Write("VELQUIN.INI", "Id=VQ\r\nArchiver=ZIP\r\nSerial=1\r\n");
  board::IniFiles files;
  auto value = [&](const std::string& key) {
    char buffer[32];
    return files.Read(dir_ + "VELQUIN", key, buffer, sizeof buffer) ? std::string(buffer) : "<missing>";
  };
  for (int pass = 0; pass < 5; ++pass) {
    EXPECT_EQ(value("Id"), "VQ");
    EXPECT_EQ(value("archiver"), "ZIP");
    EXPECT_EQ(value("Serial"), "1");
    EXPECT_EQ(value("Phone"), "<missing>");
  }
  EXPECT_EQ(files.FileReads(), 1);

  ASSERT_TRUE(board::IniWrite(dir_ + "VELQUIN", "Serial", "2"));  // another node
  EXPECT_EQ(value("Serial"), "2");
  EXPECT_EQ(value("Id"), "VQ");
  EXPECT_EQ(files.FileReads(), 2);

  // The sysop's editor writes the file in place, the same size.
  Write("VELQUIN.INI", "Id=VQ\r\nArchiver=ARJ\r\nSerial=2\r\n");
  const timespec later[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + 5, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir_ + "VELQUIN.INI").c_str(), later, 0), 0);
  EXPECT_EQ(value("Archiver"), "ARJ");

  ASSERT_TRUE(files.Write(dir_ + "VELQUIN", "Serial", "3"));  // the call's own
  EXPECT_EQ(value("Serial"), "3");
  EXPECT_EQ(files.FileReads(), 4);

  fs::remove(dir_ + "VELQUIN.INI");
  EXPECT_EQ(value("Id"), "<missing>");
}

}  // namespace
