// Placeholder until the environment report and the virus probe land.
#include "door/environment_report.h"

int EnvironmentReport() { return 0; }
int MemoryVirusCheck() { return 0; }
