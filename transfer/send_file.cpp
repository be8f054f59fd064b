// Placeholder until transfers land.
#include "transfer/send_file.h"

int16_t SendFile(const char*, const char*) { return 0; }
