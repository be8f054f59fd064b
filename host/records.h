// Records that the door and the board share: the caller's record, an area,
// a message header, the board's configuration and the data block.
//
// Byte offsets are those the door's callers have always relied on; each one
// is checked below. The records are packed so that offsets such as 0x75 for a
// 16-bit field hold; read and write their fields by name, never through a
// pointer to a member.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// The caller's record as the board keeps it for the length of a call. The
// door changes fields in place; the board stores the record at the end.
struct UserRecord {
  char name[36];                 // 0x000 zero-ended
  uint8_t reserved024[0x10];     // 0x024
  uint16_t privateMailKey;       // 0x034
  uint8_t reserved036[0x0A];     // 0x036
  uint16_t accessLevel;          // 0x040 board's: the caller's security level
  uint32_t accessFlags;          // 0x042 board's: flag bits A..Z as bits 0..25
  uint8_t reserved046[0x1E];     // 0x046
  uint16_t downloadCount;        // 0x064 raised per file sent
  uint16_t downloadKb;           // 0x066
  uint16_t uploadCount;          // 0x068
  uint16_t reserved06A;          // 0x06A
  uint16_t messagesPosted;       // 0x06C
  uint8_t reserved06E[0x23];     // 0x06E
  uint16_t screenLines;          // 0x091
  uint32_t userFlags;            // 0x093 bit value 2: ANSI
  uint8_t reserved097[0x7F];     // 0x097
  uint8_t combinedBoards[0x16A]; // 0x116 area n = bit (n-1)%8 of byte (n-1)/8
  uint16_t countedDownloadKb;    // 0x280
  uint8_t reserved282[0x7E];     // 0x282
};

inline constexpr uint32_t kUserFlagAnsi = 2;
// Areas whose selection bit lies inside combinedBoards.
inline constexpr int kCombinedBoardsAreas = static_cast<int>(sizeof(UserRecord::combinedBoards)) * 8;

// One message area as HostReadArea fills the door's 300-byte buffer.
struct AreaRecord {
  uint16_t areaNumber;       // 0x000
  char name[31];             // 0x002 zero-ended
  uint8_t messageKind;       // 0x021 0 status decides, 1 private, 2/3 public
  uint8_t areaFlags;         // 0x022 bit 0 netmail, bit 1 network
  uint8_t reserved023[0x52]; // 0x023
  uint16_t accessLevel;      // 0x075
  uint32_t accessFlags;      // 0x077
  uint8_t reserved07B[6];    // 0x07B
  uint16_t privateMailKey;   // 0x081
  uint8_t reserved083[0x85]; // 0x083
  char qwkTag[36];           // 0x108 zero-ended
};

// The private-mail key an area without one reports in its record. No
// caller may hold it: a caller whose key were this would read the private
// mail of others in every such area.
inline constexpr uint16_t kNoPrivateMailKey = 0xFFFF;

inline constexpr uint8_t kAreaFlagNetmail = 1;
inline constexpr uint8_t kAreaFlagNetwork = 2;

// One message's header as HostReadMessage fills the door's 192-byte buffer.
// subject holds its first 65 characters; HostMessageSubject gives the whole.
struct MessageHeader {
  uint32_t number;           // 0x00
  uint8_t reserved04[4];     // 0x04
  char from[36];             // 0x08 zero-ended
  char to[36];               // 0x2C zero-ended
  char subject[66];          // 0x50 zero-ended
  uint32_t attributes;       // 0x92 bit 0 private
  uint8_t date[3];           // 0x96 day, month, year-1900
  uint8_t time[3];           // 0x99 hour, minute, second
  uint16_t area;             // 0x9C board's: the area it was read from
  uint32_t replyTo;          // 0x9E board's: the message of that area it answers, 0 none
  uint8_t reservedA2[0x1E];  // 0xA2
};

inline constexpr uint32_t kMessagePrivate = 1;

// The board's configuration as the door sees it.
struct HostConfig {
  uint8_t reserved000[0x51];
  char sysopName[36];          // 0x051
  char displayDirectory[80];   // 0x075 where the log viewer writes its screen
  uint8_t reserved0C5[0xF5];   // 0x0C5
  uint16_t dateDayFirst;       // 0x1BA nonzero: dates shown day first
  uint8_t reserved1BC[4];      // 0x1BC
  uint16_t hideSysopActivity;  // 0x1C0 nonzero: sysop's records hidden from others
  uint8_t reserved1C2[0x345];  // 0x1C2
  char moduleDirectory[63];    // 0x507 ends with the path separator
  uint16_t sysopArea;          // 0x546 area where messages to the sysop go
  uint8_t reserved548[2];      // 0x548
  char boardName[36];          // 0x54A
  uint8_t reserved56E[0x92];   // 0x56E
};

#pragma pack(pop)

// The data block the board fills before it calls the entry. Its fields keep
// their order; with native 64-bit pointers the old offsets cannot hold.
struct HostDataBlock {
  UserRecord* user;
  uint8_t* date;             // day, month, year-1900
  uint8_t* time;             // hour, minute, second
  uint16_t userNumber;
  uint16_t nodeNumber;
  char* startupDirectory;    // ends with the path separator
  char* systemDirectory;     // ends with the path separator
  HostConfig* config;
  uint32_t connectionSpeed;  // 0 for a local caller
};

static_assert(sizeof(UserRecord) == 0x300);
static_assert(offsetof(UserRecord, privateMailKey) == 0x34);
static_assert(offsetof(UserRecord, downloadCount) == 0x64);
static_assert(offsetof(UserRecord, downloadKb) == 0x66);
static_assert(offsetof(UserRecord, uploadCount) == 0x68);
static_assert(offsetof(UserRecord, messagesPosted) == 0x6C);
static_assert(offsetof(UserRecord, screenLines) == 0x91);
static_assert(offsetof(UserRecord, userFlags) == 0x93);
static_assert(offsetof(UserRecord, combinedBoards) == 0x116);
static_assert(offsetof(UserRecord, countedDownloadKb) == 0x280);

static_assert(sizeof(AreaRecord) == 300);
static_assert(offsetof(AreaRecord, name) == 0x02);
static_assert(offsetof(AreaRecord, messageKind) == 0x21);
static_assert(offsetof(AreaRecord, areaFlags) == 0x22);
static_assert(offsetof(AreaRecord, accessLevel) == 0x75);
static_assert(offsetof(AreaRecord, accessFlags) == 0x77);
static_assert(offsetof(AreaRecord, privateMailKey) == 0x81);
static_assert(offsetof(AreaRecord, qwkTag) == 0x108);

static_assert(sizeof(MessageHeader) == 192);
static_assert(offsetof(MessageHeader, from) == 0x08);
static_assert(offsetof(MessageHeader, to) == 0x2C);
static_assert(offsetof(MessageHeader, subject) == 0x50);
static_assert(offsetof(MessageHeader, attributes) == 0x92);
static_assert(offsetof(MessageHeader, date) == 0x96);
static_assert(offsetof(MessageHeader, time) == 0x99);
static_assert(offsetof(MessageHeader, area) == 0x9C);
static_assert(offsetof(MessageHeader, replyTo) == 0x9E);

static_assert(offsetof(HostConfig, sysopName) == 0x51);
static_assert(offsetof(HostConfig, displayDirectory) == 0x75);
static_assert(offsetof(HostConfig, dateDayFirst) == 0x1BA);
static_assert(offsetof(HostConfig, hideSysopActivity) == 0x1C0);
static_assert(offsetof(HostConfig, moduleDirectory) == 0x507);
static_assert(offsetof(HostConfig, sysopArea) == 0x546);
static_assert(offsetof(HostConfig, boardName) == 0x54A);
static_assert(sizeof(HostConfig) == 0x600);
