// How a message the board writes into a network area ends, on a board with
// `fidonet`: as FidoNet echomail ends, so that a tosser exports it valid.
#pragma once

#include <string>

namespace board {

// The kludge that names the text's character set, for network mail.
inline constexpr const char* kCharsetKludge = "CHRS: CP437 2";

// Ends a stored text (lines ended by CR) as echomail ends: its last line,
// then a tear line (unless that last line is one), then the origin line
// naming the board and its address, at most 79 characters, each on a line
// of its own. The empty lines (and lines of blanks) that close a text go
// first, so the origin line stands right below the tear line. A text that
// ends with an origin line already is left as it is.
void EndAsEchomail(std::string& text, const std::string& boardName, const std::string& address);

}  // namespace board
