#include "qwk/control_files.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "areas/area_filter.h"
#include "door/config_keys.h"
#include "door/door_state.h"
#include "host/host.h"

namespace {

// Writes one formatted line piece; texts here are short and bounded.
void WriteFormatted(DoorFile& file, const char* format, ...) __attribute__((format(printf, 2, 3)));
void WriteFormatted(DoorFile& file, const char* format, ...) {
  char text[160];
  va_list values;
  va_start(values, format);
  int length = std::vsnprintf(text, sizeof text, format, values);
  va_end(values);
  if (length < 0) return;
  if (length >= static_cast<int>(sizeof text)) length = sizeof text - 1;
  file.Write(text, length);
}

// A text field of a host record, read no further than its size.
int Bounded(const char* field, size_t size) {
  return static_cast<int>(strnlen(field, size));
}

}  // namespace

void WriteDoorId() {
  DoorFile doorId(kDoorIdFile, kFileCreateText);
  doorId.WriteText("DOOR = Velquin\n");
  WriteFormatted(doorId, "VERSION = %s\n", Door().versionText);
  doorId.WriteText("SYSTEM = ProBoard\n");
  doorId.WriteText("CONTROLNAME = TARNIXQWK\n");
  doorId.WriteText("CONTROLTYPE = ADD\n");
  doorId.WriteText("CONTROLTYPE = DROP\n");
  doorId.WriteText("MIXEDCASE = YES\n");
}

bool ReadListAll() {
  char value[kKeyAllAreas.bufferSize];
  ReadConfigUpper(kKeyAllAreas, value);
  return std::strcmp(value, "YES") == 0;
}

bool WriteControlHead(DoorFile& control, const PacketName& packet, bool listAll) {
  if (!control.Open(kControlFile, kFileCreateText)) return false;
  const HostConfig& config = BoardConfig();
  const HostDataBlock& data = HostData();
  char where[kKeyWhere.bufferSize];
  char phone[kKeyPhone.bufferSize];
  ReadConfig(kKeyWhere, where);
  ReadConfig(kKeyPhone, phone);

  WriteFormatted(control, "%.*s\n", Bounded(config.boardName, sizeof config.boardName),
                 config.boardName);
  WriteFormatted(control, "%s\n", where);
  WriteFormatted(control, "%s\n", phone);
  WriteFormatted(control, "%.*s, sysop\n", Bounded(config.sysopName, sizeof config.sysopName),
                 config.sysopName);
  WriteFormatted(control, "%u ,%s%u\n", packet.serial, packet.id, packet.serial);
  // Month, day and four-digit year, then the time of day.
  WriteFormatted(control, "%02d-%02d-%04d,%02d:%02d:%02d\n", data.date[1], data.date[0],
                 1900 + data.date[2], data.time[0], data.time[1], data.time[2]);
  const UserRecord& user = CurrentUser();
  WriteFormatted(control, "%.*s\n", Bounded(user.name, sizeof user.name), user.name);
  control.WriteText("\n0\n0\n");
  int listed = listAll ? CountListableAreas() : Door().selectedAreaCount;
  WriteFormatted(control, "%d\n", listed - 1);
  return true;
}

void WriteControlArea(DoorFile& control, int area, const char* qwkTag) {
  WriteFormatted(control, "%d\n", area);
  WriteFormatted(control, "%s\n", qwkTag);
}

void WriteControlTail(DoorFile& control) {
  control.WriteText("INTRO.ANS\n");
  control.WriteText("NEWS.ANS\n");
  control.WriteText("GOODBYE.ANS\n");
  control.Close();
}
