// The board's menu functions that are neither programs nor uploads.
#pragma once

#include <string>

namespace board {

class Call;

// 0x0B: pages the sysop: a notice, a bell on the console, a line in the log.
int PageSysop(Call& call);

// 0x1C: the board's own plain-text area selection (area_selection.cpp).
int SelectAreasPlain(Call& call);

// 0x1B: the caller writes a message with a small line editor; data is
// "<area> /T=<name>" (message_editor.cpp).
int WriteMessage(Call& call, const std::string& data);

// Any other function: 0x1B, 0x1C, or "not available" for the rest.
int RunMenuFunction(Call& call, int function, const std::string& data);

}  // namespace board
