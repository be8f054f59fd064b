// The light-bar list over the item table; returns "R" for a redraw or the
// upper-case hot key of the command chosen.
#pragma once

#include <cstdint>

char RunLightBar(uint8_t bracketColour, uint8_t hotKeyColour, uint8_t valueColour,
                 uint8_t showClock, uint8_t clockColumn, uint8_t clockRow, uint8_t clockColour);
