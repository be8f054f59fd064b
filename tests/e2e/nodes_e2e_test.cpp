// The real board program on several nodes at once, in pseudo-terminals: one
// call per node, and what a killed call leaves (its node, its busy flag, its
// loose files) never stands in the next caller's way.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/harness/fixture_board.h"
#include "tests/e2e/main_menu_call.h"
#include "tests/harness/pty_call.h"
#include "tests/rep/reply_packet.h"

namespace {

namespace fs = std::filesystem;
using harness::FixtureBoard;
using harness::PtyCall;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

struct NodesBoard {
  FixtureBoard board;
  NodesBoard() {
    board.Ini("Intro", "NO").Ini("UploadPath", board.Dir() + "upload/");
    board.Setting("utf8", "yes");
    board.Area({.number = 1, .name = "General Chat", .qwkTag = "GENERAL"});
    board.Config();
    board.InstallModule();
  }

  // A remote call of caller on node, from a DOOR32.SYS of its own.
  std::vector<std::string> RemoteCall(int node, const std::string& caller) {
    std::string drop = "drops/" + std::to_string(node) + "-" + caller.substr(0, caller.find(' ')) +
                       "/DOOR32.SYS";
    board.WriteFile(drop, harness::Door32Sys(caller, 10, node));
    return {VELQUIN_BOARD_PROGRAM, "call", board.ConfigPath(), "--drop", board.Dir() + drop};
  }

  // Every file below the node's directory with its bytes.
  std::vector<std::pair<std::string, std::string>> NodeFiles(int node) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : fs::recursive_directory_iterator(board.NodeDir(node)))
      files.emplace_back(entry.path().string(), board.ReadFile(fs::relative(entry.path(), board.Dir())));
    return files;
  }
};

void ReachMenu(PtyCall& call) {
  ASSERT_TRUE(call.WaitFor("Please make your choice")) << call.Screen().Dump();
  call.Drain(200);
}

TEST(Nodes, ASecondCallOnANodeInUseIsRefusedAndTouchesNothing) {
  NodesBoard nodes;
  PtyCall first(nodes.RemoteCall(1, "Demo Caller"));
  ReachMenu(first);
  const std::string users = nodes.board.ReadFile("users.dat");
  const auto nodeFiles = nodes.NodeFiles(1);

  PtyCall second(nodes.RemoteCall(1, "Second Caller"));
  EXPECT_TRUE(second.WaitFor("velquin-board: node 1 is in use by another call")) << second.Screen().Dump();
  EXPECT_EQ(second.WaitExit(), 1);
  EXPECT_EQ(nodes.board.ReadFile("users.dat"), users) << "no user record";
  EXPECT_EQ(nodes.NodeFiles(1), nodeFiles) << "no file of the node";
  EXPECT_TRUE(Contains(nodes.board.ReadFile("board.log"), "node 1 Second Caller: call refused"));

  // Another node is free, and so is this one once its call has been killed.
  PtyCall onNode2(nodes.RemoteCall(2, "Second Caller"));
  ReachMenu(onNode2);
  first.HangUp();
  EXPECT_EQ(first.WaitExit(), 2);
  {
    PtyCall again(nodes.RemoteCall(1, "Third Caller"));
    ReachMenu(again);
  }  // killed
  PtyCall afterTheKill(nodes.RemoteCall(1, "Fourth Caller"));
  ReachMenu(afterTheKill);
}

// A node killed while it processes replies: a live node's flag is
// respected, the killed node's is taken over at once by the next caller.
TEST(Nodes, AKilledUploadLocksNoNodeOut) {
  NodesBoard nodes;
  auto uploadPrompt = [](PtyCall& call) {
    ReachMenu(call);
    call.Send("U");
  };
  {
    PtyCall uploading(nodes.RemoteCall(1, "Demo Caller"));
    uploadPrompt(uploading);
    ASSERT_TRUE(uploading.WaitFor("Please upload your")) << uploading.Screen().Dump();

    PtyCall meanwhile(nodes.RemoteCall(2, "Second Caller"));
    uploadPrompt(meanwhile);
    EXPECT_TRUE(meanwhile.WaitFor("Other node is uploading mail right now")) << meanwhile.Screen().Dump();
  }  // both killed, node 1 with its flag held
  ASSERT_TRUE(nodes.board.Exists("system/VELQUIN.BSY"));

  auto start = std::chrono::steady_clock::now();
  PtyCall next(nodes.RemoteCall(2, "Second Caller"));
  uploadPrompt(next);
  EXPECT_TRUE(next.WaitFor("Please upload your")) << next.Screen().Dump();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "nobody waits";
  const std::string log = nodes.board.ReadFile("board.log");
  EXPECT_TRUE(Contains(log, "node 2 Second Caller: Upload Mail refused")) << log;
  EXPECT_TRUE(Contains(log, "node 2 Second Caller: took over " + nodes.board.SystemDir() + "VELQUIN.BSY"))
      << log;
}

// What a killed call left in its node goes when the next call there
// starts; the caller's packet and the sysop's files stay.
TEST(Nodes, TheNextCallOnANodeClearsAKilledCallsLeftovers) {
  NodesBoard nodes;
  const char* leftovers[] = {"MESSAGES.DAT", "CONTROL.DAT", "DOOR.ID", "001.NDX", "PERSONAL.NDX",
                             "msgtmp.", "msgtmp2.", "ziAb12Cd", "ARJTEMP.$00", "HANDOVER.PRO", "HANDOVER.LOG"};
  const char* kept[] = {"MYBB42.QWK", "README.TXT", "zip.txt", "ziAb12C", "NEWFILES.DAT"};
  for (const char* name : leftovers) nodes.board.WriteFile(std::string("node1/") + name, "left");
  for (const char* name : kept) nodes.board.WriteFile(std::string("node1/") + name, "kept");
  nodes.board.WriteFile("node1/.unpack-Ab12Cd/REPLY.MSG", "left");
  nodes.board.WriteFile("node1/.unpack-Ab12C/NOTES.TXT", "kept");
  nodes.board.WriteFile("display/VELQ$$1.ANS", "left");
  nodes.board.WriteFile("display/VELQ$$2.ANS", "another node's");
  const char* moduleLeftovers[] = {"CR1.$$$", "PKT001.$$$"};
  const char* otherNodes[] = {"CR2.$$$", "PKT002.$$$", "CR11.$$$"};
  for (const char* name : moduleLeftovers) nodes.board.WriteFile(std::string("module/") + name, "left");
  for (const char* name : otherNodes) nodes.board.WriteFile(std::string("module/") + name, "another node's");

  PtyCall call(nodes.RemoteCall(1, "Demo Caller"));
  ReachMenu(call);
  for (const char* name : leftovers)
    EXPECT_FALSE(nodes.board.Exists(std::string("node1/") + name)) << name;
  for (const char* name : kept) EXPECT_TRUE(nodes.board.Exists(std::string("node1/") + name)) << name;
  EXPECT_FALSE(nodes.board.Exists("node1/.unpack-Ab12Cd"));
  EXPECT_TRUE(nodes.board.Exists("node1/.unpack-Ab12C/NOTES.TXT"));
  EXPECT_FALSE(nodes.board.Exists("display/VELQ$$1.ANS"));
  EXPECT_TRUE(nodes.board.Exists("display/VELQ$$2.ANS"));
  for (const char* name : moduleLeftovers) EXPECT_FALSE(nodes.board.Exists(std::string("module/") + name)) << name;
  for (const char* name : otherNodes) EXPECT_TRUE(nodes.board.Exists(std::string("module/") + name)) << name;
  EXPECT_TRUE(Contains(nodes.board.ReadFile("board.log"),
                       "node 1: deleted " + nodes.board.NodeDir(1) + "MESSAGES.DAT"));
}

// How often part stands in text.
size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A call that builds a packet (with its map, QWKE) and posts replies (cut
// at their tear lines) and then ends as it should leaves no work file of
// either, and the next call on the node finds nothing to clear.
TEST(Nodes, ACallThatEndsAsItShouldLeavesTheNextNothingToClear) {
  NodesBoard nodes;
  nodes.board.Ini("QWKE", "YES").Ini("Cut", "YES").Ini("Id", "TEST").Ini("NewFiles", "NO").Ini("Bulletins", "NO");
  nodes.board.Message(1, {.text = "Something to answer\r\n"});
  const std::string outbox = nodes.board.Dir() + "outbox/";
  nodes.board.WriteFile("outbox/TEST.MSG",
                        reptest::ReplyFile({{.to = "SAM SYSOP", .text = reptest::Lines({"Thanks", "---", "tag"})},
                                            {.to = "ALL", .text = reptest::Lines({"Hello all"})}},
                                           "TEST"));
  ASSERT_EQ(std::system(("cd " + outbox + " && zip -q TEST.REP TEST.MSG").c_str()), 0);
  const std::vector<std::string> local = {VELQUIN_BOARD_PROGRAM, "call", nodes.board.ConfigPath(), "--local",
                                          "--user", "Demo Caller", "--node", "1"};
  {
    PtyCall call(local);
    ReachMenu(call);
    e2e::SelectEveryAreaAndPressD(call);
    ASSERT_TRUE(call.WaitFor("Modify LastReadPointers")) << call.Screen().Dump();
    ASSERT_TRUE(nodes.board.Exists("node1/TEST1.QWK")) << call.Screen().Dump();
    call.Send("n");
    call.Drain(300);
    call.Send("U");
    ASSERT_TRUE(call.WaitFor("Shell and copy your")) << call.Screen().Dump();
    call.Drain(200);
    fs::copy_file(outbox + "TEST.REP", nodes.board.Dir() + "upload/TEST.REP");
    const size_t prompts = Count(call.Screen().Raw(), "to continue.");
    call.Send("\r");
    for (int waited = 0; waited < 30000 && Count(call.Screen().Raw(), "to continue.") == prompts; waited += 100)
      call.Drain(100);
    ASSERT_GT(Count(call.Screen().Raw(), "to continue."), prompts) << call.Screen().Dump();
    EXPECT_EQ(Count(call.Screen().Dump(), "Message to"), 2u) << call.Screen().Dump();
    call.Send("\r");
    call.Drain(300);
    call.Send("-");
    ASSERT_EQ(call.WaitExit(), 0) << call.Screen().Dump();
  }
  EXPECT_EQ(nodes.board.MessageCount(1), 3u);
  for (const char* work : {"node1/msgtmp.", "node1/msgtmp2.", "module/CR1.$$$", "module/PKT001.$$$"})
    EXPECT_FALSE(nodes.board.Exists(work)) << work;

  PtyCall next(local);
  ReachMenu(next);
  next.Send("-");
  EXPECT_EQ(next.WaitExit(), 0) << next.Screen().Dump();
  const std::string log = nodes.board.ReadFile("board.log");
  EXPECT_FALSE(Contains(log, "without tidying up")) << log;
}

}  // namespace
