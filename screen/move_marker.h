// Moves the position marker to entry index of the item table.
#pragma once

#include <cstdint>

void MoveMarker(uint8_t index);
