// VELQUIN.BSY: one node at a time processes replies, and the flag never
// outlives the command, a dropped call included.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "host/host.h"
#include "rep/busy_flag.h"
#include "rep/process_replies.h"
#include "tests/harness/door_session.h"
#include "tests/harness/other_node.h"

namespace {

using harness::CallOptions;
using harness::DoorSession;
using harness::FixtureBoard;
using harness::OtherNode;
using harness::Script;

// Runs BusyFlag inside calls that DoorSession::Run makes on a FixtureBoard. What can be seen only
// while the flag is held, such as the file's text or the installed handler, is copied to locals
// inside the lambda, since the flag is given back when the BusyFlag object goes out of scope.
// Competition for it comes from real processes, an OtherNode or eight forked children, and the
// last test reaches the flag through ProcessReplies and lets the call drop.
int EarlierHandler() { return 1; }

TEST(BusyFlag, TakenWithTheCallerAndNodeAndReleasedWithTheHandlerPutBack) {
  FixtureBoard board;
  DoorSession call(board, CallOptions{.node = 2});
  std::string flagWhileHeld;
  void* handlerWhileHeld = nullptr;
  BusyFlagTake taken{};
  call.Run([&] {
    // Gives the flag a handler to put back; with none installed before, a release that merely
    // cleared the handler could not be told apart.
    HostInstallHandler(kHandlerCallEnd, reinterpret_cast<void*>(&EarlierHandler), nullptr);
    {
      BusyFlag flag;
      taken = flag.Take();
      flagWhileHeld = board.ReadFile("system/VELQUIN.BSY");
      handlerWhileHeld = call.Call().callEndHandler.routine;
    }
  });
  EXPECT_EQ(taken, BusyFlagTake::kTaken);
  // The file is a fixed 256 bytes, and the text comparison below stops at the first zero byte, so
  // the length needs a check of its own.
  ASSERT_EQ(flagWhileHeld.size(), 256u);
  EXPECT_STREQ(flagWhileHeld.c_str(), "Demo Caller is uploading mail at node 2 !");
  EXPECT_EQ(handlerWhileHeld, reinterpret_cast<void*>(&RemoveBusyFlag));
  EXPECT_FALSE(board.Exists("system/VELQUIN.BSY"));
  EXPECT_EQ(call.Call().callEndHandler.routine, reinterpret_cast<void*>(&EarlierHandler));
}

BusyFlagTake TakeOnNode1(DoorSession& call) {
  BusyFlagTake taken{};
  call.Run([&] {
    BusyFlag flag;
    taken = flag.Take();
  });
  return taken;
}

TEST(BusyFlag, ALiveNodesFlagIsRespectedAndAKilledNodesTakenOverAtOnce) {
  FixtureBoard board;
  std::filesystem::create_directories(board.NodeDir(7));
  OtherNode node7(board, 7, [] { (new BusyFlag)->Take(); });  // held until the process ends
  const std::string flagOfNode7 = board.ReadFile("system/VELQUIN.BSY");
  ASSERT_NE(flagOfNode7.find("at node 7"), std::string::npos);

  DoorSession whileAlive(board);
  EXPECT_EQ(TakeOnNode1(whileAlive), BusyFlagTake::kHeldElsewhere);
  EXPECT_EQ(board.ReadFile("system/VELQUIN.BSY"), flagOfNode7);
  // A refused take must leave the call-end handler alone: RemoveBusyFlag run at the end of this
  // call would otherwise act on node 7's flag.
  EXPECT_TRUE(whileAlive.CallsOf("HostInstallHandler").empty());
  EXPECT_NE(board.ReadFile("board.log").find("node 1 Demo Caller: Upload Mail refused"),
            std::string::npos)
      << board.ReadFile("board.log");

  node7.Kill();
  EXPECT_TRUE(board.Exists("system/VELQUIN.BSY")) << "a killed node removes nothing";
  DoorSession afterTheKill(board);
  std::string flagWhileHeld;
  afterTheKill.Run([&] {
    BusyFlag flag;
    EXPECT_EQ(flag.Take(), BusyFlagTake::kTaken);
    flagWhileHeld = board.ReadFile("system/VELQUIN.BSY");
  });
  EXPECT_STREQ(flagWhileHeld.c_str(), "Demo Caller is uploading mail at node 1 !");
  EXPECT_FALSE(board.Exists("system/VELQUIN.BSY"));
  EXPECT_NE(board.ReadFile("board.log").find("took over " + board.SystemDir() + "VELQUIN.BSY"),
            std::string::npos)
      << board.ReadFile("board.log");
}

TEST(BusyFlag, AFlagNoCallOwnsIsTakenOver) {
  FixtureBoard board;
  // The name is in lower case and no process stands behind it. A take that looked only for the
  // upper-case name would leave this file lying, and the last check would fail.
  board.WriteFile("system/velquin.bsy", "Other Caller is uploading mail at node 7 !");
  DoorSession call(board);
  EXPECT_EQ(TakeOnNode1(call), BusyFlagTake::kTaken);
  EXPECT_FALSE(board.Exists("system/velquin.bsy"));
}

TEST(BusyFlag, NoSystemDirectoryMeansNoFlagAndNoGoingOn) {
  FixtureBoard board;
  board.Setting("system", "no-such-directory/");
  DoorSession call(board);
  BusyFlagTake taken{};
  call.Run([&] {
    BusyFlag flag;
    taken = flag.Take();
  });
  EXPECT_EQ(taken, BusyFlagTake::kCannotCreate);
}

TEST(BusyFlag, NodesStartingAtOnceNeverBothHoldIt) {
  FixtureBoard board;
  board.Config();
  constexpr int kNodes = 8;
  for (int node = 1; node <= kNodes; ++node) std::filesystem::create_directories(board.NodeDir(node));
  // Only results carries bytes. A read on start or finish returns 0 once the last write end is
  // closed, which lets all the children go at the same time.
  int start[2];
  int results[2];
  int finish[2];
  ASSERT_EQ(pipe(start), 0);
  ASSERT_EQ(pipe(results), 0);
  ASSERT_EQ(pipe(finish), 0);
  pid_t children[kNodes];
  for (int node = 1; node <= kNodes; ++node) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // A child that kept its own copy of this end open would wait on start for ever, and hold up
      // the others too.
      close(start[1]);
      close(results[0]);
      close(finish[1]);
      DoorSession call(board, CallOptions{.node = node});
      call.Run([&] {
        char go;
        if (read(start[0], &go, 1) < 0) _exit(3);  // every node waits for the same instant
        BusyFlag flag;
        // H stands for any answer but kTaken, a failure to create the file included.
        char answer = flag.Take() == BusyFlagTake::kTaken ? 'T' : 'H';
        if (write(results[1], &answer, 1) != 1) _exit(3);
        // Every call goes on (holding what it took) until all have answered.
        while (read(finish[0], &go, 1) > 0) {}
      });
      // Leaves without the destructors of the objects copied by fork and without running on into
      // the parent's part of the test.
      _exit(0);
    }
    children[node - 1] = child;
  }
  close(start[0]);
  close(results[1]);
  close(finish[0]);
  close(start[1]);  // all of them go now
  std::string answers;
  char answer;
  while (answers.size() < kNodes && read(results[0], &answer, 1) == 1) answers += answer;
  // Must come before waitpid: the children stay in their calls until this end closes, so waiting
  // first would block for ever.
  close(finish[1]);
  close(results[0]);
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ASSERT_EQ(answers.size(), static_cast<size_t>(kNodes));
  EXPECT_EQ(std::count(answers.begin(), answers.end(), 'T'), 1) << answers;
  EXPECT_EQ(std::count(answers.begin(), answers.end(), 'H'), kNodes - 1) << answers;
  EXPECT_FALSE(board.Exists("system/VELQUIN.BSY"));
}

TEST(BusyFlag, AHangUpWhileHeldRemovesIt) {
  FixtureBoard board;
  board.Area({.number = 1});
  board.Ini("UploadPath", board.Dir() + "upload/");
  DoorSession call(board);  // local: the door waits for the sysop's Enter
  bool heldDuringTheWait = false;
  board::EndReason reason = call.Run(
      [&] {
        ProcessReplies();
        heldDuringTheWait = true;  // not reached
      },
      Script());
  EXPECT_EQ(reason, board::EndReason::kHangUp);
  EXPECT_FALSE(heldDuringTheWait);
  // Shows that the call got as far as the wait; a missing flag file proves nothing about a call
  // that ended earlier.
  EXPECT_NE(call.Printed().find("LOCAL : Shell and copy"), std::string::npos);
  EXPECT_FALSE(board.Exists("system/VELQUIN.BSY"));
}

}  // namespace
