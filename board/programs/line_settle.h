// What follows a transfer on the caller's line.
#pragma once

#include "board/terminal/connection.h"

namespace board {

// After a transfer the caller's own protocol program may still send its
// last bytes (a ZMODEM sender's "OO", "over and out", comes after the
// receiver has already said goodbye) and read the line for a moment. Drops
// what comes until the line has been quiet for kSettleQuietMs, or at once
// after "OO", or after kSettleMostMs in all: neither the caller's program
// swallows the board's next lines nor its leftovers count as keys, and a
// key typed after the trailer is kept.
inline constexpr int kSettleQuietMs = 40;
inline constexpr int kSettleMostMs = 3000;
void SettleLine(Connection& connection);

}  // namespace board
