#include "tests/crash/faults.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "board/config/board_config.h"
#include "tests/crash/callers.h"
#include "tests/crash/fault_mounts.h"
#include "tests/crash/lock_catcher.h"
#include "tests/harness/process_state.h"

namespace crash {

namespace fs = std::filesystem;
using harness::PtyCall;

namespace {

// Tries at catching a node with the lock before the trial gives up.
constexpr int kCatchRounds = 40;
// The replies of each packet a stopped node posts.
constexpr int kHolderReplies = 300;

// What the stopped node is doing when it is caught.
enum class Work {
  kViewLog,      // node 1 viewing the activity log (V)
  kBuild,        // node 1 building a packet (D), answering no to storing its pointers
  kPost,         // node 1 posting a reply packet into GENERAL (U)
  kMsgbasePost,  // the sysop's `msgbase post` into GENERAL
};

// A lock a node holds while it does work, and how to see it is held.
struct Holding {
  Work work;
  bool (*held)(const CrashBoard& board, pid_t pid);
  bool armAfterEnter;  // the watch starts with the posting, not at the prompt before it
};

bool LogHeld(const CrashBoard& board, pid_t) { return LockFileHeld(board.Dir() + "module/LOG.$$$"); }
bool SerialHeld(const CrashBoard& board, pid_t) { return LockFileHeld(board.Dir() + "module/SERIAL.$$$"); }
bool BusyHeld(const CrashBoard& board, pid_t) { return LockFileHeld(board.Dir() + "system/VELQUIN.BSY"); }
bool GeneralLocked(const CrashBoard& board, pid_t pid) {
  return BaseLockedBy(board::FindArea(board.Config(), "GENERAL")->basePath, pid);
}

// The work, stopped the moment it holds the lock, and finished once it goes on.
class HeldLock : public Fault {
 public:
  HeldLock(const CrashBoard& board, const std::string& tag, std::mt19937& random, Holding holding)
      : board_(board), tag_(tag), random_(random), holding_(holding),
        catcher_([&board, holding](pid_t pid) { return holding.held(board, pid); }) {}
  ~HeldLock() override {
    catcher_.Disarm();
    catcher_.Node().GoOn();
    if (call_) KillCall(*call_);
  }

  bool Begin(std::string& problem) override {
    for (int round = 0; round < kCatchRounds && !catcher_.Caught(); ++round)
      if (!Round(round, problem)) return false;
    if (catcher_.Caught()) return true;
    problem = "never caught holding the lock in " + std::to_string(kCatchRounds) + " tries";
    return false;
  }

  void End() override {
    catcher_.Disarm();
    catcher_.Node().GoOn();
  }

  void Finish(Findings& findings) override {
    if (!call_) return;
    std::string problem;
    if (!FinishWork(problem)) {
      const std::string& raw = call_->Screen().Raw();
      findings.Fault("the stopped node, once it went on: " + problem + "; its screen's last words: " +
                     raw.substr(raw.size() > 200 ? raw.size() - 200 : 0));
      KillCall(*call_);
    }
    call_.reset();
  }

 private:
  // Reads until one of texts comes after from (its index), the node is
  // caught (-2), or timeoutMs pass (-1).
  int AwaitOrCaught(const std::vector<std::string>& texts, size_t from, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
      if (catcher_.Caught()) return -2;
      call_->Drain(2);
      int got = WaitAfter(*call_, texts, from, 0);
      if (got >= 0) return got;
    }
    return catcher_.Caught() ? -2 : -1;
  }

  bool Fail(std::string& problem, const std::string& what) {
    const std::string& raw = call_->Screen().Raw();
    problem = what + "; the screen's last words: " + raw.substr(raw.size() > 200 ? raw.size() - 200 : 0);
    return false;
  }

  // The node's call at its main menu, watched from now on.
  bool AtMenu(std::string& problem) {
    if (call_) return true;
    call_ = std::make_unique<PtyCall>(board_.LocalCall(kTrialCaller, kTrialNode));
    if (!WaitForMenu(*call_)) return Fail(problem, "no main menu");
    if (!holding_.armAfterEnter) catcher_.Arm(call_->Pid());
    return true;
  }

  // One round of the work; true when it was caught in it, or went through.
  bool Round(int round, std::string& problem) {
    if (holding_.work == Work::kMsgbasePost) return PostByTool(round, problem);
    if (!AtMenu(problem)) return false;
    mark_ = Mark(*call_);
    int got = -1;
    switch (holding_.work) {
      case Work::kViewLog:
        call_->Send("V");
        got = AwaitOrCaught({"More [Y/n]?"}, mark_, 60000);
        if (got == 0) Answer("n");
        break;
      case Work::kBuild:
        call_->Send("D");
        got = AwaitOrCaught(kBuildEnds, mark_, 60000);
        if (got >= 0) Answer(got == 0 ? "n" : "\r");
        break;
      case Work::kPost:
        got = PostPacket(round);
        break;
      case Work::kMsgbasePost:
        break;
    }
    if (got == -2) return true;
    if (got < 0) return Fail(problem, "the work did not end");
    catcher_.Disarm();
    if (catcher_.Caught()) return true;  // in the instant after the answer
    answered_ = false;                   // missed: the next round watches again
    if (!WaitForMenu(*call_, mark_, 60000)) return Fail(problem, "no menu after the work");
    if (!holding_.armAfterEnter) catcher_.Arm(call_->Pid());
    return true;
  }

  // U with a packet of its own; the watch starts a random moment after
  // Enter, so the node is caught anywhere in the posting: within 300 ms at
  // first, and once a round missed, within the time that round's posting
  // took (a fast posting is over long before 300 ms).
  int PostPacket(int round) {
    std::vector<std::string> subjects;
    const std::string packet = board_.MakeReplyPacket(tag_ + "h" + std::to_string(round), kHolderReplies, subjects);
    may.subjects[kReplyArea].insert(subjects.begin(), subjects.end());
    posts[kReplyArea].insert(posts[kReplyArea].end(), subjects.begin(), subjects.end());
    replies[kReplyArea].insert(replies[kReplyArea].end(), subjects.begin(), subjects.end());
    call_->Send("U");
    if (WaitAfter(*call_, {"to continue."}, mark_, 10000) != 0) return -1;
    fs::copy_file(packet, board_.UploadDir() + "CRASH.REP", fs::copy_options::overwrite_existing);
    mark_ = Mark(*call_);
    call_->Send("\r");
    const auto entered = Clock::now();
    const long delayUs = std::uniform_int_distribution<long>(0, postingUs_)(random_);
    PumpUntil(*call_, entered + std::chrono::microseconds(delayUs));
    catcher_.Arm(call_->Pid());
    int got = AwaitOrCaught({"to continue."}, mark_, 120000);
    if (got == 0) {
      postingUs_ = std::min<long>(
          postingUs_, std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - entered).count());
      Answer("\r");
    }
    return got;
  }

  bool PostByTool(int round, std::string& problem) {
    const std::string file = board_.Dir() + "run/held-post.txt";
    if (!fs::exists(file)) {
      std::string text;
      while (text.size() < 256 * 1024) text += "A long notice from the sysop, line after line of it.\n";
      board_.Write("run/held-post.txt", text);
    }
    const std::string subject = "Held " + tag_ + " p" + std::to_string(round);
    may.subjects[kReplyArea].insert(subject);
    posts[kReplyArea].push_back(subject);
    call_ = std::make_unique<PtyCall>(std::vector<std::string>{
        VELQUIN_BOARD_PROGRAM, "msgbase", board_.ConfigPath(), "post", "GENERAL", "--from", "Sam Sysop",
        "--to", "All", "--subject", subject, "--file", file});
    catcher_.Arm(call_->Pid());
    while (!catcher_.Caught() && !harness::ProcessEnded(call_->Pid())) call_->Drain(1);
    if (catcher_.Caught()) return true;
    catcher_.Disarm();
    int status = call_->WaitExit(10000);
    call_.reset();
    if (status != 0) problem = "msgbase post: status " + std::to_string(status);
    return status == 0;
  }

  void Answer(const char* keys) {
    call_->Send(keys);
    answered_ = true;
  }

  // The round's last question, answered once it comes.
  bool AnswerLast(std::string& problem) {
    switch (holding_.work) {
      case Work::kViewLog:
        if (WaitAfter(*call_, {"More [Y/n]?"}, mark_, 60000) != 0) return Fail(problem, "no first page");
        call_->Send("n");
        return true;
      case Work::kBuild: {
        int got = WaitAfter(*call_, kBuildEnds, mark_, 60000);
        if (got < 0) return Fail(problem, "no packet");
        call_->Send(got == 0 ? "n" : "\r");
        return true;
      }
      case Work::kPost:
        if (WaitAfter(*call_, {"to continue."}, mark_, 120000) != 0) return Fail(problem, "the posting did not end");
        call_->Send("\r");
        return true;
      case Work::kMsgbasePost:
        return true;
    }
    return true;
  }

  bool FinishWork(std::string& problem) {
    if (holding_.work == Work::kMsgbasePost) {
      int status = call_->WaitExit(60000);
      return status == 0 || Fail(problem, "msgbase post: status " + std::to_string(status));
    }
    if (!answered_ && !AnswerLast(problem)) return false;
    if (!WaitForMenu(*call_, mark_, 60000)) return Fail(problem, "no menu");
    call_->Send("-");
    return call_->WaitExit(10000) == 0 || Fail(problem, "the call did not end by Back");
  }

  inline static const std::vector<std::string> kBuildEnds = {"Modify LastReadPointers", "No msgs found",
                                                             "didn't select", "to continue."};

  const CrashBoard& board_;
  std::string tag_;
  std::mt19937& random_;
  Holding holding_;
  LockCatcher catcher_;
  std::unique_ptr<PtyCall> call_;
  size_t mark_ = 0;
  bool answered_ = false;    // the round's last question is answered
  long postingUs_ = 300000;  // the longest wait before the watch starts
};

template <Work work, bool (*held)(const CrashBoard&, pid_t), bool armAfterEnter = false>
std::unique_ptr<Fault> MakeHeldLock(const CrashBoard& board, const std::string& tag, std::mt19937& random) {
  return std::make_unique<HeldLock>(board, tag, random, Holding{work, held, armAfterEnter});
}

// A directory of the board made read-only, or a small disk put over it.
class MountedFault : public Fault {
 public:
  using Make = std::optional<Mount> (*)(const CrashBoard& board, std::mt19937& random);
  MountedFault(const CrashBoard& board, std::mt19937& random, Make make)
      : board_(board), random_(random), make_(make) {}

  bool Begin(std::string& problem) override {
    std::optional<Mount> made = make_(board_, random_);
    if (!made) return false;
    mount_.emplace(std::move(*made));
    if (mount_->Made()) return true;
    problem = mount_->Error();
    return false;
  }
  void End() override { mount_.reset(); }

 private:
  const CrashBoard& board_;
  std::mt19937& random_;
  Make make_;
  std::optional<Mount> mount_;
};

template <const char* directory>
std::unique_ptr<Fault> MakeReadOnly(const CrashBoard& board, const std::string&, std::mt19937& random) {
  return std::make_unique<MountedFault>(board, random, [](const CrashBoard& b, std::mt19937&) {
    return std::optional<Mount>(Mount::ReadOnly(b.Dir() + directory));
  });
}

// The node's directory on a disk of a random size between 16 KB and 8 MB,
// as likely between 16 and 32 KB as between 4 and 8 MB: the packet (up to
// 990 messages of about 8 KB, then its archive) runs out of room somewhere,
// or, on the larger disks, not at all.
std::unique_ptr<Fault> MakeFullNode(const CrashBoard& board, const std::string&, std::mt19937& random) {
  return std::make_unique<MountedFault>(board, random, [](const CrashBoard& b, std::mt19937& r) {
    const double doublings = std::uniform_real_distribution<double>(0, 9)(r);
    const uint64_t pages = static_cast<uint64_t>(4 * std::exp2(doublings));
    return std::optional<Mount>(Mount::Tmpfs(b.Dir() + "node1", pages * 4096));
  });
}

// The disk of area FULL's base (a tmpfs of its own for the whole run) filled
// up to a random few pages, so a posting into it runs out of room.
class FullBase : public Fault {
 public:
  FullBase(const CrashBoard& board, std::mt19937& random) : board_(board), random_(random) {}
  ~FullBase() override { End(); }
  bool Begin(std::string& problem) override {
    const uint64_t room = std::uniform_int_distribution<uint64_t>(0, 6)(random_) * 4096;
    filler_ = FillDisk(board_.Dir() + kFullDirectory, room, problem);
    return !filler_.empty();
  }
  void End() override {
    if (!filler_.empty()) fs::remove(filler_);
    filler_.clear();
  }

 private:
  const CrashBoard& board_;
  std::mt19937& random_;
  std::string filler_;
};

std::unique_ptr<Fault> MakeFullBase(const CrashBoard& board, const std::string&, std::mt19937& random) {
  return std::make_unique<FullBase>(board, random);
}

// How long the board lets the hanging archiver run.
constexpr int kProgramSeconds = 2;

// zip hangs while the flag stands, with program_seconds set low for the calls.
class HangingArchiver : public Fault {
 public:
  explicit HangingArchiver(const CrashBoard& board) : board_(board) {}
  ~HangingArchiver() override { End(); }
  bool Begin(std::string& problem) override {
    std::ifstream in(board_.ConfigPath());
    std::stringstream text;
    text << in.rdbuf();
    config_ = text.str();
    std::string changed = config_;
    size_t at = changed.find("[board]\n");
    if (at == std::string::npos) {
      problem = "board.cfg has no [board] section";
      return false;
    }
    changed.insert(at + 8, "program_seconds = " + std::to_string(kProgramSeconds) + "\n");
    std::ofstream(board_.ConfigPath(), std::ios::trunc) << changed;
    std::ofstream(HangingArchiverFlag(board_)) << "hang\n";
    return true;
  }
  void End() override {
    if (config_.empty()) return;
    fs::remove(HangingArchiverFlag(board_));
    std::ofstream(board_.ConfigPath(), std::ios::trunc) << config_;
    config_.clear();
  }

 private:
  const CrashBoard& board_;
  std::string config_;  // board.cfg as it was
};

std::unique_ptr<Fault> MakeHangingArchiver(const CrashBoard& board, const std::string&, std::mt19937&) {
  return std::make_unique<HangingArchiver>(board);
}

constexpr char kNodeDirectory[] = "node1";
constexpr char kModuleDirectory[] = "module";

// A packing program that runs long is told by "Archiving ... [Please Wait]".
const std::vector<std::string> kPackingTold = {"Waiting for another", "Other node is uploading", "Archiving"};
const std::vector<Ask> kEveryAsk = {Ask::kMenu, Ask::kUpload, Ask::kPacking};

}  // namespace

const std::vector<FaultKind>& FaultKinds() {
  static const std::vector<FaultKind> kinds = {
      {"LOG.$$$ held by a stopped node (viewing the activity log)",
       MakeHeldLock<Work::kViewLog, LogHeld>, true, kNextCaller, kNextNode, Ask::kMenu, kWaitNotices,
       kReplyArea, 0, kEveryAsk, true, true},
      {"SERIAL.$$$ held by a stopped node (building a packet)",
       MakeHeldLock<Work::kBuild, SerialHeld>, true, kNextCaller, kNextNode, Ask::kPacking, kWaitNotices,
       kReplyArea, 0, kEveryAsk, true, false},
      {"VELQUIN.BSY held by a stopped node (posting replies)",
       MakeHeldLock<Work::kPost, BusyHeld, true>, true, kNextCaller, kNextNode, Ask::kUpload, kWaitNotices,
       kReplyArea, 0, kEveryAsk, true, false},
      {"GENERAL's base lock held by a stopped node (posting replies)",
       MakeHeldLock<Work::kPost, GeneralLocked, true>, true, kNextCaller, kNextNode, Ask::kPacking,
       kWaitNotices, kReplyArea, 0, kEveryAsk, true, false},
      {"GENERAL's base lock held by a stopped msgbase post",
       MakeHeldLock<Work::kMsgbasePost, GeneralLocked>, true, kNextCaller, kNextNode, Ask::kUpload,
       kWaitNotices, kReplyArea, 0, kEveryAsk, true, false},
      {"a hanging archiver (program_seconds 2)", MakeHangingArchiver, false, kTrialCaller, kTrialNode,
       Ask::kPacking, kPackingTold, kReplyArea, (kProgramSeconds + 3 + 3) * 1000.0, {Ask::kPacking}, true, false},
      {"an unwritable node directory", MakeReadOnly<kNodeDirectory>, false, kTrialCaller, kTrialNode,
       Ask::kUpload, kWaitNotices, kReplyArea, 5000, {Ask::kUpload, Ask::kPacking}, false, false},
      {"a full disk under the node directory", MakeFullNode, false, kTrialCaller, kTrialNode,
       Ask::kPacking, kPackingTold, kReplyArea, 5000, {Ask::kPacking}, false, false},
      {"a full disk under a base", MakeFullBase, false, kTrialCaller, kTrialNode, Ask::kUpload, kWaitNotices,
       kFullArea, 5000, {Ask::kUpload}, false, false},
      {"a read-only module directory", MakeReadOnly<kModuleDirectory>, false, kTrialCaller, kTrialNode,
       Ask::kPacking, kWaitNotices, kReplyArea, 5000, kEveryAsk, false, false},
  };
  return kinds;
}

std::string HangingArchiverFlag(const CrashBoard& board) { return board.Dir() + "run/zip-hangs"; }

std::string MakeArchiverStandIn(const CrashBoard& board, std::string& error) {
  std::string real;
  for (const char* place : {"/usr/bin/zip", "/bin/zip", "/usr/local/bin/zip"})
    if (fs::exists(place)) real = place;
  if (real.empty()) {
    error = "no zip to stand in for";
    return "";
  }
  const std::string directory = board.Dir() + "run/bin/";
  fs::create_directories(directory);
  std::ofstream(directory + "zip", std::ios::trunc)
      << "#!/bin/sh\n"
         "# zip, or, while the fault trials' flag stands, a zip that never returns.\n"
         "if [ -e '" << HangingArchiverFlag(board) << "' ]; then\n"
         "  trap '' TERM HUP INT\n"
         "  while :; do sleep 1; done\n"
         "fi\n"
         "exec " << real << " \"$@\"\n";
  fs::permissions(directory + "zip", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
  return directory;
}

}  // namespace crash
