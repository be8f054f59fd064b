// The built-in demo board: made on first use in a directory the user names
// (or ~/velquin-demo), with a sysop, a demo caller, areas with messages,
// a ZMODEM protocol, screens and a reader to download.
#pragma once

#include <string>

namespace board {

inline constexpr const char* kDemoCaller = "Demo Caller";

// The directory to use when none is named.
std::string DefaultDemoDirectory();

// Makes the demo board in directory unless its board.cfg exists already,
// taking its screens, reader and protocols from the data directory
// (board/demo/files, installed as share/velquin/); it runs the installed
// door like every board. False with an error line on failure.
bool MakeDemoBoard(const std::string& directory, const std::string& data, std::string& error);

}  // namespace board
