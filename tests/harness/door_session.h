// A door call in-process, on the real board services: the connection is a
// script, the clock is a test clock and the DOS calls answer as the test
// says. Output goes through the board's console into a virtual terminal,
// and every service call is traced.
//
//   FixtureBoard board;
//   board.Area({.number = 3, .name = "Sysop", .qwkTag = "SYSOP"});
//   DoorSession call(board, {.ansi = false});
//   call.Run([] { ShowSelectionSummary(1); }, "\r");
//   EXPECT_NE(call.Screen().Dump().find("One area selected"), std::string::npos);
//
// Run() sets up the door's state as start-up does (StartDoorState, iniBase,
// plainMode, the command table) unless RunEntry() runs the entry itself.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "board/call/call.h"
#include "tests/harness/fixture_board.h"
#include "tests/harness/scripted_connection.h"
#include "tests/harness/test_clock.h"
#include "tests/harness/virtual_terminal.h"

namespace harness {

struct CallOptions {
  bool ansi = true;
  int screenLines = 24;
  uint32_t speed = 0;               // 0: local
  std::string userName = "Demo Caller";
  uint16_t userNumber = 1;
  uint16_t accessLevel = 10;
  uint32_t accessFlags = 0;
  uint16_t privateMailKey = 0;
  int minutesLeft = 60;
  int node = 1;
  bool utf8 = false;
  CallEndHandlerFn callEndHandler = nullptr;  // the board's own, installed before the door runs
};

// DOS and interrupt answers: AX sent -> registers returned. Unlisted calls
// answer "invalid function".
class TableDos : public board::DosAnswers {
 public:
  std::map<uint16_t, DosRegisters> dosAnswers;        // by AX sent
  std::map<uint16_t, DosRegisters> interrupt2fAnswers; // by AX sent
  void DosCall(DosRegisters& registers) override;
  void Interrupt(uint8_t number, DosRegisters& registers) override;
};

class DoorSession {
 public:
  DoorSession(FixtureBoard& board, CallOptions options = {});
  ~DoorSession();

  // Runs body as door code inside the call; the door's state is set up as
  // start-up leaves it. Returns how the call ended.
  board::EndReason Run(const std::function<void()>& body, Script script = Script());
  // Runs the door's entry as the board does.
  board::EndReason RunEntry(Script script = Script());

  VirtualTerminal& Screen() { return screen_; }
  board::Trace& Calls() { return trace_; }
  TestClock& Clock() { return clock_; }
  TableDos& Dos() { return dos_; }
  board::Call& Call() { return *call_; }
  UserRecord& User() { return call_->user; }
  // Every HostPrintf text so far, joined.
  std::string Printed() const;
  // The texts of one service in the trace, in order.
  std::vector<std::string> CallsOf(const std::string& service) const;

 private:
  FixtureBoard& board_;
  CallOptions options_;
  VirtualTerminal screen_;
  TestClock clock_;
  TableDos dos_;
  board::Trace trace_;
  std::unique_ptr<ScriptedConnection> connection_;
  std::unique_ptr<board::Call> call_;
  void MakeCall(Script script);
};

}  // namespace harness
