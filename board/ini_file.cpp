// Placeholder: replaced by the configuration files' own work.
#include "board/ini_file.h"

namespace board {
bool IniRead(const std::string&, const std::string&, char* buffer, int) { buffer[0] = 0; return false; }
bool IniWrite(const std::string&, const std::string&, const std::string&) { return false; }
}  // namespace board
