// The board program's commands: a call (local, from a drop file, or of a
// caller who logs in) and the demo board.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "board/call/call_charset.h"
#include "board/jam/jam_file.h"

namespace board {

class Call;
class Connection;
enum class EndReason : int;

// A command the board runs by itself as a call (qwk, rep): no caller is on
// a line, and the board gives the door the keys of one of its menu
// commands (unattended_call.h). The call keeps every rule of a call: its
// node, its locks, the watch of every wait, the caller's time.
class UnattendedCommand {
 public:
  virtual ~UnattendedCommand() = default;
  virtual const char* Name() const = 0;  // for the board's log
  // The call's line in place of stdin and stdout.
  virtual Connection& Line() = 0;
  // The call is made and the door loaded, but not yet started; an error
  // ends the call as a set-up error before the door starts.
  [[nodiscard]] virtual jam::Status Prepare(Call& call) = 0;
  // The command's exit status from how its call ended, its line on stderr.
  virtual int Finish(EndReason reason) = 0;
};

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
  // Set: the call is this command's (with --local: a caller the user file
  // holds, on the first free node unless node is given; with either, a line
  // from outside, never the local console, and the caller's terminal
  // settings kept as stored).
  UnattendedCommand* command = nullptr;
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
