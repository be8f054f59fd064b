// The door's entry: start-up, the main menu, and the exit steps.
#pragma once

#include <cstdint>

// Called by the board with three words, which it ignores; returns 0.
int DoorEntry(uint16_t, uint16_t, uint16_t);

// The exit steps: the farewell (when asked for and "End" allows it), then
// the key handler removed and the board's put back.
void RunExitSteps(bool withFarewell);
