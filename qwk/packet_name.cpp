#include "qwk/packet_name.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <strings.h>

#include "door/config_keys.h"
#include "door/door_state.h"
#include "door/module_path.h"
#include "host/door_file.h"
#include "host/host.h"
#include "logs/module_lock.h"
#include "logs/remove_ini_lines.h"

namespace {

constexpr const char* kSerialLock = "SERIAL.$$$";
constexpr const char* kSerialGuarded = "the packet numbers";
constexpr uint32_t kSerialLockStepMs = 100;
constexpr const char* kReservationPattern = "SER*.NUM";

// Serial read as a decimal number; what is not a number counts as 0, and a
// value beyond the 16-bit range stops at its top.
uint16_t SerialValue(const char* text) {
  char* end = nullptr;
  unsigned long value = std::strtoul(text, &end, 10);
  if (end == text) return 0;
  return value > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(value);
}

// The number after value; it stops at its top instead of wrapping to 0.
uint16_t After(uint16_t value) { return value < 0xFFFF ? static_cast<uint16_t>(value + 1) : value; }

bool ReadStoredSerial(uint16_t& stored) {
  char serial[kKeySerial.bufferSize];
  if (!ReadConfig(kKeySerial, serial)) return false;
  stored = SerialValue(serial);
  return true;
}

// This node's reservation file, "SER<node>.NUM" in the module directory.
struct Reservation {
  char name[16];
  std::string path;
};
Reservation OwnReservation() {
  Reservation own;
  std::snprintf(own.name, sizeof own.name, "SER%03d.NUM", HostData().nodeNumber);
  own.path = ModulePath(own.name);
  return own;
}

// The number a reservation file holds; 0 when it holds none.
uint16_t ReadReservation(const char* path) {
  DoorFile file(path, kFileRead);
  char text[8] = {};
  return file.Read(text, sizeof text - 1) > 0 ? SerialValue(text) : 0;
}

// The highest number another node has reserved above stored.
uint16_t HighestOtherReservation(uint16_t stored, const char* ownName) {
  uint16_t highest = stored;
  for (DirectorySearch search(ModulePath(kReservationPattern).c_str()); search.Found();
       search.Next()) {
    if (strcasecmp(search.Current().name, ownName) == 0) continue;
    uint16_t reserved = ReadReservation(ModulePath(search.Current().name).c_str());
    if (reserved > highest) highest = reserved;
  }
  return highest;
}

// This node's number for the packet it builds now; called under the lock.
uint16_t ReserveNumber(uint16_t stored) {
  Reservation own = OwnReservation();
  uint16_t reserved = ReadReservation(own.path.c_str());
  if (reserved > stored) return reserved;  // the undelivered packet's number again
  uint16_t number = After(HighestOtherReservation(stored, own.name));
  DoorFile file(own.path.c_str(), kFileCreate);
  file.WriteFormatted("%u\r\n", static_cast<unsigned>(number));
  return number;
}

}  // namespace

bool ReadPacketName(PacketName& packet) {
  char id[kKeyId.bufferSize];
  if (!ReadConfig(kKeyId, id)) {
    HostPrintf("\x07Qwk Identification Prefix not found !\n\n\x07Press \x03[Enter]\x07 to continue. \t");
    return false;
  }
  std::snprintf(packet.id, sizeof packet.id, "%.4s", id);

  ModuleLock lock(kSerialLock, kSerialGuarded, kSerialLockStepMs);
  uint16_t stored = 0;
  if (!ReadStoredSerial(stored)) HostIniWrite(Door().iniBase, kKeySerial.name, "1");
  packet.serial = ReserveNumber(stored);
  return true;
}

void FormatPacketFileName(const PacketName& packet, char* name, int size) {
  std::snprintf(name, static_cast<size_t>(size), "%s%d.QWK", packet.id, packet.serial);
}

void StorePacketSerial(const PacketName& packet) {
  ModuleLock lock(kSerialLock, kSerialGuarded, kSerialLockStepMs);
  RemoveIniLines("Serial");
  uint16_t stored = 0;
  if (!ReadStoredSerial(stored) || packet.serial > stored) {
    char value[8];
    std::snprintf(value, sizeof value, "%d", packet.serial);
    HostIniWrite(Door().iniBase, kKeySerial.name, value);
  }
  Reservation own = OwnReservation();
  if (ReadReservation(own.path.c_str()) == packet.serial) HostFileDelete(own.path.c_str());
}
