// One caller's call on one node: everything the host services work on.
//
// The board makes one Call, binds it (so the services reach it), fills the
// door's service table and data block through the module header, and runs
// the entry. When the caller hangs up or the time runs out inside a service,
// EndCall runs the installed call-end handler and throws CallEnded, which
// unwinds every frame (the door's RAII objects and the board's own) back to
// RunGuarded, where the entry was called; the call's files are closed either
// way.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "board/call/call_waiter.h"
#include "board/call/clock.h"
#include "board/call/dos_answers.h"
#include "board/call/trace.h"
#include "board/config/board_config.h"
#include "board/config/ini_file.h"
#include "board/dos/file_runtime.h"
#include "board/msgbase/message_base.h"
#include "board/programs/outside_programs.h"
#include "board/terminal/connection.h"
#include "board/terminal/console.h"
#include "board/wait/outside_news.h"
#include "host/services.h"

namespace board {

// How a call ended; the board program's exit status.
enum class EndReason : int {
  kReturned = 0,   // the door returned (Back)
  kSetupError = 1, // config, module, drop file or user file unusable
  kHangUp = 2,     // the caller's connection went away
  kTimeUp = 3,     // the caller's time ran out
  kLoggedOff = 4,  // the caller logged off (menu function 9)
  kLoginFailed = 5, // --login: no try of the caller's was good
};

struct CallSetup {
  const BoardConfig* config = nullptr;
  Connection* connection = nullptr;
  Clock* clock = nullptr;          // SystemClock() when null
  DosAnswers* dos = nullptr;       // no DOS when null
  Trace* trace = nullptr;          // no trace when null
  UserRecord user{};
  uint16_t userNumber = 1;
  int node = 1;
  uint32_t speed = 0;              // 0: local
  int minutesLeft = 60;
  ConsoleOptions console;
  std::string startNotice;         // shown before the door starts (a window too small)
};

class Call {
 public:
  explicit Call(const CallSetup& setup);
  ~Call();
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  const BoardConfig& config;
  Connection& connection;
  Clock& clock;
  DosAnswers& dos;
  Trace* trace;
  Console console;
  FileRuntime files;
  MessageBase messages;
  ProgramContext programs;
  IniFiles iniFiles;  // VELQUIN.INI and the rest, read once and again when changed
  CallWaiter waiter{*this};  // in force while the call is bound

  UserRecord user;          // as the door sees it
  uint16_t userNumber;
  int node;
  uint32_t speed;
  std::time_t deadline;   // when the caller's time runs out
  int lastExitCode = 0;
  bool loggedOff = false;
  AnsweredMessage answered;  // what the next post answers (HostSetReplyTo)
  std::string startNotice;

  // What the data block points at.
  HostConfig hostConfig{};
  char startupDirectory[128]{};
  char systemDirectory[128]{};
  uint8_t date[3]{};
  uint8_t time[3]{};

  // Installed handlers (kinds 6 and 7).
  HandlerSaveArea keyHandler{};
  HandlerSaveArea callEndHandler{};

  // Whole minutes left, rounded up; 0 once the time is up.
  int MinutesLeft();
  // Takes a new window height the caller's terminal told (telnet's window
  // size) as his screen's, for the screens drawn from now on.
  void FollowWindow();
  // Updates the data block's date and time from the clock.
  void RefreshDateAndTime();
  // Appends a line to the board's log, with the time, the node and the caller.
  void Log(const std::string& text);
  // The caller's record as the user file keeps it.
  UserRecord StoredRecord() const;

  // The stored key was the areas' "no key", shown to the door as 0.
  bool keyWasNoKey = false;

  // The door's side while bound.
  void** serviceTable = nullptr;
  HostDataBlock* dataBlock = nullptr;
  int guards = 0;          // RunGuarded frames below the current one
  EndReason endReason = EndReason::kReturned;
  bool ending = false;     // the handler runs or CallEnded unwinds: no service throws
};

// The end of a call on its way from a service back to RunGuarded. Only the
// board's services throw it, and only RunGuarded catches it; it derives from
// nothing, so no handler for other exceptions can stop it on the way.
struct CallEnded {
  EndReason reason;
};

namespace detail {
inline Call* boundCall = nullptr;
}  // namespace detail

// The bound call, or null. Inline: every service asks for it.
inline Call* CurrentCall() { return detail::boundCall; }

// Fills the door's service table and data block through the header, and
// makes call the current one.
void BindCall(Call& call, const ModuleHeader& module);
void UnbindCall();

// Fills all 256 entries: the services at their numbers, a harmless stub
// elsewhere.
void FillServiceTable(void** table);

// Runs body with the call bound; a hang-up or the end of the caller's time
// inside it unwinds back here. Returns why the call ended.
template <typename Body>
EndReason RunGuarded(Call& call, Body&& body);

// Runs the module's entry as one call.
EndReason RunCall(Call& call, const ModuleHeader& module);

// Ends the call from inside a service: the console stops (output dropped,
// every wait answered at once), the call-end handler runs once, then
// CallEnded unwinds to RunGuarded. While the call is ending it returns at
// once, so the handler and the destructors on the way out can use every
// service. Outside RunGuarded the process ends with the reason.
void EndCall(EndReason reason);

// --- template body ---
template <typename Body>
EndReason RunGuarded(Call& call, Body&& body) {
  ++call.guards;
  call.endReason = EndReason::kReturned;
  // What the board wrote for the door before it runs (its drop files) is
  // seen by the door's first looks.
  NoteOutsideNews();
  try {
    body();
  } catch (const CallEnded& ended) {
    call.endReason = ended.reason;
  }
  --call.guards;
  call.console.Flush();
  call.files.CloseAll();
  EndReason reason = call.endReason;
  if (reason == EndReason::kReturned && call.loggedOff) reason = EndReason::kLoggedOff;
  return reason;
}

}  // namespace board
