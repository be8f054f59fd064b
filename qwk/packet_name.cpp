#include "qwk/packet_name.h"

#include <cstdio>
#include <cstdlib>

#include "door/config_keys.h"
#include "door/door_state.h"
#include "host/host.h"
#include "logs/remove_ini_lines.h"

namespace {
// Serial read as a decimal number; what is not a number counts as 0, and a
// value beyond the 16-bit range stops at its top.
uint16_t SerialValue(const char* text) {
  char* end = nullptr;
  unsigned long value = std::strtoul(text, &end, 10);
  if (end == text) return 0;
  return value > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(value);
}
}  // namespace

bool ReadPacketName(PacketName& packet) {
  char id[kKeyId.bufferSize];
  if (!ReadConfig(kKeyId, id)) {
    HostPrintf("\x07Qwk Identification Prefix not found !\n\n\x07Press \x03[Enter]\x07 to continue. \t");
    return false;
  }
  std::snprintf(packet.id, sizeof packet.id, "%.4s", id);

  char serial[kKeySerial.bufferSize];
  uint16_t stored = 0;
  if (ReadConfig(kKeySerial, serial))
    stored = SerialValue(serial);
  else
    HostIniWrite(Door().iniBase, kKeySerial.name, "1");
  // The number stops at its top instead of wrapping to 0.
  packet.serial = stored < 0xFFFF ? static_cast<uint16_t>(stored + 1) : stored;
  return true;
}

void FormatPacketFileName(const PacketName& packet, char* name, int size) {
  std::snprintf(name, static_cast<size_t>(size), "%s%d.QWK", packet.id, packet.serial);
}

void StorePacketSerial(const PacketName& packet) {
  RemoveIniLines("Serial");
  char value[8];
  std::snprintf(value, sizeof value, "%d", packet.serial);
  HostIniWrite(Door().iniBase, kKeySerial.name, value);
}
