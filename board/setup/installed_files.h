// Where the board program's own files stand, found from the program's own
// place, so an installed tree works wherever its prefix is:
//   <prefix>/bin/velquin-board    <prefix>/lib/velquin/velquin.so
//                                 <prefix>/share/velquin/ (the demo's screens
//                                 and reader, the protocols text)
//                                 <prefix>/share/doc/velquin/ (the guides)
// and the build tree's program finds module/velquin.so and share/velquin/
// beside itself.
#pragma once

#include <string>

namespace board {

struct InstalledFiles {
  std::string module;  // the door's module
  std::string data;    // the data directory, without a trailing "/"
};

// False with an error line naming where it looked when a file is missing.
bool FindInstalledFiles(InstalledFiles& files, std::string& error);
// The installed door alone, as every board that names no copy of its own
// runs it.
bool FindInstalledModule(std::string& module, std::string& error);

// Where one of the guides (such as "board-config.md") stands for the sysop
// to read: the installed doc directory (<prefix>/share/doc/velquin/) when
// the program runs installed, else docs/ of the source tree. The messages
// and the files the board writes name it there.
std::string GuidePath(const std::string& name);

}  // namespace board
