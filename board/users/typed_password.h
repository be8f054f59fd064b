// The password the sysop gives the users command: typed at the terminal
// (not shown, asked twice and compared) or, when standard input is no
// terminal, one line read from it (a script, a pipe).
#pragma once

#include <string>

#include "board/config/board_config.h"
#include "board/jam/jam_file.h"

namespace board {

// Reads the password for who (shown in the prompt), as the board keeps
// texts (board_text.h): CP437, taken from UTF-8 on a board in UTF-8. An
// error when none was given, the two differ, or the password cannot be
// set (password_hash.h).
[[nodiscard]] jam::Status ReadNewPassword(const BoardConfig& config, const std::string& who,
                                          std::string& password);

}  // namespace board
