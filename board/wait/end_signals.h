// SIGHUP (the line or the BBS hung up) and SIGTERM (the sysop or the system
// stops the board) both end a call the way a hang-up does: the call-end
// handler runs, the caller's record is stored and every child program is
// ended. The handlers only note the signal; the waits and the line look at
// the note. They are installed without SA_RESTART, so a blocking call
// returns at once when one arrives.
#pragma once

namespace board {

void WatchEndSignals();

// True once SIGHUP or SIGTERM has arrived.
bool EndSignalArrived();

}  // namespace board
