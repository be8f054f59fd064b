#include "rep/busy_flag.h"

#include <cstdio>

#include "door/door_state.h"
#include "host/door_file.h"
#include "rep/process_replies.h"

namespace {
constexpr int kFlagBlockSize = 256;
}  // namespace

void BusyFlagPath(char* path, size_t size) {
  std::snprintf(path, size, "%sVELQUIN.BSY", HostData().systemDirectory);
}

void DeleteBusyFlag() {
  char path[256];
  BusyFlagPath(path, sizeof path);
  HostFileDelete(path);
}

BusyFlagTake BusyFlag::Take() {
  if (held_) return BusyFlagTake::kTaken;
  char path[256];
  BusyFlagPath(path, sizeof path);
  DoorFile flag(path, kFileCreateExclusive);
  if (!flag.IsOpen()) {
    // The create fails when the flag exists; tell that apart from a system
    // directory where nothing can be made, so neither is taken for the other.
    DoorFile existing(path, kFileRead);
    if (!existing.IsOpen()) return BusyFlagTake::kCannotCreate;
    HostLog(0, "Upload Mail refused: another node is processing replies (it holds VELQUIN.BSY)");
    return BusyFlagTake::kHeldElsewhere;
  }
  held_ = true;
  HostSaveHandler(kHandlerCallEnd, &Door().endHandlerSave);
  HostInstallHandler(kHandlerCallEnd, reinterpret_cast<void*>(&RemoveBusyFlag), nullptr);

  char block[kFlagBlockSize] = {};
  std::snprintf(block, sizeof block, "%.35s is uploading mail at node %d !", CurrentUser().name,
                HostData().nodeNumber);
  flag.Write(block, sizeof block);
  return BusyFlagTake::kTaken;
}

void BusyFlag::Release() {
  if (!held_) return;
  held_ = false;
  DeleteBusyFlag();
  HostRemoveHandler(kHandlerCallEnd);
  HostRestoreHandler(kHandlerCallEnd, &Door().endHandlerSave);
}
