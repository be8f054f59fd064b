// The caller's side of a call, played by a test: keys come from a script,
// and what the board writes goes into a virtual terminal. A script that has
// run out ends the call as a hang-up does, so no test can hang.
#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "board/terminal/connection.h"
#include "tests/harness/test_clock.h"
#include "tests/harness/virtual_terminal.h"

namespace harness {

// What the caller does, in order: keys typed, and pauses that move the
// test clock on while the board polls for a key.
class Script {
 public:
  Script() = default;
  Script(const char* keys) { Keys(keys); }  // NOLINT: a script is often just keys
  Script& Keys(std::string_view keys);
  // A pause: the next poll that finds no key moves the clock on by seconds.
  Script& Pause(int seconds);
  // The caller hangs up here even if more could follow. Right after an
  // outside program it drops the line as the program ends: the next
  // output notices it.
  Script& HangUp();

  struct Event {
    enum Kind { kKey, kPause, kHangUp } kind;
    int value;  // the byte, or the seconds
  };
  std::deque<Event> events;
};

class ScriptedConnection : public board::Connection {
 public:
  ScriptedConnection(Script script, VirtualTerminal& screen, TestClock& clock);

  int ReadByte(int timeoutMs) override;
  bool Write(std::string_view bytes) override;
  void ProgramEnded() override;
  bool Dropped() const override { return hungUp_; }

  // After the script ran out, a write fails too (the line is gone).
  bool HungUp() const { return hungUp_; }
  // Keys still waiting in the script.
  size_t KeysLeft() const;

 private:
  Script script_;
  VirtualTerminal& screen_;
  TestClock& clock_;
  bool hungUp_ = false;
};

}  // namespace harness
