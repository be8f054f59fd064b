// The fault trials (scripts/fault-trials.sh): on the crash trials' scratch
// board, one fault at a time stands in a caller's way while he asks for
// the main menu, an upload or a packet, or hangs up while kept waiting: a
// node stopped (SIGSTOP, the board and what it runs) while it holds
// LOG.$$$, SERIAL.$$$, VELQUIN.BSY or a base's write lock; a packing
// program that never returns; a node directory or the module directory
// nothing can be written to (read-only bind mounts); a full disk (a small
// tmpfs) under a build and under a posting. After each trial the fault is
// lifted, the next callers must be served at once (on node 1 uploading the
// trial's reply packet again), and the board is checked as after a kill:
// every base sound, nothing lost, nothing posted twice, no lock file, work
// file or process left behind. Prints one table row per fault and ask.
//
//   fault_trials [--trials N] [--seed S] [--fault TEXT] [--hold MS] [--keep DIR]
//
// It runs as the first process of a process namespace of its own (the
// script sees to that), so that no call, stopped or not, outlives it, and
// makes its mounts in a mount namespace of its own.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "board/msgbase/message_base.h"
#include "tests/crash/board_checks.h"
#include "tests/crash/board_state.h"
#include "tests/crash/callers.h"
#include "tests/crash/crash_board.h"
#include "tests/crash/fault_mounts.h"
#include "tests/crash/faults.h"
#include "tests/crash/stopped_node.h"
#include "tests/crash/waiting_caller.h"

namespace {

namespace fs = std::filesystem;
using namespace crash;

// A caller waits this long at most with nothing told, and at most this
// long once the node he waits for has gone on.
constexpr double kUntoldMs = 5000;
constexpr double kAfterFaultMs = 5000;
// A hang-up ends the call within this.
constexpr double kHangUpMs = 1500;
// A caller whose time runs out while he waits has this much.
constexpr int kTimeUpMinutes = 1;
// His call ends within this of the end of his time (counted in whole
// seconds), with the call-end handler's last short wait for the log.
constexpr double kTimeUpMs = 3500;
// The replies of the trial's caller.
constexpr int kReplies = 40;

struct Options {
  int trials = 3;
  unsigned seed = 0;
  std::string fault;  // only faults whose name holds this
  int holdMs = 6000;  // how long a node stays stopped
  std::string keep;
  uint32_t wholeReply = 0;  // the text of a reply posted whole, after its first line (crc)
};

struct Row {
  std::string name;
  int trials = 0, consistent = 0, blocked = 0, lost = 0, doubled = 0;
  double untoldMs = 0;  // the longest a caller waited with nothing told
  double pastMs = 0;    // the longest wait past the fault (see PastMs)
};

// How a trial's caller leaves: served (or answered), by hanging up once
// told what he waits for, or when his time runs out while he waits.
enum class Leaves { kServed, kHangUp, kTimeUp };

struct Trial {
  const FaultKind& kind;
  Ask ask;
  Leaves leaves;
};

const char* AskName(Ask ask) {
  switch (ask) {
    case Ask::kMenu: return "to the menu";
    case Ask::kUpload: return "an upload";
    case Ask::kPacking: return "packing";
  }
  return "";
}

std::string TrialName(const Trial& trial) {
  switch (trial.leaves) {
    case Leaves::kServed: break;
    case Leaves::kHangUp: return std::string(trial.kind.name) + ": a hang-up while waiting";
    case Leaves::kTimeUp: return std::string(trial.kind.name) + ": his time runs out while waiting";
  }
  return std::string(trial.kind.name) + ": " + AskName(trial.ask);
}

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    bool hasValue = i + 1 < argc;
    if (word == "--trials" && hasValue) {
      options.trials = std::atoi(argv[++i]);
    } else if (word == "--seed" && hasValue) {
      options.seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    } else if (word == "--fault" && hasValue) {
      options.fault = argv[++i];
    } else if (word == "--hold" && hasValue) {
      options.holdMs = std::atoi(argv[++i]);
    } else if (word == "--keep" && hasValue) {
      options.keep = argv[++i];
    } else {
      return false;
    }
  }
  return options.trials > 0 && options.holdMs > 0;
}

double MsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// The caller of a trial that stops a node packs into every area, so his
// packet is never empty.
void ClearNextCallerPointers(const CrashBoard& board) {
  board::MessageBase base(board.Config());
  for (const board::AreaConfig& area : board.Config().areas)
    if (!base.SetLastRead(area.number, board.UserNumber(kNextCaller), kNextCaller, 0))
      std::fprintf(stderr, "fault_trials: %s\n", base.LastError().c_str());
}

// How the caller fared, against what a fault may ask of him: told within
// kUntoldMs of any silence, served within kAfterFaultMs of the node's going
// on (or within the fault's own bound), ended within kHangUpMs of his
// hang-up. Returns the wait past the fault: after the node went on, after
// the hang-up, or (a fault that stands until he is answered) the whole wait.
double JudgeCaller(const Trial& trial, const CallerReport& report, Clock::time_point faultEnded,
                   int& blocked, Findings& findings) {
  auto block = [&](const std::string& what) {
    ++blocked;
    findings.Fault("blocked: " + what);
  };
  if (!report.problem.empty()) block(report.problem);
  if (report.untoldMs > kUntoldMs)
    block("waited " + std::to_string(static_cast<int>(report.untoldMs)) + " ms told nothing");
  double past = 0;
  if (trial.leaves == Leaves::kTimeUp) {
    const auto timeUp = report.called + std::chrono::minutes(kTimeUpMinutes);
    past = report.ended ? MsBetween(timeUp, report.endedAt) : 0;
    if (!report.ended || past > kTimeUpMs || report.exitStatus != 3)
      block("the call ended " + std::to_string(static_cast<int>(past)) + " ms after his time, status " +
            std::to_string(report.exitStatus));
    return past;
  }
  if (report.ended && !report.hungUp) block("the call ended by itself, status " + std::to_string(report.exitStatus));
  if (trial.leaves == Leaves::kHangUp) {
    if (!report.hungUp) return past;
    past = MsBetween(report.hungUpAt, report.endedAt);
    if (past > kHangUpMs || report.exitStatus != 2)
      block("the call ended " + std::to_string(static_cast<int>(past)) + " ms after the hang-up, status " +
            std::to_string(report.exitStatus));
    return past;
  }
  if (!report.served) return past;
  if (trial.kind.stopsNode) {
    past = std::max(0.0, MsBetween(std::max(report.asked, faultEnded), report.servedAt));
    if (past > kAfterFaultMs)
      block("served " + std::to_string(static_cast<int>(past)) + " ms after the node went on");
  } else {
    past = MsBetween(report.asked, report.servedAt);
    if (past > trial.kind.answerMs)
      block("answered after " + std::to_string(static_cast<int>(past)) + " ms");
  }
  return past;
}

// No mount of a trial outlives it: under the board only area FULL's disk stays.
void CheckNothingMounted(const CrashBoard& board, Findings& findings) {
  std::ifstream mounts("/proc/self/mountinfo");
  std::string line;
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point;
    fields >> id >> parent >> device >> root >> point;
    if (point.starts_with(board.Dir()) && point + "/" != board.Dir() + kFullDirectory)
      findings.Fault(point + " is still mounted");
  }
}

void NoteNextCall(const NextCall& next, int& blocked, Findings& findings) {
  if (next.served && next.longestMs <= kAfterFaultMs) return;
  ++blocked;
  findings.Fault("blocked after the fault: " +
                 (next.served ? "a next caller waited " + std::to_string(static_cast<int>(next.longestMs)) + " ms"
                              : next.problem));
}

void RunTrial(const CrashBoard& board, const Trial& trial, const Options& options, const std::string& tag,
              std::mt19937& random, Row& row, bool& allSound) {
  const FaultKind& kind = trial.kind;
  unsigned pointerSeed = static_cast<unsigned>(random());
  board.ScatterPointers(pointerSeed);
  ClearNextCallerPointers(board);
  const BoardState before = TakeState(board);
  std::vector<std::string> replies;
  const std::string replyPacket = board.MakeReplyPacket(tag, kReplies, replies, kind.replyArea);

  Findings findings;
  int blocked = 0;
  std::unique_ptr<Fault> fault = kind.make(board, tag, random);
  const bool hangUp = trial.leaves == Leaves::kHangUp, timeUp = trial.leaves == Leaves::kTimeUp;
  // The trial caller's pointers are checked: his packets hold every new message.
  WaitingCaller caller(board, kind.caller, kind.node, timeUp ? kTimeUpMinutes : 0,
                       std::string(kind.caller) == kTrialCaller);
  const Ask ask = trial.leaves == Leaves::kServed ? trial.ask : kind.waits;
  // With a node stopped, he is at the menu first; any other fault stands before he calls.
  if (kind.stopsNode && ask != Ask::kMenu && !caller.ToMenu()) findings.Fault("no menu before the fault");
  std::string problem;
  const bool inForce = findings.Consistent() && fault->Begin(problem);
  if (!inForce && !problem.empty()) findings.Fault("the fault was not put in force: " + problem);
  const auto faultAt = Clock::now();
  Clock::time_point faultEnded = faultAt;
  CallerReport report;
  std::atomic<bool> goesOn{false};
  if (inForce) {
    std::thread asking([&] {
      report = caller.Do(ask, kind.told, hangUp, replyPacket, kind.stopsNode ? &goesOn : nullptr);
    });
    if (kind.stopsNode && !timeUp) {
      std::this_thread::sleep_until(faultAt + std::chrono::milliseconds(options.holdMs));
    } else {
      asking.join();
    }
    fault->End();
    faultEnded = Clock::now();
    goesOn = true;
    // The node that went on finishes its work while he still asks.
    fault->Finish(findings);
    if (asking.joinable()) asking.join();
  }
  const double pastMs = inForce ? JudgeCaller(trial, report, faultEnded, blocked, findings) : 0;

  MayChange may = fault->may;
  may.callsEnded = true;
  may.subjects[kind.replyArea].insert(replies.begin(), replies.end());
  may.packetPointers = std::string(kind.caller) == kTrialCaller && report.storedPointers;
  CheckBases(board, findings);
  const BoardState faulted = TakeState(board);
  CompareStates(before, faulted, may, findings);
  for (const auto& [area, subjects] : fault->posts) CheckAllPosted(faulted, area, subjects, findings);

  // The other caller first; then the trial's caller, uploading his packet again.
  const bool nextAsked = std::string(kind.caller) == kNextCaller;
  NoteNextCall(nextAsked ? CallNext(board, kTrialCaller, kTrialNode) : CallNext(board, kNextCaller, kNextNode),
               blocked, findings);
  NoteNextCall(CallNext(board, kind.caller, kind.node, replyPacket), blocked, findings);
  MayChange again;
  again.subjects[kind.replyArea].insert(replies.begin(), replies.end());
  CheckBases(board, findings);
  const BoardState after = TakeState(board);
  CompareMessages(faulted, after, again, findings);
  CheckAllPosted(after, kind.replyArea, replies, findings);
  CheckPostedWhole(after, kind.replyArea, replies, options.wholeReply, findings);
  for (const auto& [area, subjects] : fault->replies)
    CheckPostedWhole(after, area, subjects, options.wholeReply, findings);
  CheckNothingLeft(board, findings);
  fault.reset();
  CheckNothingMounted(board, findings);
  for (const std::string& process : RunningProcesses()) findings.Fault("still running: " + process);

  std::string answers;
  for (const std::string& answer : report.answers) answers += (answers.empty() ? "" : ", ") + answer;
  std::fprintf(stderr, "%-90s %-5s %s: told after %5.0f ms, %s %5.0f ms; shown: %s\n", TrialName(trial).c_str(),
               tag.c_str(), findings.Consistent() ? "consistent  " : "INCONSISTENT", report.untoldMs,
               hangUp ? "ended after the hang-up" : timeUp ? "ended after his time" : "served past the fault",
               pastMs, answers.empty() ? "nothing of note" : answers.c_str());
  for (const std::string& fault : findings.faults) std::fprintf(stderr, "    %s\n", fault.c_str());
  if (!findings.Consistent()) allSound = false;
  ++row.trials;
  row.consistent += findings.Consistent();
  row.blocked += blocked;
  row.lost += findings.lost;
  row.doubled += findings.doubled;
  row.untoldMs = std::max(row.untoldMs, report.untoldMs);
  row.pastMs = std::max(row.pastMs, pastMs);
}

// One reply posted with no fault in the way: what a whole reply's text is.
bool LearnWholeReply(const CrashBoard& board, uint32_t& wholeBodyCrc) {
  std::vector<std::string> subjects;
  const std::string packet = board.MakeReplyPacket("whole", 1, subjects);
  NextCall posting = CallNext(board, kNextCaller, kNextNode, packet);
  const BoardState state = TakeState(board);
  for (const auto& [number, message] : state.areas.at(kReplyArea))
    if (posting.served && message.subject == subjects[0]) {
      wholeBodyCrc = message.bodyCrc;
      return true;
    }
  std::fprintf(stderr, "fault_trials: a reply posted with no fault in the way is not there: %s\n",
               posting.problem.c_str());
  return false;
}

void PrintTable(const std::vector<Row>& rows) {
  std::printf("| trial | trials | consistent | blocked callers | lost messages | doubled messages | "
              "longest wait told nothing | longest wait past the fault |\n|---|---|---|---|---|---|---|---|\n");
  for (const Row& row : rows)
    std::printf("| %s | %d | %d | %d | %d | %d | %.0f ms | %.0f ms |\n", row.name.c_str(), row.trials,
                row.consistent, row.blocked, row.lost, row.doubled, row.untoldMs, row.pastMs);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  options.seed = static_cast<unsigned>(std::random_device{}());
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: fault_trials [--trials N] [--seed S] [--fault TEXT] [--hold MS] [--keep DIR]\n");
    return 1;
  }
  if (getpid() != 1) {
    std::fprintf(stderr, "fault_trials: run it by scripts/fault-trials.sh, in a process namespace of its own\n");
    return 1;
  }
  std::string error;
  if (!PrivateMounts(error)) {
    std::fprintf(stderr, "fault_trials: %s\n", error.c_str());
    return 1;
  }
  const std::string root = MakeScratchRoot(options.keep, "faults");
  if (root.empty()) return 1;
  std::fprintf(stderr, "fault_trials: seed %u, board in %s/board\n", options.seed, root.c_str());
  CrashBoard board(root + "/board");
  // Area FULL's base lives on a disk of its own, for the whole run.
  std::optional<Mount> fullDisk(Mount::Tmpfs(board.Dir() + kFullDirectory, 4 << 20));
  const std::string standIn = MakeArchiverStandIn(board, error);
  if (!fullDisk->Made() || standIn.empty()) {
    std::fprintf(stderr, "fault_trials: %s\n", fullDisk->Made() ? error.c_str() : fullDisk->Error().c_str());
    return 1;
  }
  setenv("PATH", (standIn + ":" + std::getenv("PATH")).c_str(), 1);
  std::mt19937 random(options.seed);
  if (!LearnWholeReply(board, options.wholeReply)) return 1;

  std::vector<Row> rows;
  bool allSound = true;
  int number = 0;
  for (const FaultKind& kind : FaultKinds()) {
    if (std::string(kind.name).find(options.fault) == std::string::npos) continue;
    std::vector<Trial> trials;
    for (Ask ask : kind.asks) trials.push_back({kind, ask, Leaves::kServed});
    if (kind.keepsWaiting) trials.push_back({kind, kind.waits, Leaves::kHangUp});
    if (kind.outlastsTime) trials.push_back({kind, kind.waits, Leaves::kTimeUp});
    for (const Trial& trial : trials) {
      Row row;
      row.name = TrialName(trial);
      for (int i = 0; i < options.trials; ++i)
        RunTrial(board, trial, options, "f" + std::to_string(++number), random, row, allSound);
      rows.push_back(row);
    }
  }
  PrintTable(rows);
  fullDisk.reset();
  if (allSound && options.keep.empty()) fs::remove_all(root);
  else std::fprintf(stderr, "fault_trials: the board stays in %s/board\n", root.c_str());
  return allSound ? 0 : 1;
}
