// Placeholder until the reply processor lands.
#include "rep/process_replies.h"

#include "host/host.h"

void ProcessReplies() {
  HostPrintf("\n\x07 Not available yet. Press \x03[Enter]\x07 to continue. \t");
}

int RemoveBusyFlag() { return 1; }
