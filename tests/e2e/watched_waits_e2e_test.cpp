// No wait of a call outlasts the caller: a hang-up, SIGHUP or SIGTERM
// ends a call that waits for a lock another live node holds, or for a
// transfer program on the line, within a second or two, with its child
// programs ended and its flags released.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "board/programs/protocol_file.h"
#include "logs/log_lock.h"
#include "tests/e2e/main_menu_call.h"
#include "tests/harness/fixture_board.h"
#include "tests/harness/other_node.h"
#include "tests/harness/process_state.h"
#include "tests/harness/pty_call.h"

namespace {

namespace fs = std::filesystem;
using harness::FixtureBoard;
using harness::PtyCall;
using Steady = std::chrono::steady_clock;

long MsSince(Steady::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - start).count());
}

// The process ids whose parent is parent (from /proc).
std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent)
      children.push_back(static_cast<pid_t>(std::stoi(name)));
  }
  return children;
}

// Waits up to a few seconds for the board to start a program of its own.
std::vector<pid_t> WaitForChildren(pid_t parent) {
  for (int waited = 0; waited < 10000; waited += 20) {
    std::vector<pid_t> children = ChildrenOf(parent);
    if (!children.empty()) return children;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return {};
}

TEST(WatchedWaits, ACallerWhoHangsUpWhileALiveNodeHoldsTheLogIsGoneAtOnce) {
  FixtureBoard board;
  board.Ini("Intro", "NO");
  board.Area({.number = 1, .name = "General Chat", .qwkTag = "GENERAL"});
  board.Config();
  board.InstallModule();
  // Node 2 holds the activity log's lock and goes on living (as a node
  // stopped by the system does).
  harness::OtherNode node2(board, 2, [] { new LogLock(100); });

  PtyCall call(e2e::LocalCall(board));
  // The call starts by writing its activity record, so it waits, and says what for.
  ASSERT_TRUE(call.WaitFor("Waiting for another node to finish with the activity log"))
      << call.Screen().Dump();
  auto hungUp = Steady::now();
  call.HangUp();
  EXPECT_EQ(call.WaitExit(5000), 2);
  EXPECT_LT(MsSince(hungUp), 1500) << "the call ends within a second of the hang-up";
  EXPECT_NE(board.ReadFile("board.log").find("call ended, the caller hung up"), std::string::npos)
      << board.ReadFile("board.log");
}

// A remote caller of a BBS at 38400 with a packet to fetch and a reply to send.
class RemoteCaller {
 public:
  RemoteCaller() {
    board.Ini("Intro", "NO").Ini("Id", "TEST").Ini("NewFiles", "NO").Ini("Bulletins", "NO");
    board.Ini("UploadPath", board.Dir() + "upload/");
    board.Area({.number = 1, .name = "General Chat", .qwkTag = "GENERAL"});
    board.Message(1, {.from = "Sam Sysop", .to = "All", .subject = "Hello", .text = "Hi all\r\n"});
    board.Config();
    board.InstallModule();
    std::string error;
    EXPECT_TRUE(board::WriteProtocolFile(
        std::string(VELQUIN_SOURCE_DIR) + "/board/demo/files/protocols.txt",
        board.SystemDir() + "PROTOCOL.PRO", error))
        << error;
    board.WriteFile("node1/DOOR32.SYS", harness::Door32Sys("Demo Caller"));
  }
  std::vector<std::string> Command() {
    return {VELQUIN_BOARD_PROGRAM, "call", board.ConfigPath(), "--drop",
            board.NodeDir(1) + "DOOR32.SYS"};
  }
  FixtureBoard board;
};

// Brings the call to the point where the board's sz waits for the caller.
void StartDownload(PtyCall& call) {
  ASSERT_TRUE(call.WaitFor("Please make your choice")) << call.Screen().Dump();
  call.Drain(200);
  e2e::SelectEveryAreaAndPressD(call);
  ASSERT_TRUE(call.WaitFor("Please Select >")) << call.Screen().Dump();
  call.Send("Z");
  ASSERT_TRUE(call.WaitFor("FETCHING PROTOCOL NOW")) << call.Screen().Dump();
}

// Brings the call to the point where the board's rz waits for the caller.
void StartUpload(PtyCall& call) {
  ASSERT_TRUE(call.WaitFor("Please make your choice")) << call.Screen().Dump();
  call.Drain(200);
  call.Send("U");
  ASSERT_TRUE(call.WaitFor("Please upload your")) << call.Screen().Dump();
  call.Send("\r");
  ASSERT_TRUE(call.WaitFor("**\x18" "B01", 30000)) << call.Screen().Dump();
}

TEST(WatchedWaits, AnEndSignalDuringATransferEndsTheCallAndItsProgram) {
  struct Case {
    const char* what;
    void (*start)(PtyCall&);
    int signal;
  };
  for (const Case& c : {Case{"download, SIGHUP", StartDownload, SIGHUP},
                        Case{"upload, SIGHUP", StartUpload, SIGHUP},
                        Case{"upload, SIGTERM", StartUpload, SIGTERM}}) {
    SCOPED_TRACE(c.what);
    RemoteCaller remote;
    PtyCall call(remote.Command());
    c.start(call);
    std::vector<pid_t> programs = WaitForChildren(call.Pid());
    ASSERT_FALSE(programs.empty()) << "the transfer program runs";

    auto signalled = Steady::now();
    ::kill(call.Pid(), c.signal);
    EXPECT_EQ(call.WaitExit(5000), 2) << call.Screen().Dump();
    EXPECT_LT(MsSince(signalled), 2000) << "ended within two seconds";
    for (pid_t program : programs) EXPECT_TRUE(harness::ProcessEnded(program)) << "program " << program << " left running";
    EXPECT_FALSE(remote.board.Exists("system/VELQUIN.BSY"));
    EXPECT_EQ(remote.board.StoredUser(1).downloadCount, 0) << "nothing was delivered";
  }
}

}  // namespace
