// The JAM message base on disk: the four files of an area, their records and
// the values their fields take. Integers are little-endian; the board runs on
// little-endian machines only (checked below), so the records are read and
// written as they stand.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace board::jam {

static_assert(std::endian::native == std::endian::little, "JAM records are little-endian");

// File extensions, added to an area's path stem.
inline constexpr const char* kHeaderExtension = ".jhr";
inline constexpr const char* kTextExtension = ".jdt";
inline constexpr const char* kIndexExtension = ".jdx";
inline constexpr const char* kLastReadExtension = ".jlr";

// "JAM" and a zero, as a little-endian word.
inline constexpr uint32_t kSignature = 0x004D414Au;
inline constexpr uint16_t kRevision = 1;
inline constexpr uint32_t kNoCrc = 0xFFFFFFFFu;        // no password, no MSGID
inline constexpr uint32_t kEmptySlot = 0xFFFFFFFFu;    // HdrOffset of an empty index slot

#pragma pack(push, 1)

// The first 1024 bytes of the .jhr file.
struct BaseHeader {
  uint32_t signature;
  uint32_t dateCreated;   // seconds since 1970, local time
  uint32_t modCounter;    // raised on every change
  uint32_t activeMsgs;    // messages not deleted
  uint32_t passwordCrc;   // kNoCrc: no password
  uint32_t baseMsgNum;    // number of index slot 0, at least 1
  uint8_t reserved[1000]; // zero, but for the board's mark of an add under way
};

// reserved[0] is kAddingMessages from just before the board writes the
// index records of new messages until it writes the base header after
// them (and, while a writer keeps the lock from one add to the next, until
// it lets go): a writer killed in between leaves the mark, with activeMsgs
// short of the messages the index holds or not, and the next writer counts
// them anew.
inline constexpr uint8_t kAddingMessages = 1;

// The fixed part of a message header; subfieldLen bytes of subfields follow.
struct MessageFixedHeader {
  uint32_t signature;
  uint16_t revision;
  uint16_t reservedWord;
  uint32_t subfieldLen;
  uint32_t timesRead;
  uint32_t msgIdCrc;
  uint32_t replyCrc;
  uint32_t replyTo;
  uint32_t reply1st;
  uint32_t replyNext;
  uint32_t dateWritten;   // seconds since 1970, local time
  uint32_t dateReceived;
  uint32_t dateProcessed;
  uint32_t messageNumber;
  uint32_t attribute;
  uint32_t attribute2;
  uint32_t txtOffset;     // in .jdt
  uint32_t txtLen;
  uint32_t passwordCrc;
  uint32_t cost;
};

// The head of one subfield; datLen bytes of data follow.
struct SubfieldHeader {
  uint16_t loId;
  uint16_t hiId;
  uint32_t datLen;
};

// One .jdx record per message slot.
struct IndexRecord {
  uint32_t toCrc;         // CRC of the lower-cased receiver, kNoCrc if none
  uint32_t hdrOffset;     // in .jhr, kEmptySlot for an empty slot
};

// One .jlr record per user.
struct LastReadRecord {
  uint32_t userCrc;       // CRC of the lower-cased user name
  uint32_t userId;
  uint32_t lastReadMsg;
  uint32_t highReadMsg;
};

#pragma pack(pop)

static_assert(sizeof(BaseHeader) == 1024);
static_assert(offsetof(BaseHeader, baseMsgNum) == 20);
static_assert(sizeof(MessageFixedHeader) == 76);
static_assert(offsetof(MessageFixedHeader, subfieldLen) == 8);
static_assert(offsetof(MessageFixedHeader, msgIdCrc) == 16);
static_assert(offsetof(MessageFixedHeader, dateWritten) == 36);
static_assert(offsetof(MessageFixedHeader, messageNumber) == 48);
static_assert(offsetof(MessageFixedHeader, attribute) == 52);
static_assert(offsetof(MessageFixedHeader, txtOffset) == 60);
static_assert(offsetof(MessageFixedHeader, cost) == 72);
static_assert(sizeof(SubfieldHeader) == 8);
static_assert(sizeof(IndexRecord) == 8);
static_assert(sizeof(LastReadRecord) == 16);

// Subfield identifiers (LoID).
enum SubfieldId : uint16_t {
  kOriginAddress = 0,
  kDestinationAddress = 1,
  kSenderName = 2,
  kReceiverName = 3,
  kMsgId = 4,
  kReplyId = 5,
  kSubject = 6,
  kProgramId = 7,
  kKludge = 2000,
  kSeenBy = 2001,
  kPath = 2002,
  kTimeZone = 2004,
};

// Longest data of the name and subject subfields.
inline constexpr size_t kMaxNameLength = 100;
inline constexpr size_t kMaxSubjectLength = 255;

// Attribute bits.
inline constexpr uint32_t kAttrLocal = 0x00000001u;
inline constexpr uint32_t kAttrInTransit = 0x00000002u;
inline constexpr uint32_t kAttrPrivate = 0x00000004u;
inline constexpr uint32_t kAttrRead = 0x00000008u;
inline constexpr uint32_t kAttrSent = 0x00000010u;
inline constexpr uint32_t kAttrTypeLocal = 0x00800000u;
inline constexpr uint32_t kAttrTypeEcho = 0x01000000u;
inline constexpr uint32_t kAttrTypeNet = 0x02000000u;
inline constexpr uint32_t kAttrNoDisplay = 0x20000000u;
inline constexpr uint32_t kAttrLocked = 0x40000000u;
inline constexpr uint32_t kAttrDeleted = 0x80000000u;

}  // namespace board::jam
