// Waits for a key of the set while a clock shows the board's time.
#pragma once

#include <cstdint>

char WaitKeyWithClock(const char* keys, uint8_t showClock, int16_t clockColumn, int16_t clockRow,
                      uint8_t clockColour, int16_t index);
