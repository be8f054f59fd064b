#include "qwk/packet_name.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// A reservation's text: as the door writes it, or the first bytes of the file.
struct ReservationText {
  char bytes[8];
  int length;
  bool operator==(const ReservationText& other) const {
    return length == other.length && std::memcmp(bytes, other.bytes, static_cast<size_t>(length)) == 0;
  }
};
ReservationText TextOf(uint16_t number) {
  ReservationText text{};
  text.length = std::snprintf(text.bytes, sizeof text.bytes, "%u\r\n", static_cast<unsigned>(number));
  return text;
}

// The number a reservation file holds; 0 when it holds none. held, when
// given, gets the file's first bytes (the whole of a reservation the door
// wrote).
uint16_t ReadReservation(const char* path, ReservationText* held = nullptr) {
  DoorFile file(path, kFileRead);
  ReservationText text{};
  text.length = std::max(file.Read(text.bytes, sizeof text.bytes - 1), 0);
  if (held) *held = text;
  return text.length > 0 ? SerialValue(text.bytes) : 0;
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

// Writes this node's reservation whole; false when it cannot be.
bool WriteReservation(const Reservation& own, uint16_t number) {
  ReservationText text = TextOf(number);
  DoorFile file(own.path.c_str(), kFileCreate);
  return file.Write(text.bytes, text.length) == text.length;
}

void LogLine(const std::string& line) { HostLog(0, line.c_str()); }

// This node's number for the packet it builds now, written into its
// reservation; called under the lock. The undelivered packet's number is
// not written again when the file holds it already as the door writes it:
// emptying and rewriting the file would cost the disk a write and the
// freeing of its block, for the same bytes. False when the reservation
// cannot be written.
bool ReserveNumber(uint16_t stored, uint16_t& number) {
  Reservation own = OwnReservation();
  ReservationText held{};
  uint16_t reserved = ReadReservation(own.path.c_str(), &held);
  number = reserved > stored ? reserved : After(HighestOtherReservation(stored, own.name));
  if (held == TextOf(number)) return true;
  if (WriteReservation(own, number)) return true;
  LogLine("Create Mail: no packet, its number cannot be reserved: " + own.path + " cannot be written");
  return false;
}

// Raises Serial to number; true when Serial holds it or a higher one.
bool WriteSerial(uint16_t number) {
  RemoveIniLines("Serial");
  uint16_t stored = 0;
  if (ReadStoredSerial(stored) && number <= stored) return true;
  char value[8];
  std::snprintf(value, sizeof value, "%d", number);
  return HostIniWrite(Door().iniBase, kKeySerial.name, value) != 0;
}

// A delivered packet whose number is not in Serial: the node's reservation
// takes the next free number, so that no later packet takes this one.
void RetireNumber(uint16_t number) {
  Reservation own = OwnReservation();
  uint16_t stored = 0;
  ReadStoredSerial(stored);
  uint16_t next = After(std::max(number, HighestOtherReservation(stored, own.name)));
  if (WriteReservation(own, next))
    LogLine("Create Mail: packet number " + std::to_string(number) +
            " is not used again, this node's next packet is " + std::to_string(next));
  else
    LogLine("Create Mail: packet number " + std::to_string(number) + " may be used again: " +
            own.path + " cannot be written");
}

}  // namespace

bool ReadPacketName(PacketName& packet) {
  char id[kKeyId.bufferSize];
  if (!ReadConfig(kKeyId, id)) {
    HostPrintf("\x07Qwk Identification Prefix not found !\n\n\x07Press \x03[Enter]\x07 to continue. \t");
    return false;
  }
  std::snprintf(packet.id, sizeof packet.id, "%.4s", id);

  bool reserved = false;
  {
    ModuleLock lock(kSerialLock, kSerialGuarded, kLockStepMs);
    uint16_t stored = 0;
    if (!lock.Held()) {
      LogLine("Create Mail: no packet, its number cannot be reserved: " + ModulePath(kSerialLock) +
              " cannot be taken");
    } else if (!ReadStoredSerial(stored) && HostIniWrite(Door().iniBase, kKeySerial.name, "1") == 0) {
      LogLine("Create Mail: no packet, Serial cannot be written to " + ModulePath("VELQUIN.INI"));
    } else {
      reserved = ReserveNumber(stored, packet.serial);
    }
  }
  if (!reserved)
    HostPrintf("\x11 * ERROR \x07: The packet number cannot be stored, no packet is made !\n\n"
               "\x07Press \x03[Enter]\x07 to continue. \t");
  return reserved;
}

void FormatPacketFileName(const PacketName& packet, char* name, int size) {
  std::snprintf(name, static_cast<size_t>(size), "%s%d.QWK", packet.id, packet.serial);
}

bool StorePacketSerial(const PacketName& packet) {
  ModuleLock lock(kSerialLock, kSerialGuarded, kLockStepMs);
  if (lock.Held() && WriteSerial(packet.serial)) {
    Reservation own = OwnReservation();
    if (ReadReservation(own.path.c_str()) == packet.serial) HostFileDelete(own.path.c_str());
    return true;
  }
  LogLine("Create Mail: Serial " + std::to_string(packet.serial) + " cannot be stored in " +
          ModulePath("VELQUIN.INI") +
          (lock.Held() ? std::string() : " (" + ModulePath(kSerialLock) + " cannot be taken)"));
  RetireNumber(packet.serial);
  return false;
}
