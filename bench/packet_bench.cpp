// What a caller waits for while the door builds a packet, up to packing:
// the steps of "Create Mail & Download" itself (the packet's number, the
// previous packet's files deleted, the selection count, DOOR.ID,
// CONTROL.DAT, MESSAGES.DAT and the indexes), all through the board's
// services in one in-process call, each build a call of its own that starts
// as a new board process does (no DOS names known yet). Every build but the
// first is one of a packet not delivered: the node's reservation holds its
// number already.
// Beside each build, in the same run: Info-ZIP zip packing the files just
// written into a fresh archive, a plain copy of those files onto fresh
// ones, and the file operations the door asks for by themselves (those of a
// build as its trace lists them, replayed as plain system calls); for the
// Packet rows also those with the build's messages read from the base with
// plain reads and converted, what any build must do.
//
//   Packet/...: 100 to 6,400 messages from one area of 1,000,000 messages
//               (the area kept in /tmp/velquin-jam-bench, see bench_areas.h);
//   Areas/...:  400 messages from 1 to 2,896 selected areas;
//   LocalD/...: the door's share of a whole local "Create Mail & Download"
//               of 400 messages from 1 or 2,896 selected areas, answered Y
//               at "Modify LastReadPointers" (the build, packing, the work
//               files deleted, the packet's number, pointers and activity
//               stored): the whole less zip's own run, beside the same plain
//               copy of the packet's files. The caller's limits are the
//               packet's 400 messages, so the door looks at no area past
//               the one that fills the packet;
//   LocalDAll/...: the same D with the caller's limits above the new
//               messages (10,000), as most callers have them: every
//               selected area is looked at, 2,496 of the 2,896 with
//               nothing new.
//
// With --builds=N and --messages=M (or --areas=A) it only builds N packets
// of that kind and ends, with --local-ds=N --areas=A (and --limit=L, the
// caller's limits) it only runs N whole local D's: scripts/bench.sh counts the system calls of such runs and
// takes the peak memory of one.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "areas/area_filter.h"
#include "bench/bench_areas.h"
#include "bench/side_by_side.h"
#include "board/dos/dos_names.h"
#include "board/jam/jam_crc.h"
#include "board/jam/jam_writer.h"
#include "door/door_state.h"
#include "qwk/create_mail_and_download.h"
#include "qwk/message_export.h"
#include "qwk/packet_map.h"
#include "qwk/packet_name.h"
#include "tests/harness/door_session.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kLargeArea = 1000000;
constexpr int kAreaPacket = 400;
const std::vector<int> kPacketSizes = {100, 400, 1600, 6400};
const std::vector<int> kAreaCounts = {1, 100, 1000, 2896};
const std::vector<int> kLocalDAreaCounts = {1, 2896};
// The caller's limits of the LocalDAll rows: above every new message.
constexpr int kLimitsAbove = 10000;

// A board, a call on it, and the packet builds of that call's door.
struct PacketBoard {
  harness::FixtureBoard board;
  std::unique_ptr<harness::DoorSession> call;
  int areas = 1;

  void StartCall() {
    board.Ini("Id", "BNCH");
    call = std::make_unique<harness::DoorSession>(board, harness::CallOptions{.ansi = false});
  }

  // The door's steps up to packing: those of "Create Mail & Download" itself.
  void Build(int limit, bool traced = false) {
    call->Calls().entries.clear();
    board::ForgetDirectoryIndexes();  // a new process knows no directory yet
    const int selected = areas;
    call->Run([limit, selected, traced] {
      if (!traced) board::CurrentCall()->trace = nullptr;  // a caller's call keeps no trace
      DoorState& door = Door();
      door.limitTotal = limit;
      door.limitPerArea = limit;
      for (int n = 1; n <= selected; ++n) SetAreaBit(n, true);
      PacketBuild build{};
      if (!StartPacket(build)) return;
      qwk::PacketMapDraftScope mapDraft(build.qwke);
      WritePacket(build);
    });
  }

  std::string Node() const { return board.NodeDir(); }

  // The packet's loose files, by name.
  std::vector<std::string> Files() const {
    std::vector<std::string> files = {"MESSAGES.DAT", "DOOR.ID", "CONTROL.DAT", "PERSONAL.NDX"};
    for (int n = 1; n <= areas; ++n) {
      char name[16];
      std::snprintf(name, sizeof name, "%03d.NDX", n);
      files.push_back(name);
    }
    return files;
  }
};

// Area 1 is the large base (its message files linked in, its last-read
// file the board's own).
PacketBoard& LargeAreaBoard() {
  static PacketBoard shared;
  if (!shared.call) {
    std::string stem = bench_areas::EnsureArea(kLargeArea);
    shared.board.Area({.number = 1, .name = "Large", .qwkTag = "LARGE"});
    for (const char* extension : {".jhr", ".jdt", ".jdx"})
      fs::create_symlink(stem + extension, shared.board.Dir() + "msgbase/area1" + extension);
    shared.StartCall();
  }
  return shared;
}

// A board of `areas` areas, each with one message the caller has read, and
// 400 new messages spread over them as evenly as they go.
PacketBoard& ManyAreasBoard(int areas) {
  static std::map<int, std::unique_ptr<PacketBoard>> boards;
  std::unique_ptr<PacketBoard>& slot = boards[areas];
  if (slot) return *slot;
  slot = std::make_unique<PacketBoard>();
  PacketBoard& made = *slot;
  made.areas = areas;
  for (int n = 1; n <= areas; ++n)
    made.board.Area({.number = n, .name = "Area " + std::to_string(n), .qwkTag = "A" + std::to_string(n)});
  const uint32_t userCrc = board::jam::LowerCaseCrc("Demo Caller");
  for (int n = 1; n <= areas; ++n) {
    int fresh = kAreaPacket / areas + (n <= kAreaPacket % areas ? 1 : 0);
    std::vector<board::jam::NewMessage> messages;
    for (int i = 0; i <= fresh; ++i) messages.push_back(bench_areas::MakeMessage(static_cast<uint32_t>(i)));
    std::string stem = made.board.Dir() + "msgbase/area" + std::to_string(n);
    uint32_t first = 0;
    if (!board::jam::AddMessages(stem, messages, 1700000000u, first).ok() ||
        !board::jam::WriteLastRead(stem, 1, userCrc, first, 1700000000u).ok()) {
      std::fprintf(stderr, "cannot build area %d\n", n);
      std::exit(1);
    }
  }
  made.StartCall();
  return made;
}

void DoorBuild(benchmark::State& state, PacketBoard& packet, int limit) {
  side_by_side::SettleDisk();
  for (auto _ : state) packet.Build(limit);
  state.counters["messages"] = Door().packetCount;
}

// zip packs the files of one build into an archive made afresh each time.
void ZipBuild(benchmark::State& state, PacketBoard& packet, int limit) {
  packet.Build(limit);
  std::vector<std::string> argv = {"zip", "-q", "BENCH.ZIP"};
  for (const std::string& file : packet.Files()) argv.push_back(file);
  side_by_side::SettleDisk();
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(packet.Node() + "BENCH.ZIP");
    state.ResumeTiming();
    if (!side_by_side::RunTool(packet.Node(), argv)) {
      state.SkipWithError("zip failed");
      break;
    }
  }
}

// The same bytes copied onto fresh files.
void CopyBuild(benchmark::State& state, PacketBoard& packet, int limit) {
  packet.Build(limit);
  const std::string copies = packet.Node() + "copy/";
  std::vector<std::string> files = packet.Files();
  side_by_side::SettleDisk();
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(copies);
    fs::create_directory(copies);
    state.ResumeTiming();
    for (const std::string& file : files) fs::copy_file(packet.Node() + file, copies + file);
  }
  fs::remove_all(copies);
}

// The file operations the door asks for, by themselves: those of one build,
// as its trace of services lists them (opening, reading and closing a file,
// making one and writing what the build wrote to it, deleting one, searching
// a directory, reading VELQUIN.INI), replayed as plain system calls in the
// same order and in the same directories. No build can take less.
struct FileStep {
  enum Kind { kRead, kMake, kMakeExclusive, kAppend, kDelete, kSearch } kind;
  std::string path;
  std::string bytes;  // what a made file held after the build
};

std::vector<FileStep> FileStepsOf(PacketBoard& packet, int limit) {
  packet.Build(limit, true);
  auto bytesOf = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  auto inNode = [&packet](const std::string& path) {
    return path.find('/') == std::string::npos ? packet.Node() + path : path;
  };
  std::vector<FileStep> steps;
  for (const board::TraceEntry& entry : packet.call->Calls().entries) {
    const std::string& arguments = entry.arguments;
    size_t comma = arguments.rfind(',');
    if (entry.service == "FileOpen") {
      std::string path = inNode(arguments.substr(0, comma));
      int mode = std::atoi(arguments.c_str() + comma + 1);
      FileStep::Kind kind = mode == kFileRead || mode == kFileReadText ? FileStep::kRead
                            : mode == kFileAppend                      ? FileStep::kAppend
                            : mode == kFileCreateExclusive             ? FileStep::kMakeExclusive
                                                                       : FileStep::kMake;
      steps.push_back({kind, path, kind == FileStep::kRead ? "" : bytesOf(path)});
    } else if (entry.service == "FileDelete") {
      steps.push_back({FileStep::kDelete, inNode(arguments), ""});
    } else if (entry.service == "FindFirst") {
      std::string directory = inNode(arguments);
      steps.push_back({FileStep::kSearch, directory.substr(0, directory.rfind('/') + 1), ""});
    } else if (entry.service == "HostIniRead") {
      steps.push_back({FileStep::kRead, arguments.substr(0, arguments.find(',')) + ".INI", ""});
    }
  }
  return steps;
}

bool Replay(const FileStep& step) {
  char buffer[65536];
  switch (step.kind) {
    case FileStep::kRead: {
      int fd = open(step.path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return true;  // as the door finds it: missing
      while (read(fd, buffer, sizeof buffer) > 0) {
      }
      return close(fd) == 0;
    }
    case FileStep::kSearch: {
      DIR* directory = opendir(step.path.empty() ? "." : step.path.c_str());
      if (!directory) return false;
      while (readdir(directory) != nullptr) {
      }
      return closedir(directory) == 0;
    }
    case FileStep::kDelete:
      unlink(step.path.c_str());
      return true;
    default: {
      int flags = step.kind == FileStep::kAppend          ? O_APPEND
                  : step.kind == FileStep::kMakeExclusive ? O_EXCL
                                                          : O_TRUNC;
      int fd = open(step.path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0644);
      bool written = fd >= 0 && (step.bytes.empty() || write(fd, step.bytes.data(), step.bytes.size()) ==
                                                           static_cast<ssize_t>(step.bytes.size()));
      return fd >= 0 && close(fd) == 0 && written;
    }
  }
}

// Every step replayed in order; false at the first that failed.
bool ReplayAll(const std::vector<FileStep>& steps) {
  return std::all_of(steps.begin(), steps.end(), Replay);
}

void FileOperations(benchmark::State& state, PacketBoard& packet, int limit) {
  const std::vector<FileStep> steps = FileStepsOf(packet, limit);
  side_by_side::SettleDisk();
  for (auto _ : state) {
    if (!ReplayAll(steps)) {
      state.SkipWithError("a file operation failed");
      return;
    }
  }
  state.counters["steps"] = static_cast<double>(steps.size());
}

// What any build must do beyond its file operations, measured: the
// messages it takes read from their base with plain reads (their index
// records, their headers and their texts, each kind in one piece, through
// descriptors opened for the build) and each text converted to the packet's
// line ends; the subfields of each header are walked to their end. Done in
// the same loop as the file operations above, so that the two together are
// the floor of a whole build.
struct MessageReads {
  std::string stem;
  uint32_t firstSlot = 0;
  uint32_t count = 0;
};

MessageReads MessageReadsOf(PacketBoard& packet, int limit) {
  packet.Build(limit, true);
  MessageReads reads;
  for (const board::TraceEntry& entry : packet.call->Calls().entries) {
    if (entry.service != "HostReadMessage") continue;
    // "area,order,above": the one area of these packets, read above its pointer.
    int area = std::atoi(entry.arguments.c_str());
    uint32_t above = static_cast<uint32_t>(std::strtoul(entry.arguments.c_str() + entry.arguments.rfind(',') + 1, nullptr, 10));
    reads.stem = packet.board.Dir() + "msgbase/area" + std::to_string(area);
    board::jam::BaseHeader base{};
    std::ifstream(reads.stem + ".jhr", std::ios::binary).read(reinterpret_cast<char*>(&base), sizeof base);
    reads.firstSlot = above + 1 - base.baseMsgNum;
    reads.count = static_cast<uint32_t>(Door().packetCount);
    break;
  }
  return reads;
}

bool ReadAndConvert(const MessageReads& reads, std::vector<char>& headers, std::vector<char>& texts,
                    std::vector<char>& converted) {
  using board::jam::IndexRecord;
  using board::jam::MessageFixedHeader;
  const int index = open((reads.stem + ".jdx").c_str(), O_RDONLY | O_CLOEXEC);
  const int header = open((reads.stem + ".jhr").c_str(), O_RDONLY | O_CLOEXEC);
  const int text = open((reads.stem + ".jdt").c_str(), O_RDONLY | O_CLOEXEC);
  bool whole = index >= 0 && header >= 0 && text >= 0 && reads.count > 0;
  std::vector<IndexRecord> records(reads.count);
  const size_t indexBytes = records.size() * sizeof(IndexRecord);
  whole = whole && pread(index, records.data(), indexBytes, off_t{reads.firstSlot} * 8) == static_cast<ssize_t>(indexBytes);
  // The headers from the first one's start to past the last one's subfields.
  const uint32_t first = whole ? records.front().hdrOffset : 0;
  const size_t headerBytes = whole ? records.back().hdrOffset - first + sizeof(MessageFixedHeader) + 4096 : 0;
  headers.resize(headerBytes);
  const ssize_t gotHeaders = whole ? pread(header, headers.data(), headerBytes, first) : -1;
  whole = whole && gotHeaders > 0;
  MessageFixedHeader fixedFirst{}, fixedLast{};
  auto fixedAt = [&](uint32_t offset, MessageFixedHeader& fixed) {
    if (offset < first || offset - first + sizeof fixed > static_cast<size_t>(gotHeaders)) return false;
    std::memcpy(&fixed, headers.data() + (offset - first), sizeof fixed);
    return fixed.signature == board::jam::kSignature;
  };
  whole = whole && fixedAt(records.front().hdrOffset, fixedFirst) && fixedAt(records.back().hdrOffset, fixedLast);
  const size_t textBytes = whole ? fixedLast.txtOffset + fixedLast.txtLen - fixedFirst.txtOffset : 0;
  texts.resize(textBytes);
  whole = whole && pread(text, texts.data(), textBytes, fixedFirst.txtOffset) == static_cast<ssize_t>(textBytes);
  for (size_t i = 0; whole && i < records.size(); ++i) {
    MessageFixedHeader fixed{};
    if (!fixedAt(records[i].hdrOffset, fixed)) {
      whole = false;
      break;
    }
    size_t at = records[i].hdrOffset - first + sizeof fixed, end = at + fixed.subfieldLen;
    if (end > static_cast<size_t>(gotHeaders)) {
      whole = false;
      break;
    }
    while (at + sizeof(board::jam::SubfieldHeader) <= end) {
      board::jam::SubfieldHeader head{};
      std::memcpy(&head, headers.data() + at, sizeof head);
      at += sizeof head + head.datLen;
    }
    const size_t from = fixed.txtOffset - fixedFirst.txtOffset;
    if (from + fixed.txtLen > texts.size()) {
      whole = false;
      break;
    }
    converted.resize(fixed.txtLen + 16);
    benchmark::DoNotOptimize(ConvertLineEnds(texts.data() + from, static_cast<int>(fixed.txtLen), converted.data()));
  }
  for (int fd : {index, header, text})
    if (fd >= 0) close(fd);
  return whole;
}

void FileOperationsAndMessages(benchmark::State& state, PacketBoard& packet, int limit) {
  const std::vector<FileStep> steps = FileStepsOf(packet, limit);
  const MessageReads reads = MessageReadsOf(packet, limit);
  std::vector<char> headers, texts, converted;
  side_by_side::SettleDisk();
  for (auto _ : state) {
    if (!ReplayAll(steps)) {
      state.SkipWithError("a file operation failed");
      return;
    }
    if (!ReadAndConvert(reads, headers, texts, converted)) {
      state.SkipWithError("the messages could not be read");
      return;
    }
  }
}

// A stand-in for zip, first on PATH while the whole D runs (timed_zip): it
// runs the real zip and notes how long that took, so that zip's own time can
// be taken out of the D's. The stand-in's own start stays in the door's share.
class TimedZip {
 public:
  TimedZip() : directory_(fs::temp_directory_path() / ("velquin-bench-zip-" + std::to_string(getpid()))) {
    fs::create_directories(directory_);
    fs::create_symlink(VELQUIN_TIMED_ZIP, directory_ / "zip");
    times_ = (directory_ / "times").string();
    const char* path = std::getenv("PATH");
    oldPath_ = path ? path : "";
    setenv("VELQUIN_BENCH_REAL_ZIP", RealZip().c_str(), 1);
    setenv("VELQUIN_BENCH_ZIP_TIMES", times_.c_str(), 1);
    setenv("PATH", (directory_.string() + ":" + oldPath_).c_str(), 1);
  }
  ~TimedZip() {
    setenv("PATH", oldPath_.c_str(), 1);
    fs::remove_all(directory_);
  }
  TimedZip(const TimedZip&) = delete;
  TimedZip& operator=(const TimedZip&) = delete;
  // The seconds zip ran since the last call.
  double TakeSeconds() {
    double seconds = 0, run = 0;
    {
      std::ifstream in(times_);
      while (in >> run) seconds += run;
    }
    fs::remove(times_);
    return seconds;
  }

 private:
  // zip as PATH finds it without the stand-in.
  std::string RealZip() const {
    std::string path = oldPath_;
    for (size_t start = 0; start <= path.size();) {
      size_t end = path.find(':', start);
      if (end == std::string::npos) end = path.size();
      fs::path candidate = fs::path(path.substr(start, end - start)) / "zip";
      if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate.string();
      start = end + 1;
    }
    return "/usr/bin/zip";
  }
  fs::path directory_;
  std::string times_;
  std::string oldPath_;
};

// The last-read files of the areas, as they stood before: put back between
// the D's (each commits the pointers of every selected area), so that each
// takes the same messages.
std::vector<std::pair<std::string, std::string>> SavedLastReads(PacketBoard& packet) {
  std::vector<std::pair<std::string, std::string>> saved;
  for (int n = 1; n <= packet.areas; ++n) {
    std::string path = packet.board.Dir() + "msgbase/area" + std::to_string(n) + ".jlr";
    std::ifstream in(path, std::ios::binary);
    if (in) saved.emplace_back(path, std::string(std::istreambuf_iterator<char>(in), {}));
  }
  return saved;
}

// Written in place, not emptied first: emptying a file frees its blocks,
// which this disk answers with a discard and, at the close, a write of the
// file, and the D timed next would wait behind them.
void PutBack(const std::vector<std::pair<std::string, std::string>>& files) {
  for (const auto& [path, bytes] : files) {
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) continue;
    if (pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()))
      if (ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) std::perror(path.c_str());
    close(fd);
  }
}

// One whole local D after the pointers were put back: the seconds it took
// less zip's own, or -1 when it made no packet of all its messages.
double TimeLocalD(PacketBoard& packet, int limit, const std::vector<std::pair<std::string, std::string>>& lastReads,
                  TimedZip& zip, int callerLimits) {
  // In a child process of its own, so that a count of this process's system
  // calls (scripts/bench.sh) has only the D's.
  pid_t restorer = fork();
  if (restorer == 0) {
    PutBack(lastReads);
    _exit(0);
  }
  int status = 0;
  if (restorer < 0 || waitpid(restorer, &status, 0) != restorer || status != 0) return -1;
  side_by_side::SettleDisk();
  board::ForgetDirectoryIndexes();  // a new process knows no directory yet
  zip.TakeSeconds();
  const int selected = packet.areas;
  auto start = std::chrono::steady_clock::now();
  packet.call->Run(
      [callerLimits, selected] {
        board::CurrentCall()->trace = nullptr;
        DoorState& door = Door();
        door.limitTotal = callerLimits;
        door.limitPerArea = callerLimits;
        for (int n = 1; n <= selected; ++n) SetAreaBit(n, true);
        CreateMailAndDownload();
      },
      harness::Script().Keys("y"));
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double zipped = zip.TakeSeconds();
  return zipped > 0 && Door().packetCount == limit ? seconds - zipped : -1;
}

void LocalD(benchmark::State& state, PacketBoard& packet, int limit, int callerLimits) {
  const auto lastReads = SavedLastReads(packet);
  TimedZip zip;
  for (auto _ : state) {
    double seconds = TimeLocalD(packet, limit, lastReads, zip, callerLimits);
    if (seconds < 0) {
      state.SkipWithError("the D made no packet of its messages");
      break;
    }
    state.SetIterationTime(seconds);
  }
  PutBack(lastReads);
}

void RegisterAll() {
  using Way = void (*)(benchmark::State&, PacketBoard&, int);
  const std::pair<const char*, Way> ways[] = {
      {"door", DoorBuild}, {"zip", ZipBuild}, {"copy", CopyBuild}, {"file operations", FileOperations}};
  // A build of one area also beside its file operations with its messages read.
  const std::pair<const char*, Way> packetWays[] = {{"door", DoorBuild},
                                                    {"zip", ZipBuild},
                                                    {"copy", CopyBuild},
                                                    {"file operations", FileOperations},
                                                    {"file operations and messages read", FileOperationsAndMessages}};
  side_by_side::RegisterFamily("Packet", packetWays, kPacketSizes, [](benchmark::State& state, Way run, int size) {
    run(state, LargeAreaBoard(), size);
  });
  side_by_side::RegisterFamily("Areas", ways, kAreaCounts, [](benchmark::State& state, Way run, int areas) {
    run(state, ManyAreasBoard(areas), kAreaPacket);
  });
  const std::pair<const char*, int> wholeDs[] = {{"LocalD", kAreaPacket}, {"LocalDAll", kLimitsAbove}};
  for (const auto& [family, callerLimits] : wholeDs) {
    for (int areas : kLocalDAreaCounts) {
      if (callerLimits != kAreaPacket && areas == 1) continue;  // one area: the same D
      benchmark::RegisterBenchmark((std::string(family) + "/door's share").c_str(),
                                   [areas, callerLimits](benchmark::State& state) {
                                     LocalD(state, ManyAreasBoard(areas), kAreaPacket, callerLimits);
                                   })
          ->Arg(areas)
          ->Unit(benchmark::kMillisecond)
          ->UseManualTime();
      benchmark::RegisterBenchmark((std::string(family) + "/copy").c_str(),
                                   [areas](benchmark::State& state) { CopyBuild(state, ManyAreasBoard(areas), kAreaPacket); })
          ->Arg(areas)
          ->Unit(benchmark::kMillisecond);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  long localDs = side_by_side::FlagValue(argc, argv, "local-ds");
  if (localDs >= 0) {
    long areas = side_by_side::FlagValue(argc, argv, "areas");
    long callerLimits = side_by_side::FlagValue(argc, argv, "limit");
    PacketBoard& packet = ManyAreasBoard(static_cast<int>(areas > 0 ? areas : 1));
    const auto lastReads = SavedLastReads(packet);
    TimedZip zip;
    for (long i = 0; i < localDs; ++i) {
      if (TimeLocalD(packet, kAreaPacket, lastReads, zip,
                     callerLimits > 0 ? static_cast<int>(callerLimits) : kAreaPacket) < 0) {
        std::fprintf(stderr, "the D made no packet of its messages\n");
        return 1;
      }
    }
    PutBack(lastReads);
    std::printf("%d messages\n", Door().packetCount);
    return 0;
  }
  long builds = side_by_side::FlagValue(argc, argv, "builds");
  if (builds >= 0) {
    long messages = side_by_side::FlagValue(argc, argv, "messages");
    long areas = side_by_side::FlagValue(argc, argv, "areas");
    PacketBoard& packet = areas > 0 ? ManyAreasBoard(static_cast<int>(areas)) : LargeAreaBoard();
    int limit = areas > 0 ? kAreaPacket : static_cast<int>(messages > 0 ? messages : kAreaPacket);
    for (long i = 0; i < builds; ++i) packet.Build(limit);
    std::printf("%d messages\n", Door().packetCount);
    return 0;
  }
  RegisterAll();
  return side_by_side::Main(argc, argv,
                            {{"Packet", "messages (of 1,000,000)"},
                             {"Areas", "selected areas (400 messages)"},
                             {"LocalD", "whole local D, selected areas (400 messages)"},
                             {"LocalDAll", "whole local D, selected areas (400 messages), limits 10,000"}});
}
