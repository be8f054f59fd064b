// Placeholder until the packet builder lands.
#include "qwk/create_mail_and_download.h"

#include "host/host.h"

void CreateMailAndDownload() {
  HostPrintf("\n\x07 Not available yet. Press \x03[Enter]\x07 to continue. \t");
}
