// The connection on stdin and stdout, run in a child process whose stdin
// and stdout are pipes the test holds: the other end of a real call.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "board/terminal/connection.h"

namespace {

// The child's checks, as its exit status: 0 when all held.
int ChildSide() {
  signal(SIGPIPE, SIG_DFL);  // as a board started from inetd or a BBS finds it
  std::unique_ptr<board::Connection> line = board::MakeStdioConnection();
  if (line->InputFd() != 0 || line->OutputFd() != 1) return 10;
  if (line->ReadByte(0) != board::kNoByte) return 11;  // nothing typed yet
  if (!line->Write("ready")) return 12;
  std::string got;
  for (int tries = 0; tries < 1000 && got.size() < 2; ++tries) {
    int byte = line->ReadByte(100);
    if (byte == board::kHungUp) return 13;
    if (byte >= 0) got += static_cast<char>(byte);
  }
  if (got != "a\xff") return 14;
  if (line->Write("gone")) return 17;  // EPIPE, not a SIGPIPE death
  int end = board::kNoByte;
  for (int tries = 0; tries < 1000 && end == board::kNoByte; ++tries) end = line->ReadByte(100);
  if (end != board::kHungUp) return 15;                  // end of input is a hang-up
  if (line->ReadByte(100) != board::kHungUp) return 16;  // and stays one
  return 0;
}

TEST(StdioConnection, ReadsBytesReportsEndOfInputAndFailedWrites) {
  int toChild[2], fromChild[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(fromChild), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(toChild[0], 0);
    dup2(fromChild[1], 1);
    close(toChild[0]);
    close(toChild[1]);
    close(fromChild[0]);
    close(fromChild[1]);
    _exit(ChildSide());
  }
  close(toChild[0]);
  close(fromChild[1]);

  char ready[5];
  size_t have = 0;
  while (have < sizeof ready) {
    ssize_t got = read(fromChild[0], ready + have, sizeof ready - have);
    if (got <= 0) break;
    have += static_cast<size_t>(got);
  }
  EXPECT_EQ(std::string(ready, have), "ready");
  close(fromChild[0]);  // the caller's screen is gone before the child writes again
  ASSERT_EQ(write(toChild[1], "a\xff", 2), 2);
  close(toChild[1]);

  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's check that failed";
}

}  // namespace

namespace {

// The child's terminal checks: raw while the call lasts, the sysop's
// settings back while an outside program runs and when the call is over.
int TerminalChildSide() {
  termios before{};
  if (tcgetattr(0, &before) != 0 || !(before.c_lflag & ICANON)) return 20;
  termios now{};
  {
    std::unique_ptr<board::Connection> line = board::MakeStdioConnection();
    tcgetattr(0, &now);
    if (now.c_lflag & (ICANON | ECHO)) return 21;
    line->Suspend();
    tcgetattr(0, &now);
    if (!(now.c_lflag & ICANON) || !(now.c_lflag & ECHO)) return 22;
    line->Resume();
    tcgetattr(0, &now);
    if (now.c_lflag & (ICANON | ECHO)) return 23;
  }
  tcgetattr(0, &now);
  if (now.c_lflag != before.c_lflag || now.c_iflag != before.c_iflag || now.c_oflag != before.c_oflag)
    return 24;
  return 0;
}

TEST(StdioConnection, RawTerminalWhileTheCallLastsAndRestoredAfter) {
  int master = -1;
  pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) _exit(TerminalChildSide());
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's check that failed";
}

}  // namespace
