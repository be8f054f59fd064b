/*
 * Plays the caller from a queue of events: a poll takes one key or one pause from the front, and
 * what the board writes goes to the virtual terminal. Reading, writing and ProgramEnded share one
 * flag; once it is set, polls report the hang-up and writes fail.
 */
#include "tests/harness/scripted_connection.h"

#include <algorithm>
#include <utility>

namespace harness {

Script& Script::Keys(std::string_view keys) {
  // The cast keeps high bytes positive: key 0x81 is stored as 129 even where char is signed.
  for (char key : keys) events.push_back(Event{Event::kKey, static_cast<uint8_t>(key)});
  return *this;
}

Script& Script::Pause(int seconds) {
  events.push_back(Event{Event::kPause, seconds});
  return *this;
}

Script& Script::HangUp() {
  events.push_back(Event{Event::kHangUp, 0});
  return *this;
}

ScriptedConnection::ScriptedConnection(Script script, VirtualTerminal& screen, TestClock& clock)
    : script_(std::move(script)), screen_(screen), clock_(clock) {}

// The wait itself never sleeps: a pause moves the test clock instead.
int ScriptedConnection::ReadByte(int /*timeoutMs*/) {
  if (hungUp_) return board::kHungUp;
  if (script_.events.empty() || script_.events.front().kind == Script::Event::kHangUp) {
    hungUp_ = true;
    return board::kHungUp;
  }
  Script::Event event = script_.events.front();
  script_.events.pop_front();
  if (event.kind == Script::Event::kPause) {
    clock_.Advance(event.value);
    return board::kNoByte;
  }
  return event.value;
}

bool ScriptedConnection::Write(std::string_view bytes) {
  if (hungUp_) return false;
  screen_.Feed(bytes);
  return true;
}

void ScriptedConnection::ProgramEnded() {
  // Looks at the front alone, so keys scripted before the hang-up still get read.
  if (!script_.events.empty() && script_.events.front().kind == Script::Event::kHangUp) {
    script_.events.pop_front();
    hungUp_ = true;
  }
}

size_t ScriptedConnection::KeysLeft() const {
  return static_cast<size_t>(std::count_if(script_.events.begin(), script_.events.end(),
                                           [](const Script::Event& e) { return e.kind == Script::Event::kKey; }));
}

}  // namespace harness
