// A caller who logs in (call --login): his name and password before the
// door starts, three tries with a growing pause and a log line for each
// failure, sign-up where the board allows it, and a login that ends at once
// when the caller hangs up, goes silent or the board is told to stop. The
// passwords are set by the users command, from stdin or the terminal.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/main_menu_call.h"
#include "tests/harness/fixture_board.h"
#include "tests/harness/line_server.h"
#include "tests/harness/pty_call.h"
#include "tests/harness/scoped_env.h"

namespace {

using harness::FixtureBoard;
using harness::PtyCall;
using Steady = std::chrono::steady_clock;

long MsSince(Steady::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - start).count());
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Reads the program's output until part has come count times.
bool WaitForCount(PtyCall& call, const std::string& part, size_t count) {
  auto start = Steady::now();
  while (Count(call.Screen().Raw(), part) < count) {
    if (MsSince(start) > 10000) return false;
    call.Drain(20);
  }
  return true;
}

// Runs the board program with input on its stdin (no terminal); its exit
// status.
int RunWithInput(const std::vector<std::string>& command, const std::string& input) {
  int in[2];
  if (pipe(in) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    if (int quiet = open("/dev/null", O_WRONLY); quiet >= 0) dup2(quiet, STDOUT_FILENO);
    close(in[0]);
    close(in[1]);
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(in[0]);
  (void)!write(in[1], input.data(), input.size());
  close(in[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A board whose callers log in, with Jane Caller's password set and a
// caller of a BBS (Drop Caller) who has none. Calls come from 127.0.0.9
// port 4242, as socat says in the environment.
class Login : public ::testing::Test {
 protected:
  void SetUp() override {
    board.Ini("Intro", "NO");
    board.Area({.number = 1, .name = "General", .qwkTag = "GENERAL"});
    board.Config();
    board.InstallModule();
    ASSERT_EQ(Users({"add", "Jane Caller", "--level", "20", "--password"}, "harbour lights\n"), 0);
    ASSERT_EQ(Users({"add", "Drop Caller"}, ""), 0);
  }

  int Users(const std::vector<std::string>& words, const std::string& input) {
    std::vector<std::string> command = {VELQUIN_BOARD_PROGRAM, "users", board.ConfigPath()};
    command.insert(command.end(), words.begin(), words.end());
    return RunWithInput(command, input);
  }

  std::vector<std::string> LoginCall() {
    return {VELQUIN_BOARD_PROGRAM, "call", board.ConfigPath(), "--login", "--lines", "24"};
  }

  // Answers the name and password prompts of the call's try'th try.
  static void LogIn(PtyCall& call, size_t tried, const std::string& name,
                    const std::string& password, const std::string& enter = "\r") {
    ASSERT_TRUE(WaitForCount(call, "Name: ", tried)) << call.Screen().Dump();
    call.Send(name + enter);
    ASSERT_TRUE(WaitForCount(call, "Password: ", tried)) << call.Screen().Dump();
    call.Send(password + enter);
  }

  std::string Log() { return board.ReadFile("board.log"); }

  FixtureBoard board;
  harness::ScopedEnv peerAddress{"SOCAT_PEERADDR", "127.0.0.9"};
  harness::ScopedEnv peerPort{"SOCAT_PEERPORT", "4242"};
};

TEST_F(Login, TheRightPasswordReachesTheMenuUnderHisName) {
  PtyCall call(LoginCall());
  // Typed in another case, and Enter sent as CR LF, as a raw line sends it:
  // the LF belongs to the password's Enter, not to the menu.
  LogIn(call, 1, "jane caller", "harbour lights", "\r\n");
  e2e::LeaveTheMenuByBack(call);
  EXPECT_EQ(call.Screen().Raw().find("harbour"), std::string::npos) << "the password is not echoed";
  EXPECT_NE(Log().find("node 1: Jane Caller logged in from 127.0.0.9:4242"), std::string::npos) << Log();
  EXPECT_NE(Log().find("node 1 Jane Caller: call started"), std::string::npos) << Log();
  EXPECT_EQ(+board.StoredUser(1).accessLevel, 20) << "his own record, not a new one";
}

// Without --node a caller who logs in takes the first node no other call
// holds, from the moment his login starts.
TEST_F(Login, WithoutANodeTheFirstFreeOneIsTaken) {
  PtyCall first(LoginCall());
  ASSERT_TRUE(first.WaitFor("Name: ")) << first.Screen().Dump();
  PtyCall second(LoginCall());
  LogIn(second, 1, "Jane Caller", "harbour lights");
  e2e::LeaveTheMenuByBack(second);
  EXPECT_NE(Log().find("node 2 Jane Caller: call started"), std::string::npos) << Log();
  LogIn(first, 1, "Jane Caller", "harbour lights");
  e2e::LeaveTheMenuByBack(first);
  EXPECT_NE(Log().find("node 1 Jane Caller: call started"), std::string::npos) << Log();
}

TEST_F(Login, AWrongPasswordAndThenTheRightOne) {
  PtyCall call(LoginCall());
  LogIn(call, 1, "Jane Caller", "harbour light");
  ASSERT_TRUE(call.WaitFor("Wrong name or password.")) << call.Screen().Dump();
  LogIn(call, 2, "Jane Caller", "harbour lights");
  e2e::LeaveTheMenuByBack(call);
  EXPECT_EQ(Count(Log(), "login failed"), 1u) << Log();
  EXPECT_NE(Log().find("node 1: login failed for \"Jane Caller\" from 127.0.0.9:4242 (try 1 of 3): "
                       "wrong password"),
            std::string::npos)
      << Log();
  EXPECT_EQ(Log().find("harbour"), std::string::npos) << "no password in the log";
}

// A wrong password, a name nobody has, and a caller without a password all
// fail alike on the screen; after the third the call ends, status 5, after
// pauses of 1, 2 and 4 seconds, with nothing made.
TEST_F(Login, ThreeFailedTriesEndTheCall) {
  PtyCall call(LoginCall());
  auto start = Steady::now();
  LogIn(call, 1, "Jane Caller", "not it");
  ASSERT_TRUE(call.WaitFor("Wrong name or password.")) << call.Screen().Dump();
  LogIn(call, 2, "Nobody Here", "harbour lights");
  LogIn(call, 3, "Drop Caller", "anything");
  EXPECT_EQ(call.WaitExit(15000), 5) << call.Screen().Dump();
  EXPECT_GE(MsSince(start), 7000) << "a pause of 1, 2 and 4 seconds after the failures";

  std::string screen = call.Screen().Raw();
  EXPECT_EQ(Count(screen, "Wrong name or password."), 3u) << screen;
  EXPECT_EQ(screen.find("known"), std::string::npos) << "nothing says which names exist";
  std::string log = Log();
  EXPECT_EQ(Count(log, "login failed"), 3u) << log;
  EXPECT_EQ(Count(log, "from 127.0.0.9:4242 (try "), 3u) << log;
  EXPECT_NE(log.find("(try 2 of 3): no caller of that name"), std::string::npos) << log;
  EXPECT_NE(log.find("\"Drop Caller\" from 127.0.0.9:4242 (try 3 of 3): he has no password"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("login ended, no try was good"), std::string::npos) << log;
  EXPECT_EQ(log.find("call started"), std::string::npos) << log;
  EXPECT_EQ(board.ReadFile("users.dat").size(), 2 * sizeof(UserRecord)) << "nobody was added";
}

TEST_F(Login, SignUpMakesANewCallerWhereTheBoardAllowsIt) {
  board.Setting("sign_up", "yes").Setting("new_user_level", "15");
  board.Config();
  {
    PtyCall call(LoginCall());
    ASSERT_TRUE(call.WaitFor("Name: ")) << call.Screen().Dump();
    call.Send("New Caller\r");
    ASSERT_TRUE(call.WaitFor("Sign up as a new caller")) << call.Screen().Dump();
    call.Send("y");
    ASSERT_TRUE(call.WaitFor("Choose a password: ")) << call.Screen().Dump();
    call.Send("ferry timetable\r");
    ASSERT_TRUE(call.WaitFor("The same again: ")) << call.Screen().Dump();
    call.Send("ferry timetable\r");
    e2e::LeaveTheMenuByBack(call);
    EXPECT_EQ(call.Screen().Raw().find("ferry"), std::string::npos) << "the password is not echoed";
  }
  UserRecord made = board.StoredUser(3);
  EXPECT_STREQ(made.name, "New Caller");
  EXPECT_EQ(+made.accessLevel, 15) << "made as a first-time caller's record is made";
  EXPECT_TRUE(harness::AreaSelected(made, 1));
  EXPECT_NE(Log().find("node 1: New Caller signed up from 127.0.0.9:4242"), std::string::npos) << Log();

  // His password is stored as a hash only, in a file only the board's user reads.
  std::string passwords = board.ReadFile("passwords.dat");
  EXPECT_NE(passwords.find("New Caller\t$y$"), std::string::npos) << passwords;
  EXPECT_EQ(passwords.find("ferry"), std::string::npos) << passwords;
  EXPECT_EQ(passwords.find("harbour"), std::string::npos) << passwords;
  struct stat info {};
  ASSERT_EQ(stat((board.Dir() + "passwords.dat").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // He logs in with it on his next call.
  PtyCall next(LoginCall());
  LogIn(next, 1, "New Caller", "ferry timetable");
  e2e::LeaveTheMenuByBack(next);
}

// A name the user file knows but that has no password (a BBS's caller, the
// sysop) is never offered sign-up: nobody takes over a caller's record.
TEST_F(Login, SignUpIsOfferedOnlyForNamesNobodyHas) {
  board.Setting("sign_up", "yes");
  board.Config();
  PtyCall call(LoginCall());
  LogIn(call, 1, "Drop Caller", "mine now");
  ASSERT_TRUE(call.WaitFor("Wrong name or password.")) << call.Screen().Dump();
  LogIn(call, 2, "sam sysop", "mine now");
  ASSERT_TRUE(WaitForCount(call, "Name: ", 3)) << call.Screen().Dump();
  call.HangUp();
  EXPECT_EQ(call.WaitExit(), 2);
  EXPECT_EQ(call.Screen().Raw().find("Sign up"), std::string::npos) << call.Screen().Raw();
  EXPECT_EQ(Count(Log(), "login failed"), 2u) << Log();
  EXPECT_EQ(board.ReadFile("passwords.dat").find("Drop Caller"), std::string::npos);
}

// However the login is left, the program ends at once, and nothing of a
// call is started.
TEST_F(Login, AHangUpSilenceOrAnEndSignalEndsTheLoginAtOnce) {
  board.Setting("login_seconds", "2");
  board.Config();
  struct Case {
    const char* what;
    size_t failuresFirst;                    // wrong passwords before the end
    std::function<void(PtyCall&)> end;
    int status;
    const char* logged;
    long withinMs;
  };
  const std::vector<Case> cases = {
      {"a hang-up at the name prompt", 0, [](PtyCall& call) { call.HangUp(); }, 2,
       "the caller hung up", 1500},
      {"SIGTERM at the password prompt", 0,
       [](PtyCall& call) {
         call.Send("Jane Caller\r");
         ASSERT_TRUE(call.WaitFor("Password: "));
         kill(call.Pid(), SIGTERM);
       },
       2, "the caller hung up", 1500},
      {"SIGHUP in the pause after a failure", 2, [](PtyCall& call) { kill(call.Pid(), SIGHUP); }, 2,
       "the caller hung up", 1500},
      {"silence at the name prompt", 0, [](PtyCall&) {}, 3, "the caller gave no answer in time", 3500},
      {"keys that never end the name", 0,
       [](PtyCall& call) {
         for (int key = 0; key < 80 && call.Screen().Raw().find("goodbye") == std::string::npos; ++key) {
           call.Send(key % 2 ? "x" : "\x7f");
           call.Drain(50);
         }
       },
       3, "the caller gave no answer in time", 3500},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    board.WriteFile("board.log", "");
    PtyCall call(LoginCall());
    for (size_t failure = 1; failure <= test.failuresFirst; ++failure) {
      LogIn(call, static_cast<size_t>(failure), "Jane Caller", "wrong");
      ASSERT_TRUE(WaitForCount(call, "Wrong name or password.", failure));
    }
    if (test.failuresFirst == 0) {
      ASSERT_TRUE(call.WaitFor("Name: ")) << call.Screen().Dump();
    }
    auto start = Steady::now();
    test.end(call);
    EXPECT_EQ(call.WaitExit(10000), test.status) << call.Screen().Dump();
    EXPECT_LT(MsSince(start), test.withinMs);
    EXPECT_NE(Log().find(std::string("login ended, ") + test.logged), std::string::npos) << Log();
    EXPECT_EQ(Log().find("call started"), std::string::npos) << Log();
  }
}

TEST_F(Login, TheUsersCommandSetsAPasswordFromStdinOrTheTerminal) {
  // From stdin: one line.
  ASSERT_EQ(Users({"set", "Jane Caller", "--password"}, "lighthouse keeper\n"), 0);
  {
    PtyCall call(LoginCall());
    LogIn(call, 1, "Jane Caller", "harbour lights");
    ASSERT_TRUE(call.WaitFor("Wrong name or password.")) << "the old password is gone";
    LogIn(call, 2, "Jane Caller", "lighthouse keeper");
    e2e::LeaveTheMenuByBack(call);
  }
  EXPECT_EQ(Users({"set", "Jane Caller", "--password"}, ""), 1) << "no line, no password";
  EXPECT_EQ(Users({"set", "Jane Caller", "--password"}, "abc\n"), 1) << "too short";

  // At the terminal: not shown, asked twice; two that differ change nothing.
  std::vector<std::string> set = {VELQUIN_BOARD_PROGRAM, "users", board.ConfigPath(), "set",
                                  "Jane Caller", "--password"};
  {
    PtyCall terminal(set);
    ASSERT_TRUE(terminal.WaitFor("New password for Jane Caller: ")) << terminal.Screen().Dump();
    terminal.Send("quay side\r");
    ASSERT_TRUE(terminal.WaitFor("The same again: ")) << terminal.Screen().Dump();
    terminal.Send("quay sidE\r");
    EXPECT_EQ(terminal.WaitExit(), 1);
    EXPECT_NE(terminal.Screen().Dump().find("the two passwords differ"), std::string::npos)
        << terminal.Screen().Dump();
    EXPECT_EQ(terminal.Screen().Raw().find("quay"), std::string::npos) << "not echoed";
  }
  {
    PtyCall terminal(set);
    ASSERT_TRUE(terminal.WaitFor("New password for Jane Caller: ")) << terminal.Screen().Dump();
    terminal.Send("quay side\r");
    ASSERT_TRUE(terminal.WaitFor("The same again: ")) << terminal.Screen().Dump();
    terminal.Send("quay side\r");
    EXPECT_EQ(terminal.WaitExit(), 0) << terminal.Screen().Dump();
  }
  PtyCall call(LoginCall());
  LogIn(call, 1, "Jane Caller", "lighthouse keeper");
  ASSERT_TRUE(call.WaitFor("Wrong name or password.")) << call.Screen().Dump();
  LogIn(call, 2, "Jane Caller", "quay side");
  e2e::LeaveTheMenuByBack(call);
}

// The board on the socket itself, as inetd and a systemd socket unit
// (Accept=yes) hand it over: the log names the caller's address and port.
TEST_F(Login, OnASocketTheLogNamesTheCallersAddress) {
  int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
  close(probe);
  const std::string port = std::to_string(ntohs(address.sin_port));
  const std::string socatLog = board.Dir() + "socat.log";
  std::string command;
  for (const std::string& word : LoginCall()) command += (command.empty() ? "" : " ") + word;
  // nofork: socat becomes the board, with the accepted socket as its stdin and stdout.
  PtyCall server({"/usr/bin/socat", "-d", "-d", "-lf", socatLog,
                  "TCP-LISTEN:" + port + ",bind=127.0.0.1,reuseaddr", "EXEC:" + command + ",nofork"});
  for (int waited = 0; waited < 10000 && board.ReadFile("socat.log").find("listening on") == std::string::npos;
       waited += 20)
    usleep(20 * 1000);
  PtyCall caller({"/usr/bin/socat", "-,rawer", "TCP:127.0.0.1:" + port});
  LogIn(caller, 1, "Jane Caller", "harbour light");
  LogIn(caller, 2, "Jane Caller", "harbour lights");
  e2e::LeaveTheMenuByBack(caller);
  EXPECT_EQ(server.WaitExit(), 0) << "the board's own exit: the caller left by Back";
  EXPECT_TRUE(std::regex_search(Log(), std::regex("login failed for \"Jane Caller\" from 127\\.0\\.0\\.1:[0-9]+ \\(try 1")))
      << Log();
}

// The caller types "telnet HOST PORT": he gets the login prompt, his
// password is not shown (the board echoes, his client does not), he logs
// in under his own name and drives the menu key by key.
TEST_F(Login, ThroughTheTelnetClient) {
  const int port = harness::FreePort();
  std::string command;
  for (const std::string& word : LoginCall()) command += (command.empty() ? "" : " ") + word;
  auto server = harness::ListenOn(port, command + " --telnet", board.Dir() + "socat.log");
  PtyCall caller({"/usr/bin/telnet", "-8", "-E", "127.0.0.1", std::to_string(port)});
  LogIn(caller, 1, "Jane Caller", "harbour lights");
  ASSERT_TRUE(caller.WaitFor("Please make your choice")) << caller.Screen().Dump();
  caller.Drain(300);
  caller.Send("B");  // a hot key acts without Enter
  ASSERT_TRUE(caller.WaitFor("All Boards [O]n", 3000)) << caller.Screen().Dump();
  EXPECT_EQ(caller.Screen().Raw().find("harbour"), std::string::npos) << "the password is not shown";
  EXPECT_NE(Log().find("Jane Caller logged in from 127.0.0.1:"), std::string::npos) << Log();
  EXPECT_NE(Log().find("node 1 Jane Caller: call started"), std::string::npos) << Log();
}

}  // namespace
