// A node stopped as the system stops one (SIGSTOP): its board program and
// every program it runs, each held until the node goes on (SIGCONT) or is
// killed. Whatever locks the node holds stay held meanwhile, as they do for
// a node that hangs.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace crash {

// The processes below pid (its children, theirs, ...), from /proc.
std::vector<pid_t> Descendants(pid_t pid);
// Whether pid is stopped by a signal.
bool IsStopped(pid_t pid);

class StoppedNode {
 public:
  StoppedNode() = default;
  ~StoppedNode() { GoOn(); }
  StoppedNode(const StoppedNode&) = delete;
  StoppedNode& operator=(const StoppedNode&) = delete;

  // Stops pid, then whatever it runs; true once pid is seen stopped.
  bool Stop(pid_t pid);
  // Lets every stopped process go on.
  void GoOn();
  bool Stopped() const { return !stopped_.empty(); }

 private:
  std::vector<pid_t> stopped_;
};

// Reaps what has ended in this program's namespace, then names every other
// process still there ("pid name"): a trial's calls and the programs they
// ran must all be gone once it is over.
std::vector<std::string> RunningProcesses();

}  // namespace crash
