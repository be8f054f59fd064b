#include "board/config/board_text.h"

#include "board/terminal/cp437.h"

namespace board {

std::string StoredText(const BoardConfig& config, std::string_view given) {
  return config.utf8 ? Utf8ToCp437(given) : std::string(given);
}

std::string ShownText(const BoardConfig& config, std::string_view stored) {
  std::string shown;
  for (char c : stored) {
    unsigned char byte = static_cast<unsigned char>(c);
    shown += (byte < 0x20 && c != '\t') || byte == 0x7F ? '?' : c;
  }
  return config.utf8 ? Cp437ToUtf8(shown) : shown;
}

bool HasControlBytes(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

}  // namespace board
