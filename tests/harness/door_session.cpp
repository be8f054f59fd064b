/*
 * Plays one caller's visit to the door inside the test process. Each run first builds a new call
 * from the session's options, script, clock, DOS table and trace, and binds it to the module
 * header; then either a test body or the door's own entry runs on it. The screen, clock and trace
 * belong to the session, so they carry on from one run to the next.
 */
#include "tests/harness/door_session.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "door/door_state.h"

extern "C" ModuleHeader velquin_module_header;

namespace harness {

void TableDos::DosCall(DosRegisters& registers) {
  // A listed answer replaces the whole register set, not just AX.
  auto found = dosAnswers.find(registers.ax);
  if (found != dosAnswers.end())
    registers = found->second;
  else
    registers.ax = kDosInvalidFunction;
}

void TableDos::Interrupt(uint8_t number, DosRegisters& registers) {
  auto found = interrupt2fAnswers.find(registers.ax);
  // The table serves interrupt 2Fh only: number 0x21 with a listed AX still answers invalid
  // function.
  if (number == 0x2F && found != interrupt2fAnswers.end())
    registers = found->second;
  else
    registers.ax = kDosInvalidFunction;
}

// options_ is declared before screen_ in the class, so the screen can be sized from it after the
// move.
DoorSession::DoorSession(FixtureBoard& board, CallOptions options)
    : board_(board),
      options_(std::move(options)),
      screen_(80, options_.screenLines, options_.utf8) {
  board_.Config();
}

DoorSession::~DoorSession() { board::UnbindCall(); }

void DoorSession::MakeCall(Script script) {
  UserRecord user{};
  // A second run keeps the user as the first left it; the options fill the record only once.
  if (call_) {
    user = call_->user;
  } else {
    std::snprintf(user.name, sizeof user.name, "%s", options_.userName.c_str());
    user.accessLevel = options_.accessLevel;
    user.accessFlags = options_.accessFlags;
    user.privateMailKey = options_.privateMailKey;
  }
  // The old call holds a raw pointer to the old connection, so it goes first.
  call_.reset();
  connection_ = std::make_unique<ScriptedConnection>(std::move(script), screen_, clock_);
  board::CallSetup setup;
  setup.config = &board_.Config();
  setup.connection = connection_.get();
  setup.clock = &clock_;
  setup.dos = &dos_;
  setup.trace = &trace_;
  setup.user = user;
  setup.userNumber = options_.userNumber;
  setup.node = options_.node;
  setup.speed = options_.speed;
  setup.minutesLeft = options_.minutesLeft;
  setup.console = board::ConsoleOptions{options_.ansi, options_.utf8, options_.screenLines};
  call_ = std::make_unique<board::Call>(setup);
  call_->callEndHandler.routine = reinterpret_cast<void*>(options_.callEndHandler);
  board::BindCall(*call_, velquin_module_header);
  // The door's files are made in the node's start-up directory.
  if (chdir(board_.NodeDir(options_.node).c_str()) != 0) std::perror("chdir");
}

board::EndReason DoorSession::Run(const std::function<void()>& body, Script script) {
  MakeCall(std::move(script));
  // The door's state as start-up leaves it.
  StartDoorState();
  DoorState& door = Door();
  door.plainMode = options_.ansi ? 0 : 1;
  std::snprintf(door.iniBase, sizeof door.iniBase, "%sVELQUIN", board_.ModuleDir().c_str());
  CopyCommandTable();
  WriteLimitTexts();
  board::EndReason reason = board::RunGuarded(*call_, body);
  board::UnbindCall();
  return reason;
}

board::EndReason DoorSession::RunEntry(Script script) {
  MakeCall(std::move(script));
  board::UnbindCall();
  board::EndReason reason = board::RunCall(*call_, velquin_module_header);
  return reason;
}

std::string DoorSession::Printed() const {
  std::string text;
  // Covers all runs of this session, as nothing here clears the trace.
  for (const board::TraceEntry& entry : trace_.entries)
    if (entry.service == "HostPrintf") text += entry.arguments;
  return text;
}

std::vector<std::string> DoorSession::CallsOf(const std::string& service) const {
  std::vector<std::string> calls;
  for (const board::TraceEntry& entry : trace_.entries)
    if (entry.service == service) calls.push_back(entry.arguments);
  return calls;
}

}  // namespace harness
