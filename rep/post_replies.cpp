#include "rep/post_replies.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "areas/area_filter.h"
#include "door/door_state.h"
#include "door/shown_text.h"
#include "host/host.h"
#include "logs/activity_log.h"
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
// the file does.
void ReadMessageText(DoorFile& file, long blockCount, char* textBuffer) {
  Block block;
  for (long k = 1; k < blockCount; ++k) {
    if (ReadBlock(file, block) == 0) return;
    ConvertTextBlock(block, textBuffer);
    if (k == 1)
      HostNewMessageText(textBuffer);
    else
      HostAppendMessageText(textBuffer);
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

// ADD and DROP to the control name change the area's selection bit (only
// inside combinedBoards) instead of being posted. True when it was one.
bool HandleControlMessage(const char* to, const char* subject, unsigned area) {
  if (std::strncmp(to, kControlName, std::strlen(kControlName)) != 0) return false;
  if (std::strncmp(subject, "DROP", 4) == 0) {
    SetAreaBit(static_cast<int>(area), false);
    HostPrintf("\n\x07 * ControlMessage                            | Area \x03%u\x07 Dropped", area);
    WriteActivity(kActivityAreaDropped, static_cast<uint16_t>(area), "");
    return true;
  }
  if (std::strncmp(subject, "ADD", 3) == 0) {
    SetAreaBit(static_cast<int>(area), true);
    HostPrintf("\n\x07 * ControlMessage                            | Area \x03%u\x07 Added", area);
    WriteActivity(kActivityAreaAdded, static_cast<uint16_t>(area), "");
    return true;
  }
  return false;
}

void TrimTrailingBlanks(char* to) {
  for (int i = kNameFieldLength; i >= 1; --i) {
    if (to[i] != ' ' && to[i] != '\0') break;
    to[i] = '\0';
  }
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

    TrimTrailingBlanks(to);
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
