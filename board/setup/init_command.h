// velquin-board init DIR [--name BOARD] [--sysop NAME] [--owner USER[:GROUP]]:
// a new, empty board in DIR (made when missing; it must hold no board.cfg
// yet): a commented board.cfg with two areas, VELQUIN.INI with every key,
// PROTOCOL.PRO and the text it is written from, the door's module, the
// directories, and the sysop as the one user. It prints what to edit next. --owner gives all
// of it to the user the calls run as (board_owner.h tells the modes); only
// root can give files to another user.
#pragma once

namespace board {

// The command's usage, for --help and a usage error.
const char* InitUsage();

// argv[0] is the word "init". Returns the exit status: 0 made, 1 failed
// (one line on stderr), 2 a command line it cannot take (its usage on stderr).
int RunInitCommand(int argc, char** argv);

}  // namespace board
