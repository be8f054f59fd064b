// Counts the selected areas into selectedAreaCount and, when show is
// nonzero, tells the caller and waits for Enter.
#pragma once

#include <cstdint>

void ShowSelectionSummary(uint8_t show);
