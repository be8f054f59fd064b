#include "qwk/message_export.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>
#include <vector>

#include "areas/area_filter.h"
#include "door/door_state.h"
#include "host/host.h"
#include "qwk/control_files.h"
#include "qwk/long_fields.h"
#include "qwk/packet_map.h"

using qwk::QwkHeader;

void FitNameField(const char* text, char (&field)[qwk::kNameFieldSize]) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, text, strnlen(text, qwk::kNameFieldLength));
}

void PrepareSubject(const char* subject, char (&field)[qwk::kNameFieldSize]) {
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  const size_t length = strnlen(subject, sizeof MessageHeader::subject);
  size_t start = 0;
  // "RE:" and the character after it; a subject of just "RE:" becomes empty.
  if (length >= 3 && upper(subject[0]) == 'R' && upper(subject[1]) == 'E' && subject[2] == ':')
    start = length > 3 ? 4 : 3;
  const size_t kept = std::min(length - start, size_t{qwk::kNameFieldLength});
  // Upper-cased sixteen bytes at a time in a copy whose bytes past the
  // subject are zeros, as the field's are.
  alignas(16) char copy[32] = {};
  static_assert(sizeof copy >= sizeof field);
  std::memcpy(copy, subject + start, kept);
#if defined(__SSE2__)
  const __m128i beforeA = _mm_set1_epi8('a' - 1), afterZ = _mm_set1_epi8('z' + 1),
                caseBit = _mm_set1_epi8('a' - 'A');
  for (size_t at = 0; at < sizeof copy; at += 16) {
    __m128i block = _mm_load_si128(reinterpret_cast<const __m128i*>(copy + at));
    // Signed compares: bytes from 0x80 up are below 'a'.
    const __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(block, beforeA), _mm_cmpgt_epi8(afterZ, block));
    block = _mm_sub_epi8(block, _mm_and_si128(lower, caseBit));
    _mm_store_si128(reinterpret_cast<__m128i*>(copy + at), block);
  }
#else
  for (size_t i = 0; i < kept; ++i) copy[i] = upper(copy[i]);
#endif
  std::memcpy(field, copy, sizeof field);
}

std::array<uint8_t, 4> ToMbfSingle(uint32_t block) {
  std::array<uint8_t, 4> bytes{};
  if (block == 0) return bytes;  // zero has a zero exponent
  const int highest = 31 - __builtin_clz(block);
  // The mantissa with its leading bit at bit 23, which is implied and cleared.
  uint32_t mantissa = highest <= 23 ? block << (23 - highest) : block >> (highest - 23);
  mantissa &= 0x7FFFFF;
  uint32_t exponent = static_cast<uint32_t>(129 + highest);
  uint32_t value = (exponent << 24) | mantissa;
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  return bytes;
}

int ConvertLineEnds(const char* text, int length, char* out) {
  // One pass: texts are short and mostly lines of a few dozen bytes, where a
  // search for each line end costs more. Sixteen bytes at a time are looked
  // at together and stored whole where they go; the part before the block's
  // first CR or pi is kept, that byte converted, and the next block read
  // from the byte after it. A line costs a block or two.
  constexpr char kLineEndByte = static_cast<char>(qwk::kLineEnd);
  int o = 0;
  int i = 0;
  auto convert = [&] {
    const char c = text[i];
    if (c == '\r') {
      out[o++] = kLineEndByte;
      if (i + 1 < length && text[i + 1] == '\n') ++i;
    } else {
      // A pi of the text would read as a line end: its stand-in goes instead.
      out[o++] = c == kLineEndByte ? qwk::kLineEndStandIn : c;
    }
    ++i;
  };
#if defined(__SSE2__)
  const __m128i carriageReturn = _mm_set1_epi8('\r');
  const __m128i lineEnd = _mm_set1_epi8(kLineEndByte);
  while (i < length) {
    // The text's last bytes, fewer than a block, are looked at in a copy
    // (its bytes past the text are zeros, never a CR or pi, and kept out).
    const int valid = std::min(length - i, 16);
    alignas(16) char last[16] = {};
    const char* from = text + i;
    if (valid < 16) from = static_cast<const char*>(std::memcpy(last, from, static_cast<size_t>(valid)));
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    // o is at most i: the store reaches no byte past out + length + 15.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), block);
    const int special = _mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(block, carriageReturn), _mm_cmpeq_epi8(block, lineEnd)));
    if (special == 0) {
      o += valid;
      i += valid;
      continue;
    }
    const int plain = __builtin_ctz(static_cast<unsigned>(special));
    o += plain;
    i += plain;
    convert();
  }
#endif
  while (i < length) convert();
  return o;
}

namespace {

// Writes a number left-aligned and blank-filled into a field without a
// zero ("%-Nu"; a number longer than the field keeps its first digits).
template <size_t N>
void PutNumber(char (&field)[N], unsigned value) {
  char digits[10];
  char* start = digits + sizeof digits;
  do {
    *--start = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  const size_t count = std::min(static_cast<size_t>(digits + sizeof digits - start), N);
  std::memset(field, ' ', N);
  std::memcpy(field, start, count);
}

// The blocks a text of length bytes fills; the last is never full, so a
// text of whole blocks gets one of zeros after it.
int TextBlocks(int length) { return length / qwk::kBlockSize + 1; }

// Two digits of a value below 100, as "%02d" writes them.
void PutTwoDigits(char* at, int value) {
  at[0] = static_cast<char>('0' + value / 10);
  at[1] = static_cast<char>('0' + value % 10);
}

}  // namespace

void FillQwkHeader(QwkHeader& block, const MessageHeader& message, uint16_t packetNumber,
                   int textLength, uint16_t area, bool networkArea) {
  std::memset(&block, 0, sizeof block);
  block.status = (message.attributes & kMessagePrivate) ? qwk::kStatusPrivate : qwk::kStatusPublic;
  PutNumber(block.number, packetNumber);
  // "%02d-%02d-%02d" of month, day and year, "%02d:%02d" of hour and minute.
  static_assert(sizeof block.date == 8 && sizeof block.time == 5);
  PutTwoDigits(block.date, message.date[1] % 100);
  block.date[2] = '-';
  PutTwoDigits(block.date + 3, message.date[0] % 100);
  block.date[5] = '-';
  PutTwoDigits(block.date + 6, message.date[2] % 100);
  PutTwoDigits(block.time, message.time[0] % 100);
  block.time[2] = ':';
  PutTwoDigits(block.time + 3, message.time[1] % 100);
  // The host's name fields are longer than 24 bytes, so FitNameField reads
  // no further than its own field's length.
  FitNameField(message.to, block.to);
  FitNameField(message.from, block.from);
  PrepareSubject(message.subject, block.subject);
  std::memset(block.blanks, ' ', sizeof block.blanks);
  PutNumber(block.referenceNumber, packetNumber);
  PutNumber(block.blockCount, static_cast<unsigned>(TextBlocks(textLength) + 1));  // and the header
  block.activeMark = qwk::kActiveMark;
  qwk::SetConference(block, area);
  block.networkMark = networkArea ? qwk::kNetworkMark : ' ';
}

namespace {

// A message of the packet whose original, in the same area, comes after it
// in the packet: its header's reference field is filled once the export is
// done (PatchLateReferences).
struct LateReference {
  uint32_t headerBlock;
  uint16_t area;
  uint32_t answers;
};

uint64_t MessageKey(uint16_t area, uint32_t number) {
  return (static_cast<uint64_t>(area) << 32) | number;
}

// The packet files of one export, and what it has counted.
struct Export {
  Export(DoorFile& controlFile, bool listAllAreas, bool qwkeOn)
      : control(controlFile), listAll(listAllAreas), qwke(qwkeOn) {}
  DoorFile& control;
  bool listAll;
  bool qwke;
  DoorFile messages;
  DoorFile personal;
  DoorFile toReader;           // qwke only
  qwk::PacketMapWriter map;    // qwke only
  // qwke only: the packet number of each message put in, by area and
  // number, and the references to originals not yet reached.
  std::unordered_map<uint64_t, uint16_t> packetNumbers;
  std::vector<LateReference> lateReferences;
  // The index records of the area being exported and of PERSONAL.NDX,
  // written once the area (or the export) is done.
  std::vector<qwk::NdxRecord> areaIndex;
  std::vector<qwk::NdxRecord> personalIndex;
  uint16_t areaCount = 0;
  uint32_t nextHeaderBlock = qwk::kFirstHeaderBlock;
  bool writeFailed = false;
  // The text as the host gives it.
  char messageText[kMessageTextSize];
  // The message as it goes into MESSAGES.DAT, in one write: its header
  // block, the lines of the long fields (qwke), the text converted from
  // messageText after their room, and zero bytes to the end of its last
  // block.
  char messageBlocks[qwk::kBlockSize + qwk::kLongFieldLinesRoom + kMessageTextSize + qwk::kBlockSize];
};

// The two CONTROL.DAT lines of a listed area and, with qwke, its
// TOREADER.EXT line. False when the area has no qwkTag.
bool ListArea(Export& run, int n, const AreaRecord& area, bool selected) {
  char tag[sizeof area.qwkTag + 1];
  std::snprintf(tag, sizeof tag, "%.*s", static_cast<int>(sizeof area.qwkTag), area.qwkTag);
  WriteControlArea(run.control, n, tag);
  if (run.qwke) WriteAreaFlags(run.toReader, n, area, selected);
  return tag[0] != '\0';
}

void WriteAll(Export& run, DoorFile& file, const void* bytes, int size) {
  if (file.Write(bytes, size) != size) run.writeFailed = true;
}

void WriteProducerBlock(Export& run) {
  char block[qwk::kBlockSize];
  std::memset(block, ' ', sizeof block);
  const char producer[] = "Produced by Velquin ! ";
  std::memcpy(block, producer, sizeof producer);  // the zero byte included
  WriteAll(run, run.messages, block, sizeof block);
}

void ShowMsgCounter() { HostPrintf("\x08\x08\x08\x08#%3d", Door().packetCount); }

bool LimitReached(const Export& run) {
  const DoorState& door = Door();
  return static_cast<uint16_t>(door.packetCount) >= static_cast<uint16_t>(door.limitTotal) ||
         static_cast<uint16_t>(run.areaCount) >= static_cast<uint16_t>(door.limitPerArea);
}

// With QWKE, a header's reference field names the message it answers: the
// packet number of its original when that is in the packet, else blanks
// (readers thread by it). An original later in the packet is noted and
// filled in at the end.
void SetReference(Export& run, QwkHeader& block, const MessageHeader& header, uint16_t area,
                  uint16_t packetNumber) {
  std::memset(block.referenceNumber, ' ', sizeof block.referenceNumber);
  const uint32_t answers = header.replyTo;
  const uint32_t number = header.number;
  if (answers != 0 && answers != number) {
    auto found = run.packetNumbers.find(MessageKey(area, answers));
    if (found != run.packetNumbers.end())
      PutNumber(block.referenceNumber, found->second);
    else if (answers > number)  // the area is read in ascending numbers
      run.lateReferences.push_back({run.nextHeaderBlock, area, answers});
  }
  run.packetNumbers.emplace(MessageKey(area, number), packetNumber);
}

// Fills the reference fields of the late references whose originals came
// into the packet after them: MESSAGES.DAT is copied with those fields set
// and put in its place. False when that failed.
bool PatchLateReferences(const Export& run) {
  std::map<uint32_t, uint16_t> patches;  // header block, packet number of its original
  for (const LateReference& late : run.lateReferences) {
    auto found = run.packetNumbers.find(MessageKey(late.area, late.answers));
    if (found != run.packetNumbers.end()) patches.emplace(late.headerBlock, found->second);
  }
  if (patches.empty()) return true;
  bool whole = true;
  {
    DoorFile in(kMessagesFile, kFileRead);
    DoorFile out(kPatchedMessagesFile, kFileCreate);
    if (!in.IsOpen() || !out.IsOpen()) whole = false;
    char block[qwk::kBlockSize];
    auto next = patches.begin();
    for (uint32_t number = 1; whole; ++number) {
      int got = in.Read(block, sizeof block);
      if (got == 0) break;
      if (got != static_cast<int>(sizeof block)) {
        whole = false;
        break;
      }
      if (next != patches.end() && next->first == number) {
        QwkHeader header;
        std::memcpy(&header, block, sizeof header);
        PutNumber(header.referenceNumber, next->second);
        std::memcpy(block, &header, sizeof header);
        ++next;
      }
      if (out.Write(block, sizeof block) != static_cast<int>(sizeof block)) whole = false;
    }
    if (!out.Close()) whole = false;
  }
  if (whole && HostFileRename(kPatchedMessagesFile, kMessagesFile) == 0) return true;
  HostFileDelete(kPatchedMessagesFile);
  return false;
}

bool SameName(const char (&field)[36], const char* name) {
  return std::strncmp(field, name, sizeof field) == 0;
}

// The message steps for the message in header. True when a limit ends the area.
bool ExportMessage(Export& run, const MessageHeader& header, const AreaRecord& area, int n) {
  const UserRecord& user = CurrentUser();
  bool toCaller = SameName(header.to, user.name);
  bool fromCaller = SameName(header.from, user.name);
  if ((header.attributes & kMessagePrivate) && !toCaller && !fromCaller &&
      user.privateMailKey != area.privateMailKey)
    return false;  // another's private mail: examined, not exported

  DoorState& door = Door();
  ++door.packetCount;
  ++run.areaCount;
  ShowMsgCounter();

  char* stored = run.messageText;
  stored[0] = '\0';
  HostMessageText(&header, stored, kMessageTextSize - 1);
  stored[kMessageTextSize - 1] = '\0';
  char* text = run.messageBlocks + qwk::kBlockSize + qwk::kLongFieldLinesRoom;
  int length = ConvertLineEnds(stored, static_cast<int>(std::strlen(stored)), text);

  QwkHeader block;
  FillQwkHeader(block, header, door.packetCount, length, static_cast<uint16_t>(n),
                (area.areaFlags & kAreaFlagNetwork) != 0);
  if (run.qwke) {
    // The header's subject field may hold the subject cut; the host gives
    // the whole (a host without the service leaves the header's).
    char subject[qwk::kLongSubjectLength + 1];
    std::snprintf(subject, sizeof subject, "%.*s", static_cast<int>(sizeof header.subject),
                  header.subject);
    HostMessageSubject(&header, subject, sizeof subject);
    // QWKE readers list letters by the header: its subject as stored, in
    // its own case.
    FitNameField(subject, block.subject);
    SetReference(run, block, header, static_cast<uint16_t>(n), door.packetCount);
    std::string lines = qwk::LongFieldLines(header, subject, block);
    text -= lines.size();
    std::memcpy(text, lines.data(), lines.size());
    length += static_cast<int>(lines.size());
    PutNumber(block.blockCount, static_cast<unsigned>(TextBlocks(length) + 1));
    run.map.Add(static_cast<uint16_t>(n), header.number);
  }

  qwk::NdxRecord record;
  std::array<uint8_t, 4> mbf = ToMbfSingle(run.nextHeaderBlock);
  std::memcpy(record.block, mbf.data(), sizeof record.block);
  record.conference = static_cast<uint8_t>(n & 0xFF);
  run.areaIndex.push_back(record);
  if (toCaller) run.personalIndex.push_back(record);

  // The header, the text and the zero bytes that fill its last block (never
  // whole) go out in one write.
  const int textBlocks = TextBlocks(length);
  run.nextHeaderBlock += static_cast<uint32_t>(textBlocks + 1);
  const int padded = textBlocks * qwk::kBlockSize;
  std::memset(text + length, 0, static_cast<size_t>(padded - length));
  char* start = text - sizeof block;
  std::memcpy(start, &block, sizeof block);
  WriteAll(run, run.messages, start, static_cast<int>(sizeof block) + padded);
  return LimitReached(run);
}

// Writes the index records gathered, in one piece, and forgets them.
void WriteRecords(Export& run, DoorFile& file, std::vector<qwk::NdxRecord>& records) {
  if (!records.empty())
    WriteAll(run, file, records.data(), static_cast<int>(records.size() * sizeof records[0]));
  records.clear();
}

// Tells the caller and offers a message to the sysop; the build ends.
void StopForMissingTag(Export& run, int n) {
  WriteRecords(run, run.personal, run.personalIndex);
  run.messages.Close();
  run.personal.Close();
  run.control.Close();
  HostPrintf("\n\n\n\x11* ERROR \x07: No qwkTag defined for area #%d\n", n);
  HostPrintf("Please inform sysop, post message ? \x06[Y/n] \x03");
  if (HostAsk(1)) {
    char data[32];
    std::snprintf(data, sizeof data, "%d /T=Sysop", BoardConfig().sysopArea);
    HostMenuFunction(kMenuWriteMessage, data);
  } else {
    HostPrintf("\x07\n\nPress \x03[Enter]\x07 to continue. \t");
  }
}

// The area steps for a selected area n. False when the build must stop.
bool ExportArea(Export& run, const AreaRecord& area, int n) {
  if (!ListArea(run, n, area, true)) {
    StopForMissingTag(run, n);
    return false;
  }
  DoorState& door = Door();
  if (door.plainMode == 0) {
    HostGotoXY(1, 8);
    HostPrintf("\x06 Msg :\x03 ____ \x06 Area : \x03");
    HostPrintf("%-50.*s", static_cast<int>(strnlen(area.name, sizeof area.name)), area.name);
    HostGotoXY(12, 8);
  }
  char indexName[16];
  std::snprintf(indexName, sizeof indexName, "%03d.NDX", n);
  DoorFile index(indexName, kFileCreate);
  if (!index.IsOpen()) run.writeFailed = true;
  uint16_t areaNumber = static_cast<uint16_t>(n);
  uint32_t& pending = door.pendingLastRead[static_cast<size_t>(n)];
  pending = HostGetLastRead(areaNumber, HostData().userNumber);
  HostGotoXY(12, 8);
  if (static_cast<uint16_t>(door.packetCount) >= static_cast<uint16_t>(door.limitTotal))
    return true;

  MessageHeader header{};
  int found = HostReadMessage(&header, areaNumber, 1, pending);
  while (found == 1) {
    bool limitEnds = ExportMessage(run, header, area, n);
    pending = header.number;
    if (limitEnds) break;
    found = HostReadNextMessage(&header, areaNumber, 1);
  }
  WriteRecords(run, index, run.areaIndex);
  return true;
}

}  // namespace

ExportResult ExportMessages(DoorFile& control, bool listAll, bool qwke, uint16_t serial) {
  Export run(control, listAll, qwke);
  run.messages.Open(kMessagesFile, kFileCreate);
  run.personal.Open(kPersonalIndexFile, kFileCreate);
  if (!run.messages.IsOpen() || !run.personal.IsOpen()) run.writeFailed = true;
  if (qwke) {
    if (!run.toReader.Open(kToReaderFile, kFileCreateText)) run.writeFailed = true;
    run.map.Start(serial);
  }
  WriteProducerBlock(run);
  if (Door().plainMode) HostPrintf(" Reading Messagebase...      ");

  ExportResult result = ExportResult::kDone;
  // Listing every area visits every number; else only the selected ones.
  auto next = [listAll](int n) { return listAll ? (n < kHighestArea ? n + 1 : 0) : NextAreaBit(n); };
  for (int n = next(0); n != 0 && result == ExportResult::kDone; n = next(n)) {
    run.areaCount = 0;
    bool selected = IsAreaBitSet(n);
    AreaRecord area;  // the host fills it for an area that exists; most numbers have none
    if (!ReadListableArea(n, area)) continue;
    if (!selected) {
      ListArea(run, n, area, false);
      continue;
    }
    if (!ExportArea(run, area, n)) return ExportResult::kStopped;
  }
  WriteRecords(run, run.personal, run.personalIndex);
  run.messages.Close();
  run.personal.Close();
  run.toReader.Close();
  // A packet without its whole map would lose the threads of its replies.
  if (qwke && !run.map.Finish()) run.writeFailed = true;
  if (qwke && !run.writeFailed && !PatchLateReferences(run)) run.writeFailed = true;
  if (run.writeFailed) {
    control.Close();
    HostPrintf("\n\n\x11* ERROR \x07: The packet files could not be written.\n\n"
               "\x07Press \x03[Enter]\x07 to continue. \t");
    return ExportResult::kStopped;
  }
  return result;
}
