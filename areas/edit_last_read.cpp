// Placeholder until the pointer editor lands.
#include "areas/edit_last_read.h"

int EditLastRead() { return 0; }
