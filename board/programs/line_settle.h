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
// last bytes after the board's program ended: a ZMODEM receiver's end of
// session (its ZFIN header, which it sends again when the board's sender
// said goodbye twice) or a sender's "OO" ("over and out", which follows
// the sender's own ZFIN). Drops what comes, and ends as soon as the
// caller's program's last bytes have come whole ("OO" either way, the
// receiver's ZFIN after a download, which is answered with the sender's
// "OO" the receiver waits for), or the line has been quiet for
// kSettleQuietMs (a transfer whose last bytes the board's program took),
// or after kSettleMostMs in all: the caller's program does not swallow the
// board's next lines, and a key typed after its leftovers is kept. What
// such a program sends later still (a round trip late on a slow line) is
// no key either: the console drops a ZMODEM frame where it awaits a key.
inline constexpr int kSettleQuietMs = 50;
inline constexpr int kSettleMostMs = 3000;
void SettleLine(Connection& connection, CallerSide caller);

}  // namespace board
