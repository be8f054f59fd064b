// Placeholder until the file utilities land.
#include "logs/remove_ini_lines.h"

void RemoveIniLines(const char*) {}
