// One record of the host's PROTOCOL.PRO: a plain sequence of 670-byte
// records, no header. The door reads the fields below and never writes the
// file; the other bytes are the host's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr const char* kProtocolFile = "PROTOCOL.PRO";

// Bit values of ProtocolRecord::flags.
inline constexpr uint8_t kProtocolUsesControlFile = 1;  // the file list comes from the control file
inline constexpr uint8_t kProtocolOffered = 2;          // may be offered...
inline constexpr uint8_t kProtocolHidden = 4 | 8;       // ...unless one of these is set

#pragma pack(push, 1)
struct ProtocolRecord {
  char name[50];              // 0   zero-ended
  char hotKey;                // 50
  uint8_t flags;              // 51
  char logFile[60];           // 52  the log the protocol program writes
  char controlFile[60];       // 112 the file list the protocol program reads
  char downloadCommand[126];  // 172 "#" marks where the file's path goes
  uint16_t efficiency;        // 298 percent, little-endian
  uint8_t reserved300[288];   // 300
  char downloadKeyword[40];   // 588 how a successful send's log line begins
  uint8_t reserved628[42];    // 628
};
#pragma pack(pop)

static_assert(sizeof(ProtocolRecord) == 670);
static_assert(offsetof(ProtocolRecord, hotKey) == 50);
static_assert(offsetof(ProtocolRecord, flags) == 51);
static_assert(offsetof(ProtocolRecord, logFile) == 52);
static_assert(offsetof(ProtocolRecord, controlFile) == 112);
static_assert(offsetof(ProtocolRecord, downloadCommand) == 172);
static_assert(offsetof(ProtocolRecord, efficiency) == 298);
static_assert(offsetof(ProtocolRecord, downloadKeyword) == 588);

inline bool IsOffered(const ProtocolRecord& record) {
  return (record.flags & kProtocolOffered) != 0 && (record.flags & kProtocolHidden) == 0;
}

// A text field read no further than its size, whether or not it holds a zero.
template <size_t N>
std::string_view ProtocolText(const char (&field)[N]) {
  size_t length = 0;
  while (length < N && field[length] != '\0') ++length;
  return std::string_view(field, length);
}
