// What a call that ended without tidying up (a board killed in the middle)
// left of its node, cleared when the next call on the node starts, while it
// holds the node's lock so that no other call uses these files.
//
// Only names the board or the door make go: the loose files of a packet
// being built (MESSAGES.DAT, CONTROL.DAT, DOOR.ID, the *.NDX files), the
// work files of a reply being posted (msgtmp., msgtmp2.), an archiver's
// temporary file (zip's "zi" and six letters or digits, arj's ARJTEMP.$nn),
// the directory a reply packet is unpacked into (".unpack-" and six letters
// or digits, with what it holds), the protocol table and log of a qwk or
// rep command (HANDOVER.PRO, HANDOVER.LOG); in the module directory the duplicate
// check's record of a reply run (CR<node>.$$$) and the map of a packet being
// built (PKT<node>.$$$, the node in three digits); and the activity
// viewer's display file VELQ$$<node>.ANS. A built packet (*.QWK) stays, as
// it would after any call. A call that ends as it should leaves none of
// these.
#pragma once

#include <string>
#include <vector>

namespace board {

// Deletes them; returns the paths deleted.
std::vector<std::string> ClearNodeLeftovers(const std::string& nodeDirectory,
                                            const std::string& moduleDirectory,
                                            const std::string& displayDirectory, int node);

}  // namespace board
