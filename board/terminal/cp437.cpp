#include "board/terminal/cp437.h"

namespace board {

const std::array<char16_t, 128> kCp437UpperHalf = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 0x88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 0x98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 0xA8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 0xB8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 0xC8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 0xD8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // 0xE8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // 0xF8
};

void AppendCp437AsUtf8(std::string& out, uint8_t character) {
  if (character < 0x80) {
    out += static_cast<char>(character);
    return;
  }
  // Every code point of the upper half lies below 0x10000: two or three bytes.
  uint32_t point = kCp437UpperHalf[character - 0x80];
  if (point < 0x800) {
    out += static_cast<char>(0xC0 | (point >> 6));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (point >> 12));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

int Cp437FromUnicode(uint32_t codePoint) {
  if (codePoint < 0x80) return static_cast<int>(codePoint);
  for (size_t i = 0; i < kCp437UpperHalf.size(); ++i)
    if (kCp437UpperHalf[i] == codePoint) return static_cast<int>(0x80 + i);
  return -1;
}

namespace {

// Reads the UTF-8 sequence at the start of text (its first byte is 0x80 or
// above): its length, and its code point, or -1 when it is broken, overlong
// or a surrogate. A broken sequence is as long as its lead byte and the
// continuation bytes that follow it.
size_t DecodeUtf8(std::string_view text, int32_t& point) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  uint8_t lead = byte(0);
  size_t wanted = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  size_t length = 1;
  uint32_t value = lead & (0x7F >> wanted);
  if (lead >= 0xC0)
    for (; length < wanted && length < text.size() && (byte(length) & 0xC0) == 0x80; ++length)
      value = (value << 6) | (byte(length) & 0x3F);
  bool whole = lead >= 0xC2 && lead <= 0xF4 && length == wanted;
  bool overlong = (wanted == 3 && value < 0x800) || (wanted == 4 && value < 0x10000);
  bool surrogate = value >= 0xD800 && value <= 0xDFFF;
  point = whole && !overlong && !surrogate && value <= 0x10FFFF ? static_cast<int32_t>(value) : -1;
  return length;
}

}  // namespace

std::string Utf8ToCp437(std::string_view utf8) {
  std::string cp437;
  cp437.reserve(utf8.size());
  size_t at = 0;
  while (at < utf8.size()) {
    uint8_t byte = static_cast<uint8_t>(utf8[at]);
    if (byte < 0x80) {
      cp437 += static_cast<char>(byte);
      ++at;
      continue;
    }
    int32_t point = -1;
    at += DecodeUtf8(utf8.substr(at), point);
    int character = point < 0 ? -1 : Cp437FromUnicode(static_cast<uint32_t>(point));
    cp437 += character < 0 ? '?' : static_cast<char>(character);
  }
  return cp437;
}

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string utf8;
  utf8.reserve(cp437.size());
  for (char byte : cp437) AppendCp437AsUtf8(utf8, static_cast<uint8_t>(byte));
  return utf8;
}

}  // namespace board
