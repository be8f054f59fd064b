// A program that talks to the caller over a line the board must translate
// (telnet): the program gets one end of a socket pair as its stdin and
// stdout, and the relay pumps bytes between the other end and the line,
// through the line's own escaping, until the program ends.
#pragma once

#include <sys/types.h>

#include "board/programs/child_process.h"
#include "board/terminal/connection.h"

namespace board {

// Relays between programEnd (the board's end of the pair) and line until
// child ends (its last output is passed on first), at most mostSeconds (0:
// no bound of its own), or until the call must end. Returns with the child
// not yet reaped.
ChildEnd RelayUntilEnd(pid_t child, int programEnd, Connection& line, int mostSeconds);

}  // namespace board
