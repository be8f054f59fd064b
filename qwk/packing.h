// Packing the packet: the list of files that go into the archive, and the
// command runs that add them, each command text at most 127 characters.
#pragma once

#include <string>
#include <vector>

#include "qwk/packet_name.h"

inline constexpr int kLongestCommand = 127;

// Which of the extra files travel with the packet.
struct PacketExtras {
  bool newFiles = true;
  bool bulletins = true;
  bool toReader = false;  // TOREADER.EXT (the QWKE key)
};

// Reads NewFiles and Bulletins and asks the caller where they say "ASK".
PacketExtras ChooseExtras();

// The file list: the packet files (TOREADER.EXT after CONTROL.DAT when
// it is made), the three screens from ansiDirectory and
// the chosen extras, each name followed by one blank. An asterisk that the
// packing program must see is doubled.
std::string BuildFileList(const char* ansiDirectory, const PacketExtras& extras);

// The command texts that add every name of fileList to the archive named
// in head ("<pack command> <id><serial>.QWK "), in list order. Names are
// taken while the head and the names, with blanks between them, stay below
// 127 characters; the last run keeps its final blank. A name too long to
// fit beside the head goes into a run of its own.
std::vector<std::string> SplitPackRuns(const std::string& head, const std::string& fileList);

// Runs the packing commands for the packet with the configured archiver.
// False as soon as a run fails (the program's exit status is not 0); the
// runs after it are not made.
bool PackPacket(const PacketName& packet, const PacketExtras& extras);
