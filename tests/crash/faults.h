// The faults of the fault trials: a node stopped while it holds one of the
// board's locks, a packing program that never returns, a node directory
// nothing can be written to, a full disk under a build and under a
// posting, and a module directory nothing can be written to. Each is put in
// force for one trial and lifted at its end.
#pragma once

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/crash/board_state.h"
#include "tests/crash/crash_board.h"
#include "tests/crash/waiting_caller.h"

namespace crash {

// One fault in force; the destructor lifts what is still in force.
class Fault {
 public:
  virtual ~Fault() = default;
  // Puts the fault in force; false, with problem, when it could not be.
  virtual bool Begin(std::string& problem) = 0;
  // Lifts it: the stopped node goes on, the mount goes.
  virtual void End() = 0;
  // Once the trial's caller is done and the fault lifted: the stopped
  // node finishes what it was doing and leaves, as its caller would.
  virtual void Finish(Findings&) {}

  MayChange may;                                // what the fault's own work may post
  std::map<int, std::vector<std::string>> posts;    // and must have posted by the end
  std::map<int, std::vector<std::string>> replies;  // of which these are replies of a packet
};

struct FaultKind {
  const char* name;
  std::unique_ptr<Fault> (*make)(const CrashBoard& board, const std::string& tag, std::mt19937& random);
  bool stopsNode;      // a node held stopped: the caller is served once it goes on
  const char* caller;  // who asks while the fault stands, and on which node
  int node;
  Ask waits;           // what he asks for to be kept waiting by the fault (for the hang-up)
  std::vector<std::string> told;  // what tells him what he waits for
  int replyArea;       // where his replies go
  double answerMs;     // how long the fault may keep him, told, before he has an answer (0: until it ends)
  std::vector<Ask> asks;   // the trials: each ask,
  bool keepsWaiting;       // and, when the fault keeps him waiting, a hang-up meanwhile,
  bool outlastsTime;       // and a caller whose time runs out meanwhile
};

const std::vector<FaultKind>& FaultKinds();

// Where the fault trials' stand-in for zip (which hangs while told to)
// looks for its word; made by the trials before the first call.
std::string HangingArchiverFlag(const CrashBoard& board);
// The stand-in's directory, put first in PATH: zip there runs the real
// one, or hangs for ever, deaf to SIGTERM, while the flag stands.
std::string MakeArchiverStandIn(const CrashBoard& board, std::string& error);

}  // namespace crash
