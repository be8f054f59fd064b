// The door's way to its host: typed wrappers over the numbered services.
//
// Door code calls these and nothing else to reach the terminal, the
// keyboard, the configuration files, the message base and the runtime. The
// table and the data block belong to the door (module_frame.cpp) and are
// filled by the board before the entry runs.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "host/records.h"
#include "host/services.h"

// The door's service table and data block.
void** HostServiceTable();
HostDataBlock& HostData();

inline UserRecord& CurrentUser() { return *HostData().user; }
inline HostConfig& BoardConfig() { return *HostData().config; }

template <typename Fn>
inline Fn HostService(int number) {
  return reinterpret_cast<Fn>(HostServiceTable()[number]);
}

// --- Terminal --------------------------------------------------------------
int HostPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline void HostGotoXY(int column, int row) { HostService<SvcGotoXY>(kSvcGotoXY)(column, row); }
inline void HostSetColor(uint8_t attribute) { HostService<SvcSetColor>(kSvcSetColor)(attribute); }
inline void HostClearEol() { HostService<SvcClearEol>(kSvcClearEol)(); }
inline void HostMoreReset() { HostService<SvcMoreReset>(kSvcMoreReset)(); }
inline int HostMoreCheck() { return HostService<SvcMoreCheck>(kSvcMoreCheck)(); }

// --- Keyboard --------------------------------------------------------------
inline char HostHotkey(const char* keys) { return HostService<SvcHotkey>(kSvcHotkey)(keys); }
inline char HostGetKey() { return HostService<SvcGetKey>(kSvcGetKey)(); }
inline void HostInput(char* buffer, int maxLength, int mode) {
  HostService<SvcInput>(kSvcInput)(buffer, maxLength, mode);
}
inline int HostAsk(int defaultYes) { return HostService<SvcAsk>(kSvcAsk)(defaultYes); }

// --- Menu functions, programs, the call ------------------------------------
inline int HostMenuFunction(int function, const char* data) {
  return HostService<SvcMenuFunction>(kSvcMenuFunction)(function, data);
}
inline int HostExitCode() { return HostService<SvcExitCode>(kSvcExitCode)(); }
inline int HostTimeLeft() { return HostService<SvcTimeLeft>(kSvcTimeLeft)(); }
inline void HostLog(int level, const char* text) { HostService<SvcLog>(kSvcLog)(level, text); }
inline void HostDelay(uint32_t milliseconds) { HostService<SvcDelay>(kSvcDelay)(milliseconds); }
inline void HostSleep(uint32_t seconds) { HostService<SvcSleep>(kSvcSleep)(seconds); }

// --- Handlers: save, install, remove, restore, in that order ---------------
inline void HostSaveHandler(int kind, HandlerSaveArea* area) {
  HostService<SvcSaveHandler>(kSvcSaveHandler)(kind, area);
}
inline void HostInstallHandler(int kind, void* routine, void* data) {
  HostService<SvcInstallHandler>(kSvcInstallHandler)(kind, routine, data);
}
inline void HostRemoveHandler(int kind) { HostService<SvcRemoveHandler>(kSvcRemoveHandler)(kind); }
inline void HostRestoreHandler(int kind, const HandlerSaveArea* area) {
  HostService<SvcRestoreHandler>(kSvcRestoreHandler)(kind, area);
}

// --- Configuration files ---------------------------------------------------
inline int HostIniRead(const char* path, const char* key, char* buffer, int size) {
  return HostService<SvcIniRead>(kSvcIniRead)(path, key, buffer, size);
}
inline int HostIniWrite(const char* path, const char* key, const char* value) {
  return HostService<SvcIniWrite>(kSvcIniWrite)(path, key, value);
}

// --- Users and the message base --------------------------------------------
inline int HostReadArea(uint16_t area, AreaRecord* record) {
  return HostService<SvcReadArea>(kSvcReadArea)(area, record);
}
inline int HostCheckAccess(uint16_t level, uint32_t flags) {
  return HostService<SvcCheckAccess>(kSvcCheckAccess)(level, flags);
}
inline uint32_t HostGetLastRead(uint16_t area, uint32_t user) {
  return HostService<SvcGetLastRead>(kSvcGetLastRead)(area, user);
}
inline void HostSetLastRead(uint16_t area, uint32_t user, uint32_t value) {
  HostService<SvcSetLastRead>(kSvcSetLastRead)(area, user, value);
}
inline int HostReadMessage(MessageHeader* header, uint16_t area, int order, uint32_t above) {
  return HostService<SvcReadMessage>(kSvcReadMessage)(header, area, order, above);
}
inline int HostReadNextMessage(MessageHeader* header, uint16_t area, int order) {
  return HostService<SvcReadNextMessage>(kSvcReadNextMessage)(header, area, order);
}
inline void HostMessageText(const MessageHeader* header, char* text, int size) {
  HostService<SvcMessageText>(kSvcMessageText)(header, text, size);
}
// Start the text of the next message in "msgtmp.", and add to it. Each
// answers false when the text could not be written whole (the disk is
// full, the directory is read-only): the message must not be posted.
inline bool HostNewMessageText(const char* text) {
  return HostService<SvcNewMessageText>(kSvcNewMessageText)(text) != 0;
}
inline bool HostAppendMessageText(const char* text) {
  return HostService<SvcAppendMessageText>(kSvcAppendMessageText)(text) != 0;
}
// Posts what "msgtmp." holds, when the board wrote that text whole for
// this message. 0 when posted, -1 when it failed; a positive
// n when the caller had posted the same reply before (in any upload) as
// message n: nothing is posted again, and a door that tests only for -1
// takes it as done.
inline int HostPostMessage(const char* from, const char* to, const char* subject, uint16_t area,
                           uint8_t isPrivate) {
  return HostService<SvcPostMessage>(kSvcPostMessage)(from, to, subject, area, isPrivate);
}

// The message the next HostPostMessage answers: message number of area. The
// board threads the reply under it (when it is there, in that area) and
// forgets it at that post or at the next HostNewMessageText.
inline void HostSetReplyTo(uint16_t area, uint32_t number) {
  HostService<SvcSetReplyTo>(kSvcSetReplyTo)(area, number);
}

// The whole subject of the message in header, where header->subject may hold
// it cut; buffer keeps what it held when the board has no such service.
inline void HostMessageSubject(const MessageHeader* header, char* buffer, int size) {
  HostService<SvcMessageSubject>(kSvcMessageSubject)(header, buffer, size);
}

// --- Runtime ---------------------------------------------------------------
inline int HostFileOpen(const char* path, int mode) {
  return HostService<SvcFileOpen>(kSvcFileOpen)(path, mode);
}
inline int HostFileRead(int handle, void* buffer, int size) {
  return HostService<SvcFileRead>(kSvcFileRead)(handle, buffer, size);
}
inline int HostFileWrite(int handle, const void* buffer, int size) {
  return HostService<SvcFileWrite>(kSvcFileWrite)(handle, buffer, size);
}
inline int HostFileReadLine(int handle, char* buffer, int size) {
  return HostService<SvcFileReadLine>(kSvcFileReadLine)(handle, buffer, size);
}
// False when a write to the file failed, also one the runtime had held back.
inline bool HostFileClose(int handle) { return HostService<SvcFileClose>(kSvcFileClose)(handle) == 0; }
inline int HostFileDelete(const char* path) { return HostService<SvcFileDelete>(kSvcFileDelete)(path); }
inline int HostFileRename(const char* from, const char* to) {
  return HostService<SvcFileRename>(kSvcFileRename)(from, to);
}
inline int HostFindFirst(const char* pattern, FindData* found) {
  return HostService<SvcFindFirst>(kSvcFindFirst)(pattern, found);
}
inline int HostFindNext(FindData* found) { return HostService<SvcFindNext>(kSvcFindNext)(found); }
inline void HostFindClose(FindData* found) { HostService<SvcFindClose>(kSvcFindClose)(found); }
inline void HostLocalTime(LocalTime* now) { HostService<SvcLocalTime>(kSvcLocalTime)(now); }
inline void HostDosCall(DosRegisters* registers) { HostService<SvcDosCall>(kSvcDosCall)(registers); }
inline void HostInterrupt(uint8_t number, DosRegisters* registers) {
  HostService<SvcInterrupt>(kSvcInterrupt)(number, registers);
}
