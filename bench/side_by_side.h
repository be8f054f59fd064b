// What the benchmarks share: a table that sets the door's time beside the
// time of plain tools doing the same work in the same run, and a way to run
// such a tool.
//
// A benchmark is registered as "Family/way" with the size of the work as its
// argument ("Packet/door/400", "Packet/zip/400"). After Google Benchmark's
// own report, Main prints one table per family: a row per size, each way's
// median real time (or its only time, without repetitions), and the door's
// time divided by each other way's. The first way of a family is the door.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace side_by_side {

// Writes out what the runs before left in the page cache, before a way's
// timed loop: otherwise a way pays for writing back the work of the ways
// and the programs that ran before it, and its times hang on the order.
inline void SettleDisk() { sync(); }

// Runs a program with its arguments in directory, waits for it; true when
// it ran and exited with 0. Its output goes to /dev/null.
inline bool RunTool(const std::string& directory, const std::vector<std::string>& argv) {
  std::vector<char*> words;
  for (const std::string& word : argv) words.push_back(const_cast<char*>(word.c_str()));
  words.push_back(nullptr);
  pid_t child = fork();
  if (child == 0) {
    if (chdir(directory.c_str()) != 0) _exit(127);
    if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
    execvp(words[0], words.data());
    _exit(127);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// Registers "family/way" for every size and every way (the door's first),
// with the size as its argument, timed in milliseconds; measure(state, way,
// size) runs one of them.
template <typename Way, size_t WayCount, typename Measure>
inline void RegisterFamily(const std::string& family, const std::pair<const char*, Way> (&ways)[WayCount],
                           const std::vector<int>& sizes, Measure measure) {
  for (int size : sizes)
    for (const auto& [name, way] : ways)
      benchmark::RegisterBenchmark((family + "/" + name).c_str(),
                                   [measure, way = way, size](benchmark::State& state) { measure(state, way, size); })
          ->Arg(size)
          ->Unit(benchmark::kMillisecond);
}

// Collects the times while the console reporter prints as usual.
class Collector : public benchmark::ConsoleReporter {
 public:
  struct Cell {
    double milliseconds = 0;
    bool failed = false;
  };
  // family -> size -> way -> time
  std::map<std::string, std::map<long, std::map<std::string, Cell>>> cells;
  std::map<std::string, std::vector<std::string>> ways;  // in the order first seen

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      // A way that failed keeps its column (shown as "–"), in its place.
      if (!median && !single && !run.error_occurred) continue;
      const std::string& name = run.run_name.function_name;
      size_t slash = name.find('/');
      if (slash == std::string::npos) continue;
      std::string family = name.substr(0, slash), way = name.substr(slash + 1);
      long size = std::atol(run.run_name.args.c_str());
      Cell cell;
      cell.failed = run.error_occurred;
      cell.milliseconds = run.GetAdjustedRealTime() * ToMilliseconds(run.time_unit);
      Cell& kept = cells[family][size][way];
      if (!kept.failed) kept = cell;  // a failure in any repetition stands
      std::vector<std::string>& known = ways[family];
      bool seen = false;
      for (const std::string& each : known) seen = seen || each == way;
      if (!seen) known.push_back(way);
    }
  }

  // One table per family, as described at the top of this file.
  void PrintTables(const std::map<std::string, std::string>& sizeNames) const {
    for (const auto& [family, rows] : cells) {
      const std::vector<std::string>& columns = ways.at(family);
      auto named = sizeNames.find(family);
      std::printf("\n| %s |", named == sizeNames.end() ? family.c_str() : named->second.c_str());
      for (const std::string& way : columns) std::printf(" %s |", way.c_str());
      for (size_t i = 1; i < columns.size(); ++i)
        std::printf(" %s / %s |", columns[0].c_str(), columns[i].c_str());
      std::printf("\n|---|");
      for (size_t i = 0; i < 2 * columns.size() - 1; ++i) std::printf("---|");
      std::printf("\n");
      for (const auto& [size, byWay] : rows) {
        std::printf("| %ld |", size);
        for (const std::string& way : columns) {
          auto cell = byWay.find(way);
          if (cell == byWay.end() || cell->second.failed)
            std::printf(" – |");
          else
            std::printf(" %s |", Milliseconds(cell->second.milliseconds).c_str());
        }
        auto door = byWay.find(columns[0]);
        for (size_t i = 1; i < columns.size(); ++i) {
          auto other = byWay.find(columns[i]);
          if (door == byWay.end() || other == byWay.end() || other->second.milliseconds <= 0)
            std::printf(" – |");
          else
            std::printf(" %.2f× |", door->second.milliseconds / other->second.milliseconds);
        }
        std::printf("\n");
      }
    }
  }

 private:
  static double ToMilliseconds(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kNanosecond: return 1e-6;
      case benchmark::kMicrosecond: return 1e-3;
      case benchmark::kMillisecond: return 1;
      case benchmark::kSecond: return 1e3;
    }
    return 1;
  }
  static std::string Milliseconds(double ms) {
    char text[32];
    if (ms < 1) {
      std::snprintf(text, sizeof text, "%.1f µs", ms * 1000);
      return text;
    }
    if (ms >= 100)
      std::snprintf(text, sizeof text, "%.0f ms", ms);
    else
      std::snprintf(text, sizeof text, "%.2f ms", ms);
    return text;
  }
};

// Runs the registered benchmarks and prints the tables on stdout, Google
// Benchmark's own report on stderr; sizeNames gives the heading of each
// family's first column.
inline int Main(int argc, char** argv, const std::map<std::string, std::string>& sizeNames) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Collector collector;
  collector.SetOutputStream(&std::cerr);
  collector.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&collector);
  collector.PrintTables(sizeNames);
  benchmark::Shutdown();
  return 0;
}

// The value of "--name=N" among the arguments, or -1.
inline long FlagValue(int argc, char** argv, const std::string& name) {
  std::string prefix = "--" + name + "=";
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).rfind(prefix, 0) == 0) return std::atol(argv[i] + prefix.size());
  return -1;
}

}  // namespace side_by_side
