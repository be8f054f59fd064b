// The crash-safety trials (scripts/crash-safety.sh): on a scratch board,
// real board calls are killed with SIGKILL at a random moment of one stage
// at a time, alone and while other nodes work, and after every kill the
// board is checked with its own tools: every base read whole (`msgbase
// check`), the user file, the killed caller's pointers, no message lost or
// posted twice (a killed reply packet is uploaded again), and the next
// caller on the killed node and on another node served at once, with no
// lock file left behind. Prints one table row per stage.
//
//   crash_safety [--trials N] [--seed S] [--stage TEXT] [--alone | --others] [--keep DIR]
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/crash/board_checks.h"
#include "tests/crash/board_state.h"
#include "tests/crash/callers.h"
#include "tests/crash/crash_board.h"
#include "tests/crash/stages.h"

namespace {

namespace fs = std::filesystem;
using namespace crash;

struct Options {
  int trials = 30;
  unsigned seed = 0;
  std::string stage;     // only stages whose name holds this
  bool alone = true, others = true;
  std::string keep;      // make the board here and keep it
};

struct Row {
  std::string stage;
  int trials = 0, consistent = 0, blocked = 0, lost = 0, doubled = 0, missed = 0;
  double longestMs = 0;
};

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    bool hasValue = i + 1 < argc;
    if (word == "--trials" && hasValue) {
      options.trials = std::atoi(argv[++i]);
    } else if (word == "--seed" && hasValue) {
      options.seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    } else if (word == "--stage" && hasValue) {
      options.stage = argv[++i];
    } else if (word == "--keep" && hasValue) {
      options.keep = argv[++i];
    } else if (word == "--alone") {
      options.others = false;
    } else if (word == "--others") {
      options.alone = false;
    } else {
      return false;
    }
  }
  return options.trials > 0;
}

// What one trial found beyond its findings.
struct TrialCounts {
  int blocked = 0;
  double longestMs = 0;
};

void NoteNextCall(const NextCall& next, TrialCounts& counts, Findings& findings) {
  counts.longestMs = std::max(counts.longestMs, next.longestMs);
  if (next.served && next.longestMs <= 5000) return;
  ++counts.blocked;
  findings.Fault(next.served ? "a next caller waited " + std::to_string(static_cast<int>(next.longestMs)) + " ms"
                             : next.problem);
}

// One kill and everything checked after it. A kill that came after the
// stage had ended is checked all the same, but counts only as missed.
void RunTrial(const CrashBoard& board, const Stage& stage, bool withOthers, double windowMs,
              const std::string& tag, std::mt19937& random, Row& row, bool& allSound) {
  unsigned pointerSeed = static_cast<unsigned>(random());
  if (stage.packetPointers) board.ScatterPointers(pointerSeed);
  const BoardState before = TakeState(board);
  OtherNodes others(board);
  if (withOthers) others.Start(tag);
  long killAfterUs = std::uniform_int_distribution<long>(0, static_cast<long>(windowMs * 1000))(random);
  StageRun run = stage.run(board, tag, killAfterUs);

  Findings findings;
  TrialCounts counts;
  OtherNodes::Report report = others.Stop();
  run.may.subjects[kOthersArea].insert(report.posted.begin(), report.posted.end());
  counts.blocked += report.blocked;
  for (const std::string& problem : report.problems) findings.Fault("another node: " + problem);
  if (!run.problem.empty()) findings.Fault("the stage was never reached: " + run.problem);
  const bool countCutShort = CheckBases(board, findings);
  const BoardState killed = TakeState(board);
  CompareStates(before, killed, run.may, findings);
  CheckAllPosted(killed, kOthersArea, {report.posted.begin(), report.posted.end()}, findings);

  NoteNextCall(CallNext(board, kNextCaller, kNextNode), counts, findings);
  NoteNextCall(CallNext(board, kTrialCaller, kTrialNode, run.replyPacket), counts, findings);
  MayChange again;
  again.subjects[kReplyArea].insert(run.replySubjects.begin(), run.replySubjects.end());
  if (stage.postsAgain) {
    const std::string subject = "Post " + tag + " again";
    again.subjects[kPostArea].insert(subject);
    ProgramRun post = board.Board({"msgbase", board.ConfigPath(), "post", "POSTS", "--from", "Sam Sysop",
                                   "--to", "All", "--subject", subject, "--file", board.Dir() + "run/post.txt"});
    NoteNextCall({post.status == 0, post.ms, "msgbase post after the kill: " + post.err}, counts, findings);
  }
  CheckBases(board, findings);
  const BoardState after = TakeState(board);
  CompareMessages(killed, after, again, findings);
  CheckAllPosted(after, kReplyArea, run.replySubjects, findings);
  CheckNothingLeft(board, findings);

  std::fprintf(stderr, "%-48s %-6s kill at %7.2f of %7.2f ms%s%s: %s\n",
               (std::string(stage.name) + (withOthers ? ", others" : "")).c_str(), tag.c_str(),
               killAfterUs / 1000.0, windowMs, run.hit ? "" : " (after the stage)",
               countCutShort ? " (between a message's index record and its base header)" : "",
               findings.Consistent() ? "consistent" : "INCONSISTENT");
  for (const std::string& fault : findings.faults) std::fprintf(stderr, "    %s\n", fault.c_str());
  if (!findings.Consistent()) allSound = false;
  if (!run.hit) {
    ++row.missed;
    return;
  }
  ++row.trials;
  row.consistent += findings.Consistent();
  row.blocked += counts.blocked;
  row.lost += findings.lost;
  row.doubled += findings.doubled;
  row.longestMs = std::max(row.longestMs, counts.longestMs);
}

void PrintTable(const std::vector<Row>& rows) {
  std::printf("| stage | trials | consistent | blocked callers | lost messages | doubled messages | "
              "longest wait for the next caller |\n|---|---|---|---|---|---|---|\n");
  for (const Row& row : rows)
    std::printf("| %s | %d | %d | %d | %d | %d | %.0f ms |\n", row.stage.c_str(), row.trials,
                row.consistent, row.blocked, row.lost, row.doubled, row.longestMs);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  options.seed = static_cast<unsigned>(std::random_device{}());
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: crash_safety [--trials N] [--seed S] [--stage TEXT] [--alone | --others] "
                 "[--keep DIR]\n");
    return 1;
  }
  const std::string root = MakeScratchRoot(options.keep, "crash");
  if (root.empty()) return 1;
  std::fprintf(stderr, "crash_safety: seed %u, board in %s/board\n", options.seed, root.c_str());
  CrashBoard board(root + "/board");
  std::mt19937 random(options.seed);

  std::vector<Row> rows;
  bool allSound = true;
  int number = 0;
  for (const Stage& stage : Stages()) {
    if (std::string(stage.name).find(options.stage) == std::string::npos) continue;
    // How long the stage takes: the middle of three runs to its end.
    std::vector<double> windows;
    for (int run = 0; run < 3; ++run) {
      unsigned pointerSeed = static_cast<unsigned>(random());
      if (stage.packetPointers) board.ScatterPointers(pointerSeed);
      StageRun measured = stage.run(board, "m" + std::to_string(rows.size()) + "-" + std::to_string(run), -1);
      if (!measured.problem.empty()) {
        std::fprintf(stderr, "crash_safety: %s: %s\n", stage.name, measured.problem.c_str());
        return 1;
      }
      windows.push_back(measured.windowMs);
    }
    std::sort(windows.begin(), windows.end());
    const double windowMs = windows[1];
    std::fprintf(stderr, "%s: %.1f ms long\n", stage.name, windowMs);
    for (bool withOthers : {false, true}) {
      if (withOthers ? !options.others : !options.alone) continue;
      Row row;
      row.stage = std::string(stage.name) + (withOthers ? ", other nodes working" : "");
      for (int attempt = 0; row.trials < options.trials && attempt < 3 * options.trials; ++attempt)
        RunTrial(board, stage, withOthers, windowMs, "t" + std::to_string(++number), random, row, allSound);
      std::fprintf(stderr, "%s: %d kills came after the stage had ended and were made again\n",
                   row.stage.c_str(), row.missed);
      rows.push_back(row);
    }
  }
  PrintTable(rows);
  // A blocked caller is among a trial's findings too.
  if (allSound && options.keep.empty()) fs::remove_all(root);
  else std::fprintf(stderr, "crash_safety: the board stays in %s/board\n", root.c_str());
  return allSound ? 0 : 1;
}
