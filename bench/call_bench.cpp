// What callers wait for in whole calls of the board program.
//
//   remote: a caller on a loopback TCP line (socat on both ends, the board
//     under `socat TCP-LISTEN`, the caller's terminal a pseudo-terminal)
//     presses D, takes ZMODEM at the protocol prompt and receives the
//     packet with rz. Timed on the caller's side from the key D to the
//     door's next text after the transfer ("Modifying LastReadPointers",
//     and the packet's activity record written right after it),
//     and inside it: the build and its packing (D to the protocol prompt;
//     the board sends the screen's lines when it waits for a key, so the
//     two come at once), the transfer (rz's own run, which sz's spans) and
//     what is left (whole less those two: the key Z, the board's start of
//     sz and its settle of the line afterwards).
//   nodes: 12 local calls on nodes 1 to 12 at once, each pressing D 40
//     times (and keeping its pointers, so every packet is the same); the
//     packets per second of all, and each build (D to "Archiving", which
//     holds the wait for the packet numbers' lock) as median, 99th
//     percentile and most. Beside it the same builds less the time the
//     board and the caller's side waited for a core (the run-queue waits
//     the kernel keeps in /proc/PID/schedstat): with more work than cores,
//     what is left of a slow build once its waits for a core are taken out.
//     The reference, in the same repetition: 12 stand-in nodes that answer
//     D with a plain copy of the same packet's files and pack them with
//     zip, timed the same way (D to "Archiving").
//
// Each packet holds 400 messages of one area. Medians of
// VELQUIN_BENCH_REPETITIONS runs (5), or --repetitions=N.
//
// VELQUIN_BENCH_BOARD names another board program to call (another
// build's, to set two builds side by side), whose door module is taken from
// the same build; the build's own by default.
//
//   call_bench [--repetitions=N] [remote|nodes]...
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "board/programs/protocol_file.h"
#include "host/activity_record.h"
#include "tests/harness/fixture_board.h"
#include "tests/harness/line_server.h"
#include "tests/harness/pty_call.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kMessages = 400;
constexpr int kNodes = 12;
constexpr int kBuildsPerNode = 40;

// The board program the calls run.
const char* BoardProgram() {
  const char* given = std::getenv("VELQUIN_BENCH_BOARD");
  return given && *given ? given : VELQUIN_BOARD_PROGRAM;
}

// Puts the door module of the board program's build into the board: this
// build's own, or for another build's board program (VELQUIN_BENCH_BOARD)
// the one beside it in that build (module/velquin.so), so that both halves
// of a call are that build's.
void InstallDoor(const harness::FixtureBoard& board) {
  InstallDoor(board);
  const char* given = std::getenv("VELQUIN_BENCH_BOARD");
  if (!given || !*given) return;
  const fs::path module = fs::path(given).parent_path() / "module" / "velquin.so";
  std::error_code error;
  fs::copy_file(module, board.ModuleDir() + "velquin.so", fs::copy_options::overwrite_existing, error);
  if (error) {
    std::fprintf(stderr, "call_bench: %s: %s\n", module.c_str(), error.message().c_str());
    std::exit(1);
  }
}

double MsBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t at = static_cast<size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

// A board with one area of kMessages messages, ZMODEM by sz, packets of
// 400 messages, nothing asked before packing.
void MakeBoard(harness::FixtureBoard& board) {
  board.Ini("Intro", "NO").Ini("Id", "BNCH").Ini("Serial", "1").Ini("NewFiles", "NO").Ini("Bulletins", "NO");
  board.Area({.number = 1, .name = "General", .qwkTag = "GENERAL"});
  for (int i = 1; i <= kMessages; ++i)
    board.Message(1, {.from = "Writer " + std::to_string(i % 97), .to = i % 5 ? "All" : "Demo Caller",
                      .subject = "Subject of message " + std::to_string(i),
                      .text = "This is the text of message " + std::to_string(i) +
                              ".\r\nIt has a few lines, as messages do,\r\nand ends with a signature.\r\n"});
  board.Config();
  board.InstallModule();
  std::string error;
  if (!board::WriteProtocolFile(std::string(VELQUIN_SOURCE_DIR) + "/board/demo/files/protocols.txt",
                                board.SystemDir() + "PROTOCOL.PRO", error)) {
    std::fprintf(stderr, "call_bench: %s\n", error.c_str());
    std::exit(1);
  }
}

// --- remote ---

struct RemoteRun {
  double whole = 0, build = 0, transfer = 0;
  bool ok = false;
  bool keyTaken = false;  // the prompt after the transfer went on with no key of the caller's
};

// Waits (a minute at most) until the activity log holds a record more than
// the logged bytes.
bool WaitForActivityRecord(const harness::FixtureBoard& board, size_t logged) {
  const std::string log = board.Dir() + "module/VELQUIN.DAT";
  for (Clock::time_point start = Clock::now(); MsBetween(start, Clock::now()) < 60000;) {
    std::error_code error;
    if (fs::file_size(log, error) >= logged + sizeof(ActivityRecord)) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

RemoteRun Failed(harness::PtyCall& call, const harness::FixtureBoard& board, const char* step) {
  std::fprintf(stderr, "call_bench: the remote download stopped at %s:\n%s\nboard.log:\n%s\nsocat.log:\n%s\n",
               step, call.Screen().Dump().c_str(), board.ReadFile("board.log").c_str(),
               board.ReadFile("socat.log").c_str());
  return RemoteRun{};
}

RemoteRun RemoteDownload(harness::FixtureBoard& board, int port, const std::string& received) {
  RemoteRun run;
  // Every message new again: no last-read records, no packet kept.
  fs::remove(board.Dir() + "msgbase/area1.jlr");
  for (const auto& entry : fs::directory_iterator(received)) fs::remove(entry.path());
  harness::PtyCall call({"/usr/bin/socat", "-,rawer", "TCP:127.0.0.1:" + std::to_string(port)});
  if (!call.WaitFor("Please make your choice", 20000)) return Failed(call, board, "Please make your choice");
  call.Drain(200);
  size_t logged = board.ReadFile("module/VELQUIN.DAT").size();
  Clock::time_point pressed = Clock::now();
  call.Send("D");
  if (!call.WaitFor("Please Select >", 20000)) return Failed(call, board, "Please Select >");
  Clock::time_point packed = Clock::now();
  call.Send("Z");
  if (!call.WaitFor("FETCHING PROTOCOL NOW", 20000)) return Failed(call, board, "FETCHING PROTOCOL NOW");
  Clock::time_point started = Clock::now();
  if (call.RunOnTheLine({"rz", "-b", "-q"}, received) != 0) return Failed(call, board, "rz");
  Clock::time_point ended = Clock::now();
  // The door's next text is "Modifying LastReadPointers", and the packet's
  // activity record follows it at once. The record is what is waited for:
  // what the caller's screen shows right after a ZMODEM session depends on
  // how the two programs said goodbye.
  if (!WaitForActivityRecord(board, logged)) return Failed(call, board, "the packet's activity record");
  Clock::time_point next = Clock::now();
  // The door now waits for Enter: only the caller's transfer trailer could
  // give it one, and then the main menu follows.
  call.Drain(300);
  const std::string& raw = call.Screen().Raw();
  size_t after = raw.rfind("Modifying LastReadPointers");
  run.keyTaken = after != std::string::npos && raw.find("Please make your choice", after) != std::string::npos;
  call.HangUp();
  call.WaitExit();
  run.whole = MsBetween(pressed, next);
  run.build = MsBetween(pressed, packed);
  run.transfer = MsBetween(started, ended);
  run.ok = true;
  return run;
}

void Remote(int repetitions) {
  harness::FixtureBoard board;
  MakeBoard(board);
  board.WriteFile("node1/DOOR32.SYS", harness::Door32Sys("Demo Caller"));
  const std::string received = board.Dir() + "received/";
  fs::create_directories(received);
  int port = harness::FreePort();
  std::string command = std::string(BoardProgram()) + " call " + board.ConfigPath() + " --drop " +
                        board.NodeDir(1) + "DOOR32.SYS";
  auto server = harness::ListenOn(port, command, board.Dir() + "socat.log");
  std::vector<double> whole, build, transfer, rest;
  int keysTaken = 0;
  for (int i = 0; i < repetitions; ++i) {
    RemoteRun run = RemoteDownload(board, port, received);
    if (!run.ok) {
      std::fprintf(stderr, "call_bench: the remote download failed\n");
      std::exit(1);
    }
    whole.push_back(run.whole);
    build.push_back(run.build);
    transfer.push_back(run.transfer);
    rest.push_back(run.whole - run.build - run.transfer);
    keysTaken += run.keyTaken ? 1 : 0;
  }
  std::printf("| remote D over loopback TCP, rz receiving (%d messages) | whole | build and packing | "
              "transfer (rz) | whole less the two | trailer taken as a key |\n|---|---|---|---|---|---|\n",
              kMessages);
  std::printf("| median of %d | %.1f ms | %.1f ms | %.1f ms | %.1f ms | %d of %d |\n", repetitions, Median(whole),
              Median(build), Median(transfer), Median(rest), keysTaken, repetitions);
  std::printf("| range | %.1f-%.1f ms | %.1f-%.1f ms | %.1f-%.1f ms | %.1f-%.1f ms | |\n\n", Percentile(whole, 0),
              Percentile(whole, 1), Percentile(build, 0), Percentile(build, 1), Percentile(transfer, 0),
              Percentile(transfer, 1), Percentile(rest, 0), Percentile(rest, 1));
}

// --- nodes ---

// The nanoseconds a task has waited for a core, runnable but not running
// (the second figure of its schedstat), or 0 when the kernel keeps none.
double CoreWaitMs(const std::string& schedstat) {
  FILE* file = std::fopen(schedstat.c_str(), "r");
  if (!file) return 0;
  unsigned long long ran = 0, waited = 0;
  int read = std::fscanf(file, "%llu %llu", &ran, &waited);
  std::fclose(file);
  return read == 2 ? static_cast<double>(waited) / 1e6 : 0;
}

// One build's time, and how much of it the board and the caller's side
// spent waiting for a core.
struct BuildTime {
  double whole = 0, coreWait = 0;
};

// One node's D presses: the time of each build, false when it failed. The
// node is the program `command` runs, its keys on standard input and its
// screen on standard output.
bool NodeCalls(const std::vector<std::string>& command, std::vector<BuildTime>& builds) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return false;
  // Made before the fork: the other nodes' threads may hold the allocator.
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t child = fork();
  if (child == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  std::string seen;
  auto waitFor = [&](const char* text) {
    char chunk[4096];
    for (;;) {
      size_t at = seen.find(text);
      if (at != std::string::npos) {
        seen.erase(0, at + std::strlen(text));
        return true;
      }
      ssize_t got = read(out[0], chunk, sizeof chunk);
      if (got <= 0) return false;
      seen.append(chunk, static_cast<size_t>(got));
    }
  };
  auto send = [&](const char* keys) { return write(in[1], keys, std::strlen(keys)) > 0; };
  const std::string boardWaits = "/proc/" + std::to_string(child) + "/schedstat";
  const std::string callerWaits = "/proc/thread-self/schedstat";
  bool ok = waitFor("Please make your choice");
  for (int i = 0; ok && i < kBuildsPerNode; ++i) {
    double waitedBefore = CoreWaitMs(boardWaits) + CoreWaitMs(callerWaits);
    Clock::time_point pressed = Clock::now();
    ok = send("D") && waitFor("Archiving");
    double whole = MsBetween(pressed, Clock::now());
    builds.push_back({whole, CoreWaitMs(boardWaits) + CoreWaitMs(callerWaits) - waitedBefore});
    ok = ok && waitFor("Modify LastReadPointers") && send("n") && waitFor("Please make your choice");
  }
  ok = ok && send("-");
  close(in[1]);
  char chunk[4096];
  while (read(out[0], chunk, sizeof chunk) > 0) {
  }
  close(out[0]);
  int status = 0;
  return waitpid(child, &status, 0) == child && ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The reference for the nodes: a stand-in node (this program again, see
// StandInNode) that answers D by deleting its previous packet, copying the
// packet's files onto fresh files and packing them with zip as the board
// does, so that its "build" is a plain copy in the same company.
constexpr const char* kStandInFlag = "--stand-in-node";

std::vector<std::string> PacketFilesIn(const std::string& directory) {
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(directory)) files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  return files;
}

int StandInNode(const std::string& node, const std::string& packet) {
  const std::vector<std::string> files = PacketFilesIn(packet);
  auto say = [](const char* text) { return write(1, text, std::strlen(text)) > 0; };
  auto key = [] {
    char c = 0;
    return read(0, &c, 1) == 1 ? c : '\0';
  };
  if (!say("Please make your choice")) return 1;
  for (char c = key(); c == 'D'; c = key()) {
    fs::remove(node + "BNCH.QWK");
    for (const std::string& file : files) fs::copy_file(packet + file, node + file);
    if (!say("Archiving")) return 1;
    pid_t zip = fork();
    if (zip == 0) {
      if (chdir(node.c_str()) != 0) _exit(127);
      std::vector<std::string> words = {"zip", "-j", "-q", "BNCH.QWK"};
      words.insert(words.end(), files.begin(), files.end());
      std::vector<char*> argv;
      for (std::string& word : words) argv.push_back(word.data());
      argv.push_back(nullptr);
      execvp("zip", argv.data());
      _exit(127);
    }
    int status = 0;
    if (zip < 0 || waitpid(zip, &status, 0) != zip || status != 0) return 1;
    for (const std::string& file : files) fs::remove(node + file);
    if (!say("Modify LastReadPointers") || key() != 'n' || !say("Please make your choice")) return 1;
  }
  return 0;
}

// Unpacks a packet into a directory with unzip: false when it fails.
bool Unpack(const std::string& archive, const std::string& directory) {
  pid_t child = fork();
  if (child == 0) {
    execlp("unzip", "unzip", "-q", "-o", archive.c_str(), "-d", directory.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The figures of one run of 12 nodes at once.
struct NodesRun {
  double rate = 0, median = 0, p99 = 0, most = 0, slow = 0, ownMedian = 0, ownP99 = 0;
};

NodesRun RunNodes(const std::function<std::vector<std::string>(int)>& commandOf) {
  std::vector<std::vector<BuildTime>> builds(kNodes);
  std::vector<char> ok(kNodes, 0);
  Clock::time_point start = Clock::now();
  std::vector<std::thread> threads;
  for (int node = 1; node <= kNodes; ++node)
    threads.emplace_back([&, node] { ok[node - 1] = NodeCalls(commandOf(node), builds[node - 1]); });
  for (std::thread& thread : threads) thread.join();
  double seconds = MsBetween(start, Clock::now()) / 1000;
  std::vector<double> all, own;
  for (int node = 0; node < kNodes; ++node) {
    if (!ok[node]) {
      std::fprintf(stderr, "call_bench: the call on node %d failed\n", node + 1);
      std::exit(1);
    }
    for (const BuildTime& build : builds[node]) {
      all.push_back(build.whole);
      own.push_back(build.whole - build.coreWait);
    }
  }
  NodesRun run;
  run.rate = static_cast<double>(all.size()) / seconds;
  run.median = Median(all);
  run.p99 = Percentile(all, 0.99);
  run.most = Percentile(all, 1);
  run.slow = static_cast<double>(
      std::count_if(all.begin(), all.end(), [&run](double t) { return t >= run.median + 50; }));
  run.ownMedian = Median(own);
  run.ownP99 = Percentile(own, 0.99);
  return run;
}

void PrintNodesRows(const char* name, const std::vector<NodesRun>& runs) {
  auto column = [&runs](double NodesRun::*field) {
    std::vector<double> values;
    for (const NodesRun& run : runs) values.push_back(run.*field);
    return values;
  };
  auto range = [&column](double NodesRun::*field, const char* unit) {
    std::vector<double> values = column(field);
    char text[64];
    std::snprintf(text, sizeof text, "%.1f-%.1f%s", Percentile(values, 0), Percentile(values, 1), unit);
    return std::string(text);
  };
  double median = Median(column(&NodesRun::median)), p99 = Median(column(&NodesRun::p99));
  double ownMedian = Median(column(&NodesRun::ownMedian)), ownP99 = Median(column(&NodesRun::ownP99));
  std::printf("| %s: median of %zu | %.0f | %.1f ms | %.1f ms | %.1f ms | %.2fx | %.0f | %.1f ms | %.1f ms | %.2fx |\n",
              name, runs.size(), Median(column(&NodesRun::rate)), median, p99, Median(column(&NodesRun::most)),
              p99 / median, Median(column(&NodesRun::slow)), ownMedian, ownP99, ownP99 / ownMedian);
  std::printf("| %s: range | %s | %s | %s | %s | | %s | %s | %s | |\n", name, range(&NodesRun::rate, "").c_str(),
              range(&NodesRun::median, " ms").c_str(), range(&NodesRun::p99, " ms").c_str(),
              range(&NodesRun::most, " ms").c_str(), range(&NodesRun::slow, "").c_str(),
              range(&NodesRun::ownMedian, " ms").c_str(), range(&NodesRun::ownP99, " ms").c_str());
}

// The board's nodes and the stand-in nodes one after the other in each
// repetition, so that both rows meet the same machine.
void Nodes(int repetitions) {
  harness::FixtureBoard board;
  MakeBoard(board);
  const std::string config = board.ConfigPath();
  auto boardNode = [&config](int node) {
    return std::vector<std::string>{BoardProgram(), "call", config, "--local", "--plain", "--user",
                                    "Caller " + std::to_string(node), "--node", std::to_string(node)};
  };
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string packet = board.Dir() + "stand-in/packet/";
  auto standInNode = [&](int node) {
    std::string directory = board.Dir() + "stand-in/node" + std::to_string(node) + "/";
    fs::create_directories(directory);
    return std::vector<std::string>{self, kStandInFlag, directory, packet};
  };
  std::vector<NodesRun> boardRuns, standInRuns;
  for (int r = 0; r < repetitions; ++r) {
    boardRuns.push_back(RunNodes(boardNode));
    if (r == 0) {  // the stand-in copies the files of the packet the board made
      fs::create_directories(packet);
      std::string made;  // BNCH<n>.QWK
      for (const auto& entry : fs::directory_iterator(board.NodeDir(1)))
        if (entry.path().extension() == ".QWK") made = entry.path().string();
      if (made.empty() || !Unpack(made, packet)) {
        std::fprintf(stderr, "call_bench: cannot unpack node 1's packet for the stand-in\n");
        std::exit(1);
      }
    }
    standInRuns.push_back(RunNodes(standInNode));
  }
  std::printf("| %d nodes x %d D at once (%d messages) | packets/s | build median | build p99 | build most | "
              "p99 / median | builds >= median + 50 ms | less waits for a core: median | p99 | p99 / median |\n"
              "|---|---|---|---|---|---|---|---|---|---|\n",
              kNodes, kBuildsPerNode, kMessages);
  PrintNodesRows("board", boardRuns);
  PrintNodesRows("stand-in (copy and zip)", standInRuns);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], kStandInFlag) == 0) return StandInNode(argv[2], argv[3]);
  int repetitions = 5;
  if (const char* given = std::getenv("VELQUIN_BENCH_REPETITIONS")) repetitions = std::max(1, std::atoi(given));
  std::vector<std::string> ways;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument.rfind("--repetitions=", 0) == 0)
      repetitions = std::max(1, std::atoi(argument.c_str() + 14));
    else
      ways.push_back(argument);
  }
  if (ways.empty()) ways = {"remote", "nodes"};
  for (const std::string& way : ways) {
    if (way == "remote") Remote(repetitions);
    else if (way == "nodes") Nodes(repetitions);
    else {
      std::fprintf(stderr, "call_bench: no way %s (remote, nodes)\n", way.c_str());
      return 2;
    }
  }
  return 0;
}
