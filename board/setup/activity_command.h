// velquin-board activity BOARD.CFG trim (--keep N | --days N): trims the
// door's activity log VELQUIN.DAT (activity_trim.h) to its newest N records,
// or to those of the last N days, and says how many it kept.
#pragma once

namespace board {

// The command's usage, for --help and a usage error.
const char* ActivityUsage();

// argv[0] is the word "activity". Returns the exit status: 0 done, 1 the
// log could not be trimmed (one line on stderr), 2 a usage error.
int RunActivityCommand(int argc, char** argv);

}  // namespace board
