/*
 * Computes both CRCs a byte at a time through a 256-entry table built at compile time. The
 * lower-casing one folds each character on the way in, so the text is never copied.
 */
#include "board/jam/jam_crc.h"

#include <array>

namespace board::jam {
namespace {

constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t value = i;
    for (int bit = 0; bit < 8; ++bit) value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
    table[i] = value;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// Empty input returns the start value 0xFFFFFFFF, the same value as kNoCrc.
uint32_t Crc(std::string_view bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (char c : bytes) crc = kTable[(crc ^ static_cast<uint8_t>(c)) & 0xFF] ^ (crc >> 8);
  return crc;
}

uint32_t LowerCaseCrc(std::string_view text) {
  uint32_t crc = 0xFFFFFFFFu;
  for (char c : text) crc = kTable[(crc ^ static_cast<uint8_t>(LowerAscii(c))) & 0xFF] ^ (crc >> 8);
  return crc;
}

}  // namespace board::jam
