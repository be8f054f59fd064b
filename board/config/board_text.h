// Names and texts between the board's records (CP437) and the world
// outside: the sysop's shell, the command line, a drop file. On a board in
// UTF-8 (utf8 = yes) what comes in is UTF-8 and what goes out is made so.
#pragma once

#include <string>
#include <string_view>

#include "board/config/board_config.h"

namespace board {

// A name or text given to the board, as the board stores it: CP437, with
// "?" for a character CP437 cannot hold.
std::string StoredText(const BoardConfig& config, std::string_view given);

// A stored name or text for the sysop's terminal: control bytes shown as
// "?", an escape sequence as one (so no text can move the cursor or
// reprogram the terminal), and in UTF-8 on a board in UTF-8. Tabs stay.
std::string ShownText(const BoardConfig& config, std::string_view stored);

// ShownText, with blanks after it up to width characters as the sysop's
// terminal shows them (in UTF-8 a character may take several bytes), so
// that columns line up whatever the names hold. A longer text is not cut.
std::string PaddedShownText(const BoardConfig& config, std::string_view stored, size_t width);

// True when text holds a control byte (below 0x20, or 0x7F): no name may,
// so that none can break a line of a file or reprogram a terminal.
bool HasControlBytes(std::string_view text);

}  // namespace board
