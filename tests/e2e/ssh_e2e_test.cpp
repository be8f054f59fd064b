// A caller's mail over ssh, as the service guide sets it up: a real sshd
// (Debian's, started here on a free port of 127.0.0.1 with a host key and
// a config of its own) lets the caller's key in with the line of
// contrib/authorized_keys, pointed at this tree's velquin-call and board,
// and the real ssh client asks for qwk, for rep, or for what the board
// refuses. The caller's name and level come from his key's line alone.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/harness/fixture_board.h"
#include "tests/harness/line_server.h"
#include "tests/harness/run_program.h"

namespace {

namespace fs = std::filesystem;
using harness::FixtureBoard;
using harness::RunProgram;

const std::string kContrib = std::string(VELQUIN_SOURCE_DIR) + "/contrib/";
constexpr char kSshd[] = "/usr/sbin/sshd";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// contrib/authorized_keys' line for a caller: its options and command as
// they stand, the installed paths made this tree's, his real key at its end.
std::string KeyLine(const std::string& config, const std::string& publicKey) {
  std::ifstream in(kContrib + "authorized_keys");
  std::string line;
  while (std::getline(in, line) && line.rfind("restrict,", 0) != 0) {
  }
  EXPECT_FALSE(line.empty()) << "contrib/authorized_keys has no key line";
  line = Replaced(line, "/usr/share/velquin/contrib/velquin-call",
                  std::string("VELQUIN_BOARD=") + VELQUIN_BOARD_PROGRAM + " " + kContrib + "velquin-call");
  line = Replaced(line, "/srv/bbs/board.cfg", config);
  size_t key = line.find(" ssh-ed25519 ");
  EXPECT_NE(key, std::string::npos) << line;
  return line.substr(0, key + 1) + publicKey;
}

bool Accepts(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool accepted = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return accepted;
}

class OverSsh : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "sshd runs as root; this test logs in to root's own account";
    ASSERT_TRUE(fs::exists(kSshd)) << "openssh-server is not installed (scripts/setup.sh installs it)";
    board.Ini("Intro", "NO").Ini("Id", "VQDEMO").Ini("Serial", "5");
    board.Ini("UploadPath", board.Dir() + "upload/");
    board.Setting("new_user_areas", "all").Setting("drop_file_level", "yes");
    board.Area({.number = 1, .name = "General", .qwkTag = "GENERAL"});
    board.Area({.number = 2, .name = "Private Mail", .qwkTag = "PRIVATE"});
    for (int i = 1; i <= 2; ++i) board.Message(1, {.from = "Sam Sysop", .subject = "News " + std::to_string(i)});
    board.Config();
    board.InstallModule();

    ssh = board.Dir() + "ssh/";
    fs::create_directories(ssh);
    for (const char* key : {"host_key", "caller_key"})
      ASSERT_EQ(RunProgram({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", ssh + key}).status, 0);
    std::string publicKey = board.ReadFile("ssh/caller_key.pub");
    board.WriteFile("ssh/authorized_keys", KeyLine(board.ConfigPath(), publicKey));
    port = harness::FreePort();
    board.WriteFile("ssh/sshd_config", "Port " + std::to_string(port) + "\n"
                    "ListenAddress 127.0.0.1\n"
                    "HostKey " + ssh + "host_key\n"
                    "PidFile " + ssh + "sshd.pid\n"
                    "AuthorizedKeysFile " + ssh + "authorized_keys\n"
                    "StrictModes no\nUsePAM no\nPubkeyAuthentication yes\nPasswordAuthentication no\n"
                    "KbdInteractiveAuthentication no\nPermitRootLogin prohibit-password\nLogLevel VERBOSE\n");
    // sshd's place for its unprivileged child, which the package's service makes.
    fs::create_directories("/run/sshd");
    sshd = fork();
    if (sshd == 0) {
      setpgid(0, 0);
      execl(kSshd, kSshd, "-D", "-e", "-f", (ssh + "sshd_config").c_str(), "-E", (ssh + "sshd.log").c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int waited = 0; waited < 10000 && !Accepts(port); waited += 50)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(Accepts(port)) << board.ReadFile("ssh/sshd.log");
  }

  void TearDown() override {
    if (sshd <= 0) return;
    kill(-sshd, SIGTERM);
    for (int waited = 0; waited < 5000; waited += 50) {
      if (waitpid(sshd, nullptr, WNOHANG) == sshd) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(-sshd, SIGKILL);
    waitpid(sshd, nullptr, 0);
  }

  // "ssh -T -p PORT root@127.0.0.1 COMMAND" with the caller's key.
  harness::Ran Ssh(const std::string& command, const std::string& stdinFile = "/dev/null") {
    harness::Streams streams;
    streams.stdinFile = stdinFile;
    streams.mostSeconds = 60;
    std::vector<std::string> argv = {"ssh", "-F", "/dev/null", "-T", "-p", std::to_string(port),
                                     "-i", ssh + "caller_key", "-o", "BatchMode=yes",
                                     "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null",
                                     "-o", "LogLevel=ERROR", std::string(getpwuid(geteuid())->pw_name) + "@127.0.0.1"};
    if (!command.empty()) argv.push_back(command);
    return RunProgram(argv, streams);
  }

  FixtureBoard board;
  std::string ssh;
  int port = 0;
  pid_t sshd = -1;
};

TEST_F(OverSsh, TheCallerFetchesHisPacketSendsHisRepliesAndIsRefusedAnythingElse) {
  harness::Ran packet = Ssh("qwk");
  ASSERT_EQ(packet.status, 0) << packet.err << board.ReadFile("ssh/sshd.log");
  EXPECT_EQ(packet.out, board.ReadFile("node1/VQDE6.QWK")) << packet.err;
  EXPECT_TRUE(Contains(packet.err, "VQDE6.QWK written to stdout")) << packet.err;
  EXPECT_EQ(packet.out.substr(0, 2), "PK");
  UserRecord caller = board.StoredUser(1);
  EXPECT_STREQ(caller.name, "Jane Caller") << "the name of the key's line";
  EXPECT_EQ(caller.accessLevel, 20) << "the level of the key's line";

  harness::Ran again = Ssh("qwk");
  EXPECT_EQ(again.status, 6) << again.err;
  EXPECT_EQ(again.out, "");
  EXPECT_TRUE(Contains(again.err, "no new mail")) << again.err;

  // What MultiMail wrote for the demo board's packet 2: a reply in area 2.
  const std::string reply = std::string(VELQUIN_SOURCE_DIR) + "/tests/rep/fixtures/vqde2.rep";
  harness::Ran posted = Ssh("rep", reply);
  EXPECT_EQ(posted.status, 0) << posted.out << posted.err;
  EXPECT_TRUE(Contains(posted.out, " * Message to All")) << posted.out;
  ASSERT_EQ(board.MessageCount(2), 1u);
  EXPECT_EQ(board.StoredMessage(2, 1).Find(board::jam::kSenderName), "Jane Caller");
  harness::Ran repeated = Ssh("rep", reply);
  EXPECT_EQ(repeated.status, 0) << repeated.out << repeated.err;
  EXPECT_TRUE(Contains(repeated.out, "Already Posted")) << repeated.out;
  EXPECT_EQ(board.MessageCount(2), 1u);

  const std::string logBefore = board.ReadFile("board.log");
  for (const char* refused : {"ls -la", "qwk --user 'Sam Sysop'", "rep; sh"}) {
    harness::Ran ran = Ssh(refused);
    EXPECT_EQ(ran.status, 2) << refused << ": " << ran.err;
    EXPECT_EQ(ran.out, "") << refused;
    EXPECT_TRUE(Contains(ran.err, "no such command") && ran.err.find('\n') == ran.err.size() - 1)
        << refused << ": " << ran.err;
  }
  EXPECT_EQ(board.ReadFile("board.log"), logBefore) << "a refused command runs nothing of the board";
  EXPECT_EQ(board.MessageCount(1), 2u);
}

}  // namespace

namespace {

// A key line that asks callers to log in names nobody whose mail qwk or
// rep could take: velquin-call refuses them before anything runs.
TEST(VelquinCall, QwkAndRepNeedTheNameOfTheKeysLine) {
  FixtureBoard board;
  board.Config();
  for (const char* asked : {"qwk", "rep"}) {
    harness::Streams streams;
    streams.environment = {{"SSH_ORIGINAL_COMMAND", asked}, {"VELQUIN_BOARD", VELQUIN_BOARD_PROGRAM}};
    harness::Ran ran = RunProgram({kContrib + "velquin-call", "--login", board.ConfigPath()}, streams);
    EXPECT_EQ(ran.status, 2) << asked << ": " << ran.err;
    EXPECT_EQ(ran.out, "") << asked;
    EXPECT_TRUE(Contains(ran.err, "needs the caller's name") && ran.err.find('\n') == ran.err.size() - 1) << ran.err;
  }
  EXPECT_FALSE(board.Exists("board.log"));
}

}  // namespace
