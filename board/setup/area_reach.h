// Whether the board's areas reach anybody: warnings for `check`, never
// faults, since the sysop may mean it (an area made ready before the
// callers who are to read it have their level).
#pragma once

#include <string>
#include <vector>

#include "board/config/board_config.h"

namespace board {

// One line for each area (netmail areas aside, which nobody reads in a
// packet) that no caller may read: no record of the user file, the sysop's
// at his sysop_level, nor a first-time caller at new_user_level and
// new_user_flags has the level and flags it needs; and one line when
// new_user_level and new_user_flags open no area at all. A user file that
// cannot be read gives no warning here (check reports it as a fault).
std::vector<std::string> AreaReachWarnings(const BoardConfig& config);

}  // namespace board
