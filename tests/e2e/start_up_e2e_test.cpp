// The real board program in a pseudo-terminal: a local call passes the
// intro and leaves by Back; a caller who hangs up still has the record
// stored and the exit status says so.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "board/users/user_file.h"
#include "tests/e2e/main_menu_call.h"
#include "tests/harness/fixture_board.h"
#include "tests/harness/pty_call.h"

namespace {

using e2e::LocalCall;
using harness::FixtureBoard;
using harness::PtyCall;

TEST(BoardProgram, LocalCallShowsTheIntroAndLeavesByBackWithTheFarewell) {
  FixtureBoard board;
  board.Ini("End", "YES");
  board.Config();
  board.InstallModule();
  PtyCall call(LocalCall(board));
  ASSERT_TRUE(call.Started());
  ASSERT_TRUE(call.WaitFor("Compiled on")) << call.Screen().Dump();
  EXPECT_NE(call.Screen().Dump().find("Velquin v0.9"), std::string::npos);
  call.Send("\r");
  call.Drain(300);
  call.Send("\r");  // the selection summary
  call.Drain(300);
  call.Send("-");
  ASSERT_TRUE(call.WaitFor("Thank you for using Velquin !")) << call.Screen().Dump();
  call.Send("\r");
  EXPECT_EQ(call.WaitExit(), 0);
  EXPECT_STREQ(board.StoredUser(1).name, "Demo Caller");
}

// The caller hangs up: the call ends with status 2 and the record stored.
void HangUpAndExpectTheRecordStored(PtyCall& call, const FixtureBoard& board) {
  call.HangUp();
  EXPECT_EQ(call.WaitExit(), 2);
  EXPECT_STREQ(board.StoredUser(1).name, "Demo Caller");
}

TEST(BoardProgram, HangUpDuringTheIntroEndsTheCallAndStoresTheRecord) {
  FixtureBoard board;
  board.Config();
  board.InstallModule();
  PtyCall call(LocalCall(board));
  ASSERT_TRUE(call.WaitFor("Compiled on")) << call.Screen().Dump();
  HangUpAndExpectTheRecordStored(call, board);
}

// A remote caller presses Enter at the intro, Enter at the summary, Back,
// and drops the line while the farewell waits for Enter: the call unwinds
// and ends as a hang-up with the record stored and no lock left.
TEST(BoardProgram, HangUpAtTheFarewellEndsTheCallAsAHangUp) {
  FixtureBoard board;
  board.Ini("End", "YES");
  board.Setting("utf8", "yes");
  board.Config();
  board.InstallModule();
  board.WriteFile("drop/DOOR32.SYS", harness::Door32Sys("Demo Caller"));
  PtyCall call({VELQUIN_BOARD_PROGRAM, "call", board.ConfigPath(), "--drop",
                board.Dir() + "drop/DOOR32.SYS"});
  ASSERT_TRUE(call.WaitFor("Compiled on")) << call.Screen().Dump();
  call.Send("\r");
  ASSERT_TRUE(call.WaitFor("[Enter]")) << call.Screen().Dump();
  call.Drain(200);
  call.Send("\r");
  ASSERT_TRUE(call.WaitFor("Please make your choice")) << call.Screen().Dump();
  call.Drain(200);
  call.Send("-");
  ASSERT_TRUE(call.WaitFor("Thank you for using Velquin !")) << call.Screen().Dump();
  HangUpAndExpectTheRecordStored(call, board);
  EXPECT_FALSE(board.Exists("module/LOG.$$$"));
}

// The module installed, and Demo Caller's record in the user file, as he
// finds it on his next call; the record is given back to change.
void InstallWithDemoCaller(FixtureBoard& board, UserRecord& user, uint16_t& number) {
  board.InstallModule();
  board::UserFile users(board.Dir() + "users.dat");
  std::string error;
  ASSERT_TRUE(users.FindOrCreate("Demo Caller", {}, user, number, error)) << error;
}

// A stored private-mail key equal to the areas' "no key" is no key during
// the call, and the user file keeps it as it was.
TEST(BoardProgram, AStoredKeyOfNoKeyIsKeptInTheUserFile) {
  FixtureBoard board;
  board.Ini("Intro", "NO");
  board.Config();
  UserRecord user{};
  uint16_t number = 0;
  InstallWithDemoCaller(board, user, number);
  board::UserFile users(board.Dir() + "users.dat");
  std::string error;
  user.privateMailKey = kNoPrivateMailKey;
  ASSERT_TRUE(users.Store(number, user, error)) << error;

  PtyCall call(LocalCall(board));
  e2e::LeaveTheMenuByBack(call);
  EXPECT_EQ(board.StoredUser(number).privateMailKey, kNoPrivateMailKey);
}

std::string DoorSys(const std::string& name) {
  std::string lines = "COM1:\r\n38400\r\n8\r\n1\r\n";
  for (int line = 5; line <= 9; ++line) lines += "Y\r\n";
  lines += name + "\r\n";
  for (int line = 11; line <= 18; ++line) lines += "0\r\n";
  return lines + "60\r\nGR\r\n24\r\n";
}

// A caller Demo Caller with a record already, and a drop file naming someone.
void CallerWithDropFile(FixtureBoard& board, const std::string& form, const std::string& bytes) {
  UserRecord user{};
  uint16_t number = 0;
  InstallWithDemoCaller(board, user, number);
  board.WriteFile(form, bytes);
}

TEST(BoardProgram, BadSetUpIsOneClearLineAndExitStatusOne) {
  struct Case {
    const char* what;
    std::function<void(FixtureBoard&)> spoil;
    std::vector<std::string> extra;  // arguments after the config
    const char* named;               // what the error line must name
  };
  const Case cases[] = {
      {"an own module that is not there", [](FixtureBoard& b) { b.Setting("module_file", "gone.so").Config(); },
       {"--local"}, "module/gone.so"},
      {"a foreign module",
       [](FixtureBoard& b) { b.WriteFile("module/velquin.so", "this is no door module"); },
       {"--local"}, "velquin.so"},
      {"a damaged user file",
       [](FixtureBoard& b) {
         b.InstallModule();
         b.WriteFile("users.dat", std::string(100, 'x'));
       },
       {"--local"}, "users.dat"},
      {"a malformed drop file",
       [](FixtureBoard& b) {
         b.InstallModule();
         b.WriteFile("DOOR32.SYS", "2\r\n0\r\nfast\r\n");
       },
       {"--drop", "DOOR32.SYS"}, "DOOR32.SYS"},
      {"a zero byte for the name",
       [](FixtureBoard& b) { CallerWithDropFile(b, "DOOR32.SYS", harness::Door32Sys(std::string(1, '\0'))); },
       {"--drop", "DOOR32.SYS"}, "control byte"},
      {"a name cut short by a zero byte",
       [](FixtureBoard& b) {
         CallerWithDropFile(b, "DOOR32.SYS", harness::Door32Sys(std::string("Demo Caller\0x", 13)));
       },
       {"--drop", "DOOR32.SYS"}, "control byte"},
      {"a tab in DOOR.SYS's name",
       [](FixtureBoard& b) { CallerWithDropFile(b, "DOOR.SYS", DoorSys("Demo\tCaller")); },
       {"--drop", "DOOR.SYS"}, "control byte"},
      {"a clear-screen byte in --user",
       [](FixtureBoard& b) { CallerWithDropFile(b, "unused", ""); },
       {"--local", "--user", "Demo Caller\x0c"}, "control byte"},
      {"a malformed config",
       [](FixtureBoard& b) { b.WriteFile("board.cfg", "[board]\nminutes = sixty\n"); },
       {"--local"}, "board.cfg:2"},
  };
  for (const Case& c : cases) {
    FixtureBoard board;
    board.Config();
    c.spoil(board);
    const std::string usersBefore = board.ReadFile("users.dat");
    std::vector<std::string> command = {VELQUIN_BOARD_PROGRAM, "call", board.ConfigPath()};
    for (const std::string& word : c.extra)
      command.push_back(word.ends_with(".SYS") ? board.Dir() + word : word);
    PtyCall call(command);
    EXPECT_TRUE(call.WaitFor(c.named)) << c.what << ": " << call.Screen().Dump();
    EXPECT_EQ(call.WaitExit(), 1) << c.what;
    EXPECT_EQ(board.ReadFile("users.dat"), usersBefore) << c.what << ": nothing overwritten";
  }

  PtyCall missing({VELQUIN_BOARD_PROGRAM, "call", "/nowhere/nothing.cfg", "--local"});
  EXPECT_TRUE(missing.WaitFor("nothing.cfg"));
  EXPECT_EQ(missing.WaitExit(), 1);
}

}  // namespace

namespace {

TEST(DoorModule, RunByItselfSaysWhatItIsAndEndsWithStatusOne) {
  harness::PtyCall run({VELQUIN_MODULE_FILE});
  EXPECT_TRUE(run.WaitFor("ProBoard SDK 1.30"));
  EXPECT_EQ(run.WaitExit(), 1);
}

}  // namespace
