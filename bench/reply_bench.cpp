// What a caller waits for while the door posts a reply packet: a whole
// local call of the board program (start-up, "Upload Mail", the packet
// unpacked by unzip, every reply cut at its tear line, checked for
// duplicates and posted into the JAM base on disk, back to the board).
// Beside it, in the same run: unzip unpacking the same packet, a plain copy
// of the reply file it holds, and the file operations the replies need by
// themselves (the JAM add's appends, the record of the caller's posts, the
// activity record, with the files opened and locked once), in a loop of
// plain system calls.
//
//   Replies/...: 100, 1,000 and 10,000 replies in one REP, Cut YES.
//
// With --calls=N --replies=R it only makes N such calls and ends:
// scripts/bench.sh counts their system calls.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/side_by_side.h"
#include "board/jam/jam_reader.h"
#include "board/msgbase/posted_record.h"
#include "tests/harness/fixture_board.h"
#include "tests/rep/reply_packet.h"

namespace {

namespace fs = std::filesystem;

const std::vector<int> kReplyCounts = {100, 1000, 10000};

// A reply of a few lines and a tagline, different for every i.
reptest::Reply MakeReply(int i) {
  reptest::Reply reply;
  reply.to = (i % 3 == 0) ? "SAM SYSOP" : "ALL";
  reply.subject = "Re: topic " + std::to_string(i % 50);
  reply.conference = 1;
  reply.text = reptest::Lines({"Reply number " + std::to_string(i) + ", written off line.",
                               "It answers a message of the packet, as replies do,",
                               "with a second and a third line of plain text,",
                               "and a quote or two from the message it answers.", "",
                               "--- Reader 1.0", " * Origin: a tagline the cut drops"});
  return reply;
}

bool WriteKeys(int fd, const std::string& keys) {
  return write(fd, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
}

// Reads the program's output until it has shown text (or, for null, to its end).
bool WaitFor(int fd, const char* text) {
  std::string seen;
  char chunk[4096];
  ssize_t got;
  while ((got = read(fd, chunk, sizeof chunk)) > 0) {
    if (!text) continue;
    seen.append(chunk, static_cast<size_t>(got));
    if (seen.find(text) != std::string::npos) return true;
  }
  return text == nullptr;
}

// A board with one area, and a REP of `replies` replies ready to upload.
struct ReplyBoard {
  harness::FixtureBoard board;
  int replies = 0;

  explicit ReplyBoard(int count) : replies(count) {
    board.Ini("Intro", "NO").Ini("Id", "DEMO").Ini("Cut", "YES");
    board.Ini("UploadPath", board.Dir() + "upload/");
    board.Area({.number = 1, .name = "General", .qwkTag = "GENERAL"});
    board.Config();
    fs::copy_file(VELQUIN_MODULE_FILE, board.ModuleDir() + "velquin.so");
    std::vector<reptest::Reply> all;
    for (int i = 0; i < count; ++i) all.push_back(MakeReply(i));
    board.WriteFile("outbox/DEMO.MSG", reptest::ReplyFile(all));
    if (!side_by_side::RunTool(Outbox(), {"zip", "-q", "DEMO.REP", "DEMO.MSG"})) {
      std::fprintf(stderr, "zip failed\n");
      std::exit(1);
    }
  }

  std::string Outbox() const { return board.Dir() + "outbox/"; }

  // Back to no messages, and no record of the caller's posts: otherwise the
  // next call finds every reply posted before and posts nothing.
  void Reset() {
    for (const auto& entry : fs::directory_iterator(board.Dir() + "msgbase")) fs::remove(entry.path());
    fs::remove(board.Dir() + board::kPostedRecordFile);
  }

  // One local call: the sysop presses U, copies the packet into the upload
  // directory when the door asks for it (the copy is not timed when state
  // is given), presses Enter twice and leaves by Back.
  bool Call(benchmark::State* state = nullptr) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return false;
    pid_t child = fork();
    if (child == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
      execl(VELQUIN_BOARD_PROGRAM, VELQUIN_BOARD_PROGRAM, "call", board.ConfigPath().c_str(),
            "--local", "--plain", "--user", "Demo Caller", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    bool copied = WriteKeys(in[1], "U") && WaitFor(out[0], "Shell and copy");
    if (copied) {
      if (state) state->PauseTiming();
      fs::copy_file(Outbox() + "DEMO.REP", board.Dir() + "upload/DEMO.REP",
                    fs::copy_options::overwrite_existing);
      if (state) state->ResumeTiming();
      copied = WriteKeys(in[1], "\r\r-");
    }
    close(in[1]);
    WaitFor(out[0], nullptr);  // to the end of its output
    close(out[0]);
    int status = 0;
    return waitpid(child, &status, 0) == child && copied && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
  }

  uint32_t Posted() {
    board::jam::Reader reader;
    if (!reader.Open(board.Dir() + "msgbase/area1").ok()) return 0;
    return reader.Base().activeMsgs;
  }
};

ReplyBoard& BoardFor(int replies) {
  static std::map<int, std::unique_ptr<ReplyBoard>> boards;
  std::unique_ptr<ReplyBoard>& slot = boards[replies];
  if (!slot) slot = std::make_unique<ReplyBoard>(replies);
  return *slot;
}

void DoorCall(benchmark::State& state, ReplyBoard& reply) {
  side_by_side::SettleDisk();
  for (auto _ : state) {
    state.PauseTiming();
    reply.Reset();
    state.ResumeTiming();
    if (!reply.Call(&state)) {
      state.SkipWithError("the call failed");
      return;
    }
  }
  if (reply.Posted() != static_cast<uint32_t>(reply.replies)) state.SkipWithError("replies not all posted");
}

void UnzipPacket(benchmark::State& state, ReplyBoard& reply) {
  const std::string scratch = reply.board.Dir() + "unzipped/";
  side_by_side::SettleDisk();
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(scratch);
    fs::create_directory(scratch);
    state.ResumeTiming();
    if (!side_by_side::RunTool(scratch, {"unzip", "-qq", "-o", reply.Outbox() + "DEMO.REP"})) {
      state.SkipWithError("unzip failed");
      break;
    }
  }
}

void CopyReplyFile(benchmark::State& state, ReplyBoard& reply) {
  const std::string copy = reply.board.Dir() + "DEMO.COPY";
  side_by_side::SettleDisk();
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(copy);
    state.ResumeTiming();
    fs::copy_file(reply.Outbox() + "DEMO.MSG", copy);
  }
}

// The file operations a reply needs, as plain system calls: for the upload,
// the base's three files made and opened with posted.dat and the activity
// log, the activity log's lock file made exclusively, the base and
// posted.dat locked, the base header written; for each reply its text,
// header and index record appended, the base header written again, its
// record of the caller's posts written, and its activity record appended;
// at the end the locks let go, the files closed and the lock file removed.
// (The door's reading of the packet, its screen and the board's own work
// are not among them.)
void ReplyFileOperations(benchmark::State& state, ReplyBoard& reply) {
  const std::string directory = reply.board.Dir() + "files/";
  fs::create_directories(directory);
  const std::string stem = directory + "area1", posted = directory + "posted.dat",
                    lock = directory + "LOG.$$$", log = directory + "VELQUIN.DAT";
  const std::string text(170, 'x'), header(125, 'h'), base(1024, 'b');
  const char index[8] = {}, record[36] = {}, activity[88] = {};
  auto open = [](const std::string& path, int flags) {
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | flags, 0644);
  };
  auto lockFirstByte = [](int fd, short type) {
    struct flock region {};
    region.l_type = type;
    region.l_whence = SEEK_SET;
    region.l_len = 1;
    return fcntl(fd, F_SETLK, &region) == 0;
  };
  side_by_side::SettleDisk();
  for (auto _ : state) {
    state.PauseTiming();
    for (const char* extension : {".jhr", ".jdt", ".jdx"}) unlink((stem + extension).c_str());
    unlink(posted.c_str());
    unlink(log.c_str());
    state.ResumeTiming();
    int headers = open(stem + ".jhr", 0), texts = open(stem + ".jdt", 0), indexes = open(stem + ".jdx", 0);
    int records = open(posted, 0), activities = open(log, O_APPEND), held = open(lock, O_EXCL);
    bool done = headers >= 0 && texts >= 0 && indexes >= 0 && records >= 0 && activities >= 0 && held >= 0 &&
                lockFirstByte(records, F_WRLCK) && lockFirstByte(headers, F_WRLCK) &&
                pwrite(headers, base.data(), base.size(), 0) == 1024;
    off_t textEnd = 0, headerEnd = 1024;
    for (int i = 0; done && i < reply.replies; ++i) {
      done = pwrite(texts, text.data(), text.size(), textEnd) == static_cast<ssize_t>(text.size()) &&
             pwrite(headers, header.data(), header.size(), headerEnd) == static_cast<ssize_t>(header.size()) &&
             pwrite(indexes, index, sizeof index, i * 8) == 8 && pwrite(headers, base.data(), 1024, 0) == 1024 &&
             pwrite(records, record, sizeof record, (i % 1000) * 36) == 36 &&
             write(activities, activity, sizeof activity) == 88;
      textEnd += static_cast<off_t>(text.size());
      headerEnd += static_cast<off_t>(header.size());
    }
    done = done && lockFirstByte(headers, F_UNLCK) && lockFirstByte(records, F_UNLCK);
    for (int fd : {headers, texts, indexes, records, activities, held})
      if (fd >= 0) close(fd);
    done = done && unlink(lock.c_str()) == 0;
    if (!done) {
      state.SkipWithError("a file operation failed");
      return;
    }
  }
}

void RegisterAll() {
  using Way = void (*)(benchmark::State&, ReplyBoard&);
  const std::pair<const char*, Way> ways[] = {{"door", DoorCall},
                                              {"unzip", UnzipPacket},
                                              {"copy", CopyReplyFile},
                                              {"file operations", ReplyFileOperations}};
  side_by_side::RegisterFamily("Replies", ways, kReplyCounts, [](benchmark::State& state, Way run, int count) {
    run(state, BoardFor(count));
  });
}

}  // namespace

int main(int argc, char** argv) {
  long calls = side_by_side::FlagValue(argc, argv, "calls");
  if (calls >= 0) {
    long replies = side_by_side::FlagValue(argc, argv, "replies");
    ReplyBoard& reply = BoardFor(static_cast<int>(replies > 0 ? replies : 1000));
    for (long i = 0; i < calls; ++i) {
      reply.Reset();
      if (!reply.Call()) return 1;
    }
    std::printf("%u replies posted\n", reply.Posted());
    return 0;
  }
  RegisterAll();
  return side_by_side::Main(argc, argv, {{"Replies", "replies in one REP (whole local call)"}});
}
