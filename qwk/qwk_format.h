// The QWK packet's on-disk format: the 128-byte blocks of MESSAGES.DAT and
// of a reply's .MSG file, the message header block, and the 5-byte index
// record of the .NDX files. The export writes these and the reply reader
// reads them; nothing here depends on the rest of the door.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qwk {

// Every file of messages is a sequence of blocks of this size, numbered from
// 1; block 1 holds the producer text, the first message header is block 2.
inline constexpr int kBlockSize = 128;
inline constexpr uint32_t kFirstHeaderBlock = 2;

// The byte that stands for a line end inside a message text.
inline constexpr uint8_t kLineEnd = 0xE3;
// 0xE3 is also a character of its own (CP437's pi). Where it would stand in
// a packet's text or field line it would end the line, so the letter n, the
// nearest in shape, stands for it there (docs/velquin-ini.md).
inline constexpr char kLineEndStandIn = 'n';
// The byte at offset 122 of every header ("message is active").
inline constexpr uint8_t kActiveMark = 0xE1;

// Status bytes of a header.
inline constexpr char kStatusPublic = ' ';
inline constexpr char kStatusPrivate = '+';
// Byte 127: a message of a network area.
inline constexpr char kNetworkMark = '*';

// A name, addressee or subject field: at most 24 characters and at least one
// zero byte.
inline constexpr int kNameFieldSize = 25;
inline constexpr int kNameFieldLength = kNameFieldSize - 1;

// One message header block. Number fields are decimal texts, left-aligned
// and filled with blanks.
struct QwkHeader {
  char status;                     // 0   kStatusPublic or kStatusPrivate
  char number[6];                  // 1   packet message number, "%-6d"
  uint8_t zero7;                   // 7
  char date[8];                    // 8   "MM-DD-YY"
  char time[5];                    // 16  "HH:MM"
  char to[kNameFieldSize];         // 21
  char from[kNameFieldSize];       // 46
  char subject[kNameFieldSize];    // 71
  char blanks[11];                 // 96  eleven blanks (password field)
  uint8_t zero107;                 // 107
  char referenceNumber[7];         // 108 the packet number again, "%-7d"; with QWKE
                                   //     the number of the message it answers, or blanks;
                                   //     in a reply, the number of the one it answers
  uint8_t zero115;                 // 115
  char blockCount[6];              // 116 blocks of the message with this one, "%-6d"
  uint8_t activeMark;              // 122 kActiveMark
  uint8_t conference[2];           // 123 area number, 16-bit little-endian
  uint8_t zero125[2];              // 125
  char networkMark;                // 127 kNetworkMark or blank
};

static_assert(sizeof(QwkHeader) == kBlockSize);
static_assert(offsetof(QwkHeader, number) == 1);
static_assert(offsetof(QwkHeader, zero7) == 7);
static_assert(offsetof(QwkHeader, date) == 8);
static_assert(offsetof(QwkHeader, time) == 16);
static_assert(offsetof(QwkHeader, to) == 21);
static_assert(offsetof(QwkHeader, from) == 46);
static_assert(offsetof(QwkHeader, subject) == 71);
static_assert(offsetof(QwkHeader, blanks) == 96);
static_assert(offsetof(QwkHeader, zero107) == 107);
static_assert(offsetof(QwkHeader, referenceNumber) == 108);
static_assert(offsetof(QwkHeader, zero115) == 115);
static_assert(offsetof(QwkHeader, blockCount) == 116);
static_assert(offsetof(QwkHeader, activeMark) == 122);
static_assert(offsetof(QwkHeader, conference) == 123);
static_assert(offsetof(QwkHeader, zero125) == 125);
static_assert(offsetof(QwkHeader, networkMark) == 127);

inline uint16_t ConferenceOf(const QwkHeader& header) {
  return static_cast<uint16_t>(header.conference[0] | (header.conference[1] << 8));
}
inline void SetConference(QwkHeader& header, uint16_t conference) {
  header.conference[0] = static_cast<uint8_t>(conference & 0xFF);
  header.conference[1] = static_cast<uint8_t>(conference >> 8);
}

// One index record: the header's block number as a Microsoft Binary Format
// single (low mantissa byte first, exponent byte last), then the low eight
// bits of the conference number.
struct NdxRecord {
  uint8_t block[4];
  uint8_t conference;
};

static_assert(sizeof(NdxRecord) == 5);

// Block numbers an index can hold: 1 up to (not including) 2^23.
inline constexpr uint32_t kHighestIndexedBlock = (1u << 23) - 1;

}  // namespace qwk
