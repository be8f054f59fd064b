// Mends a base whose header counts the wrong number of messages, as another
// JAM program may leave it: one that writes back a base header it read
// before another program's add leaves the count short, and other programs
// that go by the count then miss a message.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "board/jam/jam_file.h"
#include "board/jam/jam_lock.h"

namespace board::jam {

struct Recount {
  uint32_t before = 0;   // the messages the base header counted
  uint32_t counted = 0;  // the messages the base holds
  std::string copy;      // the copy of the old header file; empty when nothing changed
};

// Under the base's write lock, reads the base whole (as `msgbase check`
// does) and, when its header counts another number of messages than it
// holds or bears the mark of an add cut short, first copies the header
// file (.jhr) beside it, as <stem>.jhr.bak (or .jhr.bak.1, .2, ... when
// that is there already), then writes the base header with the count of
// the messages there are and its change counter raised. A base with other
// damage is left as it is, the damage the answer; a base not made yet has
// nothing to count.
[[nodiscard]] Status RecountBase(const std::string& stem, Recount& result,
                                 std::chrono::milliseconds lockTimeout = kLockTimeout);

}  // namespace board::jam
