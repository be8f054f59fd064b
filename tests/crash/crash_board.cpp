/*
 * Builds a throwaway message board for the trials and runs the board program against it. The
 * constructor's steps depend on one another: init writes board.cfg, AddAreas extends it,
 * LoadBoardConfig reads the result, and AddUsers and FillPacketAreas then work from config_. A
 * failed step ends the process through Fail, so later code can count on a finished board.
 * RunProgram does the starting, capturing and killing for the setup, for Board and for zip, while
 * LocalCall and RemoteCall only hand back a command line for others to start.
 */
#include "tests/crash/crash_board.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "board/config/ini_file.h"
#include "board/jam/jam_crc.h"
#include "board/jam/jam_writer.h"
#include "board/msgbase/message_base.h"
#include "board/users/user_file.h"
#include "host/activity_record.h"
#include "tests/rep/reply_packet.h"

namespace crash {

namespace fs = std::filesystem;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

namespace {

// Words for texts that read like mail and pack like it.
constexpr const char* kWords[] = {"the",   "board", "packet", "reply", "node",  "caller", "message",
                                  "area",  "sysop", "reader", "mail",  "today", "again",  "thanks",
                                  "about", "your",  "last",   "week",  "files", "echo"};

// The same seed gives the same text. The generator's upper bits pick the word because its low bits
// repeat in short cycles. A line breaks once it has passed 68 characters, and the last word is
// never cut: for 8000 bytes the result has 8001 to 8008, the longest word having 7 letters.
std::string Text(unsigned seed, size_t bytes) {
  std::string text;
  size_t line = 0;
  while (text.size() < bytes) {
    seed = seed * 1103515245u + 12345u;
    const char* word = kWords[(seed >> 16) % (sizeof kWords / sizeof kWords[0])];
    text += word;
    line += std::strlen(word) + 1;
    if (line > 68) {
      text += '\r';
      line = 0;
    } else {
      text += ' ';
    }
  }
  return text + '\r';
}

}  // namespace

// Reads both pipes in one loop, so a child that fills one of them is not stuck while the other is
// awaited. The loop ends when both reach end of file, and only then is the child reaped. If both
// close before the kill is due, no signal is sent.
ProgramRun RunProgram(const std::vector<std::string>& argv, long killAfterUs) {
  ProgramRun run;
  int out[2], err[2];
  // Close-on-exec keeps these ends out of programs that other threads start at the same time; an
  // inherited write end would hold back end of file here. The copies dup2 makes in the child lose
  // the flag and survive.
  if (pipe2(out, O_CLOEXEC) != 0) return run.err = "no pipe", run;
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return run.err = "no pipe", run;
  }
  const auto start = Clock::now();
  pid_t pid = fork();
  if (pid < 0) {
    for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
    run.err = "cannot start " + argv[0];
    return run;
  }
  if (pid == 0) {
    int none = open("/dev/null", O_RDONLY);
    dup2(none, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    std::vector<char*> words;
    for (const std::string& word : argv) words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);
    execvp(words[0], words.data());
    _exit(127);
  }
  // As long as the parent held a write end open, read would never report end of file.
  close(out[1]);
  close(err[1]);
  const auto killAt = start + std::chrono::microseconds(killAfterUs);
  // A negative killAfterUs counts as already killed, so no signal is sent and ppoll waits without
  // a limit.
  bool killed = killAfterUs < 0;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  while (open > 0) {
    timespec wait{0, 50'000'000};
    if (!killed) {
      auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(killAt - Clock::now()).count();
      if (left <= 0) {
        kill(pid, SIGKILL);
        killed = true;
        continue;
      }
      // ppoll takes nanoseconds, where poll would round the moment to whole milliseconds. With 2.5
      // s to go, left is 2,500,000,000 and splits into 2 s and 500,000,000 ns.
      wait = timespec{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
    }
    if (ppoll(fds, 2, killed ? nullptr : &wait, nullptr) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A hang-up without data is read too, since the read of 0 bytes is what closes the pipe and
      // lowers open. ppoll skips entries whose fd is -1.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
        continue;
      }
      (i == 0 ? run.out : run.err).append(buffer, static_cast<size_t>(got));
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  run.ms = MsSince(start);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

CrashBoard::CrashBoard(const std::string& directory) : dir_(directory + "/") {
  ProgramRun init = RunProgram(
      {VELQUIN_BOARD_PROGRAM, "init", directory, "--name", "Crash BBS", "--sysop", "Sam Sysop"});
  if (init.status != 0) Fail("velquin-board init: " + init.err);
  AddAreas();
  std::string error;
  if (!board::LoadBoardConfig(ConfigPath(), config_, error)) Fail(error);
  const std::string ini = dir_ + "module/VELQUIN";
  const std::pair<const char*, const char*> settings[] = {
      {"Id", kPacketId}, {"Intro", "NO"}, {"NewFiles", "NO"}, {"Bulletins", "NO"}, {"Cut", "YES"}};
  for (const auto& [key, value] : settings)
    if (!board::IniWrite(ini, key, value)) Fail(ini + ".INI: cannot set " + key);
  AddUsers();
  FillPacketAreas();
  FillActivityLog();
  fs::create_directories(dir_ + "run");
}

void CrashBoard::Fail(const std::string& what) const {
  std::fprintf(stderr, "crash_safety: setting up %s: %s\n", dir_.c_str(), what.c_str());
  std::exit(1);
}

void CrashBoard::Write(const std::string& relativePath, const std::string& bytes) const {
  fs::create_directories(fs::path(dir_ + relativePath).parent_path());
  std::ofstream(dir_ + relativePath, std::ios::binary | std::ios::trunc) << bytes;
}

// init's board.cfg holds areas 1 and 2; the rest are added to it.
void CrashBoard::AddAreas() const {
  std::ofstream cfg(ConfigPath(), std::ios::app);
  for (int area = kFirstPacketArea; area <= kLastPacketArea; ++area) {
    int n = area - kFirstPacketArea + 1;
    cfg << "\n[area " << area << "]\nname = Packet area " << n << "\ntag = PACK" << n << "\n";
  }
  cfg << "\n[area " << kOthersArea << "]\nname = Other nodes\ntag = OTHERS\nlevel = 200\n";
  cfg << "\n[area " << kPostArea << "]\nname = Sysop posts\ntag = POSTS\nlevel = 200\n";
  cfg << "\n[area " << kFullArea << "]\nname = Full disk\ntag = FULL\nbase = " << kFullDirectory << "area"
      << kFullArea << "\n";
  fs::create_directories(dir_ + kFullDirectory);
  if (!cfg) Fail(ConfigPath() + ": cannot add the areas");
}

// The callers, made by `users add`. The trial caller's packets hold the
// packet areas only.
void CrashBoard::AddUsers() {
  for (const char* name : {kTrialCaller, kNextCaller, kBuildingCaller, kLogReader}) {
    ProgramRun add = Board({"users", ConfigPath(), "add", name, "--level", "20"});
    if (add.status != 0) Fail("users add " + std::string(name) + ": " + add.err);
  }
  board::UserFile users(config_.userFile);
  std::vector<UserRecord> all;
  std::string error;
  if (!users.LoadAll(all, error)) Fail(error);
  // A user's number is his place in the file counted from 1, which leaves 0 free for UserNumber to
  // mean nobody. The list must be filled before the Update below looks up the trial caller.
  for (size_t i = 0; i < all.size(); ++i) users_.emplace_back(all[i].name, static_cast<uint16_t>(i + 1));
  bool selected = users.Update(UserNumber(kTrialCaller), [](UserRecord& user, std::string&) {
    // One bit per area, counted from area 1: area 3 is bit 2 of byte 0, area 9 is bit 0 of byte 1.
    // Areas 3 to 12 give 0xFC and 0x0F in the first two bytes and leave the rest zero.
    std::memset(user.combinedBoards, 0, sizeof user.combinedBoards);
    for (int area = kFirstPacketArea; area <= kLastPacketArea; ++area)
      user.combinedBoards[(area - 1) / 8] |= static_cast<uint8_t>(1u << ((area - 1) % 8));
    return true;
  }, error);
  if (!selected) Fail(error);
}

uint16_t CrashBoard::UserNumber(const std::string& name) const {
  for (const auto& [userName, number] : users_)
    if (userName == name) return number;
  return 0;
}

void CrashBoard::FillPacketAreas() const {
  const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
  for (int area = kFirstPacketArea; area <= kLastPacketArea; ++area) {
    std::vector<board::jam::NewMessage> messages(kPacketAreaMessages);
    for (uint32_t i = 0; i < kPacketAreaMessages; ++i) {
      board::jam::NewMessage& message = messages[i];
      std::string subject = "Pack" + std::to_string(area) + " m" + std::to_string(i + 1);
      message.subfields = {{board::jam::kSenderName, 0, "Sam Sysop"},
                           {board::jam::kReceiverName, 0, "All"},
                           {board::jam::kSubject, 0, subject}};
      message.toCrc = board::jam::LowerCaseCrc("All");
      message.dateWritten = now;
      message.attribute = board::jam::kAttrLocal | board::jam::kAttrTypeLocal;
      // Each message gets a seed of its own, as i stays below 99: area 3 uses 3000 to 3098, and
      // area 4 starts at 4000.
      message.text = Text(static_cast<unsigned>(area * 1000 + i), 8000);
    }
    const board::AreaConfig* config = board::FindArea(config_, "PACK" + std::to_string(area - kFirstPacketArea + 1));
    uint32_t first = 0;
    board::jam::Status status = board::jam::AddMessages(config->basePath, messages, now, first);
    if (!status.ok()) Fail(status.message());
  }
}

void CrashBoard::FillActivityLog() const {
  std::ofstream log(dir_ + "module/" + kActivityLogFile, std::ios::binary | std::ios::trunc);
  for (int i = 0; i < 50000; ++i) {
    // Zeroed first because the record is written as raw bytes, so fields left unset must not carry
    // stray memory into the log.
    ActivityRecord record{};
    std::snprintf(record.name, sizeof record.name, "Old Caller %d", i % 40);
    record.hour = static_cast<uint8_t>(i % 24);
    // Days stop at 28 so that each date exists in each month; i = 4 gives day 5 of month 5, with
    // kind 1 and value 40.
    record.day = static_cast<uint8_t>(1 + i % 28);
    record.month = static_cast<uint8_t>(1 + i % 12);
    record.year = 125;
    record.kind = static_cast<uint8_t>(i % 3);
    record.value = static_cast<uint16_t>(record.kind == 1 ? 40 : 1);
    if (record.kind == 2) std::snprintf(record.text, sizeof record.text, "All");
    log.write(reinterpret_cast<const char*>(&record), sizeof record);
  }
  if (!log) Fail("cannot write the activity log");
}

ProgramRun CrashBoard::Board(const std::vector<std::string>& words, long killAfterUs) const {
  std::vector<std::string> argv = {VELQUIN_BOARD_PROGRAM};
  argv.insert(argv.end(), words.begin(), words.end());
  return RunProgram(argv, killAfterUs);
}

std::vector<std::string> CrashBoard::LocalCall(const std::string& name, int node) const {
  return {VELQUIN_BOARD_PROGRAM, "call", ConfigPath(), "--local", "--plain",
          "--user", name, "--node", std::to_string(node)};
}

std::vector<std::string> CrashBoard::RemoteCall(const std::string& name, int node, int minutes) const {
  // Each node has its own directory, so drop files of calls on different nodes do not overwrite
  // each other. The file is written now, before the returned command is run, and a later call on
  // the same node replaces it.
  const std::string drop = "run/node" + std::to_string(node) + "/DOOR32.SYS";
  Write(drop, "2\r\n0\r\n38400\r\nCrash BBS\r\n1\r\n" + name + "\r\nCrash\r\n20\r\n" + std::to_string(minutes) + "\r\n0\r\n" +
                  std::to_string(node) + "\r\n");
  return {VELQUIN_BOARD_PROGRAM, "call", ConfigPath(), "--drop", dir_ + drop};
}

std::vector<uint32_t> CrashBoard::ScatterPointers(unsigned& seed) const {
  board::MessageBase base(config_);
  std::vector<uint32_t> pointers(kLastPacketArea + 1, 0);
  for (int area = kFirstPacketArea; area <= kLastPacketArea; ++area) {
    // The remainder is 0 to 98, so at least the area's last message stays above the pointer. The
    // vector is indexed by area number, and entries 0 to 2 stay 0. seed advances with each draw;
    // the same starting seed gives the same pointers.
    pointers[area] = static_cast<uint32_t>(rand_r(&seed) % kPacketAreaMessages);
    if (!base.SetLastRead(static_cast<uint16_t>(area), UserNumber(kTrialCaller), kTrialCaller,
                          pointers[area]))
      Fail(base.LastError());
  }
  return pointers;
}

std::string CrashBoard::MakeReplyPacket(const std::string& tag, int count,
                                        std::vector<std::string>& subjects, int area) const {
  std::vector<reptest::Reply> replies;
  subjects.clear();
  for (int i = 0; i < count; ++i) {
    reptest::Reply reply;
    reply.subject = tag + " r" + std::to_string(i);
    reply.conference = static_cast<uint16_t>(area);
    reply.text = reptest::Lines({"Reply " + std::to_string(i) + " of " + tag + ", written off line,",
                                 "in answer to a message of the last packet.", "",
                                 "--- Reader 1.0", " * Origin: a tagline the cut drops"});
    subjects.push_back(reply.subject);
    replies.push_back(reply);
  }
  const std::string outbox = dir_ + "outbox/" + tag + "/";
  // Block 0 names the board as its packets do: the Id's first four letters.
  Write("outbox/" + tag + "/CRASH.MSG", reptest::ReplyFile(replies, std::string(kPacketId, 4)));
  // -j drops the path, so CRASH.MSG lies at the top of the archive. RunProgram finds zip through
  // PATH.
  ProgramRun zip = RunProgram({"zip", "-q", "-j", outbox + "CRASH.REP", outbox + "CRASH.MSG"});
  if (zip.status != 0) Fail("zip: " + zip.err);
  return outbox + "CRASH.REP";
}

std::string MakeScratchRoot(const std::string& keep, const std::string& what) {
  std::string root = keep;
  if (root.empty()) {
    std::string pattern = "/tmp/velquin-" + what + "-XXXXXX";
    // mkdtemp writes the chosen name over the X's in place, so pattern holds the real directory
    // afterwards.
    if (!mkdtemp(pattern.data())) return "";
    root = pattern;
  }
  fs::create_directories(root + "/tmp");
  setenv("TMPDIR", (root + "/tmp").c_str(), 1);
  // An ignored signal stays ignored across exec, so programs started from here on inherit this
  // along with TMPDIR, unless they set it themselves.
  signal(SIGPIPE, SIG_IGN);
  return root;
}

}  // namespace crash
