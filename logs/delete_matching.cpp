// Placeholder until the file utilities land.
#include "logs/delete_matching.h"

void DeleteMatching(const char*, const char*) {}
