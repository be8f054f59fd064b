// Texts that other callers typed (names, addressees, file names), as they
// may be shown: a byte the board would act on (a colour code, a clear
// screen, a back-space, a wait for Enter) is shown as ".", so such a text
// cannot drive anyone's screen.
#pragma once

#include <string>
#include <string_view>

inline std::string ShownText(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '.';
  }
  return shown;
}
