// A single-line frame from (left, top) to (right, bottom) in colour.
#pragma once

#include <cstdint>

void DrawBox(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, uint8_t colour);
