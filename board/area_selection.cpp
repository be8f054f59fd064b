// Placeholder until the board's plain area selection lands.
#include "board/menu_functions.h"

namespace board {
int SelectAreasPlain(Call&) { return 0; }
}  // namespace board
