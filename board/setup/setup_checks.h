// Everything a call would trip on, found before a caller meets it: the
// board's directories, the door's module and VELQUIN.INI, PROTOCOL.PRO and
// the programs it runs, the archiver, the readers offered for download, the
// areas' tags, the user file and the password file. `velquin-board check` prints these faults;
// every call writes them to the board's log as it starts, so a fault a
// caller meets is in the log too, while his screens stay as the door draws
// them.
#pragma once

#include <string>
#include <vector>

#include "board/config/board_config.h"
#include "board/setup/door_module.h"

namespace board {

struct SetupFault {
  std::string where;  // the file, with its line, key or area
  std::string what;   // what is wrong, and what to do about it
};

// "where: what", the one line a fault is shown as.
std::string FaultLine(const SetupFault& fault);

// The faults of a board whose board.cfg has loaded, in a fixed order, with
// the door it runs as given or as ChooseDoorModule finds it.
std::vector<SetupFault> CheckSetup(const BoardConfig& config, const DoorModule& module);
std::vector<SetupFault> CheckSetup(const BoardConfig& config);

// True when the door will find VELQUIN.INI (without it the door refuses
// the call with a message of its own).
bool DoorSettingsReadable(const BoardConfig& config);

}  // namespace board
