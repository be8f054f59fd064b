// The PC character set (code page 437) and its Unicode form: the console
// sends CP437 text as UTF-8 to terminals that want it, and the test
// terminal turns that UTF-8 back into CP437 through the same table.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace board {

// Unicode code point of each CP437 byte from 0x80 to 0xFF.
extern const std::array<char16_t, 128> kCp437UpperHalf;

// Appends the UTF-8 form of one printable CP437 byte (0x20-0x7E stay as
// they are).
void AppendCp437AsUtf8(std::string& out, uint8_t character);

// The CP437 byte that shows a code point: ASCII as itself, the upper half
// through the table; -1 when CP437 has no such character.
int Cp437FromUnicode(uint32_t codePoint);

}  // namespace board
