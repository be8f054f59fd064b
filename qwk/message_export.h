// The message export: MESSAGES.DAT, one index file per selected area and
// PERSONAL.NDX, written from the new messages of the selected areas within
// the two limits, while the areas' CONTROL.DAT lines are written and the
// new last-read values are noted in pendingLastRead.
#pragma once

#include <array>
#include <cstdint>

#include "host/door_file.h"
#include "host/records.h"
#include "qwk/qwk_format.h"

inline constexpr const char* kMessagesFile = "MESSAGES.DAT";
inline constexpr const char* kPersonalIndexFile = "PERSONAL.NDX";
// MESSAGES.DAT being copied with late reference fields set (QWKE).
inline constexpr const char* kPatchedMessagesFile = "MESSAGES.$$$";
// The text buffer of one message, and what the host may fill of it.
inline constexpr int kMessageTextSize = 10240;

enum class ExportResult {
  kDone,     // the whole scan is done
  kStopped,  // the build ends here: an area without a tag, or a packet file not written
};

// Runs the export after the head of CONTROL.DAT (which stays open) and
// before its tail. packetCount counts the messages put into the packet.
// With qwke (the QWKE key) it also writes TOREADER.EXT, puts the lines of
// the fields a header cannot hold at the top of each text, and writes the
// packet's map (packet_map.h) for packet number serial; each header then
// holds its subject in its own case, and in its reference field the packet
// number of the message it answers (when that is in the packet, else
// blanks), so that readers can thread.
ExportResult ExportMessages(DoorFile& control, bool listAll, bool qwke = false,
                            uint16_t serial = 0);

// Copies text into a name field: at most 24 characters, the rest zero.
void FitNameField(const char* text, char (&field)[qwk::kNameFieldSize]);

// The subject as the packet carries it: upper case, a leading "RE:" and the
// character after it dropped, then fitted to its field.
void PrepareSubject(const char* subject, char (&field)[qwk::kNameFieldSize]);

// A block number as a Microsoft Binary Format single, low byte first.
std::array<uint8_t, 4> ToMbfSingle(uint32_t block);

// Turns the text's line ends into the packet's line-end byte, writing the
// text converted to out, and returns its length. out does not overlap the
// text and has room for length + 15 bytes: the bytes past the converted
// text may be written over. CR LF becomes one line-end byte; a CR alone (at
// the end of the text too) becomes one as well, so no other byte is lost. A
// line-end byte of the text itself (a pi) becomes its stand-in, so that the
// line ends are the only ones.
int ConvertLineEnds(const char* text, int length, char* out);

// Fills a header block for one message (every field but the date is taken
// from the message, the packet's count and the area).
void FillQwkHeader(qwk::QwkHeader& block, const MessageHeader& message, uint16_t packetNumber,
                   int textLength, uint16_t area, bool networkArea);
