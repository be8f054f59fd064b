// Whether a process of the board's has ended, for tests that check that
// nothing the board started is left running.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace harness {

// True when pid no longer runs: it is gone, or it is a zombie that waits
// only for its (new) parent to reap it.
inline bool ProcessEnded(pid_t pid) {
  if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// True when pid ends within mostMs: a process the board killed, but did not
// reap itself (a program's own child), dies only once it runs again, which a
// busy machine may put off for a while after the board went on.
inline bool ProcessEndsWithin(pid_t pid, int mostMs) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(mostMs);
  while (!ProcessEnded(pid)) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace harness
