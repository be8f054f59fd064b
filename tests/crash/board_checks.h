// The checks of the board's files that every trial makes once its calls
// are over: the bases read whole by the board's own `msgbase check`, and no
// lock file or temporary file left behind.
#pragma once

#include "tests/crash/board_state.h"
#include "tests/crash/crash_board.h"

namespace crash {

// Every base sound; true when a base's count was left short (the next add
// counts anew).
bool CheckBases(const CrashBoard& board, Findings& findings);

// Lock files and work files that nobody would clear are gone once the next
// callers have been on; what is found is reported, then removed.
void CheckNothingLeft(const CrashBoard& board, Findings& findings);

}  // namespace crash
