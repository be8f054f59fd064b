// The packet's last-read pointers: kept in pendingLastRead while the packet
// is built, committed only once it has reached the caller.
#pragma once

// Stores pendingLastRead for every selected area.
void CommitLastRead();

// The call-end handler (kind 7) around the packet transfer: commits and
// logs the packet when the transfer had already raised downloadCount.
int EndCommit();
