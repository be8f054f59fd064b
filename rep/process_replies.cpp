// "Upload Mail": takes the busy flag, has the host receive the reply packets
// into the upload directory, unpacks each with the program its first two
// bytes call for and posts the messages of its reply file.
#include "rep/process_replies.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "areas/area_filter.h"
#include "door/config_keys.h"
#include "door/door_state.h"
#include "door/main_menu.h"
#include "door/shown_text.h"
#include "host/door_file.h"
#include "logs/delete_matching.h"
#include "rep/archive_kind.h"
#include "rep/busy_flag.h"
#include "rep/check_duplicate.h"
#include "rep/post_replies.h"
#include "rep/received_files.h"
#include "rep/upload_limits.h"

namespace {

constexpr const char* kPressEnter = "\x07Press \x03[Enter]\x07 to continue. \t";

// A name that goes into an unpacking command must stand for this one file
// and nothing else: a blank would split it into two arguments (the board
// splits a command text at blanks), a path separator would reach outside the
// upload directory, a wildcard would stand for other files (the unpacking
// program reads "[" as one too), a leading "-" would be taken for a switch,
// and a control byte has no place in a name. Such a packet is skipped
// rather than unpacked; every other name DOS could hold (VQ~1.REP) is fine.
bool IsPlainPacketName(const char* name) {
  if (name[0] == '\0' || name[0] == '-') return false;
  for (const char* c = name; *c; ++c) {
    unsigned char byte = static_cast<unsigned char>(*c);
    if (byte <= ' ' || byte == 0x7F) return false;
    if (std::strchr("/\\*?[", byte) != nullptr) return false;
  }
  return true;
}

// The packet's name as shown: at most 64 bytes, through ShownText.
std::string ShownName(const char* name) { return ShownText(std::string_view(name, strnlen(name, 64))); }

// The reply file's name: ".MSG" in place of the first ".REP", found without
// regard to case as DOS names are.
std::string ReplyFileName(const char* packetName) {
  std::string name = packetName;
  for (size_t i = 0; i + 4 <= name.size(); ++i) {
    if (name[i] == '.' && (name[i + 1] | 0x20) == 'r' && (name[i + 2] | 0x20) == 'e' &&
        (name[i + 3] | 0x20) == 'p') {
      name.replace(i, 4, ".MSG");
      break;
    }
  }
  return name;
}

// The packets in the upload directory, in the order the search reports
// them. Listed before any is unpacked, so packets that an archive brings
// along are not taken for the caller's own and no run can go on for ever.
std::vector<std::string> FindPackets(const char* uploadPath) {
  char pattern[160];
  std::snprintf(pattern, sizeof pattern, "%s*.REP", uploadPath);
  std::vector<std::string> packets;
  for (DirectorySearch search(pattern); search.Found(); search.Next())
    packets.push_back(search.Current().name);
  return packets;
}

// Receives the caller's packets; false when a remote upload brought nothing.
// What a remote upload brought is noted in received.
bool ReceivePackets(const char* uploadPath, ReceivedFiles& received) {
  if (HostData().connectionSpeed == 0) {
    HostPrintf("\n\x07 * LOCAL : Shell and copy your \x03*\x07.REP file(s) into %s !\n\n%s",
               uploadPath, kPressEnter);
    return true;
  }
  HostPrintf(
      "\x07Please upload your \x03*\x07.REP file(s) now ! (your QWK Reader created them)\n"
      "You shouldn't enter a description.\n\n%s",
      kPressEnter);
  uint16_t before = CurrentUser().uploadCount;
  HostMenuFunction(kMenuUpload, uploadPath);
  received.NoteArrived();
  return CurrentUser().uploadCount != before;
}

// Why a packet's reply file was not there: the names of the reply files its
// unpacking brought instead (unpacked holds them), or none at all, with the
// name looked for; on the screen after the ERROR and in the board's log.
void TellReplyFileMissing(const std::string& shownPacket, const std::string& replyName,
                          const std::set<std::string>& unpacked) {
  std::string expected = replyName;
  for (char& c : expected)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // A crafted archive may bring hundreds: the first few are named.
  constexpr size_t kNamesShown = 3;
  std::string held;
  size_t named = 0;
  for (const std::string& name : unpacked)
    if (named++ < kNamesShown) held += (held.empty() ? "" : ", ") + ShownText(name);
  if (unpacked.size() > kNamesShown) held += " and " + std::to_string(unpacked.size() - kNamesShown) + " more";
  std::string why = held.empty() ? shownPacket + " holds no " + expected
                                 : shownPacket + " holds " + held + ", not " + expected;
  HostPrintf("\x11 * ERROR \x07: %s\n\n%s", why.c_str(), kPressEnter);
  HostLog(0, ("Upload Mail: " + why + "; its replies are not posted").c_str());
}

enum class PacketOutcome { kGoOn, kNoReplyFile, kPostingFailed };

// The area changes a QWKE reader puts into its packet.
constexpr const char* kAreaChangesFile = "TODOOR.EXT";

// Identifies, unpacks and posts one packet; one unpacked is processed.
PacketOutcome HandlePacket(const char* uploadPath, const char* packetName, const ReplyRun& run,
                           ReceivedFiles& received) {
  std::string shown = ShownName(packetName);
  HostPrintf("\x07\n\nIdentifying %s ...", shown.c_str());
  if (!IsPlainPacketName(packetName)) {
    HostPrintf(" \x11<SKIPPED: not a plain file name>");
    return PacketOutcome::kGoOn;
  }
  received.Processed(packetName);
  std::string packetPath = std::string(uploadPath) + packetName;
  ArchiveKind kind = PacketArchiveKind(packetPath.c_str());
  HostPrintf(" \x03%s", ArchiveKindLabel(kind));

  // An earlier packet's area changes are never taken for this one's.
  if (run.qwke) HostFileDelete(run.areaChanges.c_str());
  const std::set<std::string> repliesBefore = NamesIn(uploadPath, "*.MSG");
  HostPrintf("\n\x07Unarchiving %s ...", shown.c_str());
  std::string command = std::string(Door().unpackCommand[static_cast<int>(kind)]) + " " +
                        packetPath + " " + uploadPath + "*.*";
  HostMenuFunction(kMenuRunProgram, command.c_str());
  HostPrintf(" \x03<OK>\n");

  std::string replyName = ReplyFileName(packetName);
  HostPrintf("\x07Opening     %s ... ", replyName.c_str());
  DoorFile replyFile((std::string(uploadPath) + replyName).c_str(), kFileRead);
  if (!replyFile.IsOpen()) {
    std::set<std::string> unpacked;
    for (const std::string& name : NamesIn(uploadPath, "*.MSG"))
      if (!repliesBefore.count(name)) unpacked.insert(name);
    TellReplyFileMissing(shown, replyName, unpacked);
    return PacketOutcome::kNoReplyFile;
  }
  HostPrintf("\x03<OK>\x07\n");
  return PostReplies(replyFile, run) == PostOutcome::kGoOn ? PacketOutcome::kGoOn
                                                            : PacketOutcome::kPostingFailed;
}

}  // namespace

void ProcessReplies() {
  // Replies go only into areas the caller may read: with none, nothing of
  // an upload could be posted.
  if (CountListableAreas() == 0) {
    TitleBar();
    HostPrintf("\x11 * \x07Sorry, you may read no area, so no reply can be posted !\n\n%s", kPressEnter);
    return;
  }
  BusyFlag flag;
  switch (flag.Take()) {
    case BusyFlagTake::kTaken:
      break;
    case BusyFlagTake::kHeldElsewhere:
      TitleBar();
      HostPrintf("\x11 * \x07Other node is uploading mail right now, please wait !\n\n%s", kPressEnter);
      return;
    case BusyFlagTake::kCannotCreate:
      // Going on without the flag would let two nodes share the upload
      // directory, so the command stops here.
      TitleBar();
      HostPrintf("\x11 * ERROR\n\n%s", kPressEnter);
      return;
  }

  TitleBar();
  char uploadPath[kKeyUploadPath.bufferSize];
  if (!ReadConfig(kKeyUploadPath, uploadPath)) {
    flag.Release();
    HostPrintf("\n\n\x11 * ERROR \x07: Please check MAILER.INI\n\n%s", kPressEnter);
    return;
  }
  ReplyRun run;
  run.cut = ConfigSaysYes(kKeyCut);
  run.qwke = ConfigSaysYes(kKeyQwke);
  if (run.qwke) run.areaChanges = std::string(uploadPath) + kAreaChangesFile;

  DeleteMatching("*.MSG", uploadPath);
  DeleteMatching("*.REP", uploadPath);
  DuplicateRecords duplicates;

  ReceivedFiles received(uploadPath);
  // Every way out from here: what was received and not processed goes
  // while the flag still keeps other nodes out, then the flag goes.
  auto finish = [&] {
    received.RemoveUnprocessed();
    flag.Release();
  };
  if (!ReceivePackets(uploadPath, received)) {
    finish();
    TitleBar();
    HostPrintf("\x11 * \x07Nothing uploaded !\n\n%s", kPressEnter);
    return;
  }

  TitleBar();
  std::vector<std::string> packets = FindPackets(uploadPath);
  if (packets.empty()) {
    finish();
    HostPrintf("\x07\n * No \x03*\x07.REP Found in Upload Path !\n\n%s", kPressEnter);
    return;
  }
  size_t unhandled = packets.size() > kMostPacketsPerUpload ? packets.size() - kMostPacketsPerUpload : 0;
  packets.resize(packets.size() - unhandled);
  AreaChangesOfUpload changedAreas;
  run.changedAreas = &changedAreas;
  for (const std::string& packet : packets) {
    PacketOutcome outcome = HandlePacket(uploadPath, packet.c_str(), run, received);
    if (outcome == PacketOutcome::kGoOn) continue;
    // Later packets stay unposted. PostReplies, or the missing reply
    // file's line, has shown the error.
    finish();
    return;
  }
  changedAreas.ReportRepeats();
  if (unhandled > 0)
    ReportLeftOut(std::to_string(unhandled) + " more packet" + (unhandled == 1 ? "" : "s") +
                  " not handled, at most " + std::to_string(kMostPacketsPerUpload) + " in an upload");
  finish();
  HostPrintf("\n\n%s", kPressEnter);
}

int RemoveBusyFlag() {
  DeleteBusyFlag();
  return 1;
}
