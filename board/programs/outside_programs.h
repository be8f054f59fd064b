// Outside programs the door starts through menu function 7, and the board's
// own upload (menu function 0x21).
//
// The door's command texts name DOS programs (PKZIP.EXE, PKUNZIP.EXE, ARJ.EXE,
// LHA.EXE, a transfer protocol, the command shell). The board maps each to
// the real program here and runs it with an argument vector, never through
// a shell, so no file name can change what runs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "board/config/board_config.h"
#include "board/terminal/connection.h"

namespace board {

struct ProgramResult {
  int exitCode = 0;                  // what HostExitCode answers
  bool ran = false;
};

struct ProgramContext {
  const BoardConfig* config = nullptr;
  Connection* connection = nullptr;  // the caller's line, for transfers
  bool localConsole = true;          // a sysop's console is there (local call)
  std::string logFile;               // archivers' output goes here
  // A command the board runs by itself (no caller on a line) has its own
  // transfers: set, every transfer protocol the door starts is handed to
  // ownProtocol (the words of its command) and the upload to ownUpload
  // (the directory; it answers how many files arrived). The archivers run
  // as they always do.
  std::function<ProgramResult(const std::vector<std::string>& words)> ownProtocol;
  std::function<int(const std::string& directory)> ownUpload;
};

// Runs the data text of menu function 7: option codes ("*N", "*Q", "*C",
// "*X"), then the command. An empty command opens the sysop's shell on the
// local console only.
ProgramResult RunProgram(const std::string& dataText, ProgramContext& context);

// Receives files from the caller into directory (menu function 0x21);
// returns how many arrived.
int ReceiveUpload(const std::string& directory, ProgramContext& context);

}  // namespace board
