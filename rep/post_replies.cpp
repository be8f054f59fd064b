#include "rep/post_replies.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "areas/area_filter.h"
#include "door/config_keys.h"
#include "door/door_state.h"
#include "door/shown_text.h"
#include "host/host.h"
#include "logs/activity_log.h"
#include "qwk/packet_name.h"
#include "qwk/qwk_format.h"
#include "rep/check_duplicate.h"
#include "rep/cut_tagline.h"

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

// The block count as a text-to-integer conversion reads it (leading blanks
// skipped, a sign, digits up to the first other character), kept inside its
// six bytes: a garbage header cannot lead the reading past them.
long BlockCount(const qwk::QwkHeader& header) {
  constexpr int kBlockCountLength = sizeof header.blockCount;
  const char* field = header.blockCount;
  int i = 0;
  while (i < kBlockCountLength && (field[i] == ' ' || (field[i] >= '\t' && field[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < kBlockCountLength && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  long value = 0;
  for (; i < kBlockCountLength && field[i] >= '0' && field[i] <= '9'; ++i)
    value = value * 10 + (field[i] - '0');
  return negative ? -value : value;
}

// One text block as text: each 0xE3 becomes "\r\n", and a zero byte ends it.
void ConvertTextBlock(const Block& block, char* text) {
  char* out = text;
  for (uint8_t byte : block) {
    if (byte == 0) break;
    if (byte == kLineEnd) {
      *out++ = '\r';
      *out++ = '\n';
    } else {
      *out++ = static_cast<char>(byte);
    }
  }
  *out = '\0';
}

// Reads the message's text blocks into "msgtmp."; the text ends early where
// the file does. Readers fill the last block with blanks (or zeros, which
// end a block's text): blanks are held back until more text follows them,
// so those that close the text never reach the base or the duplicate check.
// With no text but blanks, "msgtmp." is not made at all.
void ReadMessageText(DoorFile& file, long blockCount, char* textBuffer) {
  Block block;
  size_t heldBlanks = 0;
  bool started = false;
  for (long k = 1; k < blockCount; ++k) {
    if (ReadBlock(file, block) == 0) return;
    ConvertTextBlock(block, textBuffer);
    std::string_view text(textBuffer);
    size_t last = text.find_last_not_of(' ');
    if (last == std::string_view::npos) {
      heldBlanks += text.size();
      continue;
    }
    std::string piece(heldBlanks, ' ');
    piece += text.substr(0, last + 1);
    heldBlanks = text.size() - (last + 1);
    if (started)
      HostAppendMessageText(piece.c_str());
    else
      HostNewMessageText(piece.c_str());
    started = true;
  }
}

// A name field with a zero after its 25 bytes, so that it is always a text.
void CopyField(const char (&from)[kNameFieldSize], char (&field)[kNameFieldSize + 1]) {
  std::memcpy(field, from, kNameFieldSize);
  field[kNameFieldSize] = '\0';
}

// The addressee as shown on the screen line (ShownText), at most one field long.
void ShownName(const char* name, char (&shown)[kNameFieldSize + 1]) {
  std::string text = ShownText(std::string_view(name, strnlen(name, kNameFieldSize)));
  std::memcpy(shown, text.data(), text.size());
  shown[text.size()] = '\0';
}

void ShowUnposted(const char* to, unsigned area, const char* why) {
  char shown[kNameFieldSize + 1];
  ShownName(to, shown);
  HostPrintf("\n\x07 * Message to \x03%-30s \x07| Area \x03%u\x11 # %s\n   \x04{\x02unposted\x04}",
             shown, area, why);
}

// ADD and DROP to the control name change the area's selection bit instead
// of being posted. True when it was one.
bool HandleControlMessage(const char* to, const char* subject, unsigned area) {
  if (std::strncmp(to, kControlName, std::strlen(kControlName)) != 0) return false;
  bool drop = std::strncmp(subject, "DROP", 4) == 0;
  bool add = !drop && std::strncmp(subject, "ADD", 3) == 0;
  if ((drop || add) && area > static_cast<unsigned>(kCombinedBoardsAreas)) {
    // combinedBoards holds no bit for the area: nothing changes, nothing is logged.
    HostPrintf("\n\x07 * ControlMessage                            | Area \x03%u\x11 Cannot be selected",
               area);
    return true;
  }
  if (drop) {
    SetAreaBit(static_cast<int>(area), false);
    HostPrintf("\n\x07 * ControlMessage                            | Area \x03%u\x07 Dropped", area);
    WriteActivity(kActivityAreaDropped, static_cast<uint16_t>(area), "");
    return true;
  }
  if (add) {
    SetAreaBit(static_cast<int>(area), true);
    HostPrintf("\n\x07 * ControlMessage                            | Area \x03%u\x07 Added", area);
    WriteActivity(kActivityAreaAdded, static_cast<uint16_t>(area), "");
    return true;
  }
  return false;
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
// board has no Id to tell; boardId is the ID the block holds.
bool MadeForThisBoard(const Block& block, std::string& boardId) {
  std::string_view text(reinterpret_cast<const char*>(block.data()),
                        strnlen(reinterpret_cast<const char*>(block.data()), kBlockSize));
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
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  return at == text.size() || text[at] == ' ';
}

bool IsPrivate(uint8_t messageKind, uint8_t status) {
  if (messageKind == 0) return status == '*' || status == '+';
  return messageKind == 1;
}

}  // namespace

void ProperCaseName(char* field) {
  for (int i = 1; i <= kNameFieldLength; ++i)
    if (field[i - 1] != ' ' && field[i] >= 'A' && field[i] <= 'Z')
      field[i] = static_cast<char>(field[i] - 'A' + 'a');
}

PostOutcome PostReplies(DoorFile& replyFile, bool cut) {
  // One block converts to at most twice its length.
  std::array<char, 2 * kBlockSize + 1> textBuffer;
  Block block;
  ReadBlock(replyFile, block);  // the packet's header block
  std::string boardId;
  if (!MadeForThisBoard(block, boardId)) {
    // Its conference numbers are another board's: nothing of it is posted.
    constexpr int kShownIdLength = 20;
    std::string shown = ShownText(std::string_view(boardId).substr(0, kShownIdLength));
    HostPrintf("\n\x11 *\x07 Packet made for board \x03%s\x07, not this one !   \x04{\x02unposted\x04}",
               shown.c_str());
    replyFile.Close();
    return PostOutcome::kGoOn;
  }

  // A piece shorter than a header block is a truncated file: nothing to post.
  while (ReadBlock(replyFile, block) == kBlockSize) {
    qwk::QwkHeader header;
    std::memcpy(&header, block.data(), sizeof header);
    HostFileDelete(kMessageWorkFile);
    ReadMessageText(replyFile, BlockCount(header), textBuffer.data());

    char to[kNameFieldSize + 1];
    char subject[kNameFieldSize + 1];
    CopyField(header.to, to);
    CopyField(header.subject, subject);
    ProperCaseName(to);
    to[kNameFieldLength] = '\0';
    subject[kNameFieldLength] = '\0';
    TrimTrailingBlanks(subject, 0);  // the reader's padding

    unsigned area = qwk::ConferenceOf(header);
    if (area > kConferenceWrap) area -= kConferenceWrap;

    AreaRecord record{};
    if (HostReadArea(static_cast<uint16_t>(area), &record) == 0) {
      ShowUnposted(to, area, "AREA UNDEFINED");
      continue;
    }
    if (HostCheckAccess(record.accessLevel, record.accessFlags) == 0) {
      ShowUnposted(to, area, "NO ACCESS");
      continue;
    }
    if ((record.areaFlags & kAreaFlagNetmail) != 0) {
      ShowUnposted(to, area, "NETMAIL BOARD");
      continue;
    }
    if (HandleControlMessage(to, subject, area)) continue;

    TrimTrailingBlanks(to, 1);  // the first character always stays
    if (std::strcmp(to, "Sysop") == 0)
      std::snprintf(to, sizeof to, "%.*s", kNameFieldLength, BoardConfig().sysopName);
    bool isPrivate = IsPrivate(record.messageKind, static_cast<uint8_t>(header.status));

    if (cut) CutTagline();
    if (CheckDuplicate() == 1) {
      HostPrintf("\n\x11 *\x07 Dupe or Null Message !                      \x04{\x02unposted\x04}");
      continue;
    }
    HostAppendMessageText("\r\n");

    int posted = HostPostMessage(CurrentUser().name, to, subject, static_cast<uint16_t>(area),
                                 isPrivate ? 1 : 0);
    if (posted == -1) {
      HostPrintf("\x11 * ERROR \x07: Error posting message\n\n\x07Press \x03[Enter]\x07 to continue. \t");
      replyFile.Close();
      return PostOutcome::kStop;
    }
    if (posted > 0) {  // posted by this caller in an earlier upload, as that message
      char said[64];
      std::snprintf(said, sizeof said, "Already Posted as Message %d in Area %u !", posted, area);
      HostPrintf("\n\x11 *\x07 %-44s\x04{\x02unposted\x04}", said);
      continue;
    }
    char shown[kNameFieldSize + 1];
    ShownName(to, shown);
    HostPrintf("\n\x07 * Message to \x03%-30s \x07| Area \x03%u\x07%s", shown, area,
               isPrivate ? " \x01[PRIVATE]" : "");
    WriteActivity(kActivityReply, static_cast<uint16_t>(area), to);
    UserRecord& user = CurrentUser();
    if (user.messagesPosted < UINT16_MAX) user.messagesPosted = static_cast<uint16_t>(user.messagesPosted + 1);
  }
  replyFile.Close();
  return PostOutcome::kGoOn;
}
