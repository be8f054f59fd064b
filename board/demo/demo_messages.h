// The demo board's messages: a few in each of its areas, of every kind a
// packet can carry (public, private, to the demo caller, replies, netmail,
// network mail, long and multi-line texts).
#pragma once

#include <string>

#include "board/config/board_config.h"

namespace board {

// Posts the demo messages into areas 1 to 6 of config. An area that already
// has messages is left alone, so seeding twice posts nothing twice. On
// failure returns false with error set to one line.
bool SeedDemoMessages(const BoardConfig& config, std::string& error);

}  // namespace board
