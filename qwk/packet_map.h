// The packet map: which message of the board each message of the caller's
// last delivered packet is, so that a reply's reference (the packet's
// message number) finds the message it answers.
//
// The caller's map is "%sPKT%05u.MAP" of the module directory and the user
// number: an 8-byte head (the letters "VQPM", the packet's number as a
// 16-bit word, two zero bytes), then one 8-byte record per message of the
// packet in packet order: the area (16-bit), two zero bytes and the
// message's number in its area (32-bit), all little-endian.
//
// While a packet is built its map is "%sPKT%03u.$$$" of the module directory
// and the node; delivery renames it over the caller's map in one step, so
// a map is always whole and always the map of one delivered packet.
#pragma once

#include <cstdint>
#include <vector>

#include "host/door_file.h"

namespace qwk {

struct PacketMapEntry {
  uint16_t area = 0;
  uint32_t number = 0;
};

// Writes the map of the packet being built; the file is closed when the
// writer goes. A map that could not be written whole is deleted, so no
// delivery can take it for this packet's, and the packet is not sent.
class PacketMapWriter {
 public:
  // Starts the map of packet number serial (any earlier one of this node
  // is replaced).
  void Start(uint16_t serial);
  // The next message of the packet.
  void Add(uint16_t area, uint32_t number);
  // Closes the map. False when a write failed: the map is deleted and the
  // board's log names it.
  [[nodiscard]] bool Finish();

 private:
  DoorFile file_;
  bool failed_ = false;
};

// Deletes this node's map of a packet not delivered.
void DeletePacketMapDraft();

// The draft belongs to one build: it is deleted when the build starts and
// when it ends, whichever way. A delivered packet's draft has become the
// caller's map by then (also when the call ended during the transfer, whose
// call-end handler stores it before the build's frames unwind).
class PacketMapDraftScope {
 public:
  explicit PacketMapDraftScope(bool qwke) : qwke_(qwke) { Delete(); }
  ~PacketMapDraftScope() { Delete(); }
  PacketMapDraftScope(const PacketMapDraftScope&) = delete;
  PacketMapDraftScope& operator=(const PacketMapDraftScope&) = delete;

 private:
  void Delete() const {
    if (qwke_) DeletePacketMapDraft();
  }
  bool qwke_;
};

// Makes the map of the packet just delivered the caller's map. False when it
// could not be (the board's log names it); the caller's map stays as it was.
[[nodiscard]] bool CommitPacketMap();

// The caller's map when it is the map of packet serial; false (entries
// empty) when there is none, it is another packet's, or it is damaged.
bool ReadPacketMap(uint16_t serial, std::vector<PacketMapEntry>& entries);

}  // namespace qwk
