// A new board's directories and files, as `init` and the demo board make
// them: board.cfg, system/ (PROTOCOL.PRO and the text it is written from),
// module/ (VELQUIN.INI and what the door keeps; the door itself is the
// installed one), msgbase/, upload/, screens/ (the ANSI
// directory), readers/ and node1/.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "board/config/board_config.h"

namespace board {

struct NewBoard {
  std::string directory;    // made when missing
  std::string boardConfig;  // the text of board.cfg
  // VELQUIN.INI values beyond the table's start values; UploadPath and
  // ANSI name the board's upload/ and screens/ unless given here.
  std::vector<std::pair<std::string, std::string>> doorSettings;
  std::string data;         // the data directory: protocols.txt
  // Runs once the files are in place and board.cfg has loaded; false (with
  // the error set) leaves the board unfinished.
  std::function<bool(const BoardConfig&, std::string&)> fill;
};

// Makes the board. board.cfg comes last, so a board that failed half way
// has none (and is made again by the next try). False with one error line.
bool MakeBoard(const NewBoard& board, std::string& error);

}  // namespace board
