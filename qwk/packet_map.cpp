/*
 * Writes the draft map record by record while a packet is built, makes it the caller's map on
 * delivery, and reads it back by packet number. The builder calls Start, then Add once per message
 * in packet order, then Finish; CommitPacketMap belongs after a Finish that returned true. A
 * failed open or write is kept in failed_, so only Finish has to be checked.
 */
#include "qwk/packet_map.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "door/little_endian.h"
#include "door/module_path.h"
#include "host/host.h"

namespace qwk {
namespace {

constexpr char kSignature[4] = {'V', 'Q', 'P', 'M'};
constexpr int kRecordSize = 8;
// A packet holds at most this many messages (its count is 16-bit).
constexpr size_t kMostEntries = 0xFFFF;

std::string DraftPath() {
  char name[16];
  std::snprintf(name, sizeof name, "PKT%03u.$$$", HostData().nodeNumber);
  return ModulePath(name);
}
std::string CallersPath() {
  char name[16];
  std::snprintf(name, sizeof name, "PKT%05u.MAP", HostData().userNumber);
  return ModulePath(name);
}

}  // namespace

void PacketMapWriter::Start(uint16_t serial) {
  failed_ = !file_.Open(DraftPath().c_str(), kFileCreate);
  uint8_t head[kRecordSize] = {};
  std::memcpy(head, kSignature, sizeof kSignature);
  PutLittleEndian16(head + 4, serial);
  if (file_.Write(head, sizeof head) != sizeof head) failed_ = true;
}

void PacketMapWriter::Add(uint16_t area, uint32_t number) {
  uint8_t record[kRecordSize] = {};
  PutLittleEndian16(record, area);
  // Area 3 with message 70000 becomes the bytes 03 00 00 00 70 11 01 00.
  PutLittleEndian32(record + 4, number);
  if (file_.Write(record, sizeof record) != sizeof record) failed_ = true;
}

bool PacketMapWriter::Finish() {
  // Closing comes first, so the draft is no longer open when it is deleted here or renamed by
  // CommitPacketMap.
  file_.Close();
  if (!failed_) return true;
  DeletePacketMapDraft();
  HostLog(0, ("Create Mail: no packet, its packet map " + DraftPath() + " cannot be written").c_str());
  return false;
}

void DeletePacketMapDraft() { HostFileDelete(DraftPath().c_str()); }

bool CommitPacketMap() {
  if (HostFileRename(DraftPath().c_str(), CallersPath().c_str()) == 0) return true;
  HostLog(0, ("Create Mail: packet map " + DraftPath() + " cannot be stored as " + CallersPath()).c_str());
  DeletePacketMapDraft();
  return false;
}

bool ReadPacketMap(uint16_t serial, std::vector<PacketMapEntry>& entries) {
  entries.clear();
  DoorFile file(CallersPath().c_str(), kFileRead);
  uint8_t record[kRecordSize];
  if (file.Read(record, sizeof record) != sizeof record ||
      std::memcmp(record, kSignature, sizeof kSignature) != 0 ||
      LittleEndian16(record + 4) != serial)
    return false;
  int got;
  while ((got = file.Read(record, sizeof record)) == sizeof record) {
    if (entries.size() == kMostEntries) break;
    entries.push_back({LittleEndian16(record), LittleEndian32(record + 4)});
  }
  // A whole map ends with got at 0. With 20 bytes after the head, two entries are read, then got
  // is 4 and both are dropped.
  if (got != 0 && entries.size() < kMostEntries) {  // a torn record: the map is damaged
    entries.clear();
    return false;
  }
  return true;
}

}  // namespace qwk
