#include "rep/post_replies.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>
#include <string_view>
#include <vector>

#include "areas/area_filter.h"
#include "door/config_keys.h"
#include "door/door_state.h"
#include "door/shown_text.h"
#include "host/control_bytes.h"
#include "host/host.h"
#include "logs/activity_log.h"
#include "qwk/long_fields.h"
#include "qwk/packet_map.h"
#include "qwk/packet_name.h"
#include "qwk/qwk_format.h"
#include "rep/check_duplicate.h"
#include "rep/cut_tagline.h"
#include "rep/upload_limits.h"

namespace {

using qwk::kBlockSize;
using qwk::kLineEnd;
using qwk::kNameFieldLength;
using qwk::kNameFieldSize;

// Conference numbers above this stand for the area that many lower.
constexpr unsigned kConferenceWrap = 8192;

constexpr const char* kControlName = "Tarnixqwk";

using Block = std::array<uint8_t, kBlockSize>;

// Reads one block, filling a short last piece with zeros. Returns the bytes
// the file still had (0 at its end).
int ReadBlock(DoorFile& file, Block& block) {
  block.fill(0);
  int count = 0;
  while (count < kBlockSize) {
    int got = file.Read(block.data() + count, kBlockSize - count);
    if (got <= 0) break;
    count += got;
  }
  return count;
}

// A decimal field as a text-to-integer conversion reads it (leading blanks
// skipped, a sign, digits up to the first other character), kept inside its
// bytes: a garbage header cannot lead the reading past them.
template <size_t N>
long FieldNumber(const char (&field)[N]) {
  size_t i = 0;
  while (i < N && (field[i] == ' ' || (field[i] >= '\t' && field[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < N && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  long value = 0;
  for (; i < N && field[i] >= '0' && field[i] <= '9'; ++i)
    value = value * 10 + (field[i] - '0');
  return negative ? -value : value;
}

// The bytes of a text block up to its first zero, which ends its text.
std::string_view BlockText(const Block& block) {
  const char* bytes = reinterpret_cast<const char*>(block.data());
  return std::string_view(bytes, strnlen(bytes, kBlockSize));
}

// Hands a message's text to "msgtmp." piece by piece, each 0xE3 as "\r\n".
// Readers fill the last block with blanks (or zeros, which end a block's
// text): blanks are held back until more text follows them, so those that
// close the text never reach the base or the duplicate check. With no text
// but blanks, "msgtmp." is not made at all. Once the host could not write a
// piece, nothing more is handed over: the text is not whole.
struct MessageTextOut {
  size_t heldBlanks = 0;
  bool started = false;
  bool whole = true;

  void Add(std::string_view bytes) {
    if (!whole) return;
    size_t last = bytes.find_last_not_of(' ');
    if (last == std::string_view::npos) {
      heldBlanks += bytes.size();
      return;
    }
    std::string piece(heldBlanks, ' ');
    piece.reserve(heldBlanks + 2 * (last + 1));
    for (char c : bytes.substr(0, last + 1)) {
      if (static_cast<uint8_t>(c) == kLineEnd)
        piece += "\r\n";
      else
        piece += c;
    }
    heldBlanks = bytes.size() - (last + 1);
    whole = started ? HostAppendMessageText(piece.c_str()) : HostNewMessageText(piece.c_str());
    started = true;
  }
};

// Whether the text in "msgtmp." ends with a line end: the posted text then
// ends there, with no empty line after the reader's last one.
bool TextEndsWithLineEnd() {
  DoorFile text(kMessageWorkFile, kFileRead);
  char piece[4096];
  char last = '\0';
  int got;
  while ((got = text.Read(piece, sizeof piece)) > 0) last = piece[got - 1];
  return last == '\n';
}

// The blocks in which a reply's field lines must stand.
constexpr long kLongFieldBlocks = 3;

// How a reply's text was read into "msgtmp.".
enum class TextRead {
  kWhole,
  kTooLong,      // more than kMostTextBlocks blocks
  kWriteFailed,  // the host could not write the text whole
};

// Reads the message's text blocks into "msgtmp."; the text ends early where
// the file does. With fields (the QWKE key), the field lines at its top are
// taken into fields and are not part of the text. The blocks past
// kMostTextBlocks are read over, unused.
TextRead ReadMessageText(DoorFile& file, long blockCount, qwk::LongFields* fields) {
  Block block;
  MessageTextOut out;
  long k = 1;
  if (fields) {
    std::string head;
    for (; k < blockCount && k <= kLongFieldBlocks; ++k) {
      if (ReadBlock(file, block) == 0) {
        blockCount = 0;  // the file ends here
        break;
      }
      head += BlockText(block);
    }
    out.Add(std::string_view(head).substr(qwk::TakeLongFields(head, *fields)));
  }
  for (; k < blockCount && out.whole; ++k) {
    if (ReadBlock(file, block) == 0) break;
    if (k > kMostTextBlocks) continue;
    out.Add(BlockText(block));
  }
  if (!out.whole) return TextRead::kWriteFailed;
  return k <= kMostTextBlocks + 1 ? TextRead::kWhole : TextRead::kTooLong;
}

// "msgtmp." belongs to the reply being posted: each reply's goes once that
// reply is done with, whatever became of it (ReplyWorkFile), and a text an
// earlier call left there is deleted before the first reply (false when it
// is still there, since it could not be deleted).
bool ClearWorkFile() {
  return HostFileDelete(kMessageWorkFile) == 0 || !DoorFile(kMessageWorkFile, kFileRead).IsOpen();
}

struct ReplyWorkFile {
  ReplyWorkFile() = default;
  ~ReplyWorkFile() { HostFileDelete(kMessageWorkFile); }
  ReplyWorkFile(const ReplyWorkFile&) = delete;
  ReplyWorkFile& operator=(const ReplyWorkFile&) = delete;
};

// A write that failed while posting, or a post the host refused (the
// board's log tells why): the error, and nothing more of the file is posted.
PostOutcome StopPosting(DoorFile& replyFile) {
  HostPrintf("\x11 * ERROR \x07: Error posting message\n\n\x07Press \x03[Enter]\x07 to continue. \t");
  replyFile.Close();
  return PostOutcome::kStop;
}

// Fields of a reply as posted: a header field (25 bytes and a zero) or the
// longer field its line gave.
constexpr size_t kToSize = qwk::kLongNameLength + 1;
constexpr size_t kSubjectSize = qwk::kLongSubjectLength + 1;
static_assert(kToSize > kNameFieldSize && kSubjectSize > kNameFieldSize);

// A name field with a zero after its 25 bytes, so that it is always a text.
template <size_t N>
void CopyField(const char (&from)[kNameFieldSize], char (&field)[N]) {
  std::memcpy(field, from, kNameFieldSize);
  field[kNameFieldSize] = '\0';
}

// A field its line gave takes the place of the header's.
template <size_t N>
void UseLongField(const std::string& value, char (&field)[N]) {
  if (!value.empty()) std::snprintf(field, N, "%s", value.c_str());
}

// A field as it is posted and logged: its control bytes (an escape sequence
// as a whole) replaced by "?", so that none reaches other callers' packets,
// the activity log or the programs that read the base.
template <size_t N>
void CleanField(char (&field)[N]) {
  std::string clean = ReplaceControlBytes(std::string_view(field, strnlen(field, N)), '?');
  std::snprintf(field, N, "%s", clean.c_str());
}

// The addressee as shown on the screen line (ShownText).
std::string ShownName(const char* name) {
  return ShownText(std::string_view(name, strnlen(name, kToSize - 1)));
}

void ShowUnposted(const char* to, unsigned area, const char* why) {
  HostPrintf("\n\x07 * Message to \x03%-30s \x07| Area \x03%u\x11 # %s\n   \x04{\x02unposted\x04}",
             ShownName(to).c_str(), area, why);
}

// The area must exist, be readable and not be a netmail area; otherwise the
// reply's line tells why, and false.
bool CheckArea(unsigned area, const char* to, AreaRecord& record) {
  record = AreaRecord{};
  if (HostReadArea(static_cast<uint16_t>(area), &record) == 0) {
    ShowUnposted(to, area, "AREA UNDEFINED");
    return false;
  }
  if (HostCheckAccess(record.accessLevel, record.accessFlags) == 0) {
    ShowUnposted(to, area, "NO ACCESS");
    return false;
  }
  if ((record.areaFlags & kAreaFlagNetmail) != 0) {
    ShowUnposted(to, area, "NETMAIL BOARD");
    return false;
  }
  return true;
}

// Adds an area to the caller's selection or drops it, with its line on the
// screen and its activity record.
void ChangeSelection(unsigned area, bool add) {
  if (area > static_cast<unsigned>(kCombinedBoardsAreas)) {
    // combinedBoards holds no bit for the area: nothing changes, nothing is logged.
    HostPrintf("\n\x07 * ControlMessage                            | Area \x03%u\x11 Cannot be selected",
               area);
    return;
  }
  SetAreaBit(static_cast<int>(area), add);
  HostPrintf("\n\x07 * ControlMessage                            | Area \x03%u\x07 %s", area,
             add ? "Added" : "Dropped");
  WriteActivity(add ? kActivityAreaAdded : kActivityAreaDropped, static_cast<uint16_t>(area), "");
}

// ADD and DROP to the control name change the area's selection bit instead
// of being posted, once per area in an upload. True when it was one.
bool HandleControlMessage(const char* to, const char* subject, unsigned area,
                          AreaChangesOfUpload& changed) {
  if (std::strncmp(to, kControlName, std::strlen(kControlName)) != 0) return false;
  bool drop = std::strncmp(subject, "DROP", 4) == 0;
  bool add = !drop && std::strncmp(subject, "ADD", 3) == 0;
  if (!drop && !add) return false;
  if (changed.First(area)) ChangeSelection(area, add);
  return true;
}

// A conference number as the area it stands for.
unsigned ConferenceArea(unsigned conference) {
  return conference > kConferenceWrap ? conference - kConferenceWrap : conference;
}

// One line "AREA <conference> <flag>" of TODOOR.EXT (the word in any
// case); false for any other line.
bool ParseAreaChange(const char* line, unsigned& conference, char& flag) {
  if (strncasecmp(line, "AREA ", 5) != 0) return false;
  const char* at = line + 5;
  while (*at == ' ') ++at;
  if (*at < '0' || *at > '9') return false;
  conference = 0;
  for (; *at >= '0' && *at <= '9'; ++at)
    if (conference < 100000) conference = conference * 10 + static_cast<unsigned>(*at - '0');
  if (*at != ' ') return false;
  while (*at == ' ') ++at;
  flag = *at;
  return flag != '\0';
}

// TODOOR.EXT: lines "AREA <conference> <a|p|g|D>". Each line that adds (a,
// p, g: the board has no personal-only selection) or drops (D) an area goes
// through the checks of a control message to the control name, with the
// same lines and records, once per area in an upload; other lines change
// nothing. At most kMostAreaChangeLines lines are read. The file is deleted
// once read, so it is never applied again.
void ApplyAreaChanges(const char* path, AreaChangesOfUpload& changed) {
  {
    DoorFile changes(path, kFileReadText);
    char line[128];
    int lines = 0;
    while (changes.ReadLine(line, sizeof line)) {
      if (++lines > kMostAreaChangeLines) {
        ReportLeftOut("TODOOR.EXT holds more than " + std::to_string(kMostAreaChangeLines) +
                      " lines, the rest is not read");
        break;
      }
      unsigned conference = 0;
      char flag = '\0';
      if (!ParseAreaChange(line, conference, flag)) continue;
      bool drop = flag == 'D';
      if (!drop && flag != 'a' && flag != 'p' && flag != 'g') continue;
      unsigned area = ConferenceArea(conference);
      if (!changed.First(area)) continue;
      AreaRecord record;
      if (CheckArea(area, kControlName, record)) ChangeSelection(area, !drop);
    }
  }
  HostFileDelete(path);
}

// Turns the blanks and zeros at the end of a cut field into zeros, from
// position 24 down to first; the first other character stops it.
void TrimTrailingBlanks(char* field, int first) {
  for (int i = kNameFieldLength; i >= first; --i) {
    if (field[i] != ' ' && field[i] != '\0') break;
    field[i] = '\0';
  }
}

char LowerLetter(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Block 0 names the board the packet was made for: readers write the BBS ID
// of CONTROL.DAT's fifth line there (this board's packet stem and a packet
// number), left-justified and filled with blanks. True when it names this
// board, in any case, or no board at all (blanks or zeros), or when this
// board has no Id to tell; boardId is the ID the block holds, and
// packetNumber the number after this board's stem (-1 when it has none).
bool MadeForThisBoard(const Block& block, std::string& boardId, long& packetNumber) {
  packetNumber = -1;
  std::string_view text = BlockText(block);
  size_t end = text.find_last_not_of(' ');
  text = end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
  boardId = text;
  char id[kKeyId.bufferSize];
  if (text.empty() || !ReadConfig(kKeyId, id)) return true;
  // The stem packets are named by: the Id key's first characters.
  std::string_view stem(id, strnlen(id, sizeof(PacketName::id) - 1));
  if (text.size() < stem.size()) return false;
  for (size_t i = 0; i < stem.size(); ++i)
    if (LowerLetter(text[i]) != LowerLetter(stem[i])) return false;
  size_t at = stem.size();
  long number = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
    if (number <= 0xFFFF) number = number * 10 + (text[at] - '0');
  if (at != text.size() && text[at] != ' ') return false;
  if (at > stem.size() && number <= 0xFFFF) packetNumber = number;
  return true;
}

// The messages of the packet the replies answer, when the caller's packet
// map is that packet's; empty otherwise.
std::vector<qwk::PacketMapEntry> AnsweredPacket(long packetNumber) {
  std::vector<qwk::PacketMapEntry> entries;
  if (packetNumber >= 0) qwk::ReadPacketMap(static_cast<uint16_t>(packetNumber), entries);
  return entries;
}

// Tells the host which message the reply about to be posted answers: the
// message of the packet its reference names, when that is in the same area.
void NoteAnsweredMessage(const qwk::QwkHeader& header, unsigned area,
                         const std::vector<qwk::PacketMapEntry>& packet) {
  long reference = FieldNumber(header.referenceNumber);
  if (reference < 1 || static_cast<size_t>(reference) > packet.size()) return;
  const qwk::PacketMapEntry& answered = packet[static_cast<size_t>(reference) - 1];
  if (answered.area == area) HostSetReplyTo(answered.area, answered.number);
}

bool IsPrivate(uint8_t messageKind, uint8_t status) {
  if (messageKind == 0) return status == '*' || status == '+';
  return messageKind == 1;
}

}  // namespace

void ProperCaseName(char* field) {
  for (int i = 0; i < kNameFieldSize && field[i] != '\0'; ++i)
    if (field[i] >= 'a' && field[i] <= 'z') return;  // typed in mixed case: as typed
  for (int i = 1; i <= kNameFieldLength; ++i)
    if (field[i - 1] != ' ' && field[i] >= 'A' && field[i] <= 'Z')
      field[i] = static_cast<char>(field[i] - 'A' + 'a');
}

PostOutcome PostReplies(DoorFile& replyFile, const ReplyRun& run) {
  Block block;
  ReadBlock(replyFile, block);  // the packet's header block
  std::string boardId;
  long packetNumber = -1;
  if (!MadeForThisBoard(block, boardId, packetNumber)) {
    // Its conference numbers are another board's: nothing of it is posted.
    constexpr int kShownIdLength = 20;
    std::string shown = ShownText(std::string_view(boardId).substr(0, kShownIdLength));
    HostPrintf("\n\x11 *\x07 Packet made for board \x03%s\x07, not this one !   \x04{\x02unposted\x04}",
               shown.c_str());
    replyFile.Close();
    return PostOutcome::kGoOn;
  }
  AreaChangesOfUpload fileChanges;  // when the run keeps none
  AreaChangesOfUpload& changed = run.changedAreas ? *run.changedAreas : fileChanges;
  std::vector<qwk::PacketMapEntry> answeredPacket;
  if (run.qwke) {
    if (!run.areaChanges.empty()) ApplyAreaChanges(run.areaChanges.c_str(), changed);
    answeredPacket = AnsweredPacket(packetNumber);
  }

  if (!ClearWorkFile()) return StopPosting(replyFile);
  // A piece shorter than a header block is a truncated file: nothing to post.
  long messages = 0;
  while (ReadBlock(replyFile, block) == kBlockSize) {
    if (++messages > kMostMessagesPerPacket) {
      ReportLeftOut("The packet holds more than " + std::to_string(kMostMessagesPerPacket) +
                    " messages, the rest is not posted");
      break;
    }
    qwk::QwkHeader header;
    std::memcpy(&header, block.data(), sizeof header);
    ReplyWorkFile workFile;
    qwk::LongFields longFields;
    TextRead text =
        ReadMessageText(replyFile, FieldNumber(header.blockCount), run.qwke ? &longFields : nullptr);
    if (text == TextRead::kWriteFailed) return StopPosting(replyFile);
    bool textFits = text == TextRead::kWhole;

    char to[kToSize];
    char subject[kSubjectSize];
    CopyField(header.to, to);
    CopyField(header.subject, subject);
    ProperCaseName(to);
    to[kNameFieldLength] = '\0';
    subject[kNameFieldLength] = '\0';
    TrimTrailingBlanks(subject, 0);  // the reader's padding
    TrimTrailingBlanks(to, 1);       // the first character always stays
    UseLongField(longFields.to, to);
    UseLongField(longFields.subject, subject);
    CleanField(to);
    CleanField(subject);

    unsigned area = ConferenceArea(qwk::ConferenceOf(header));
    if (!textFits) {
      ShowUnposted(to, area, "TOO LONG");
      continue;
    }
    AreaRecord record;
    if (!CheckArea(area, to, record)) continue;
    if (HandleControlMessage(to, subject, area, changed)) continue;

    if (std::strcmp(to, "Sysop") == 0)
      std::snprintf(to, sizeof to, "%.*s", kNameFieldLength, BoardConfig().sysopName);
    bool isPrivate = IsPrivate(record.messageKind, static_cast<uint8_t>(header.status));

    if (run.cut && !CutTagline()) return StopPosting(replyFile);
    if (CheckDuplicate() == 1) {
      HostPrintf("\n\x11 *\x07 Dupe or Null Message !                      \x04{\x02unposted\x04}");
      continue;
    }
    if (!TextEndsWithLineEnd() && !HostAppendMessageText("\r\n")) return StopPosting(replyFile);

    if (run.qwke) NoteAnsweredMessage(header, area, answeredPacket);
    int posted = HostPostMessage(CurrentUser().name, to, subject, static_cast<uint16_t>(area),
                                 isPrivate ? 1 : 0);
    if (posted == -1) return StopPosting(replyFile);
    if (posted > 0) {  // posted by this caller in an earlier upload, as that message
      char said[64];
      std::snprintf(said, sizeof said, "Already Posted as Message %d in Area %u !", posted, area);
      HostPrintf("\n\x11 *\x07 %-44s\x04{\x02unposted\x04}", said);
      continue;
    }
    HostPrintf("\n\x07 * Message to \x03%-30s \x07| Area \x03%u\x07%s", ShownName(to).c_str(), area,
               isPrivate ? " \x01[PRIVATE]" : "");
    WriteActivity(kActivityReply, static_cast<uint16_t>(area), to);
    UserRecord& user = CurrentUser();
    if (user.messagesPosted < UINT16_MAX) user.messagesPosted = static_cast<uint16_t>(user.messagesPosted + 1);
  }
  replyFile.Close();
  if (!run.changedAreas) fileChanges.ReportRepeats();
  return PostOutcome::kGoOn;
}
