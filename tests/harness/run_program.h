// Runs a real program (the board, a script, ssh) as a shell or cron would:
// its stdin from a file, its stdout into a pipe the test reads, closed, or
// a file such as /dev/full, its stderr read; bounded in time, so a program
// that hangs fails the test instead of stopping it.
//
//   harness::Ran ran = harness::RunProgram({VELQUIN_BOARD_PROGRAM, "qwk", cfg, "--user", "Jane"});
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace harness {

enum class Stdout {
  kRead,        // a pipe whose bytes the test gets
  kClosed,      // no descriptor 1 at all (">&-")
  kReaderGone,  // a pipe whose reading end is closed before the start
  kFile,        // the file named by Streams::stdoutFile
};

struct Streams {
  std::string stdinFile = "/dev/null";
  Stdout out = Stdout::kRead;
  std::string stdoutFile;
  std::vector<std::pair<std::string, std::string>> environment;  // set in the child
  int mostSeconds = 120;
};

struct Ran {
  int status = -1;       // the exit status; 128 + N for a signal; -1 not run or stopped for its time
  std::string out, err;
};

inline Ran RunProgram(const std::vector<std::string>& argv, const Streams& streams = {}) {
  Ran ran;
  int outPipe[2], errPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return ran;
  if (streams.out == Stdout::kReaderGone) close(outPipe[0]);
  pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    signal(SIGPIPE, SIG_DFL);
    int in = open(streams.stdinFile.c_str(), O_RDONLY);
    dup2(in, 0);
    switch (streams.out) {
      case Stdout::kRead:
      case Stdout::kReaderGone: dup2(outPipe[1], 1); break;
      case Stdout::kClosed: close(1); break;
      case Stdout::kFile: dup2(open(streams.stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1); break;
    }
    dup2(errPipe[1], 2);
    for (const auto& [name, value] : streams.environment) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> words;
    for (const std::string& word : argv) words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);
    execvp(words[0], words.data());
    _exit(127);
  }
  close(outPipe[1]);
  close(errPipe[1]);
  pollfd fds[2] = {{streams.out == Stdout::kReaderGone ? -1 : outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(streams.mostSeconds);
  bool stopped = false;
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    deadline - std::chrono::steady_clock::now()).count());
    if (left <= 0) {
      kill(-child, SIGKILL);
      stopped = true;
      break;
    }
    if (poll(fds, 2, left) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char piece[65536];
      ssize_t got = read(fds[i].fd, piece, sizeof piece);
      if (got <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
      } else {
        (i == 0 ? ran.out : ran.err).append(piece, static_cast<size_t>(got));
      }
    }
  }
  for (pollfd& fd : fds)
    if (fd.fd >= 0) close(fd.fd);
  int status = 0;
  waitpid(child, &status, 0);
  if (!stopped) ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return ran;
}

}  // namespace harness
