// The CRC the JAM base keeps of names and message ids: CRC-32 over the
// reflected polynomial 0xEDB88320, started at 0xFFFFFFFF and, unlike the
// usual CRC-32, not inverted at the end ("123456789" gives 0x340BC6D9).
#pragma once

#include <cstdint>
#include <string_view>

namespace board::jam {

uint32_t Crc(std::string_view bytes);

// The CRC of a text with A-Z lower-cased first, as names are kept.
uint32_t LowerCaseCrc(std::string_view text);

}  // namespace board::jam
