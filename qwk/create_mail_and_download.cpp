// "Create Mail & Download", step by step: clear out the previous packet,
// write the control files and the messages, pack them, send the archive,
// and only once it has arrived store the pointers, the packet number and
// the activity record.
#include "qwk/create_mail_and_download.h"

#include <cstdio>
#include <cstring>

#include "areas/area_filter.h"
#include "areas/last_read_commit.h"
#include "areas/selection_summary.h"
#include "door/config_keys.h"
#include "door/door_state.h"
#include "door/main_menu.h"
#include "host/door_file.h"
#include "host/host.h"
#include "logs/activity_log.h"
#include "logs/delete_matching.h"
#include "qwk/control_files.h"
#include "qwk/message_export.h"
#include "qwk/packet_map.h"
#include "qwk/packet_name.h"
#include "qwk/packing.h"
#include "transfer/send_file.h"

namespace {

// Both in one search of the current directory.
void DeletePreviousPacket() {
  DeleteMatchingAny({"*.QWK", kMessagesFile, kControlFile, "*.NDX", kPersonalIndexFile, "NEWFILES.DAT",
                     kDoorIdFile, "SESSION.TXT", kToReaderFile, kPatchedMessagesFile},
                    "");
}

void DeletePacketWorkFiles() {
  DeleteMatchingAny({"*.NDX", kDoorIdFile, kMessagesFile, kControlFile, kToReaderFile}, "");
}

// Writes DOOR.ID, CONTROL.DAT and the messages. False when the build ends.
bool WritePacketFiles(const PacketBuild& build) {
  WriteDoorId();
  bool listAll = ReadListAll();
  DoorFile control;
  if (!WriteControlHead(control, build.name, listAll)) {
    HostPrintf("\n\n\x11* ERROR \x07: The packet files could not be written.\n\n"
               "\x07Press \x03[Enter]\x07 to continue. \t");
    return false;
  }
  if (ExportMessages(control, listAll, build.qwke, build.name.serial) != ExportResult::kDone)
    return false;
  WriteControlTail(control);
  return true;
}

// Stores what marks the packet as delivered: its number, then its map. The
// map follows the number, so the caller's map is always that of a stored
// number; a number not stored takes no map. False when either could not be
// stored (the board's log says which).
bool StoreNumberAndMap(const PacketBuild& build) {
  if (!StorePacketSerial(build.name)) {
    if (build.qwke) qwk::DeletePacketMapDraft();
    return false;
  }
  return !build.qwke || qwk::CommitPacketMap();
}

void LogPointersKept(const PacketBuild& build) {
  char line[128];
  std::snprintf(line, sizeof line,
                "Create Mail: packet %s%d not recorded as delivered, last-read pointers kept: "
                "its messages come again",
                build.name.id, build.name.serial);
  HostLog(0, line);
}

// Stores what a delivered packet changes: its number, the caller's packet
// map, the pointers and the activity record. The pointers move only once
// the number and the map are stored; otherwise they stay, so the messages
// come again in the next packet, and false.
bool StoreDelivery(const PacketBuild& build) {
  if (!StoreNumberAndMap(build)) {
    LogPointersKept(build);
    return false;
  }
  CommitLastRead();
  WriteActivity(kActivityPacket, Door().packetCount, "");
  return true;
}

void ShowNotStored() {
  HostPrintf("\n\n\x11 * ERROR \x07: The packet could not be recorded as delivered: its messages "
             "come again in your next packet.\n\n");
}

// The packet's size in bytes once packing is done; 0 when there is no
// packet file.
uint32_t PacketFileSize(const char* fileName) {
  DirectorySearch found(fileName);
  return found.Found() ? found.Current().size : 0;
}

// A packet that does not count against the caller's downloads gives back
// its kilobytes, worked out as the transfer counts them (downloadKb may
// have stopped at its top); the counter stops at 0.
void GiveBackKilobytes(uint32_t packetSize) {
  char count[kKeyCount.bufferSize];
  bool found = ReadConfigUpper(kKeyCount, count);
  if (found && std::strcmp(count, "NO") != 0) return;
  UserRecord& user = CurrentUser();
  uint32_t kilobytes = packetSize / 1024;
  user.countedDownloadKb = user.countedDownloadKb >= kilobytes
                               ? static_cast<uint16_t>(user.countedDownloadKb - kilobytes)
                               : 0;
}

// The packet on its way, for the call-end handler.
PacketBuild packetInTransfer{};

// The call-end handler during the transfer: a packet that had arrived has
// its number and map stored, so that no later packet takes the number again
// and the caller's replies find what they answer, and then its pointers
// committed; a packet whose number or map cannot be stored keeps them.
int EndCommitEntry() {
  if (CurrentUser().downloadCount == Door().downloadsBefore) return 0;
  if (!StoreNumberAndMap(packetInTransfer)) {
    LogPointersKept(packetInTransfer);
    return 1;
  }
  return EndCommit();
}

// Sends the packet under the call-end handler that commits when the call
// ends after the packet had arrived. True when it arrived.
bool SendPacket(const PacketBuild& build, const char* fileName) {
  DoorState& door = Door();
  UserRecord& user = CurrentUser();
  door.downloadsBefore = user.downloadCount;

  packetInTransfer = build;
  HostSaveHandler(kHandlerCallEnd, &door.endHandlerSave);
  HostInstallHandler(kHandlerCallEnd, reinterpret_cast<void*>(&EndCommitEntry), &door);
  std::snprintf(door.workText2, sizeof door.workText2, "%s", HostData().startupDirectory);
  SendFile(fileName, door.workText2);
  HostRemoveHandler(kHandlerCallEnd);
  HostRestoreHandler(kHandlerCallEnd, &door.endHandlerSave);
  return user.downloadCount != door.downloadsBefore;
}

}  // namespace

bool StartPacket(PacketBuild& build) {
  Door().packetCount = 0;
  TitleBar();
  if (!ReadPacketName(build.name)) return false;
  build.qwke = ConfigSaysYes(kKeyQwke);
  DeletePreviousPacket();
  return true;
}

bool WritePacket(const PacketBuild& build) {
  DoorState& door = Door();
  ShowSelectionSummary(0);
  if (door.selectedAreaCount == 0) {
    // A caller whose level opens no area could select none: he is told so.
    if (CountListableAreas() == 0)
      HostPrintf("\x11 *\x07 Sorry, you may read no area ! Press \x03[Enter]\x07 to continue. \t");
    else
      HostPrintf("\x11 *\x07 Sorry, you didn't select any boards ! Press \x03[Enter]\x07 to continue. \t");
    return false;
  }
  if (!WritePacketFiles(build)) return false;
  if (door.packetCount == 0) {
    HostPrintf("\n\n\x07No msgs found ! \nThere's \x05no\x07 new mail for you in the selected "
               "areas...\n\n\x07[\x01" "Enter\x07]\t");
    return false;
  }
  return true;
}

void CreateMailAndDownload() {
  DoorState& door = Door();
  PacketBuild build{};
  if (!StartPacket(build)) return;
  qwk::PacketMapDraftScope mapDraft(build.qwke);
  if (!WritePacket(build)) return;

  HostGotoXY(1, 10);
  if (door.plainMode) HostPrintf("\n");
  PacketExtras extras = ChooseExtras();
  HostPrintf("\n\n");
  HostPrintf(" \x07" "Archiving \x03%d\x07 Msgs... \x01[Please Wait]\n\x07", door.packetCount);
  extras.toReader = build.qwke;
  bool packed = PackPacket(build.name, extras);
  DeletePacketWorkFiles();
  char fileName[32];
  FormatPacketFileName(build.name, fileName, sizeof fileName);
  uint32_t packetSize = PacketFileSize(fileName);
  if (!packed || packetSize == 0) {
    // No packet, or one the packing program may have left half made: nothing
    // is sent or stored. The board's log names the program and its status.
    HostFileDelete(fileName);
    HostPrintf("\n\x11 *\x07 The packet could not be packed ! Press \x03[Enter]\x07 to continue. \t");
    return;
  }

  if (HostData().connectionSpeed == 0) {
    HostPrintf("\n\n\x07 * LOCAL : Modify LastReadPointers ? \x06[Y/n] \x03");
    if (HostAsk(1) && !StoreDelivery(build)) {
      ShowNotStored();
      HostPrintf("\x07Press \x03[Enter]\x07 to continue. \t");
    }
    return;
  }

  if (!SendPacket(build, fileName)) return;
  HostPrintf("\n\n\x06 Modifying LastReadPointers \x05\xc4\xc4\xc4 \x03");
  if (StoreDelivery(build))
    HostPrintf("<OK>\n\n");
  else
    ShowNotStored();
  HostPrintf("\x07 Press \x03[Enter]\x07 to continue. \t");
  GiveBackKilobytes(packetSize);
}
