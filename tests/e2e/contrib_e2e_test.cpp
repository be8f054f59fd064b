// The ready files under contrib/, tried as they stand: the command of the
// inetd line and of the systemd unit run under socat, which accepts the
// connections as they would (one call for each), and the ssh key's command
// runs in a pseudo-terminal as sshd would run it. Each call gets a node of
// its own, and the name and level its file gives, or the board asks who
// calls (--login) on a line that speaks telnet (--telnet). What velquin-call
// hands the board is seen through a stand-in board program that shows its
// arguments and drop file; the board's own telnet and login have tests of
// their own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/fixture_board.h"
#include "tests/harness/line_server.h"
#include "tests/e2e/main_menu_call.h"
#include "tests/harness/pty_call.h"
#include "tests/harness/scoped_env.h"

namespace {

using harness::FixtureBoard;
using harness::PtyCall;

const std::string kContrib = std::string(VELQUIN_SOURCE_DIR) + "/contrib/";
const std::string kInstalledCall = "/usr/share/velquin/contrib/velquin-call";
const std::string kInstalledBoard = "/srv/bbs/board.cfg";

std::string ReadContrib(const std::string& name) {
  std::ifstream in(kContrib + name);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text with every place of from replaced by to.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::string Quoted(const std::string& word) { return "'" + Replaced(word, "'", "'\\''") + "'"; }

using harness::FreePort;

// A board whose calls go straight to the main menu, and the contrib files'
// commands pointed at it and at this tree's programs.
class Contrib : public ::testing::Test {
 protected:
  void SetUp() override {
    board.Ini("Intro", "NO");
    board.Setting("utf8", "yes");
    board.Area({.number = 1});
    board.Config();
    board.InstallModule();
  }

  // A command line of a contrib file, for this board and this tree.
  std::string Here(const std::string& line) {
    return Replaced(Replaced(line, kInstalledCall, kContrib + "velquin-call"), kInstalledBoard,
                    board.ConfigPath());
  }

  // Listens on a port as inetd or the socket unit does, starting the shell
  // command for each connection.
  std::unique_ptr<PtyCall> Listen(int port, const std::string& command) {
    auto listener = harness::ListenOn(port, command, board.Dir() + "socat.log");
    EXPECT_NE(board.ReadFile("socat.log").find("listening on"), std::string::npos);
    return listener;
  }

  // A caller connecting to the port, his keys and screen through a terminal.
  std::unique_ptr<PtyCall> Connect(int port) {
    return std::make_unique<PtyCall>(std::vector<std::string>{
        "/usr/bin/socat", "-,rawer", "TCP:127.0.0.1:" + std::to_string(port)});
  }

  // A board program that shows the caller the arguments velquin-call gave
  // it (and the drop file it names), then holds its node until he presses
  // Enter.
  std::string StandIn() {
    board.WriteFile("stand-in-board", R"sh(#!/bin/sh
: >"$(dirname "$0")/stand-in.ran"
printf 'called with:'
printf ' [%s]' "$@"
printf '\r\n'
previous=
for word; do
  [ "$previous" != --drop ] || printf 'drop: %s\r\n' "$(tr -d '\n' <"$word" | tr '\r' '|')"
  previous=$word
done
printf 'end of arguments\r\n'
read -r line
)sh");
    const std::string path = board.Dir() + "stand-in-board";
    chmod(path.c_str(), 0755);
    return path;
  }

  // The shell command of the one line of a contrib file that starts with
  // key, pointed at this tree.
  std::string CommandAfter(const std::string& file, const std::string& key, char end = '\n') {
    const std::string text = "\n" + ReadContrib(file);
    size_t start = text.find("\n" + key);
    EXPECT_NE(start, std::string::npos) << file << " has no " << key;
    if (start == std::string::npos) return "";
    start += key.size() + 1;
    return Here(text.substr(start, text.find(end, start) - start));
  }

  // Tells the stand-in (or a call) that the caller is done.
  static void EndStandIn(PtyCall& call) {
    call.Send("\n");
    EXPECT_EQ(call.WaitExit(), 0) << call.Screen().Dump();
  }

  std::string Drop(int node) { return board.Dir() + "run/node" + std::to_string(node) + "/DOOR32.SYS"; }

  FixtureBoard board;
  harness::ScopedEnv boardProgram{"VELQUIN_BOARD", VELQUIN_BOARD_PROGRAM};  // what velquin-call runs
};

TEST_F(Contrib, TheInetdLineAnswersTelnetAndAsksWhoCallsOnANodeOfItsOwn) {
  std::string line;
  std::istringstream lines(ReadContrib("inetd.conf"));
  for (std::string next; std::getline(lines, next);)
    if (!next.empty() && next[0] != '#') line = next;
  // [address:]port stream tcp nowait user program argv0 arguments...
  std::istringstream words(Here(line));
  std::vector<std::string> fields;
  for (std::string word; words >> word;) fields.push_back(word);
  ASSERT_GE(fields.size(), 7u) << line;
  EXPECT_EQ(fields[0], "127.0.0.1:2323") << "the loopback alone, till the sysop opens it";
  EXPECT_EQ(fields[3], "nowait");
  EXPECT_EQ(fields[4], "bbs");
  std::string command = Quoted(fields[5]);
  for (size_t i = 7; i < fields.size(); ++i) command += " " + Quoted(fields[i]);

  harness::ScopedEnv standIn("VELQUIN_BOARD", StandIn());
  const int port = FreePort();
  auto listener = Listen(port, command);
  auto first = Connect(port);
  ASSERT_TRUE(first->WaitFor("end of arguments")) << first->Screen().Dump();
  auto second = Connect(port);
  ASSERT_TRUE(second->WaitFor("end of arguments")) << second->Screen().Dump();
  const std::string asked = "called with: [call] [" + board.ConfigPath() + "] [--login] [--node] [";
  EXPECT_TRUE(first->WaitFor(asked + "1] [--charset] [auto] [--telnet]\r", 100)) << first->Screen().Dump();
  EXPECT_TRUE(second->WaitFor(asked + "2] [--charset] [auto] [--telnet]\r", 100)) << second->Screen().Dump();
  EndStandIn(*second);
  EndStandIn(*first);
}

TEST_F(Contrib, TheSocketUnitsServiceAnswersTelnetAsksWhoCallsAndTakesACallsEndsAsSuccess) {
  const std::string socket = ReadContrib("velquin.socket");
  EXPECT_NE(socket.find("\nListenStream=127.0.0.1:2323\n"), std::string::npos) << socket;
  EXPECT_NE(socket.find("\nAccept=yes\n"), std::string::npos);
  const std::string unit = ReadContrib("velquin@.service");
  for (const char* line : {"\nStandardInput=socket\n", "\nStandardOutput=socket\n", "\nUser=bbs\n",
                           "\nSuccessExitStatus=2 3 4\n"})
    EXPECT_NE(unit.find(line), std::string::npos) << line;
  const std::string command = CommandAfter("velquin@.service", "ExecStart=");

  harness::ScopedEnv standIn("VELQUIN_BOARD", StandIn());
  const int port = FreePort();
  auto listener = Listen(port, command);
  auto call = Connect(port);
  ASSERT_TRUE(call->WaitFor("end of arguments")) << call->Screen().Dump();
  EXPECT_TRUE(call->WaitFor("called with: [call] [" + board.ConfigPath() + "] [--login] [--node] [1] [--charset] [auto] [--telnet]\r",
                            100))
      << call->Screen().Dump();
  EndStandIn(*call);
}

TEST_F(Contrib, VelquinCallGivesEachConnectionACallOnANodeOfItsOwn) {
  // A board of one caller under inetd or the socket unit: velquin-call with
  // the name and level for all.
  const int port = FreePort();
  auto listener = Listen(port, Quoted(kContrib + "velquin-call") + " " + Quoted(board.ConfigPath()) + " Guest 10");
  auto first = Connect(port);
  ASSERT_TRUE(first->WaitFor("Please make your choice")) << first->Screen().Dump();
  auto second = Connect(port);
  e2e::LeaveTheMenuByBack(*second);
  e2e::LeaveTheMenuByBack(*first);

  const std::string log = board.ReadFile("board.log");
  EXPECT_NE(log.find("node 1 Guest: call started"), std::string::npos) << log;
  EXPECT_NE(log.find("node 2 Guest: call started"), std::string::npos) << log;
  EXPECT_STREQ(board.StoredUser(1).name, "Guest");
  EXPECT_EQ(+board.StoredUser(1).accessLevel, 10);
}

TEST_F(Contrib, TheSshKeysCommandStartsTheCallOfItsCaller) {
  const std::string keys = ReadContrib("authorized_keys");
  EXPECT_NE(keys.find("\nrestrict,pty,command=\""), std::string::npos) << "no forwarding, a terminal";
  const std::string command = CommandAfter("authorized_keys", "restrict,pty,command=\"", '"');
  // sshd runs the command with the account's shell, on a terminal for a
  // caller who logs in.
  PtyCall call({"/bin/sh", "-c", command});
  e2e::LeaveTheMenuByBack(call);
  EXPECT_STREQ(board.StoredUser(1).name, "Jane Caller");
  EXPECT_EQ(+board.StoredUser(1).accessLevel, 20);
}

TEST_F(Contrib, VelquinCallHandsTheBoardItsOptionsAndADropFileThatSaysWhetherTheLineSpeaksTelnet) {
  harness::ScopedEnv standIn("VELQUIN_BOARD", StandIn());
  const std::string cfg = board.ConfigPath();
  struct Case {
    std::vector<std::string> arguments;
    std::string called;  // the stand-in's arguments, after "call CFG"
    std::string drop;    // the drop file's lines, each ended by |
  };
  const Case cases[] = {
      {{cfg, "Jane Caller", "20"}, "[--drop] [" + Drop(1) + "] [--charset] [auto]",
       "1|0|115200|velquin-call|0|Jane Caller|Jane Caller|20|60|1|1|"},
      {{"--telnet", cfg, "Jane Caller"}, "[--drop] [" + Drop(1) + "] [--charset] [auto] [--telnet]",
       "2|0|115200|velquin-call|0|Jane Caller|Jane Caller|10|60|1|1|"},
      {{"--login", cfg}, "[--login] [--node] [1] [--charset] [auto]", ""},
      {{"--telnet", "--login", cfg}, "[--login] [--node] [1] [--charset] [auto] [--telnet]", ""},
      {{"--login", "--telnet", cfg}, "[--login] [--node] [1] [--charset] [auto] [--telnet]", ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> command = {kContrib + "velquin-call"};
    command.insert(command.end(), c.arguments.begin(), c.arguments.end());
    PtyCall call(command);
    ASSERT_TRUE(call.WaitFor("end of arguments")) << command[1] << call.Screen().Dump();
    EXPECT_TRUE(call.WaitFor("called with: [call] [" + cfg + "] " + c.called + "\r", 100))
        << command[1] << call.Screen().Dump();
    if (!c.drop.empty()) EXPECT_TRUE(call.WaitFor("drop: " + c.drop + "\r", 100)) << call.Screen().Dump();
    EndStandIn(call);
  }

  // --login takes no name: who calls is the caller's to say, and the board
  // asks him. Nothing is started on a usage error.
  std::filesystem::remove(board.Dir() + "stand-in.ran");
  for (const std::vector<std::string>& wrong :
       {std::vector<std::string>{"--login", cfg, "Jane Caller"}, {"--login"}, {cfg}, {"--colour", cfg, "Jane"}}) {
    std::vector<std::string> command = {kContrib + "velquin-call"};
    command.insert(command.end(), wrong.begin(), wrong.end());
    PtyCall call(command);
    EXPECT_TRUE(call.WaitFor("usage: velquin-call [--telnet] BOARD.CFG NAME [LEVEL]")) << call.Screen().Dump();
    EXPECT_EQ(call.WaitExit(), 1);
  }
  EXPECT_FALSE(board.Exists("stand-in.ran"));
}

}  // namespace
