// Placeholder: replaced by the outside programs' own work.
#include "board/outside_programs.h"

namespace board {
ProgramResult RunProgram(const std::string&, ProgramContext&) { return ProgramResult{1, false}; }
int ReceiveUpload(const std::string&, ProgramContext&) { return 0; }
}  // namespace board
