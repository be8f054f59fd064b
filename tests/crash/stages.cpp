#include "tests/crash/stages.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "host/activity_record.h"
#include "tests/crash/callers.h"

namespace crash {

namespace fs = std::filesystem;
using harness::PtyCall;

namespace {

constexpr int kRepliesPerPacket = 300;

Clock::time_point After(Clock::time_point start, long us) { return start + std::chrono::microseconds(us); }

StageRun Unreached(PtyCall& call, const std::string& what) {
  StageRun run;
  const std::string& raw = call.Screen().Raw();
  run.problem = what + "; the screen's last words: " + raw.substr(raw.size() > 300 ? raw.size() - 300 : 0);
  KillCall(call);
  return run;
}

// A local call of the trial caller at the menu with both limits raised.
bool ReadyToBuild(PtyCall& call) { return WaitForMenu(call) && RaiseLimits(call); }

// The stage that began at start ends when end is shown after mark: run to
// its end and measured (killAfterUs < 0), or killed killAfterUs after start.
StageRun Finish(PtyCall& call, Clock::time_point start, size_t mark, const std::string& end,
                long killAfterUs, StageRun run = {}) {
  if (killAfterUs < 0) {
    if (WaitAfter(call, {end}, mark, 120000) != 0) return Unreached(call, "no \"" + end + "\"");
    run.windowMs = MsSince(start);
  } else {
    PumpUntil(call, After(start, killAfterUs));
  }
  KillCall(call);
  run.hit = WaitAfter(call, {end}, mark, 0) != 0;
  return run;
}

// The stage that begins with key and ends when end is shown.
StageRun KeyToEnd(PtyCall& call, const char* key, const std::string& end, long killAfterUs,
                  StageRun run = {}) {
  size_t mark = Mark(call);
  call.Send(key);
  return Finish(call, Clock::now(), mark, end, killAfterUs, std::move(run));
}

// From D to "Archiving": the packet's files are written.
StageRun Build(const CrashBoard& board, const std::string&, long killAfterUs) {
  PtyCall call(board.LocalCall(kTrialCaller, kTrialNode));
  if (!ReadyToBuild(call)) return Unreached(call, "no main menu");
  return KeyToEnd(call, "D", "Archiving", killAfterUs);
}

// From "Archiving" to the menu after the pointers were stored: packing, the
// local question answered yes, the packet number and the pointers stored.
StageRun Pack(const CrashBoard& board, const std::string&, long killAfterUs) {
  PtyCall call(board.LocalCall(kTrialCaller, kTrialNode));
  if (!ReadyToBuild(call)) return Unreached(call, "no main menu");
  size_t mark = Mark(call);
  call.Send("D");
  if (WaitAfter(call, {"Archiving"}, mark, 60000) != 0) return Unreached(call, "no packet");
  auto start = Clock::now();
  const auto end = killAfterUs < 0 ? start + std::chrono::minutes(1) : After(start, killAfterUs);
  StageRun run;
  run.may.packetPointers = true;
  bool answered = false, stored = false;
  while (!stored && Clock::now() < end) {
    PumpUntil(call, std::min(end, Clock::now() + std::chrono::milliseconds(4)));
    if (!answered && WaitAfter(call, {"Modify LastReadPointers"}, mark, 0) == 0) {
      call.Send("Y");
      answered = true;
      mark = Mark(call);
    }
    stored = answered && WaitForMenu(call, mark, 0);
  }
  if (killAfterUs < 0) {
    if (!stored) return Unreached(call, "the pointers were not stored");
    run.windowMs = MsSince(start);
  }
  KillCall(call);
  run.hit = !(answered && WaitForMenu(call, mark, 0));
  return run;
}

// Whether the activity log holds a packet's record of the trial caller
// after offset: the last thing a delivery stores.
bool DeliveryStored(const CrashBoard& board, size_t offset) {
  std::ifstream in(board.Dir() + "module/" + kActivityLogFile, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  ActivityRecord record;
  while (in.read(reinterpret_cast<char*>(&record), sizeof record))
    if (record.kind == 1 && std::strncmp(record.name, kTrialCaller, sizeof record.name) == 0) return true;
  return false;
}

// From the protocol's key to the stored delivery: the packet goes out by
// ZMODEM through sz to rz on this side of the line, then the pointers, the
// packet number and the activity record are stored.
StageRun Deliver(const CrashBoard& board, const std::string&, long killAfterUs) {
  PtyCall call(board.RemoteCall(kTrialCaller, kTrialNode));
  if (!ReadyToBuild(call)) return Unreached(call, "no main menu");
  size_t mark = Mark(call);
  call.Send("D");
  if (WaitAfter(call, {"Please Select >"}, mark, 60000) != 0) return Unreached(call, "no protocol list");
  const std::string received = board.Dir() + "received/";
  fs::remove_all(received);
  fs::create_directories(received);
  const size_t logSize = fs::file_size(board.Dir() + "module/" + kActivityLogFile);
  mark = Mark(call);
  call.Send("Z");
  auto start = Clock::now();
  const auto end = killAfterUs < 0 ? start + std::chrono::minutes(2) : After(start, killAfterUs);
  if (WaitAfter(call, {"FETCHING PROTOCOL NOW"}, mark, 10000) != 0) return Unreached(call, "no transfer");
  // The board goes down first, then rz on this side.
  call.RunOnTheLine({"rz", "-b", "-q", "-y"}, received, 120000, [&] {
    if (Clock::now() < end) return true;
    if (killAfterUs >= 0) KillBoard(call);
    return false;
  });
  StageRun run;
  run.may.packetPointers = true;
  while (Clock::now() < end && !DeliveryStored(board, logSize))
    PumpUntil(call, std::min(end, Clock::now() + std::chrono::milliseconds(4)));
  if (killAfterUs < 0) {
    if (!DeliveryStored(board, logSize)) return Unreached(call, "the delivery was not stored");
    run.windowMs = MsSince(start);
  }
  KillCall(call);
  run.hit = !DeliveryStored(board, logSize);
  return run;
}

// From Enter after the packet was put in the upload directory to the end
// of posting: unpacking, and every reply checked, posted and logged.
StageRun Post(const CrashBoard& board, const std::string& tag, long killAfterUs) {
  StageRun run;
  run.replyPacket = board.MakeReplyPacket(tag, kRepliesPerPacket, run.replySubjects);
  run.may.subjects[kReplyArea].insert(run.replySubjects.begin(), run.replySubjects.end());
  PtyCall call(board.LocalCall(kTrialCaller, kTrialNode));
  if (!WaitForMenu(call)) return Unreached(call, "no main menu");
  size_t mark = Mark(call);
  call.Send("U");
  if (WaitAfter(call, {"to continue."}, mark, 10000) != 0) return Unreached(call, "no upload prompt");
  fs::copy_file(run.replyPacket, board.UploadDir() + "CRASH.REP", fs::copy_options::overwrite_existing);
  return KeyToEnd(call, "\r", "to continue.", killAfterUs, std::move(run));
}

// From the start of the program to its main menu: the node's lock, the
// user record, the leftovers of a killed call, and the door's start-up with
// its first activity record.
StageRun StartUp(const CrashBoard& board, const std::string&, long killAfterUs) {
  auto start = Clock::now();
  PtyCall call(board.LocalCall(kTrialCaller, kTrialNode));
  return Finish(call, start, 0, kMenu, killAfterUs);
}

// From V to the first page of the activity log: the viewer holds the log's
// lock while it writes the whole log into its display file.
StageRun ViewLog(const CrashBoard& board, const std::string&, long killAfterUs) {
  PtyCall call(board.LocalCall(kTrialCaller, kTrialNode));
  if (!WaitForMenu(call)) return Unreached(call, "no main menu");
  return KeyToEnd(call, "V", "More [Y/n]?", killAfterUs);
}

// The whole `msgbase post` of a text of 256 KB into POSTS.
StageRun MsgbasePost(const CrashBoard& board, const std::string& tag, long killAfterUs) {
  const std::string file = board.Dir() + "run/post.txt";
  if (!fs::exists(file)) {
    std::string text;
    while (text.size() < 256 * 1024) text += "A long notice from the sysop, line after line of it.\n";
    board.Write("run/post.txt", text);
  }
  StageRun run;
  const std::string subject = "Post " + tag;
  run.may.subjects[kPostArea].insert(subject);
  ProgramRun post = board.Board({"msgbase", board.ConfigPath(), "post", "POSTS", "--from", "Sam Sysop",
                                 "--to", "All", "--subject", subject, "--file", file},
                                killAfterUs);
  if (killAfterUs < 0) {
    if (post.status != 0) run.problem = "msgbase post: " + post.err;
    run.windowMs = post.ms;
  }
  run.hit = post.status == 128 + 9;
  return run;
}

}  // namespace

const std::vector<Stage>& Stages() {
  static const std::vector<Stage> stages = {
      {"building a packet", Build, true, false},
      {"packing it, storing the pointers", Pack, true, false},
      {"delivering it by ZMODEM", Deliver, true, false},
      {"posting a reply packet", Post, false, false},
      {"writing the activity log (a call's start)", StartUp, false, false},
      {"viewing the activity log", ViewLog, false, false},
      {"msgbase post", MsgbasePost, false, true},
  };
  return stages;
}

}  // namespace crash
