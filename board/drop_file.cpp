// Placeholder: replaced by the drop files' own work.
#include "board/drop_file.h"

namespace board {
bool ReadDropFile(const std::string& path, DropInfo&, std::string& error) {
  error = path + ": not read yet";
  return false;
}
}  // namespace board
