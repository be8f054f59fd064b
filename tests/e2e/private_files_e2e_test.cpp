// Under the usual umask 022, what the board makes stays with the board's
// user and group: a new board from init, the demo board with its first
// call, and a caller who takes a packet away and brings replies back by
// ZMODEM leave no file or directory that other users of the machine may
// read, write or enter. (The private mail, the user file and the log are
// among them.)
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "board/programs/protocol_file.h"
#include "tests/harness/fixture_board.h"
#include "tests/harness/pty_call.h"
#include "tests/harness/scoped_umask.h"
#include "tests/harness/scratch_test.h"
#include "tests/rep/reply_packet.h"

namespace {

namespace fs = std::filesystem;
using harness::PtyCall;

// Every path below directory (and directory itself), links not followed.
std::set<std::string> Entries(const std::string& directory) {
  std::set<std::string> paths{fs::path(directory).lexically_normal().string()};
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(directory, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error))
    paths.insert(it->path().lexically_normal().string());
  return paths;
}

// The entries below directory, but those in madeBefore, that other users
// hold a right to, each with its mode; links are no files of their own.
std::vector<std::string> OpenToOthers(const std::string& directory,
                                      const std::set<std::string>& madeBefore = {}) {
  std::vector<std::string> open;
  for (const std::string& path : Entries(directory)) {
    struct stat info {};
    if (madeBefore.count(path) || ::lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) continue;
    if ((info.st_mode & S_IRWXO) == 0) continue;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", info.st_mode & 07777);
    open.push_back(path + " " + mode);
  }
  return open;
}

class PrivateFiles : public harness::ScratchTest {};

TEST_F(PrivateFiles, NewBoardsFromInitAndTheDemoKeepOthersOut) {
  harness::ScopedUmask usual(022);
  PtyCall init({VELQUIN_BOARD_PROGRAM, "init", dir_ + "bbs"}, 24, dir_);
  ASSERT_EQ(init.WaitExit(), 0) << init.Screen().Dump();

  // The demo board's first call, up to a packet left in the node's directory.
  PtyCall demo({VELQUIN_BOARD_PROGRAM, "demo", dir_ + "demo"}, 24, dir_);
  ASSERT_TRUE(demo.WaitFor("[Enter]")) << demo.Screen().Dump();  // the intro
  demo.Send("\r");
  ASSERT_TRUE(demo.WaitFor("areas selected")) << demo.Screen().Dump();
  demo.Send("\r");
  ASSERT_TRUE(demo.WaitFor("Please make your choice")) << demo.Screen().Dump();
  demo.Drain(200);
  demo.Send("D");
  ASSERT_TRUE(demo.WaitFor("Modify LastReadPointers ?")) << demo.Screen().Dump();
  demo.Send("y");
  ASSERT_TRUE(demo.WaitFor("Please make your choice")) << demo.Screen().Dump();
  demo.Drain(200);
  demo.Send("-");
  ASSERT_TRUE(demo.WaitFor("Press [Enter] to continue.")) << demo.Screen().Dump();  // the goodbye
  demo.Send("\r");
  EXPECT_EQ(demo.WaitExit(), 0) << demo.Screen().Dump();
  ASSERT_TRUE(fs::exists(dir_ + "demo/node1/VQDE1.QWK"))
      << ::testing::PrintToString(Entries(dir_ + "demo/node1"));

  // The board's own directories still serve its group.
  struct stat info {};
  ASSERT_EQ(::stat((dir_ + "bbs/msgbase").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0770u);
  for (const std::string& board : {dir_ + "bbs", dir_ + "demo"}) {
    EXPECT_TRUE(fs::exists(board + "/users.dat")) << board;
    EXPECT_EQ(OpenToOthers(board), std::vector<std::string>{}) << board;
  }
}

// A board with a message for the caller, ZMODEM by sz, and the demo caller
// calling in from a BBS; the test's side of the line runs rz and sz.
TEST_F(PrivateFiles, ACallersPacketAndRepliesKeepOthersOut) {
  harness::ScopedUmask usual(022);
  harness::FixtureBoard board;
  board.Ini("Intro", "NO").Ini("Id", "TEST").Ini("NewFiles", "NO").Ini("Bulletins", "NO");
  board.Ini("UploadPath", board.Dir() + "upload/");
  board.Setting("utf8", "yes");
  board.Area({.number = 1, .name = "General Chat", .qwkTag = "GENERAL"});
  board.Area({.number = 2, .name = "Private Mail", .qwkTag = "PRIVATE", .messageKind = 0});
  board.Message(1, {.from = "Sam Sysop", .to = "Demo Caller", .subject = "Hello", .text = "Hello\r\n"});
  board.Config();
  board.InstallModule();
  std::string error;
  ASSERT_TRUE(board::WriteProtocolFile(std::string(VELQUIN_SOURCE_DIR) + "/board/demo/files/protocols.txt",
                                       board.SystemDir() + "PROTOCOL.PRO", error))
      << error;
  board.WriteFile("node1/DOOR32.SYS", harness::Door32Sys("Demo Caller"));
  // The caller's side: his reader's reply packet, and where his packet lands.
  const std::string callerDir = dir_ + "caller/";
  fs::create_directories(callerDir + "received");
  Write("caller/TEST.MSG",
        reptest::ReplyFile({{.to = "SAM SYSOP", .from = "ANYBODY", .subject = "Thanks", .conference = 1,
                             .text = "Thank you\xe3", .pad = ' '},
                            {.status = '*', .to = "JOHN SMITH", .subject = "Secret", .conference = 2,
                             .text = "Just for you\xe3"}},
                           "TEST"));
  ASSERT_EQ(std::system(("cd " + callerDir + " && zip -q TEST.REP TEST.MSG").c_str()), 0);
  const std::set<std::string> madeByTheTest = Entries(board.Dir());
  const std::vector<std::string> command = {VELQUIN_BOARD_PROGRAM, "call", board.ConfigPath(), "--drop",
                                            board.NodeDir(1) + "DOOR32.SYS"};

  {
    PtyCall call(command);
    ASSERT_TRUE(call.WaitFor("Please make your choice")) << call.Screen().Dump();
    call.Drain(200);
    call.Send("D");
    ASSERT_TRUE(call.WaitFor("Please Select >")) << call.Screen().Dump();
    call.Send("Z");
    ASSERT_TRUE(call.WaitFor("FETCHING PROTOCOL NOW")) << call.Screen().Dump();
    EXPECT_EQ(call.RunOnTheLine({"rz", "-b", "-q"}, callerDir + "received"), 0);
    // The packet is delivered once its activity record is written.
    bool delivered = false;
    for (int waited = 0; waited < 60000 && !delivered; waited += 50) {
      delivered = board.ReadFile("module/VELQUIN.DAT").size() >= 88 * 2;
      if (!delivered) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(delivered) << call.Screen().Dump();
    call.HangUp();
    EXPECT_EQ(call.WaitExit(), 2);
  }
  ASSERT_TRUE(fs::exists(callerDir + "received/TEST1.QWK"));

  {
    PtyCall call(command);
    ASSERT_TRUE(call.WaitFor("Please make your choice")) << call.Screen().Dump();
    call.Drain(200);
    call.Send("U");
    ASSERT_TRUE(call.WaitFor("Please upload your")) << call.Screen().Dump();
    call.Send("\r");
    ASSERT_TRUE(call.WaitFor("**\x18" "B01", 30000)) << call.Screen().Dump();  // rz is ready
    EXPECT_EQ(call.RunOnTheLine({"sz", "-b", "-q", callerDir + "TEST.REP"}), 0);
    ASSERT_TRUE(call.WaitFor("Message to", 60000)) << call.Screen().Dump();
    ASSERT_TRUE(call.WaitFor("to continue.")) << call.Screen().Dump();
    call.Send("\r");
    call.Drain(300);
    call.Send("-");
    EXPECT_EQ(call.WaitExit(), 0) << call.Screen().Dump();
  }
  EXPECT_EQ(board.MessageCount(1), 2u);
  EXPECT_EQ(board.MessageCount(2), 1u);

  EXPECT_EQ(OpenToOthers(board.Dir(), madeByTheTest), std::vector<std::string>{});
  // What the calls made is there to be looked at: the private area's base,
  // the caller's record, the log.
  for (const char* made : {"msgbase/area2.jhr", "users.dat", "board.log", "module/VELQUIN.DAT"}) {
    EXPECT_TRUE(board.Exists(made)) << made;
    EXPECT_EQ(madeByTheTest.count(fs::path(board.Dir() + made).lexically_normal().string()), 0u) << made;
  }
}

}  // namespace
