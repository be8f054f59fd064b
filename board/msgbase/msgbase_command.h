// The sysop's command line for the message base, a subcommand of the board
// program:
//   velquin-board msgbase <board.cfg> areas
//   velquin-board msgbase <board.cfg> list <area>
//   velquin-board msgbase <board.cfg> show <area> <number>
//   velquin-board msgbase <board.cfg> post <area> --from NAME --to NAME
//                 --subject TEXT [--private] --file FILE
//   velquin-board msgbase <board.cfg> check
//   velquin-board msgbase <board.cfg> repair <area>
// An area is its number or its QWK tag (without regard to case). On a board
// in UTF-8, names, subjects and texts are taken as UTF-8 and stored as
// CP437, and what is shown is turned back into UTF-8; columns are lined up
// by the characters shown. check reads every area's base whole and names
// the damage it finds (status 1 when any). repair counts the messages of a
// base whose header counts wrong anew, under the base's lock, and keeps a
// copy of the old header file (jam_repair.h).
#pragma once

namespace board {

// The command's usage, for --help and a usage error.
const char* MessageBaseUsage();

// argv[0] is the word "msgbase", argv[1] the config file, and so on.
// Prints to stdout; a failure is one line on stderr. Returns the exit
// status: 0 done, 1 failed, 2 a command line it cannot take (one line and
// the usage on stderr).
int RunMessageBaseCommand(int argc, char** argv);

}  // namespace board
