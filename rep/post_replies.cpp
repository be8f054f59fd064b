#include "rep/post_replies.h"

#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "areas/area_filter.h"
#include "door/door_state.h"
#include "host/host.h"
#include "logs/activity_log.h"
#include "rep/check_duplicate.h"
#include "rep/cut_tagline.h"

namespace {

// The 128-byte block of the reply file and the header fields it is read by.
constexpr int kBlockSize = 128;
constexpr int kStatusOffset = 0;
constexpr int kToOffset = 21;
constexpr int kSubjectOffset = 71;
constexpr int kBlockCountOffset = 116;
constexpr int kBlockCountLength = 6;
constexpr int kConferenceOffset = 123;
constexpr int kNameFieldLength = 25;
// The longest name or subject kept; the 25th byte of a field ends it.
constexpr int kNameKept = 24;
constexpr uint8_t kLineEnd = 0xE3;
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
// six bytes and held at INT_MAX instead of overflowing.
long BlockCount(const Block& block) {
  const uint8_t* field = block.data() + kBlockCountOffset;
  int i = 0;
  while (i < kBlockCountLength && (field[i] == ' ' || (field[i] >= '\t' && field[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < kBlockCountLength && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  long value = 0;
  for (; i < kBlockCountLength && field[i] >= '0' && field[i] <= '9'; ++i) {
    value = value * 10 + (field[i] - '0');
    if (value > INT_MAX) value = INT_MAX;
  }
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

void CopyField(const Block& block, int offset, char (&field)[kNameFieldLength + 1]) {
  std::memcpy(field, block.data() + offset, kNameFieldLength);
  field[kNameFieldLength] = '\0';
}

// The addressee as shown on the screen line: a byte that the host would take
// as a colour, a clear screen, a wait for Enter or the like is shown as "."
// so that a name typed elsewhere cannot drive this caller's screen.
void ShownName(const char* name, char (&shown)[kNameFieldLength + 1]) {
  size_t i = 0;
  for (; name[i] != '\0' && i < kNameFieldLength; ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    shown[i] = (c < 0x20 || c == 0x7F) ? '.' : name[i];
  }
  shown[i] = '\0';
}

void ShowUnposted(const char* to, unsigned area, const char* why) {
  char shown[kNameFieldLength + 1];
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
  for (int i = kNameKept; i >= 1; --i) {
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
  for (int i = 1; i <= kNameKept; ++i)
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
    HostFileDelete(kMessageWorkFile);
    ReadMessageText(replyFile, BlockCount(block), textBuffer.data());

    char to[kNameFieldLength + 1];
    char subject[kNameFieldLength + 1];
    CopyField(block, kToOffset, to);
    CopyField(block, kSubjectOffset, subject);
    ProperCaseName(to);
    to[kNameKept] = '\0';
    subject[kNameKept] = '\0';

    unsigned area = static_cast<unsigned>(block[kConferenceOffset]) |
                    static_cast<unsigned>(block[kConferenceOffset + 1]) << 8;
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
      std::snprintf(to, sizeof to, "%.*s", kNameKept, BoardConfig().sysopName);
    bool isPrivate = IsPrivate(record.messageKind, block[kStatusOffset]);

    if (cut) CutTagline();
    if (CheckDuplicate() == 1) {
      HostPrintf("\n\x11 *\x07 Dupe or Null Message !                      \x04{\x02unposted\x04}");
      continue;
    }
    HostAppendMessageText("\r\n");

    if (HostPostMessage(CurrentUser().name, to, subject, static_cast<uint16_t>(area),
                        isPrivate ? 1 : 0) == -1) {
      HostPrintf("\x11 * ERROR \x07: Error posting message\n\n\x07Press \x03[Enter]\x07 to continue. \t");
      replyFile.Close();
      return PostOutcome::kStop;
    }
    char shown[kNameFieldLength + 1];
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
