// Placeholder: replaced by the board config's own work.
#include "board/board_config.h"

namespace board {
bool LoadBoardConfig(const std::string& path, BoardConfig&, std::string& error) {
  error = path + ": not read yet";
  return false;
}
std::string NodeDirectory(const BoardConfig& config, int) { return config.nodeDirectory; }
}  // namespace board
