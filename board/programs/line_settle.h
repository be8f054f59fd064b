// What follows a transfer on the caller's line.
#pragma once

#include "board/terminal/connection.h"

namespace board {

// Which way the transfer went, and so which program the caller ran.
enum class CallerSide {
  kReceived,  // a download: the caller's program received
  kSent,      // an upload: the caller's program sent
};

// After a transfer the caller's own protocol program may still send its
// last bytes a round trip of the line after the board's program ended: a
// ZMODEM receiver's end of session (its ZFIN header, which it sends again
// as it says goodbye) or a sender's "OO" ("over and out", which follows
// the sender's own ZFIN). Drops what comes, and ends as soon as the
// caller's program's last bytes have come whole ("OO" either way, the
// receiver's ZFIN after a download), or the line has been quiet for
// kSettleQuietMs (a transfer whose last bytes the board's program took),
// or after kSettleMostMs in all: the caller's program does not swallow the
// board's next lines, its leftovers do not count as keys, and a key typed
// after them is kept.
inline constexpr int kSettleQuietMs = 200;
inline constexpr int kSettleMostMs = 3000;
void SettleLine(Connection& connection, CallerSide caller);

}  // namespace board
