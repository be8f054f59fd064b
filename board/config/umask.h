// The umask every command of the board runs under: board.cfg's `umask`,
// set before the command creates anything, so that the board's files (the
// user file, the message bases, the log, packets and replies) are made
// without rights for other users of the machine. The outside programs the
// board runs inherit it; what they make with a mode of their own (an
// unpacker restoring an archive's modes, rz the sender's) is masked after.
#pragma once

#include <string>

#include "board/config/board_config.h"

namespace board {

// Sets the process umask to mask (0 to 0777).
void ApplyUmask(unsigned mask);

// The process umask as it stands, read without changing it.
unsigned CurrentUmask();

// Takes the bits of the process umask from the mode of the regular file at
// path, as though it had been made under it. False when it cannot.
[[nodiscard]] bool MaskFileMode(const std::string& path);

// The line `check` shows when the board's umask leaves its files open to
// other users of the machine; "" when it keeps them out.
std::string UmaskWarning(const BoardConfig& config);

}  // namespace board
