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

std::string PaddedShownText(const BoardConfig& config, std::string_view stored, size_t width) {
  std::string shown = ShownText(config, stored);
  // Every stored byte is one character: one byte in CP437, a lead byte
  // and its continuation bytes (10xxxxxx) in UTF-8.
  size_t characters = 0;
  for (char c : shown) characters += config.utf8 && (static_cast<unsigned char>(c) & 0xC0) == 0x80 ? 0 : 1;
  if (characters < width) shown.append(width - characters, ' ');
  return shown;
}

bool HasControlBytes(std::string_view text) {
  for (char c : text)
    if (IsControlByte(static_cast<unsigned char>(c))) return true;
  return false;
}

}  // namespace board
