// Placeholder until the area selection screen lands.
#include "areas/select_areas.h"

int SelectAreas() { return 0; }
