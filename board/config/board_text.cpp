#include "board/config/board_text.h"

#include "board/terminal/cp437.h"
#include "host/control_bytes.h"

namespace board {

std::string StoredText(const BoardConfig& config, std::string_view given) {
  return config.utf8 ? Utf8ToCp437(given) : std::string(given);
}

std::string ShownText(const BoardConfig& config, std::string_view stored) {
  std::string shown = ReplaceControlBytes(stored, '?', true);
  return config.utf8 ? Cp437ToUtf8(shown) : shown;
}

bool HasControlBytes(std::string_view text) {
  for (char c : text)
    if (IsControlByte(static_cast<unsigned char>(c))) return true;
  return false;
}

}  // namespace board
