#include "board/programs/child_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "board/wait/waiter.h"

namespace board {

namespace {
constexpr int kStepWithoutProcessFdMs = 20;
}  // namespace

int OpenProcessFd(pid_t child) { return static_cast<int>(::syscall(SYS_pidfd_open, child, 0)); }

bool ChildHasEnded(pid_t child) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == child;
}

int MsLeftOf(int mostSeconds, std::chrono::steady_clock::time_point start) {
  if (mostSeconds <= 0) return -1;
  auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  return std::max(0, mostSeconds * 1000 - static_cast<int>(spent.count()));
}

ChildEnd WaitForChild(pid_t child, int mostSeconds) {
  const int processFd = OpenProcessFd(child);
  const auto start = std::chrono::steady_clock::now();
  ChildEnd end = ChildEnd::kExited;
  for (;;) {
    if (ChildHasEnded(child)) break;
    int left = MsLeftOf(mostSeconds, start);
    if (left == 0) {
      end = ChildEnd::kOverran;
      break;
    }
    // Without a process descriptor the waiter's wait on no descriptor is a
    // watched pause.
    int most = processFd >= 0 ? left : kStepWithoutProcessFdMs;
    Woke woke = CurrentWaiter().Fd(processFd, POLLIN, most);
    if (woke == Woke::kEnding) {
      end = ChildEnd::kCallEnding;
      break;
    }
  }
  if (processFd >= 0) ::close(processFd);
  return end;
}

namespace {

// Waits up to ms for child to end; true when it has.
bool EndsWithin(pid_t child, int ms) {
  const auto start = std::chrono::steady_clock::now();
  while (!ChildHasEnded(child)) {
    if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(ms)) return false;
    timespec step{0, 20 * 1000 * 1000};
    ::nanosleep(&step, nullptr);
  }
  return true;
}

}  // namespace

int Reap(pid_t child, ChildEnd end) {
  if (end != ChildEnd::kExited) {
    ::kill(-child, SIGTERM);
    ::kill(-child, SIGCONT);  // a stopped program must run to hear it
    // The caller of a call that ends is gone: its program has nothing left
    // to finish for him, and the node is not kept from the next caller.
    EndsWithin(child, end == ChildEnd::kCallEnding ? kEndingCallGraceMs : kEndGraceMs);
  }
  // The leader is not reaped yet, so its group number still names only
  // its own group: whatever it left behind there goes now.
  ::kill(-child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

void GiveTerminal(int tty, pid_t group) {
  // A process outside the terminal's foreground is stopped by SIGTTOU when
  // it sets the foreground, unless it blocks the signal.
  sigset_t ttou, before;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  ::sigprocmask(SIG_BLOCK, &ttou, &before);
  ::tcsetpgrp(tty, group);
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace board
