// Starts one outside program with an argument vector (never a shell) and
// waits for its end.
#pragma once

#include <string>
#include <vector>

#include "board/config/board_log.h"
#include "board/programs/outside_programs.h"
#include "board/terminal/connection.h"

namespace board {

enum class ProgramStreams {
  kLog,         // stdin from /dev/null, stdout and stderr appended to the log
  kConnection,  // stdin and stdout the caller's line, stderr to the log
  kRelayed,     // stdin and stdout a socket the board relays to the caller's line, stderr to the log
  kConsole,     // the board's own stdin, stdout and stderr (the sysop's shell)
};

struct ProgramRun {
  std::vector<std::string> argv;  // argv[0] is looked up on PATH
  std::string workDirectory;      // empty: the board's current directory
  ProgramStreams streams = ProgramStreams::kLog;
  std::string logFile;            // empty: output is dropped
  int inputFd = -1;               // for kConnection
  int outputFd = -1;
  Connection* relayLine = nullptr;  // for kRelayed
  int mostSeconds = 0;            // ended when it runs longer; 0: no bound of its own
};

// Runs the program in a process group of its own and waits for it through
// the waiter in force. exitCode is its exit status (128 + the signal when a
// signal ended it); a program that cannot be started gives exitCode 127 and
// ran false. One that runs past mostSeconds is ended with its group and
// counts as failed. When the call ends during the wait (hang-up, time up,
// an end signal), the program's group is ended and the call ends from here.
ProgramResult RunProgramVector(const ProgramRun& run);

// " (exit status N)": how the board's log tells what a failed program gave back.
std::string FailedStatus(const ProgramResult& result);

}  // namespace board
