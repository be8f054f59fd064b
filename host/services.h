// The module frame and the numbered host services, as both sides see them.
//
// The door exports one ModuleHeader (symbol kModuleHeaderSymbol). Its service
// table and data block belong to the door; the board fills both before it
// calls the entry. Every service is a plain C function pointer stored at its
// number; the door casts it back to the type given here.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "host/records.h"

// --- Module frame ----------------------------------------------------------

inline constexpr int kServiceCount = 256;
inline constexpr uint16_t kModuleVersionWord = 0x0081;
inline constexpr const char* kModuleHeaderSymbol = "velquin_module_header";

using ServiceTable = void* [kServiceCount];
using EntryFn = int (*)(uint16_t, uint16_t, uint16_t);

struct ModuleHeader {
  void (*exitRoutine)();
  void (*startRoutine)();
  char signature[2];          // "PB"; the board overwrites it once loaded
  EntryFn entry;
  void** services;            // the door's table of kServiceCount entries
  HostDataBlock* dataBlock;   // the door's data block
  uint16_t versionWord;       // kModuleVersionWord
};

// --- Handlers --------------------------------------------------------------

enum HandlerKind : int {
  kHandlerKey = 6,      // int (*)(uint16_t key): 1 if it used the key
  kHandlerCallEnd = 7,  // int (*)(): runs when the call ends while installed
};

using KeyHandlerFn = int (*)(uint16_t key);
using CallEndHandlerFn = int (*)();

inline constexpr uint16_t kKeyAltJ = 0x2400;

// What HostSaveHandler keeps: the routine and its data pointer. Sixteen bytes
// here, where a DOS far pointer needed six.
struct HandlerSaveArea {
  void* routine;
  void* data;
};

// --- Runtime records -------------------------------------------------------

enum FileMode : int {
  kFileRead = 0,           // existing file, binary
  kFileReadText = 1,       // existing file; CR LF read as "\n"
  kFileCreate = 2,         // create or truncate, binary
  kFileCreateText = 3,     // create or truncate; "\n" written as CR LF
  kFileAppend = 4,         // create if missing, write at the end, binary
  kFileCreateExclusive = 5 // create; fails when the file exists already
};

struct FindData {
  char name[256];     // the name as it stands in the directory
  uint32_t size;
  int searchId;       // the board's; 0 when no search is open
};

struct LocalTime {
  int year;    // four digits
  int month;   // 1-12
  int day;     // 1-31
  int hour;    // 0-23
  int minute;  // 0-59
  int second;  // 0-59
};

// Register set of a DOS or interrupt call.
struct DosRegisters {
  uint16_t ax, bx, cx, dx, si, di;
};
inline uint8_t HighByte(uint16_t word) { return static_cast<uint8_t>(word >> 8); }
inline uint8_t LowByte(uint16_t word) { return static_cast<uint8_t>(word & 0xFF); }
inline constexpr uint16_t kDosInvalidFunction = 0x0001;

// --- Service numbers -------------------------------------------------------

enum ServiceNumber : int {
  kSvcSleep = 0x7D,
  kSvcDelay = 0x7F,
  kSvcMenuFunction = 0x83,
  kSvcHotkey = 0x85,
  kSvcInput = 0x86,
  kSvcLog = 0x87,
  kSvcPostMessage = 0x89,
  kSvcReadArea = 0x8A,
  kSvcTimeLeft = 0x8D,
  kSvcCheckAccess = 0x8F,
  kSvcInstallHandler = 0x92,
  kSvcNewMessageText = 0xA6,
  kSvcAppendMessageText = 0xA7,
  kSvcReadMessage = 0xAA,
  kSvcReadNextMessage = 0xAB,
  kSvcAsk = 0xB2,
  kSvcGetKey = 0xB3,
  kSvcMoreReset = 0xB5,
  kSvcMoreCheck = 0xB6,
  kSvcMessageText = 0xB8,
  kSvcRemoveHandler = 0xBA,
  kSvcGotoXY = 0xBC,
  kSvcSetColor = 0xBD,
  kSvcExitCode = 0xBF,
  kSvcClearEol = 0xC0,
  kSvcIniRead = 0xC1,
  kSvcIniWrite = 0xC2,
  kSvcGetLastRead = 0xC5,
  kSvcSetLastRead = 0xC6,
  kSvcSaveHandler = 0xC7,
  kSvcRestoreHandler = 0xC8,
  kSvcPrintf = 0x1B,
  // The runtime: files, directory search, time of day, DOS calls.
  kSvcFileOpen = 0xD0,
  kSvcFileRead = 0xD1,
  kSvcFileWrite = 0xD2,
  kSvcFileReadLine = 0xD3,
  kSvcFileClose = 0xD4,
  kSvcFileDelete = 0xD5,
  kSvcFileRename = 0xD6,
  kSvcFindFirst = 0xD7,
  kSvcFindNext = 0xD8,
  kSvcFindClose = 0xD9,
  kSvcLocalTime = 0xDA,
  kSvcDosCall = 0xDB,
  kSvcInterrupt = 0xDC,
  // Message services of our own, past the runtime's.
  kSvcSetReplyTo = 0xDD,
  kSvcMessageSubject = 0xDE,
};

// Menu functions of kSvcMenuFunction.
enum MenuFunction : int {
  kMenuRunProgram = 7,
  kMenuLogOff = 9,
  kMenuPageSysop = 0x0B,
  kMenuWriteMessage = 0x1B,
  kMenuSelectAreas = 0x1C,
  kMenuUpload = 0x21,
};

// Input modes of kSvcInput.
enum InputMode : int {
  kInputText = 0,
  kInputFileName = 2,
  kInputDigits = 3,
};

// --- Service types ---------------------------------------------------------

using SvcPrintf = int (*)(const char* format, va_list values);
using SvcGotoXY = void (*)(int column, int row);
using SvcSetColor = void (*)(uint8_t attribute);
using SvcClearEol = void (*)();
using SvcHotkey = char (*)(const char* keys);
using SvcGetKey = char (*)();  // 0: no key waiting
using SvcInput = void (*)(char* buffer, int maxLength, int mode);
using SvcAsk = int (*)(int defaultYes);
using SvcMoreReset = void (*)();
using SvcMoreCheck = int (*)();
using SvcMenuFunction = int (*)(int function, const char* data);
using SvcExitCode = int (*)();
using SvcTimeLeft = int (*)();
using SvcLog = void (*)(int level, const char* text);
using SvcDelay = void (*)(uint32_t milliseconds);
using SvcSleep = void (*)(uint32_t seconds);
using SvcSaveHandler = void (*)(int kind, HandlerSaveArea* area);
using SvcInstallHandler = void (*)(int kind, void* routine, void* data);
using SvcRemoveHandler = void (*)(int kind);
using SvcRestoreHandler = void (*)(int kind, const HandlerSaveArea* area);
using SvcIniRead = int (*)(const char* path, const char* key, char* buffer, int size);
using SvcIniWrite = int (*)(const char* path, const char* key, const char* value);

using SvcReadArea = int (*)(uint16_t area, AreaRecord* record);
using SvcCheckAccess = int (*)(uint16_t level, uint32_t flags);
using SvcGetLastRead = uint32_t (*)(uint16_t area, uint32_t user);
using SvcSetLastRead = void (*)(uint16_t area, uint32_t user, uint32_t value);
using SvcReadMessage = int (*)(MessageHeader* header, uint16_t area, int order, uint32_t above);
using SvcReadNextMessage = int (*)(MessageHeader* header, uint16_t area, int order);
using SvcMessageText = void (*)(const MessageHeader* header, char* text, int size);
// 1 when the text is in the work file; 0 when it could not be written
// there (the board's log says why): that message's text is then not whole,
// and the board posts nothing of it.
using SvcNewMessageText = int (*)(const char* text);
using SvcAppendMessageText = int (*)(const char* text);
// 0 posted; -1 failed (nothing posted; so also when the text of this
// message was not written whole); n > 0: the caller posted this same
// reply (area, addressee, subject, text) before, as message n, so nothing
// is posted now (numbers above INT_MAX are given as INT_MAX).
using SvcPostMessage = int (*)(const char* from, const char* to, const char* subject,
                               uint16_t area, uint8_t isPrivate);
// The next message posted (once, in that area) answers message `number` of
// `area`; a new message text forgets it.
using SvcSetReplyTo = void (*)(uint16_t area, uint32_t number);
// The whole subject of the message in header (its area and number), which
// the header's own field may hold cut; zero-ended, at most size - 1 bytes.
// A board without the service leaves buffer as it was.
using SvcMessageSubject = void (*)(const MessageHeader* header, char* buffer, int size);

using SvcFileOpen = int (*)(const char* path, int mode);           // handle >= 0, or -1
using SvcFileRead = int (*)(int handle, void* buffer, int size);   // bytes, 0 at the end, -1
using SvcFileWrite = int (*)(int handle, const void* buffer, int size);  // bytes written
using SvcFileReadLine = int (*)(int handle, char* buffer, int size);     // 1 a piece, 0 end
using SvcFileClose = int (*)(int handle);  // 0; -1 when a write to it failed
using SvcFileDelete = int (*)(const char* path);                   // 0 when deleted
using SvcFileRename = int (*)(const char* from, const char* to);   // 0 when renamed
using SvcFindFirst = int (*)(const char* pattern, FindData* found);  // 0 when found
using SvcFindNext = int (*)(FindData* found);                        // 0 when found
using SvcFindClose = void (*)(FindData* found);
using SvcLocalTime = void (*)(LocalTime* now);
using SvcDosCall = void (*)(DosRegisters* registers);
using SvcInterrupt = void (*)(uint8_t number, DosRegisters* registers);
