// The board program's commands: a call (local or from a drop file) and the
// demo board.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "board/call/call_charset.h"

namespace board {

struct CallRequest {
  std::string configPath;
  bool local = false;
  std::string dropFile;
  std::string userName;      // --local: who calls (default: the sysop)
  int node = 1;
  bool plain = false;        // --local: no ANSI
  int screenLines = 0;       // --local: 0 asks the terminal
  bool telnet = false;       // the line speaks telnet
  std::optional<Charset> charset;  // not given: CP437 for a drop file, else board.cfg's utf8
  std::string moduleOverride;  // the door to run, whatever the board would choose
};

// Runs one call; returns the exit status (EndReason). Errors go to stderr
// as one line naming the file, line or setting.
int RunBoardCall(const CallRequest& request);

// Parses "call" arguments; false with an error line on bad usage.
bool ParseCallArguments(const std::vector<std::string>& arguments, CallRequest& request,
                        std::string& error);

}  // namespace board
