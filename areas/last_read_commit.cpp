// Placeholder until the pointer bookkeeping lands.
#include "areas/last_read_commit.h"

void CommitLastRead() {}
int EndCommit() { return 0; }
