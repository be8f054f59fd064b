// The end of a call from inside a service: the caller hangs up or the time
// runs out; the installed call-end handler runs once and the way back
// unwinds every frame in between.
#include <gtest/gtest.h>

#include "host/host.h"
#include "tests/harness/door_session.h"

namespace {

using harness::CallOptions;
using harness::DoorSession;
using harness::FixtureBoard;
using harness::Script;

int callEndRuns = 0;
int CountCallEnd() { return ++callEndRuns; }

TEST(CallEnd, HangUpRunsTheInstalledHandlerOnce) {
  FixtureBoard board;
  DoorSession call(board);
  callEndRuns = 0;
  bool passedTheWait = false;
  board::EndReason reason = call.Run(
      [&] {
        HostInstallHandler(kHandlerCallEnd, reinterpret_cast<void*>(&CountCallEnd), nullptr);
        HostHotkey("xyz");  // the script has no key: the caller is gone
        passedTheWait = true;
      },
      Script());
  EXPECT_EQ(reason, board::EndReason::kHangUp);
  EXPECT_EQ(callEndRuns, 1);
  EXPECT_FALSE(passedTheWait);
}

// The handler talks to a caller who is gone: every service answers at once.
bool handlerFinished = false;
int TalkingCallEnd() {
  HostPrintf("Saving your pointers...\t");
  HostHotkey("yn");
  HostInput(nullptr, 0, 0);
  handlerFinished = true;
  return 1;
}

TEST(CallEnd, TheHandlerAndTheDestructorsOnTheWayOutUseServicesFreely) {
  FixtureBoard board;
  board.WriteFile("node1/LEFTOVER.TMP", "x");
  DoorSession call(board);
  handlerFinished = false;
  bool destructorRan = false;
  struct Tidy {
    bool& ran;
    ~Tidy() {
      HostPrintf("Bye\t");  // would wait for Enter on a live line
      HostFileDelete("LEFTOVER.TMP");
      ran = true;
    }
  };
  board::EndReason reason = call.Run(
      [&] {
        HostInstallHandler(kHandlerCallEnd, reinterpret_cast<void*>(&TalkingCallEnd), nullptr);
        Tidy tidy{destructorRan};
        HostPrintf("Press Enter\t");  // the line drops inside the text's wait
      },
      Script());
  EXPECT_EQ(reason, board::EndReason::kHangUp);
  EXPECT_TRUE(handlerFinished);
  EXPECT_TRUE(destructorRan);
  EXPECT_FALSE(board.Exists("node1/LEFTOVER.TMP"));
}

TEST(CallEnd, NoHandlerNoRun) {
  FixtureBoard board;
  DoorSession call(board);
  callEndRuns = 0;
  EXPECT_EQ(call.Run([] { HostHotkey("x"); }, Script()), board::EndReason::kHangUp);
  EXPECT_EQ(callEndRuns, 0);
}

TEST(CallEnd, TimeRunningOutEndsTheCall) {
  FixtureBoard board;
  DoorSession call(board, CallOptions{.minutesLeft = 1});
  callEndRuns = 0;
  board::EndReason reason = call.Run(
      [] {
        HostInstallHandler(kHandlerCallEnd, reinterpret_cast<void*>(&CountCallEnd), nullptr);
        HostHotkey("x");
      },
      Script().Pause(90).Keys("x"));
  EXPECT_EQ(reason, board::EndReason::kTimeUp);
  EXPECT_EQ(callEndRuns, 1);
}

TEST(CallEnd, RemovedHandlerDoesNotRun) {
  FixtureBoard board;
  DoorSession call(board);
  callEndRuns = 0;
  call.Run(
      [] {
        HandlerSaveArea saved{};
        HostSaveHandler(kHandlerCallEnd, &saved);
        HostInstallHandler(kHandlerCallEnd, reinterpret_cast<void*>(&CountCallEnd), nullptr);
        HostRemoveHandler(kHandlerCallEnd);
        HostRestoreHandler(kHandlerCallEnd, &saved);
        HostHotkey("x");
      },
      Script());
  EXPECT_EQ(callEndRuns, 0);
}

TEST(CallEnd, FilesLeftOpenAreClosedWhenTheCallEnds) {
  FixtureBoard board;
  DoorSession call(board);
  int handle = -1;
  call.Run(
      [&] {
        handle = HostFileOpen("left-open.txt", kFileCreate);
        HostFileWrite(handle, "kept", 4);
        HostHotkey("x");
      },
      Script());
  ASSERT_GE(handle, 0);
  // What the door had written is on disk once the call has ended.
  EXPECT_EQ(board.ReadFile("node1/left-open.txt"), "kept");
}

}  // namespace
