// The board program's commands: a call (local, from a drop file, or of a
// caller who logs in) and the demo board.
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
  bool login = false;        // the board asks who calls (login.h)
  std::string userName;      // --local: who calls (default: the sysop)
  int node = 0;              // --local, --login: 0 is node 1 for --local, the first free one for --login
  bool plain = false;        // --local, --login: no ANSI
  int screenLines = 0;       // --local, --login: 0 asks the terminal
  bool telnet = false;       // the line speaks telnet
  std::optional<Charset> charset;  // not given: CP437 for a drop file, else board.cfg's utf8
  std::string moduleOverride;  // the door to run, whatever the board would choose
};

// Runs one call; returns the exit status (EndReason). Errors go to stderr
// as one line naming the file, line or setting.
int RunBoardCall(const CallRequest& request);

// The command's usage, for --help and a usage error.
const char* CallUsage();

// Parses "call" arguments; false with an error line on bad usage.
bool ParseCallArguments(const std::vector<std::string>& arguments, CallRequest& request,
                        std::string& error);

}  // namespace board
