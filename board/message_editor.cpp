// Placeholder until the board's message editor lands.
#include "board/menu_functions.h"

namespace board {
int WriteMessage(Call&, const std::string&) { return 0; }
}  // namespace board
