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
//     percentile and most.
//
// Each packet holds 400 messages of one area. Medians of
// VELQUIN_BENCH_REPETITIONS runs (5), or --repetitions=N.
//
// VELQUIN_BENCH_BOARD names another board program to call (another
// build's, to set two builds side by side); the build's own by default.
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

// One local call's D presses: the time of each build, false when it failed.
bool NodeCalls(const harness::FixtureBoard& board, int node, std::vector<double>& builds) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return false;
  std::string user = "Caller " + std::to_string(node);
  std::string nodeText = std::to_string(node);
  pid_t child = fork();
  if (child == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    execl(BoardProgram(), BoardProgram(), "call", board.ConfigPath().c_str(), "--local",
          "--plain", "--user", user.c_str(), "--node", nodeText.c_str(), static_cast<char*>(nullptr));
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
  bool ok = waitFor("Please make your choice");
  for (int i = 0; ok && i < kBuildsPerNode; ++i) {
    Clock::time_point pressed = Clock::now();
    ok = send("D") && waitFor("Archiving");
    builds.push_back(MsBetween(pressed, Clock::now()));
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

void Nodes(int repetitions) {
  harness::FixtureBoard board;
  MakeBoard(board);
  std::vector<double> rates, medians, p99s, most;
  std::vector<double> slow;  // builds 50 ms or more above the run's median
  for (int r = 0; r < repetitions; ++r) {
    std::vector<std::vector<double>> builds(kNodes);
    std::vector<char> ok(kNodes, 0);
    Clock::time_point start = Clock::now();
    std::vector<std::thread> threads;
    for (int node = 1; node <= kNodes; ++node)
      threads.emplace_back([&, node] { ok[node - 1] = NodeCalls(board, node, builds[node - 1]); });
    for (std::thread& thread : threads) thread.join();
    double seconds = MsBetween(start, Clock::now()) / 1000;
    std::vector<double> all;
    for (int node = 0; node < kNodes; ++node) {
      if (!ok[node]) {
        std::fprintf(stderr, "call_bench: the call on node %d failed\n", node + 1);
        std::exit(1);
      }
      all.insert(all.end(), builds[node].begin(), builds[node].end());
    }
    double median = Median(all);
    rates.push_back(static_cast<double>(all.size()) / seconds);
    medians.push_back(median);
    p99s.push_back(Percentile(all, 0.99));
    most.push_back(Percentile(all, 1));
    slow.push_back(static_cast<double>(std::count_if(all.begin(), all.end(),
                                                     [median](double t) { return t >= median + 50; })));
  }
  std::printf("| %d nodes x %d D at once (%d messages) | packets/s | build median | build p99 | build most | "
              "p99 / median | builds >= median + 50 ms |\n|---|---|---|---|---|---|---|\n",
              kNodes, kBuildsPerNode, kMessages);
  std::printf("| median of %d | %.0f | %.1f ms | %.1f ms | %.1f ms | %.2fx | %.0f of %d |\n", repetitions,
              Median(rates), Median(medians), Median(p99s), Median(most), Median(p99s) / Median(medians),
              Median(slow), kNodes * kBuildsPerNode);
  std::printf("| range | %.0f-%.0f | %.1f-%.1f ms | %.1f-%.1f ms | %.1f-%.1f ms | | %.0f-%.0f |\n\n",
              Percentile(rates, 0), Percentile(rates, 1), Percentile(medians, 0), Percentile(medians, 1),
              Percentile(p99s, 0), Percentile(p99s, 1), Percentile(most, 0), Percentile(most, 1),
              Percentile(slow, 0), Percentile(slow, 1));
}

}  // namespace

int main(int argc, char** argv) {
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
