/*
 * Drives board calls through pseudo-terminals by sending keys and searching the raw output piled
 * up so far. The steps share one pattern: Mark notes the output's length, a key is sent, and
 * WaitAfter looks beyond that mark, so text of earlier screens cannot satisfy it. CallNext takes
 * one caller through an upload and a download and times his waits. OtherNodes runs three threads
 * that share stop_, ready_ and report_; Step records under the mutex, and Stop joins the threads
 * before it reads the report.
 */
#include "tests/crash/callers.h"

#include <signal.h>

#include <algorithm>
#include <filesystem>

namespace crash {

namespace fs = std::filesystem;
using harness::PtyCall;

namespace {
// A step that takes longer than this has made its caller wait on something.
constexpr double kBlockedMs = 5000;
}  // namespace

size_t Mark(PtyCall& call) { return call.Screen().Raw().size(); }

// Searches again from the same offset after each Drain, so a text split over two reads is still
// found. When several texts stand there, the lowest index wins, not the one shown first. The
// output is searched before the clock is checked, so even a timeout of 0 looks once.
int WaitAfter(PtyCall& call, const std::vector<std::string>& texts, size_t from, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const std::string& raw = call.Screen().Raw();
    for (size_t i = 0; i < texts.size(); ++i)
      if (raw.find(texts[i], std::min(from, raw.size())) != std::string::npos) return static_cast<int>(i);
    if (Clock::now() >= deadline) return -1;
    call.Drain(2);
  }
}

void PumpUntil(PtyCall& call, Clock::time_point when) {
  // Drain takes whole milliseconds and reads nothing in less than two.
  while (Clock::now() + std::chrono::milliseconds(2) < when) call.Drain(2);
  std::this_thread::sleep_until(when);
}

void KillBoard(PtyCall& call) {
  // Without this guard a pid of 0 would signal the trials' own process group, and -1 would signal
  // every process they may reach.
  if (call.Pid() <= 0) return;
  kill(-call.Pid(), SIGKILL);
  kill(call.Pid(), SIGKILL);  // even before it leads a process group of its own
}

void KillCall(PtyCall& call) {
  KillBoard(call);
  call.WaitExit(10000);
}

bool WaitForMenu(PtyCall& call, size_t from, int timeoutMs) {
  return WaitAfter(call, {kMenu}, from, timeoutMs) == 0;
}

bool RaiseLimits(PtyCall& call) {
  for (const char* key : {"L", "A"}) {
    size_t mark = Mark(call);
    call.Send(key);
    if (WaitAfter(call, {" ? "}, mark, 10000) != 0) return false;
    call.Send("999\r");
    if (!WaitForMenu(call, mark)) return false;
  }
  return true;
}

NextCall CallNext(const CrashBoard& board, const std::string& name, int node,
                  const std::string& replyPacket) {
  NextCall next;
  auto start = Clock::now();
  PtyCall call(board.LocalCall(name, node));
  // A caller who is never served has waited as long as he was let wait.
  auto fail = [&](const std::string& problem) {
    next.problem = name + " on node " + std::to_string(node) + ": " + problem;
    // start is reset before U and before D, so a failure adds the time since the last of these
    // began, not the whole call.
    next.longestMs = std::max(next.longestMs, MsSince(start));
    KillCall(call);
    return next;
  };
  if (WaitAfter(call, {kMenu, "in use"}, 0, 10000) != 0) return fail("no main menu within 10 s");
  next.longestMs = MsSince(start);

  size_t mark = Mark(call);
  start = Clock::now();
  call.Send("U");
  int upload = WaitAfter(call, {"Shell and copy", "Other node is uploading"}, mark, 10000);
  if (upload != 0) return fail(upload == 1 ? "told another node is uploading" : "no upload prompt within 10 s");
  next.longestMs = std::max(next.longestMs, MsSince(start));
  if (WaitAfter(call, {"to continue."}, mark, 10000) != 0) return fail("the upload prompt did not end");
  if (!replyPacket.empty())
    fs::copy_file(replyPacket, board.UploadDir() + "CRASH.REP", fs::copy_options::overwrite_existing);
  // The upload prompt also ended in "to continue.", so without a new mark the next wait would
  // match that old text and return at once.
  mark = Mark(call);
  call.Send("\r");
  if (WaitAfter(call, {"to continue."}, mark, 120000) != 0) return fail("the upload did not end");
  call.Send("\r");
  if (!WaitForMenu(call, mark)) return fail("no menu after the upload");

  mark = Mark(call);
  start = Clock::now();
  call.Send("D");
  const std::vector<std::string> built = {"Archiving", "No msgs found", "didn't select", "could not be packed"};
  int outcome = WaitAfter(call, built, mark, 30000);
  if (outcome < 0) return fail("no packet within 30 s");
  next.longestMs = std::max(next.longestMs, MsSince(start));
  // Outcome 0 means packing has begun and its end must still be awaited; 1 and 2 mean there is
  // nothing to pack and are answered with Enter; 3 is a failure.
  if (outcome == 0) {
    if (WaitAfter(call, {"Modify LastReadPointers", "could not be packed"}, mark, 60000) != 0)
      return fail("the packet was not packed");
    call.Send("n");
  } else {
    if (outcome == 3) return fail("the packet could not be packed");
    call.Send("\r");
  }
  if (!WaitForMenu(call, mark)) return fail("no menu after the packet");
  call.Send("-");
  if (call.WaitExit(10000) != 0) return fail("the call did not end by Back");
  next.served = true;
  return next;
}

void OtherNodes::Start(const std::string& tag) {
  stop_ = false;
  ready_ = 0;
  report_ = Report{};
  threads_.emplace_back([this] { BuildPackets(); });
  threads_.emplace_back([this] { ViewLog(); });
  threads_.emplace_back([this, tag] { PostMessages(tag); });
  while (ready_ < 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

OtherNodes::Report OtherNodes::Stop() {
  // stop_ is looked at between rounds only, so joining can take as long as the round under way. A
  // second Stop, such as the destructor's, finds threads_ empty and returns the same report.
  stop_ = true;
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
  return report_;
}

// Called from all three threads, hence the lock. A step of exactly 5000 ms still passes; a slower
// one counts as blocked even though it succeeded, and a failed one counts however short it was.
void OtherNodes::Step(double ms, bool ok, const std::string& problem) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++report_.steps;
  report_.longestMs = std::max(report_.longestMs, ms);
  if (ok && ms <= kBlockedMs) return;
  ++report_.blocked;
  report_.problems.push_back(ok ? problem + " took " + std::to_string(static_cast<int>(ms)) + " ms" : problem);
}

// Presses key at the menu over and over; each time one of ends must come,
// answered with the answer of the same place, and then the menu again.
void OtherNodes::RepeatAtMenu(const std::string& name, int node, const char* key,
                              const std::vector<std::string>& ends,
                              const std::vector<std::string>& answers) {
  auto start = Clock::now();
  PtyCall call(board_.LocalCall(name, node));
  bool ok = WaitForMenu(call);
  Step(MsSince(start), ok, name + ": no main menu");
  // Counted even when the menu never came, or Start would wait forever for this node.
  ++ready_;
  while (ok && !stop_) {
    size_t mark = Mark(call);
    start = Clock::now();
    call.Send(key);
    int end = WaitAfter(call, ends, mark, 60000);
    ok = end >= 0;
    if (ok) {
      // ends and answers pair up by index, so both lists must keep the same order and answers must
      // not be the shorter one.
      call.Send(answers[static_cast<size_t>(end)]);
      ok = WaitForMenu(call, mark, 60000);
    }
    Step(MsSince(start), ok, name + ": " + key + " did not come back to the menu");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!ok) {
    KillCall(call);
    return;
  }
  call.Send("-");
  if (call.WaitExit(10000) != 0) Step(0, false, name + ": the call did not end by Back");
}

void OtherNodes::BuildPackets() {
  RepeatAtMenu(kBuildingCaller, kBuildingNode, "D",
               {"Modify LastReadPointers", "No msgs found", "didn't select"}, {"n", "\r", "\r"});
}

void OtherNodes::ViewLog() {
  RepeatAtMenu(kLogReader, kLogNode, "V", {"More [Y/n]?", "to continue."}, {"n", "\r"});
}

void OtherNodes::PostMessages(const std::string& tag) {
  const std::string file = board_.Dir() + "run/other.txt";
  board_.Write("run/other.txt", "A message from another node.\n");
  ++ready_;
  for (int i = 0; !stop_; ++i) {
    std::string subject = "Other " + tag + " p" + std::to_string(i);
    ProgramRun post = board_.Board({"msgbase", board_.ConfigPath(), "post", "OTHERS", "--from",
                                    "Sam Sysop", "--to", "All", "--subject", subject, "--file", file});
    Step(post.ms, post.status == 0, "msgbase post: status " + std::to_string(post.status) + " " + post.err);
    if (post.status == 0) {
      // Step has released this mutex by now; it is not recursive, so calling Step inside the lock
      // would hang. Only posts that returned 0 are listed, since the trial then demands to find
      // each of them on the board.
      std::lock_guard<std::mutex> lock(mutex_);
      report_.posted.insert(subject);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace crash
