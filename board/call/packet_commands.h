// The qwk and rep commands: a caller's mail without a terminal, by one
// command over ssh or from cron.
//
//   velquin-board qwk BOARD.CFG (--user NAME [--node N] | --drop DOOR32.SYS) [--out FILE | --out -]
//   velquin-board rep BOARD.CFG (--user NAME [--node N] | --drop DOOR32.SYS) [--in FILE | --in -]
//
// Each runs the door for the caller as a call does (unattended_call.h),
// with the keys of "Create Mail & Download" or "Upload Mail" and the
// board's own transfer (packet_hand_over.h): the door builds the packet,
// posts the replies and stores what it stores exactly as in a call. The
// packet goes to FILE or stdout (the default), the reply packet comes from
// FILE or stdin (the default). A packet counts as delivered, and the door
// stores the caller's pointers, the packet number and its map, only once
// it was written whole.
#pragma once

namespace board {

// The commands' exit statuses besides 0 (done), 1 (the board cannot: a
// set-up error, a packet not written, a command that ended before its
// end) and 2 (a command line the command cannot take).
inline constexpr int kExitNoNewMail = 6;        // qwk: no packet, nothing new to put in one
inline constexpr int kExitRepliesRefused = 7;   // rep: some replies were not posted

const char* QwkUsage();
const char* RepUsage();

// argv[0] is the command's name.
int RunQwkCommand(int argc, char** argv);
int RunRepCommand(int argc, char** argv);

}  // namespace board
