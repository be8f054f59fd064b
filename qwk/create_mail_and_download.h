// "Create Mail & Download": builds, packs and sends a QWK packet, and stores
// the pointers, the packet number and the activity only once it arrived.
#pragma once

void CreateMailAndDownload();
