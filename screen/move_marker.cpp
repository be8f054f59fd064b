// Placeholder until the screen toolkit lands.
#include "screen/move_marker.h"

void MoveMarker(uint8_t) {}
