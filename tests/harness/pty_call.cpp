#include "tests/harness/pty_call.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace harness {

namespace {
using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}
}  // namespace

PtyCall::PtyCall(const std::vector<std::string>& command, int rows, const std::string& workDir,
                 bool utf8)
    : screen_(80, rows, utf8) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = 80;
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ == 0) {
    if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    setenv("TERM", "xterm", 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // A program started later must not hold this line open: closing it is
  // this caller's hang-up.
  if (master_ >= 0) fcntl(master_, F_SETFD, FD_CLOEXEC);
}

PtyCall::~PtyCall() {
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    Reap(true);
  }
  if (master_ >= 0) close(master_);
}

void PtyCall::Send(std::string_view keys) {
  if (master_ < 0) return;
  size_t sent = 0;
  while (sent < keys.size()) {
    ssize_t n = write(master_, keys.data() + sent, keys.size() - sent);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

bool PtyCall::ReadSome(int timeoutMs) {
  if (master_ < 0) return false;
  pollfd ready{master_, POLLIN, 0};
  if (poll(&ready, 1, timeoutMs) <= 0) return false;
  char buffer[4096];
  ssize_t n = read(master_, buffer, sizeof buffer);
  if (n <= 0) return false;
  screen_.Feed(std::string_view(buffer, static_cast<size_t>(n)));
  return true;
}

bool PtyCall::WaitFor(const std::string& text, int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (screen_.Dump().find(text) != std::string::npos) return true;
    if (screen_.Raw().find(text) != std::string::npos) return true;
    int left = MsLeft(deadline);
    if (left == 0) return false;
    if (!ReadSome(left < 100 ? left : 100) && Reap(false)) {
      // The program ended: take what it left in the terminal, then stop.
      while (ReadSome(50)) {
      }
      return screen_.Dump().find(text) != std::string::npos;
    }
  }
}

void PtyCall::Drain(int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (MsLeft(deadline) > 0) ReadSome(MsLeft(deadline) < 50 ? MsLeft(deadline) : 50);
}

bool PtyCall::Reap(bool wait) {
  if (exited_) return true;
  if (pid_ <= 0) return true;
  int status = 0;
  pid_t done = waitpid(pid_, &status, wait ? 0 : WNOHANG);
  if (done == pid_) {
    exited_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  return exited_;
}

int PtyCall::WaitExit(int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!Reap(false)) {
    if (MsLeft(deadline) == 0) {
      kill(pid_, SIGKILL);
      Reap(true);
      return -1;
    }
    ReadSome(20);
  }
  while (ReadSome(20)) {
  }
  return status_;
}

namespace {

// One direction of the caller's line: bytes read from `from` reach `to`
// kLineDelayMs later, as on a real line.
struct DelayedPipe {
  int from;
  int to;
  std::string held;
  Clock::time_point due{};
};
constexpr int kLineDelayMs = 20;

void Deliver(DelayedPipe& pipe) {
  if (pipe.held.empty() || Clock::now() < pipe.due) return;
  ssize_t w = write(pipe.to, pipe.held.data(), pipe.held.size());
  if (w > 0) pipe.held.erase(0, static_cast<size_t>(w));
}

}  // namespace

int PtyCall::RunOnTheLine(const std::vector<std::string>& command, const std::string& workDir,
                          int timeoutMs, const std::function<bool()>& keepGoing) {
  // The program talks to the board through a relay that delays each
  // direction a little, as a real line does: at no delay at all a ZMODEM
  // peer can answer before the other side is listening, and the answer is
  // lost. Whatever the board sends once the program has ended is its next
  // output: it goes to the screen.
  int toProgram[2];
  int fromProgram[2];
  if (pipe(toProgram) != 0) return -1;
  if (pipe(fromProgram) != 0) {
    close(toProgram[0]);
    close(toProgram[1]);
    return -1;
  }
  pid_t pid = fork();
  if (pid < 0) {
    for (int fd : {toProgram[0], toProgram[1], fromProgram[0], fromProgram[1]}) close(fd);
    return -1;
  }
  if (pid == 0) {
    dup2(toProgram[0], STDIN_FILENO);
    dup2(fromProgram[1], STDOUT_FILENO);
    for (int fd : {toProgram[0], toProgram[1], fromProgram[0], fromProgram[1]}) close(fd);
    if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(toProgram[0]);
  close(fromProgram[1]);
  DelayedPipe boardToProgram{master_, toProgram[1], {}, {}};
  DelayedPipe programToBoard{fromProgram[0], master_, {}, {}};
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  bool programOpen = true;
  int status = -1;
  bool ended = false;
  while (MsLeft(deadline) > 0 && (!keepGoing || keepGoing())) {
    pollfd ready[2] = {{master_, POLLIN, 0}, {fromProgram[0], static_cast<short>(programOpen ? POLLIN : 0), 0}};
    poll(ready, 2, 5);
    char buffer[4096];
    for (DelayedPipe* pipe : {&boardToProgram, &programToBoard}) {
      pollfd& source = pipe == &boardToProgram ? ready[0] : ready[1];
      if (!(source.revents & (POLLIN | POLLHUP))) continue;
      ssize_t n = read(pipe->from, buffer, sizeof buffer);
      if (n <= 0) {
        if (pipe == &programToBoard) programOpen = false;
        continue;
      }
      if (pipe->held.empty()) pipe->due = Clock::now() + std::chrono::milliseconds(kLineDelayMs);
      pipe->held.append(buffer, static_cast<size_t>(n));
    }
    Deliver(programToBoard);
    if (!ended) {
      Deliver(boardToProgram);
      int raw = 0;
      if (waitpid(pid, &raw, WNOHANG) == pid) {
        ended = true;
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      }
    }
    // Done once the program has ended and its last bytes reached the board.
    if (ended && !programOpen && programToBoard.held.empty()) break;
  }
  close(toProgram[1]);
  close(fromProgram[0]);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
  }
  // What the board sent that the program never took is the board's output.
  screen_.Feed(boardToProgram.held);
  return status;
}

void PtyCall::Resize(int rows) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = 80;
  if (master_ >= 0) ioctl(master_, TIOCSWINSZ, &size);
}

void PtyCall::HangUp() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

}  // namespace harness
