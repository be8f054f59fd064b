// A record of every service the door called, with its arguments, for tests.
#pragma once

#include <string>
#include <vector>

namespace board {

struct TraceEntry {
  std::string service;   // "HostPrintf", "HostGotoXY", ...
  std::string arguments; // the formatted text, or the values joined by ","
};

struct Trace {
  std::vector<TraceEntry> entries;
  void Record(std::string service, std::string arguments) {
    entries.push_back({std::move(service), std::move(arguments)});
  }
};

}  // namespace board
