// The PC character set (code page 437) and its Unicode form: the console
// sends CP437 text as UTF-8 to terminals that want it, and the test
// terminal turns that UTF-8 back into CP437 through the same table. A board
// that runs in UTF-8 takes names and texts in as UTF-8 and stores them as
// CP437, the character set of every record, base and packet.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace board {

// Unicode code point of each CP437 byte from 0x80 to 0xFF.
extern const std::array<char16_t, 128> kCp437UpperHalf;

// Appends the UTF-8 form of one printable CP437 byte (0x20-0x7E stay as
// they are).
void AppendCp437AsUtf8(std::string& out, uint8_t character);

// The CP437 byte that shows a code point: ASCII as itself, the upper half
// through the table; -1 when CP437 has no such character.
int Cp437FromUnicode(uint32_t codePoint);

// The CP437 form of a UTF-8 text: each character as its CP437 byte, "?" for
// one that CP437 cannot hold, and "?" for each broken or overlong sequence.
std::string Utf8ToCp437(std::string_view utf8);

// The UTF-8 form of a CP437 text, byte for byte (ASCII stays as it is).
std::string Cp437ToUtf8(std::string_view cp437);

}  // namespace board
