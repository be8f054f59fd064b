// The sysop's command line for the user file, a subcommand of the board
// program:
//   velquin-board users <board.cfg> list
//   velquin-board users <board.cfg> add NAME [--level N] [--flags LETTERS] [--key N]
//   velquin-board users <board.cfg> set USER [--level N] [--flags LETTERS] [--key N]
//   velquin-board users <board.cfg> reset USER (--area AREA | --all)
//                 (--first | --last | --since YYYY-MM-DD)
//   velquin-board users <board.cfg> select AREA (--all | USER...)
//   velquin-board users <board.cfg> unselect AREA (--all | USER...)
// USER is a caller's name (without regard to case) or number; AREA an
// area's number or tag. A caller who is on line keeps what his call holds
// of his level, flags and key: the call stores his record when it ends.
// Of his selection it stores only what the call itself changed, so select
// and unselect take effect at once and stay; either marks the area offered
// to him, so that selected = all never selects it for him again.
#pragma once

namespace board {

// The command's usage, for --help and a usage error.
const char* UsersUsage();

// argv[0] is the word "users", argv[1] the config file, and so on. Prints
// to stdout; a failure is one line on stderr. Returns the exit status: 0
// done, 1 failed, 2 a command line it cannot take (one line and the usage
// on stderr).
int RunUsersCommand(int argc, char** argv);

}  // namespace board
