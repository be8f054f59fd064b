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

namespace {

using harness::CallOptions;
using harness::DoorSession;
using harness::FixtureBoard;
using harness::Script;

int EarlierHandler() { return 1; }

TEST(BusyFlag, TakenWithTheCallerAndNodeAndReleasedWithTheHandlerPutBack) {
  FixtureBoard board;
  DoorSession call(board, CallOptions{.node = 2});
  std::string flagWhileHeld;
  void* handlerWhileHeld = nullptr;
  BusyFlagTake taken{};
  call.Run([&] {
    HostInstallHandler(kHandlerCallEnd, reinterpret_cast<void*>(&EarlierHandler), nullptr);
    {
      BusyFlag flag;
      taken = flag.Take();
      flagWhileHeld = board.ReadFile("system/VELQUIN.BSY");
      handlerWhileHeld = call.Call().callEndHandler.routine;
    }
  });
  EXPECT_EQ(taken, BusyFlagTake::kTaken);
  ASSERT_EQ(flagWhileHeld.size(), 256u);
  EXPECT_STREQ(flagWhileHeld.c_str(), "Demo Caller is uploading mail at node 2 !");
  EXPECT_EQ(handlerWhileHeld, reinterpret_cast<void*>(&RemoveBusyFlag));
  EXPECT_FALSE(board.Exists("system/VELQUIN.BSY"));
  EXPECT_EQ(call.Call().callEndHandler.routine, reinterpret_cast<void*>(&EarlierHandler));
}

TEST(BusyFlag, AFlagOfAnotherNodeIsLeftAsItIs) {
  FixtureBoard board;
  board.WriteFile("system/velquin.bsy", "Other Caller is uploading mail at node 7 !");
  DoorSession call(board);
  BusyFlagTake taken{};
  call.Run([&] {
    BusyFlag flag;
    taken = flag.Take();
  });
  EXPECT_EQ(taken, BusyFlagTake::kHeldElsewhere);
  EXPECT_EQ(board.ReadFile("system/velquin.bsy"), "Other Caller is uploading mail at node 7 !");
  EXPECT_TRUE(call.CallsOf("HostInstallHandler").empty());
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
  int start[2];
  int results[2];
  ASSERT_EQ(pipe(start), 0);
  ASSERT_EQ(pipe(results), 0);
  pid_t children[kNodes];
  for (int node = 1; node <= kNodes; ++node) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(start[1]);
      close(results[0]);
      DoorSession call(board, CallOptions{.node = node});
      char answer = '?';
      call.Run([&] {
        char go;
        if (read(start[0], &go, 1) < 0) _exit(3);  // every node waits for the same instant
        BusyFlag* flag = new BusyFlag;             // kept: the flag stays held until the end
        answer = flag->Take() == BusyFlagTake::kTaken ? 'T' : 'H';
      });
      if (write(results[1], &answer, 1) != 1) _exit(3);
      _exit(0);
    }
    children[node - 1] = child;
  }
  close(start[0]);
  close(results[1]);
  close(start[1]);  // all of them go now
  std::string answers;
  char answer;
  while (read(results[0], &answer, 1) == 1) answers += answer;
  close(results[0]);
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ASSERT_EQ(answers.size(), static_cast<size_t>(kNodes));
  EXPECT_EQ(std::count(answers.begin(), answers.end(), 'T'), 1) << answers;
  EXPECT_EQ(std::count(answers.begin(), answers.end(), 'H'), kNodes - 1) << answers;
}

TEST(BusyFlag, AHangUpWhileHeldRemovesIt) {
  FixtureBoard board;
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
  EXPECT_NE(call.Printed().find("LOCAL : Shell and copy"), std::string::npos);
  EXPECT_FALSE(board.Exists("system/VELQUIN.BSY"));
}

}  // namespace
