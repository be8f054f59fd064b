// A copy of an installed file into a board (the door's module, the demo's
// screens and reader, protocols.txt), made as the board makes its own files:
// with the source's rights less the process umask. A plain copy would take
// the source's rights as they are, world-readable for every installed file.
#pragma once

#include <string>

#include "board/jam/jam_file.h"

namespace board {

// Copies from to to, replacing a file there. A failure names both.
[[nodiscard]] jam::Status CopyUnderUmask(const std::string& from, const std::string& to);

}  // namespace board
