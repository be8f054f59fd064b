// Placeholder until the activity log lands.
#include "logs/activity_log.h"

void WriteActivity(uint8_t, uint16_t, const char*) {}
void ActivityViewer() {}
