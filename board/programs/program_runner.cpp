#include "board/programs/program_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "board/dos/dos_names.h"
#include "board/programs/child_process.h"
#include "board/programs/program_relay.h"
#include "board/wait/waiter.h"

namespace board {

namespace {

constexpr int kCannotStart = 127;

// A descriptor closed on every way out.
class OwnedFd {
 public:
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd() { Close(); }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  int get() const { return fd_; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

int OpenLog(const std::string& logFile) {
  if (logFile.empty()) return ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  int fd = ::open(logFile.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  return fd >= 0 ? fd : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
}

// In the child: every descriptor from 3 up is closed by the exec, the
// report pipe's too (it is close-on-exec already, so a failed exec can
// still report). One call where the kernel has close_range; else each
// descriptor below the limit, one at a time.
void CloseAboveTwoOnExec() {
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  rlimit limit{};
  int highest = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                    ? static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 1 << 20))
                    : 1 << 16;
  for (int fd = 3; fd < highest; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// In the child: puts from on fd number to (dup2 clears close-on-exec).
bool Place(int from, int to) {
  if (from == to) return ::fcntl(to, F_SETFD, 0) == 0;
  return ::dup2(from, to) == to;
}

// In the child after fork: only async-signal-safe calls until exec.
[[noreturn]] void StartChild(const ProgramRun& run, char* const* argv, int in, int out, int err,
                             bool foreground, int reportFd) {
  // A group of its own, so that ending the program ends all it started.
  ::setpgid(0, 0);
  if (foreground) {
    ::signal(SIGTTOU, SIG_IGN);
    ::tcsetpgrp(in, ::getpid());
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig : {SIGPIPE, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGCHLD, SIGALRM, SIGTTOU, SIGTTIN,
                  SIGTSTP})
    ::signal(sig, SIG_DFL);
  int code = 0;
  if (!run.workDirectory.empty() && ::chdir(run.workDirectory.c_str()) != 0) code = errno;
  // Move the three descriptors above 2 first so that placing one cannot
  // close another.
  int high[3] = {::fcntl(in, F_DUPFD, 10), ::fcntl(out, F_DUPFD, 10), ::fcntl(err, F_DUPFD, 10)};
  if (code == 0 && (high[0] < 0 || high[1] < 0 || high[2] < 0)) code = errno;
  if (code == 0 && !(Place(high[0], 0) && Place(high[1], 1) && Place(high[2], 2))) code = errno;
  if (code == 0) {
    CloseAboveTwoOnExec();
    ::execvp(argv[0], argv);
    code = errno;
  }
  ssize_t ignored = ::write(reportFd, &code, sizeof code);
  (void)ignored;
  ::_exit(kCannotStart);
}

}  // namespace

std::string FailedStatus(const ProgramResult& result) {
  return " (exit status " + std::to_string(result.exitCode) + ")";
}

ProgramResult RunProgramVector(const ProgramRun& run) {
  ProgramResult result{kCannotStart, false};
  if (run.argv.empty() || run.argv.front().empty()) return result;

  std::vector<char*> argv;
  for (const std::string& word : run.argv) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);

  OwnedFd logFd(OpenLog(run.logFile));
  OwnedFd nullIn(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  int in = nullIn.get(), out = logFd.get(), err = logFd.get();
  // A relayed program's end of the pair, and the board's.
  int pair[2] = {-1, -1};
  if (run.streams == ProgramStreams::kRelayed &&
      (!run.relayLine || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0))
    pair[0] = pair[1] = -1;
  OwnedFd programEnd(pair[1]);
  OwnedFd boardEnd(pair[0]);
  if (run.streams == ProgramStreams::kRelayed) {
    in = out = programEnd.get();
  } else if (run.streams == ProgramStreams::kConnection) {
    in = run.inputFd;
    out = run.outputFd;
  } else if (run.streams == ProgramStreams::kConsole) {
    in = STDIN_FILENO;
    out = STDOUT_FILENO;
    err = STDERR_FILENO;
  }
  // A program on the board's own terminal gets it as its foreground, as a
  // shell gives it to a job, so that it may read it from its own group.
  bool foreground = run.streams != ProgramStreams::kLog && ::isatty(in) &&
                    ::tcgetpgrp(in) == ::getpgrp();
  int report[2];
  bool ready = in >= 0 && out >= 0 && err >= 0 && ::pipe2(report, O_CLOEXEC) == 0;
  pid_t child = ready ? ::fork() : -1;
  if (child == 0) StartChild(run, argv.data(), in, out, err, foreground, report[1]);
  if (ready) ::close(report[1]);
  programEnd.Close();
  OwnedFd reportFd(ready ? report[0] : -1);

  if (child < 0) {
    AppendToLog(run.logFile, "cannot start " + run.argv.front() + FailedStatus(result));
    return result;
  }
  // Both sides set the group, so neither order of fork's return races.
  ::setpgid(child, child);
  if (foreground) GiveTerminal(in, child);
  int startError = 0;
  ssize_t got;
  do {
    got = ::read(reportFd.get(), &startError, sizeof startError);
  } while (got < 0 && errno == EINTR);

  ChildEnd end = run.streams == ProgramStreams::kRelayed
                     ? RelayUntilEnd(child, boardEnd.get(), *run.relayLine, run.mostSeconds)
                     : WaitForChild(child, run.mostSeconds);
  int status = Reap(child, end);
  if (foreground) GiveTerminal(in, ::getpgrp());
  // It may have changed any directory; names are looked up afresh.
  ForgetDirectoryIndexes();

  if (got == static_cast<ssize_t>(sizeof startError)) {
    AppendToLog(run.logFile, "cannot start " + run.argv.front() + ": " + std::strerror(startError) +
                                 FailedStatus(result));
    return result;
  }
  result.ran = true;
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) result.exitCode = 128 + WTERMSIG(status);
  if (end == ChildEnd::kOverran) {
    if (result.exitCode == 0) result.exitCode = 128 + SIGTERM;
    AppendToLog(run.logFile, run.argv.front() + " ran longer than program_seconds (" +
                                 std::to_string(run.mostSeconds) + ") and was ended" +
                                 FailedStatus(result));
  } else if (end == ChildEnd::kCallEnding) {
    AppendToLog(run.logFile, run.argv.front() + " ended with the call" + FailedStatus(result));
    logFd.Close();
    nullIn.Close();
    reportFd.Close();
    boardEnd.Close();
    CurrentWaiter().EndNow();
  } else if (result.exitCode != 0) {
    AppendToLog(run.logFile, run.argv.front() + " failed" + FailedStatus(result));
  }
  return result;
}

}  // namespace board
