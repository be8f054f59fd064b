// The real board program in a pseudo-terminal, played by a test: keys in,
// the screen out through the virtual terminal, the exit status at the end.
// Every wait is bounded; the destructor kills a program still running.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/harness/virtual_terminal.h"

namespace harness {

class PtyCall {
 public:
  // Starts program with arguments in a pseudo-terminal of rows x 80, in
  // directory workDir (when not empty).
  PtyCall(const std::vector<std::string>& command, int rows = 24,
          const std::string& workDir = "", bool utf8 = true);
  ~PtyCall();
  PtyCall(const PtyCall&) = delete;
  PtyCall& operator=(const PtyCall&) = delete;

  bool Started() const { return pid_ > 0; }
  void Send(std::string_view keys);
  // Reads the program's output until the screen (or the raw output) holds
  // text; false when timeoutMs passed first or the program ended.
  bool WaitFor(const std::string& text, int timeoutMs = 10000);
  // Reads whatever comes within timeoutMs.
  void Drain(int timeoutMs);
  // Waits for the program's end; its exit status, or -1 after timeoutMs
  // (the program is then killed).
  int WaitExit(int timeoutMs = 10000);
  // Hangs up: closes the terminal's master side.
  void HangUp();
  // Gives the terminal a new height, as a caller who resizes his window
  // does (the program gets SIGWINCH). The screen keeps its first size.
  void Resize(int rows);
  // Runs a program on the caller's side of the line (stdin and stdout the
  // terminal's master side), in workDir when not empty, while nothing else
  // reads the line. Its exit status, or -1 after timeoutMs or once
  // keepGoing (asked every few milliseconds, when given) says no; the
  // program is then killed.
  int RunOnTheLine(const std::vector<std::string>& command, const std::string& workDir = "",
                   int timeoutMs = 60000, const std::function<bool()>& keepGoing = {});

  int MasterFd() const { return master_; }
  // The program's process id, also its process group's (it leads a session).
  pid_t Pid() const { return pid_; }
  VirtualTerminal& Screen() { return screen_; }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  int status_ = -1;
  bool exited_ = false;
  VirtualTerminal screen_;
  bool ReadSome(int timeoutMs);
  bool Reap(bool wait);
};

}  // namespace harness
