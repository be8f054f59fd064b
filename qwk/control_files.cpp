#include "qwk/control_files.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "areas/area_filter.h"
#include "door/config_keys.h"
#include "door/door_state.h"
#include "host/host.h"

namespace {

// A text field of a host record, read no further than its size.
int Bounded(const char* field, size_t size) {
  return static_cast<int>(strnlen(field, size));
}

}  // namespace

void WriteDoorId() {
  DoorFile doorId(kDoorIdFile, kFileCreateText);
  doorId.WriteText("DOOR = Velquin\n");
  doorId.WriteFormatted("VERSION = %s\n", Door().versionText);
  doorId.WriteText("SYSTEM = ProBoard\n");
  doorId.WriteText("CONTROLNAME = TARNIXQWK\n");
  doorId.WriteText("CONTROLTYPE = ADD\n");
  doorId.WriteText("CONTROLTYPE = DROP\n");
  doorId.WriteText("MIXEDCASE = YES\n");
}

bool ReadListAll() { return ConfigSaysYes(kKeyAllAreas); }

bool WriteControlHead(DoorFile& control, const PacketName& packet, bool listAll) {
  if (!control.Open(kControlFile, kFileCreateText)) return false;
  const HostConfig& config = BoardConfig();
  const HostDataBlock& data = HostData();
  char where[kKeyWhere.bufferSize];
  char phone[kKeyPhone.bufferSize];
  ReadConfig(kKeyWhere, where);
  ReadConfig(kKeyPhone, phone);

  control.WriteFormatted("%.*s\n", Bounded(config.boardName, sizeof config.boardName),
                 config.boardName);
  control.WriteFormatted("%s\n", where);
  control.WriteFormatted("%s\n", phone);
  control.WriteFormatted("%.*s, sysop\n", Bounded(config.sysopName, sizeof config.sysopName),
                 config.sysopName);
  control.WriteFormatted("%u ,%s%u\n", packet.serial, packet.id, packet.serial);
  // Month, day and four-digit year, then the time of day.
  control.WriteFormatted("%02d-%02d-%04d,%02d:%02d:%02d\n", data.date[1], data.date[0],
                 1900 + data.date[2], data.time[0], data.time[1], data.time[2]);
  const UserRecord& user = CurrentUser();
  control.WriteFormatted("%.*s\n", Bounded(user.name, sizeof user.name), user.name);
  control.WriteText("\n0\n0\n");
  int listed = listAll ? CountListableAreas() : Door().selectedAreaCount;
  control.WriteFormatted("%d\n", listed - 1);
  return true;
}

void WriteControlArea(DoorFile& control, int area, const char* qwkTag) {
  control.WriteFormatted("%d\n", area);
  control.WriteFormatted("%s\n", qwkTag);
}

void WriteAreaFlags(DoorFile& toReader, int area, const AreaRecord& record, bool selected) {
  char flags[8];
  int length = 0;
  if (selected) flags[length++] = 'a';
  if (record.messageKind == 1) flags[length++] = 'P';
  if (record.messageKind == 2 || record.messageKind == 3) flags[length++] = 'O';
  if (record.areaFlags & kAreaFlagNetwork) flags[length++] = 'E';
  flags[length] = '\0';
  // An area with no flag at all (neither selected nor of a kind a flag
  // names) gets no line: readers skip "AREA n " and take such an area as
  // a plain one not selected.
  if (length > 0) toReader.WriteFormatted("AREA %d %s\n", area, flags);
}

void WriteControlTail(DoorFile& control) {
  control.WriteText("INTRO.ANS\n");
  control.WriteText("NEWS.ANS\n");
  control.WriteText("GOODBYE.ANS\n");
  control.Close();
}
