// Which door module a board's calls run. A board runs the installed door
// (so that a package upgrade reaches every board) unless board.cfg names a
// copy of its own with module_file. A board made before boards shared the
// installed door holds a copy, velquin.so in its module directory, that
// board.cfg does not name: it keeps running that copy until the sysop
// removes it or names it, and `check` says so.
#pragma once

#include <string>

#include "board/config/board_config.h"

namespace board {

// The name init gave the door's copy in the module directory.
inline constexpr const char* kLeftOverModuleName = "velquin.so";

enum class ModuleSource {
  kInstalled,  // the installed door
  kOwn,        // the board's own copy, named by module_file
  kLeftOver,   // a copy an earlier init put into the module directory
};

struct DoorModule {
  std::string path;       // the file a call loads; empty when there is none
  ModuleSource source = ModuleSource::kInstalled;
  std::string installed;  // the installed door; empty when it was not found
  std::string notFound;   // why the installed door was not found, where it is not
};

// The door of this board, with installedModule as the installed door (empty
// with notFound set when there is none).
DoorModule ChooseDoorModule(const BoardConfig& config, const std::string& installedModule,
                            const std::string& notFound);
// The same with the installed door found from the program's own place.
DoorModule ChooseDoorModule(const BoardConfig& config);

// True when the chosen file is there and this process may read it (a look
// at the file itself, not at what a check said of it).
bool ModuleReadable(const DoorModule& module);

// What `check` says of the door a board runs: one line naming it and, for a
// copy of the board's own, a warning when it is not the installed door, with
// how to switch. Each line ends with "\n".
std::string DoorModuleReport(const DoorModule& module, const BoardConfig& config);

}  // namespace board
