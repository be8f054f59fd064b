// velquin-board check BOARD.CFG [--as USER]: everything a call on this
// board would trip on, one line each, naming the file, key or line and what
// to do. It runs the checks each call runs as it starts, and loads the door
// as a call does. --as USER runs them with that user's rights alone (his
// groups, his uid: only root can), as the service's calls would meet the
// board; root checking a board that is another user's is told so in one
// line, with the --as that shows what that user's calls meet.
#pragma once

namespace board {

// The command's usage, for --help and a usage error.
const char* CheckUsage();

// argv[0] is the word "check", then the config file and the options.
// Prints the faults to stdout and a last line that counts them; before that
// line, a warning when board.cfg's umask leaves the board's files open to
// every user, which is no fault. Returns the exit status: 0 when nothing is
// wrong, 1 otherwise, 2 for a command line it cannot take (its usage on
// stderr).
int RunCheckCommand(int argc, char** argv);

}  // namespace board
