// Commits the packet's last-read pointers once the packet has reached the
// caller, for every selected area of the whole range 1 to 8192, so that no
// message of a delivered packet comes again in the next one.
#include "areas/last_read_commit.h"

#include "areas/area_filter.h"
#include "door/door_state.h"
#include "host/host.h"
#include "logs/activity_log.h"

void CommitLastRead() {
  const DoorState& door = Door();
  const uint32_t user = HostData().userNumber;
  AreaRecord record;
  for (int area = NextAreaBit(0); area != 0; area = NextAreaBit(area))
    if (ReadSelectedArea(area, record))
      HostSetLastRead(static_cast<uint16_t>(area), user, door.pendingLastRead[area]);
}

int EndCommit() {
  const DoorState& door = Door();
  // The transfer had not completed: every pointer stays as it was.
  if (CurrentUser().downloadCount == door.downloadsBefore) return 0;
  CommitLastRead();
  WriteActivity(kActivityPacket, door.packetCount, "");
  return 1;
}
