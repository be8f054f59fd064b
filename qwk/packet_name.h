// The packet's name and number: the Id key gives its stem, the Serial key
// the number of the last packet delivered.
//
// Nodes build packets at the same time, so a build reserves its number
// first, under the lock file SERIAL.$$$ of the module directory (owned by
// the call, so a killed node's lock is taken over at once):
//   - a node whose last packet was not delivered takes that number again
//     while it stands above Serial (SER<node>.NUM in the module directory
//     holds it);
//   - otherwise the node takes one above Serial and above every other
//     node's standing reservation, and notes it in SER<node>.NUM.
// Delivery raises Serial to the packet's number, under the same lock, and
// never lowers it, then drops the node's reservation. So nodes building at
// once never share a number, and an undelivered packet leaves Serial as it
// was.
//
// The reservation is written whole before anything is built: a module
// directory that takes no lock or reservation makes no packet, since its
// number could not be stored once the caller has it. When Serial still
// cannot be stored after delivery, the reservation moves past the number
// instead, so that no later packet takes the number of one the caller holds.
#pragma once

#include <cstdint>

struct PacketName {
  char id[5];        // the Id key's first four characters
  uint16_t serial;   // this packet's number
};

// Reads Id and reserves the number. A missing Id, or a number that cannot be
// reserved or stored (the board's log says why), tells the caller and
// returns false; a missing Serial is written as "1" at once and taken as 0.
bool ReadPacketName(PacketName& packet);

// "%s%d.QWK" of the stem and the number into name.
void FormatPacketFileName(const PacketName& packet, char* name, int size);

// Stores this packet's number as the last one delivered. False when it could
// not be stored: the board's log says why, and the node's reservation has
// moved past the number where that could be written.
[[nodiscard]] bool StorePacketSerial(const PacketName& packet);
