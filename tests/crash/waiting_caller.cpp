/*
 * Plays one caller through a call on a pseudo-terminal and reports how long he was kept, what he
 * was told and how the call ended. Do drives it: it calls the board if no call is open, runs the
 * upload or packing dialogue, then leaves from the menu. Each dialogue sends a key and hands the
 * screen to Await, which also measures silence, hangs up when asked to and notices the program's
 * end. The steps share report_, and an ended call counts as success in most of them, so Do looks
 * at report_.ended before going on.
 */
#include "tests/crash/waiting_caller.h"

#include <algorithm>
#include <filesystem>
#include <thread>

#include "tests/crash/callers.h"
#include "tests/harness/process_state.h"

namespace crash {

namespace fs = std::filesystem;

namespace {

// Every step waits this long at most; the faults' own waits are shorter.
constexpr int kStepMs = 120000;
// How long after he is told the caller hangs up.
constexpr int kHangUpAfterMs = 300;

double MsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace

WaitingCaller::WaitingCaller(const CrashBoard& board, const std::string& name, int node, int minutes,
                             bool wholePackets)
    : board_(board), name_(name), node_(node), minutes_(minutes), wholePackets_(wholePackets) {}

// Keeps only the first problem, since later ones tend to follow from it, and adds the last 200
// characters of the screen. It returns false so that a step can fail and return in one statement.
bool WaitingCaller::Fail(const std::string& problem) {
  if (report_.problem.empty()) {
    const std::string& raw = call_ ? call_->Screen().Raw() : std::string();
    report_.problem = name_ + " on node " + std::to_string(node_) + ": " + problem +
                      "; the screen's last words: " + raw.substr(raw.size() > 200 ? raw.size() - 200 : 0);
  }
  return false;
}

// Each key starts a new wait: he counts as untold again, and silence is measured from here.
void WaitingCaller::Send(const char* keys) {
  call_->Send(keys);
  told_ = false;
  lastWord_ = Clock::now();
}

// Returns the index of the first text in the list found on the screen from offset from onwards, -1
// when time runs out, -2 when he hung up, -3 when the program ended by itself. Where several texts
// are already there, their order in the list decides, not their place on the screen.
int WaitingCaller::Await(const std::vector<std::string>& texts, size_t from, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  Clock::time_point toldAt{};
  for (;;) {
    const size_t before = call_->Screen().Raw().size();
    call_->Drain(2);
    const std::string& raw = call_->Screen().Raw();
    const auto now = Clock::now();
    if (raw.size() > before) {
      // The gap is counted before told_ can change below, so the silence that ends with the
      // telling text itself is included.
      if (!told_) report_.untoldMs = std::max(report_.untoldMs, MsBetween(lastWord_, now));
      lastWord_ = now;
      // The search starts a text's length before the new output, so a text split over two reads is
      // found: with 500 characters before and a text of 10, it looks from 490.
      for (const std::string& text : toldTexts_)
        if (!told_ && raw.find(text, before > text.size() ? before - text.size() : 0) != std::string::npos) {
          told_ = true;
          toldAt = now;
        }
    }
    // Once told, he hangs up, whatever else comes.
    if (!(hangUpWhenTold_ && told_))
      for (size_t i = 0; i < texts.size(); ++i)
        if (raw.find(texts[i], std::min(from, raw.size())) != std::string::npos) return static_cast<int>(i);
    if (hangUpWhenTold_ && told_ && MsBetween(toldAt, now) >= kHangUpAfterMs) {
      call_->HangUp();
      report_.hungUp = true;
      report_.hungUpAt = Clock::now();
      report_.exitStatus = call_->WaitExit(10000);
      report_.ended = true;
      report_.endedAt = Clock::now();
      return -2;
    }
    // Comes after the search for the texts, so an answer read in this same pass is still returned
    // although the program has ended.
    if (harness::ProcessEnded(call_->Pid())) {
      report_.exitStatus = call_->WaitExit(1000);
      report_.ended = true;
      report_.endedAt = now;
      return -3;
    }
    if (now >= deadline) {
      if (!told_) report_.untoldMs = std::max(report_.untoldMs, MsBetween(lastWord_, now));
      return -1;
    }
  }
}

void WaitingCaller::NoteAnswers() {
  const std::string& raw = call_->Screen().Raw();
  for (const std::string& answer : kAnswers)
    if (raw.find(answer, std::min(askedAt_, raw.size())) != std::string::npos) report_.answers.push_back(answer);
}

// A hang-up or an ended program is no failure here; report_ already holds it, and Do then asks for
// nothing more.
bool WaitingCaller::ToMenu() {
  call_ = std::make_unique<harness::PtyCall>(minutes_ > 0 ? board_.RemoteCall(name_, node_, minutes_)
                                                           : board_.LocalCall(name_, node_));
  report_.called = report_.asked = lastWord_ = Clock::now();
  told_ = false;
  int got = Await({kMenu}, 0, kStepMs);
  return got == 0 || got == -2 || got == -3 || Fail("no main menu");
}

bool WaitingCaller::Upload(const std::string& replyPacket, const std::atomic<bool>* goesOn) {
  // Marked before the key is sent, so the search covers only what follows it and an older prompt
  // cannot match.
  size_t mark = Mark(*call_);
  Send("U");
  int got = Await({"Shell and copy", "Other node is uploading", "to continue."}, mark, kStepMs);
  if (got == -2 || got == -3) return true;
  if (got < 0) return Fail("no answer to U");
  // Searches from the same mark, so a prompt that arrived together with the first answer is found
  // at once.
  if (Await({"to continue."}, mark, kStepMs) != 0) return Fail("U's prompt did not end");
  if (got == 1 || got == 2) {  // refused, or a plain error
    mark = Mark(*call_);
    Send("\r");
    if (Await({kMenu}, mark, kStepMs) != 0) return Fail("no menu after the refusal");
    // Without goesOn a refusal is his final answer. With it, he waits for the flag to be set from
    // elsewhere, a wait with no time limit of its own.
    if (got == 2 || !goesOn) return true;
    // Once the node goes on it finishes its posting; he asks again until it has.
    while (!*goesOn) call_->Drain(5);
    // Set once and kept through the repeated calls of Upload, so the 30 seconds cover all his
    // attempts together.
    if (wentOn_ == Clock::time_point{}) wentOn_ = Clock::now();
    if (Clock::now() - wentOn_ > std::chrono::seconds(30)) return Fail("refused for 30 s after the node went on");
    report_.refused = true;
    call_->Drain(200);
    return Upload(replyPacket, goesOn);
  }
  // Put there only once the board has prompted for it and waits for Enter, replacing any packet
  // left under that name.
  fs::copy_file(replyPacket, board_.UploadDir() + "CRASH.REP", fs::copy_options::overwrite_existing);
  mark = Mark(*call_);
  Send("\r");
  got = Await({"to continue."}, mark, kStepMs);
  if (got == -2 || got == -3) return true;
  if (got < 0) return Fail("the upload did not end");
  mark = Mark(*call_);
  Send("\r");
  return Await({kMenu}, mark, kStepMs) == 0 || Fail("no menu after the upload");
}

bool WaitingCaller::Packing() {
  if (wholePackets_ && !RaiseLimits(*call_)) return Fail("the packet limits could not be raised");
  size_t mark = Mark(*call_);
  Send("D");
  // The order matters: the returned index picks the reply below, and the menu stands last so that
  // a more telling text wins over it.
  const std::vector<std::string> ends = {"Modify LastReadPointers", "to continue.", "No msgs found",
                                         "didn't select", kMenu};
  int got = Await(ends, mark, kStepMs);
  if (got == -2 || got == -3) return true;
  if (got < 0) return Fail("no packet, and no word why");
  // Already back at the menu, with no question or prompt left to answer.
  if (got == 4) return true;
  mark = Mark(*call_);
  Send(got == 0 ? "Y" : "\r");
  int menu = Await({kMenu}, mark, kStepMs);
  if (menu == -2 || menu == -3) return true;
  if (menu < 0) return Fail(got == 0 ? "no menu after storing the pointers" : "no menu after the packet");
  // Set only once the menu is back after "Y", so a call that ended in between is not reported as
  // having stored them.
  report_.storedPointers = got == 0;
  return true;
}

CallerReport WaitingCaller::Do(Ask ask, const std::vector<std::string>& told, bool hangUpWhenTold,
                               const std::string& replyPacket, const std::atomic<bool>* goesOn) {
  toldTexts_ = told;
  hangUpWhenTold_ = hangUpWhenTold;
  bool ok = true;
  if (!call_) {
    ok = ToMenu();  // he calls while the fault stands
  } else {
    report_.asked = Clock::now();
    report_.untoldMs = 0;  // the wait for the menu came before the fault
    askedAt_ = Mark(*call_);
  }
  if (ok && !report_.ended && ask == Ask::kUpload) ok = Upload(replyPacket, goesOn);
  if (ok && !report_.ended && ask == Ask::kPacking) ok = Packing();
  NoteAnswers();
  if (report_.ended) return report_;
  // Still connected and without a failure means that the text he was to hang up on did not come.
  if (hangUpWhenTold && ok) {
    Fail("never told what he waited for");
    ok = false;
  }
  if (!ok) {
    KillCall(*call_);
    return report_;
  }
  // Taken before he leaves, so the time the call needs to end is not counted as waiting.
  report_.servedAt = Clock::now();
  Send("-");
  if (call_->WaitExit(10000) != 0) {
    Fail("the call did not end by Back");
    return report_;
  }
  report_.served = true;
  return report_;
}

}  // namespace crash
