// The ready files under contrib/, tried as they stand: the command of the
// inetd line and of the systemd unit run under socat, which accepts the
// connections as they would (one call for each), and the ssh key's command
// runs in a pseudo-terminal as sshd would run it. Each call gets the name
// and level its file gives and a node of its own.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/fixture_board.h"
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

// A port on the loopback that is free now.
int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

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
    const std::string log = board.Dir() + "socat.log";
    auto listener = std::make_unique<PtyCall>(std::vector<std::string>{
        "/usr/bin/socat", "-d", "-d", "-lf", log,
        "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork", "SYSTEM:" + command});
    for (int waited = 0; waited < 10000 && board.ReadFile("socat.log").find("listening on") == std::string::npos;
         waited += 20)
      usleep(20 * 1000);
    EXPECT_NE(board.ReadFile("socat.log").find("listening on"), std::string::npos);
    return listener;
  }

  // A caller connecting to the port, his keys and screen through a terminal.
  std::unique_ptr<PtyCall> Connect(int port) {
    return std::make_unique<PtyCall>(std::vector<std::string>{
        "/usr/bin/socat", "-,rawer", "TCP:127.0.0.1:" + std::to_string(port)});
  }

  FixtureBoard board;
  harness::ScopedEnv boardProgram{"VELQUIN_BOARD", VELQUIN_BOARD_PROGRAM};  // what velquin-call runs
};

TEST_F(Contrib, TheInetdLineGivesEachConnectionACallOnANodeOfItsOwn) {
  std::string line;
  std::istringstream lines(ReadContrib("inetd.conf"));
  for (std::string next; std::getline(lines, next);)
    if (!next.empty() && next[0] != '#') line = next;
  // port stream tcp nowait user program argv0 arguments...
  std::istringstream words(Here(line));
  std::vector<std::string> fields;
  for (std::string word; words >> word;) fields.push_back(word);
  ASSERT_GE(fields.size(), 7u) << line;
  EXPECT_EQ(fields[3], "nowait");
  std::string command = Quoted(fields[5]);
  for (size_t i = 7; i < fields.size(); ++i) command += " " + Quoted(fields[i]);

  const int port = FreePort();
  auto listener = Listen(port, command);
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

TEST_F(Contrib, TheSocketUnitsServiceStartsACallForAConnection) {
  EXPECT_NE(ReadContrib("velquin.socket").find("\nAccept=yes\n"), std::string::npos);
  const std::string unit = ReadContrib("velquin@.service");
  EXPECT_NE(unit.find("\nStandardInput=socket\n"), std::string::npos);
  EXPECT_NE(unit.find("\nStandardOutput=socket\n"), std::string::npos);
  size_t start = unit.find("\nExecStart=");
  ASSERT_NE(start, std::string::npos);
  start += 11;
  const std::string command = Here(unit.substr(start, unit.find('\n', start) - start));

  const int port = FreePort();
  auto listener = Listen(port, command);
  auto call = Connect(port);
  e2e::LeaveTheMenuByBack(*call);
  EXPECT_STREQ(board.StoredUser(1).name, "Guest");
  EXPECT_NE(board.ReadFile("board.log").find("node 1 Guest: call ended, the door returned"),
            std::string::npos);
}

TEST_F(Contrib, TheSshKeysCommandStartsTheCallOfItsCaller) {
  const std::string keys = ReadContrib("authorized_keys");
  size_t start = keys.find("\ncommand=\"");
  ASSERT_NE(start, std::string::npos);
  start += 10;
  const std::string command = Here(keys.substr(start, keys.find('"', start) - start));
  // sshd runs the command with the account's shell, on a terminal for a
  // caller who logs in.
  PtyCall call({"/bin/sh", "-c", command});
  e2e::LeaveTheMenuByBack(call);
  EXPECT_STREQ(board.StoredUser(1).name, "Jane Caller");
  EXPECT_EQ(+board.StoredUser(1).accessLevel, 20);
}

}  // namespace
