// The packet's name and number: the Id key gives its stem, the Serial key
// the number of the last packet delivered.
#pragma once

#include <cstdint>

struct PacketName {
  char id[5];        // the Id key's first four characters
  uint16_t serial;   // this packet's number: Serial plus 1
};

// Reads Id and Serial. A missing Id tells the caller and returns false; a
// missing Serial is written as "1" at once and taken as 0.
bool ReadPacketName(PacketName& packet);

// "%s%d.QWK" of the stem and the number into name.
void FormatPacketFileName(const PacketName& packet, char* name, int size);

// Stores this packet's number as the last one delivered.
void StorePacketSerial(const PacketName& packet);
