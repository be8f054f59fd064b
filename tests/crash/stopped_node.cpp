/*
 * Freezes a process and the programs found below it with SIGSTOP and thaws them with SIGCONT,
 * working from snapshots of /proc. Stop signals the top process first, then calls Descendants
 * until a look finds nobody new. Whatever it signalled stays in stopped_ until GoOn empties it.
 * RunningProcesses uses the same snapshots to name what is left over.
 */
#include "tests/crash/stopped_node.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

namespace crash {

namespace fs = std::filesystem;

namespace {

struct ProcessStat {
  pid_t pid = 0;
  char state = 0;
  pid_t parent = 0;
  std::string name;
};

// The name may itself hold spaces or parentheses, so it runs from the first '(' to the last ')':
// "42 (a) b) S 7" gives name "a) b", state S, parent 7. False when the process is already gone.
bool ReadStat(pid_t pid, ProcessStat& stat) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return false;
  size_t open = line.find('('), close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return false;
  stat.pid = pid;
  stat.name = line.substr(open + 1, close - open - 1);
  int parent = 0;
  if (std::sscanf(line.c_str() + close + 1, " %c %d", &stat.state, &parent) != 2) return false;
  stat.parent = parent;
  return true;
}

std::vector<ProcessStat> AllProcesses() {
  std::vector<ProcessStat> all;
  std::error_code unknown;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", unknown)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    ProcessStat stat;
    if (ReadStat(std::stoi(name), stat)) all.push_back(stat);
  }
  return all;
}

}  // namespace

// Walks down from pid over a single snapshot, so a program started later is missed until the next
// call; pid itself is not in the result.
std::vector<pid_t> Descendants(pid_t pid) {
  const std::vector<ProcessStat> all = AllProcesses();
  std::vector<pid_t> found;
  std::vector<pid_t> parents = {pid};
  while (!parents.empty()) {
    pid_t parent = parents.back();
    parents.pop_back();
    for (const ProcessStat& process : all)
      if (process.parent == parent) {
        found.push_back(process.pid);
        parents.push_back(process.pid);
      }
  }
  return found;
}

bool IsStopped(pid_t pid) {
  ProcessStat stat;
  return ReadStat(pid, stat) && (stat.state == 'T' || stat.state == 't');
}

bool StoppedNode::Stop(pid_t pid) {
  if (kill(pid, SIGSTOP) != 0) return false;
  // Recorded before it is seen stopped, so GoOn reaches it even when Stop gives up after about two
  // seconds and returns false.
  stopped_.push_back(pid);
  bool seen = false;
  for (int waited = 0; !seen && waited < 2000; ++waited) {
    seen = IsStopped(pid);
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // A program started in the instant before the stop is caught by the next look.
  for (bool more = true; more;) {
    more = false;
    for (pid_t child : Descendants(pid))
      if (std::find(stopped_.begin(), stopped_.end(), child) == stopped_.end()) {
        kill(child, SIGSTOP);
        stopped_.push_back(child);
        more = true;
      }
  }
  return seen;
}

void StoppedNode::GoOn() {
  // Last stopped goes on first, so pid itself comes last.
  for (auto it = stopped_.rbegin(); it != stopped_.rend(); ++it) kill(*it, SIGCONT);
  stopped_.clear();
}

std::vector<std::string> RunningProcesses() {
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  std::vector<std::string> running;
  for (const ProcessStat& process : AllProcesses())
    if (process.pid != getpid() && process.state != 'Z')
      running.push_back(std::to_string(process.pid) + " " + process.name);
  return running;
}

}  // namespace crash
