// "Create Mail & Download": builds, packs and sends a QWK packet, and stores
// the pointers, the packet number and the activity only once it arrived.
#pragma once

#include "qwk/packet_name.h"

void CreateMailAndDownload();

// The packet being built, and whether the QWKE key is on for it.
struct PacketBuild {
  PacketName name;
  bool qwke;
};

// The command's first steps, up to packing, as it runs them (the benchmark
// of the build runs them too): StartPacket takes the packet's number and
// deletes the previous packet; then, with the packet map's draft scope
// standing, WritePacket counts the selection and writes the packet's files.
// Each is false when the build ends there (the caller was told why).
bool StartPacket(PacketBuild& build);
bool WritePacket(const PacketBuild& build);
