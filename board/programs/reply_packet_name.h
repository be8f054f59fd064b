// The name a reply packet goes by in the upload directory when it comes
// without one (on stdin): the door opens the reply file named after the
// packet (X.REP holds X.MSG), so the packet takes the name of the one reply
// file its archive holds. Readers write ZIP packets; the names are read
// from the archive's central directory, nothing is unpacked.
#pragma once

#include <string>
#include <string_view>

namespace board {

// "X.REP" for a ZIP archive whose top level holds exactly one "X.MSG" (in
// any case) with a plain name; empty for anything else (no ZIP, none or
// several such files, a damaged directory).
std::string ReplyPacketNameOf(std::string_view archive);

// True for a packet name the door takes as it is: a DOS name of at most
// eight characters, a dot and "REP" in any case, of letters, digits and
// "_-$~!#%&@^" only, not starting with "-".
bool IsPlainReplyPacketName(std::string_view name);

}  // namespace board
