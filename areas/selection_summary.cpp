// Placeholder until the selection summary lands: counts silently.
#include "areas/selection_summary.h"

#include "areas/area_filter.h"
#include "door/door_state.h"

void ShowSelectionSummary(uint8_t) {
  uint16_t count = 0;
  AreaRecord record;
  for (int area = 1; area <= kHighestArea; ++area)
    if (ReadSelectedArea(area, record)) ++count;
  Door().selectedAreaCount = count;
}
