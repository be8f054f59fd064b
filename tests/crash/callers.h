// Callers of the crash trials, each a real board call in a pseudo-terminal
// (plain screens): waiting on what the board shows, the next caller after
// a kill, and the other nodes that work while a trial's call is killed.
#pragma once

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/crash/crash_board.h"
#include "tests/harness/pty_call.h"

namespace crash {

// What the call has shown so far; a mark to wait from.
size_t Mark(harness::PtyCall& call);
// Reads until one of texts stands in the output after from; its index, or
// -1 when timeoutMs passed first.
int WaitAfter(harness::PtyCall& call, const std::vector<std::string>& texts, size_t from, int timeoutMs);
// Reads the call's output (so it never waits on a full line) until when.
void PumpUntil(harness::PtyCall& call, Clock::time_point when);
// Kills the call's board program and everything it runs, as a node that
// goes down; KillCall also reaps it.
void KillBoard(harness::PtyCall& call);
void KillCall(harness::PtyCall& call);

// The plain main menu's last line: the menu waits for a key.
inline constexpr const char* kMenu = "[-] Back";
bool WaitForMenu(harness::PtyCall& call, size_t from = 0, int timeoutMs = 10000);
// Raises both packet limits to 999, the most the menu takes.
bool RaiseLimits(harness::PtyCall& call);

// How the next caller after a kill fared.
struct NextCall {
  bool served = false;
  double longestMs = 0;  // the longest of his waits: for the menu, for U's prompt, for D's packing
  std::string problem;
};

// A local call on node: the main menu; U, uploading replyPacket when one is
// given (to its end), else none; D, answering no to storing the pointers;
// Back.
NextCall CallNext(const CrashBoard& board, const std::string& name, int node,
                  const std::string& replyPacket = "");

// Other nodes at work while a trial's call is killed: node 2 builds
// packets, node 4 views the activity log, and `msgbase post` posts into
// OTHERS, each over and over until Stop.
class OtherNodes {
 public:
  struct Report {
    int steps = 0;
    int blocked = 0;          // steps that took longer than a caller waits, or failed
    double longestMs = 0;
    std::vector<std::string> problems;
    std::set<std::string> posted;  // subjects `msgbase post` posted
  };

  explicit OtherNodes(const CrashBoard& board) : board_(board) {}
  ~OtherNodes() { Stop(); }
  // Returns once every node has reached its main menu.
  void Start(const std::string& tag);
  Report Stop();

 private:
  void Step(double ms, bool ok, const std::string& problem);
  void BuildPackets();
  void ViewLog();
  void PostMessages(const std::string& tag);
  void RepeatAtMenu(const std::string& name, int node, const char* key,
                    const std::vector<std::string>& ends, const std::vector<std::string>& answers);

  const CrashBoard& board_;
  std::vector<std::thread> threads_;
  std::atomic<bool> stop_{false};
  std::atomic<int> ready_{0};
  std::mutex mutex_;
  Report report_;
};

}  // namespace crash
