/*
 * Decides which extra files go into the packet, builds the list of names, and runs the archiver
 * over it in as many commands as the length limit requires. ChooseExtras settles the options
 * first; PackPacket then passes them to BuildFileList, splits the result with SplitPackRuns and
 * runs the commands in order. Every run names the same archive, so a later run adds to what the
 * earlier ones packed.
 */
#include "qwk/packing.h"

#include <cstdio>
#include <cstring>

#include "door/config_keys.h"
#include "door/door_state.h"
#include "host/host.h"

namespace {

// Any value other than "ASK" gives true without a question. The caller of this function only ever
// clears a flag on false, so a "NO" handled before stays in force.
bool Include(const char* value, const char* question) {
  if (std::strcmp(value, "ASK") != 0) return true;
  HostPrintf("%s", question);
  return HostAsk(1) != 0;
}

std::vector<std::string> SplitNames(const std::string& list) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start < list.size()) {
    size_t blank = list.find(' ', start);
    if (blank == std::string::npos) blank = list.size();
    // Doubled blanks and the list's final blank yield no empty name.
    if (blank > start) names.push_back(list.substr(start, blank - start));
    start = blank + 1;
  }
  return names;
}

}  // namespace

PacketExtras ChooseExtras() {
  char newFiles[kKeyNewFiles.bufferSize];
  char bulletins[kKeyBulletins.bufferSize];
  ReadConfigUpper(kKeyNewFiles, newFiles);
  ReadConfigUpper(kKeyBulletins, bulletins);
  PacketExtras extras;
  if (std::strcmp(newFiles, "NO") == 0) extras.newFiles = false;
  if (std::strcmp(bulletins, "NO") == 0) extras.bulletins = false;
  if (!Include(newFiles, "\x07\n Include NewFiles-List ? \x06[Y/n] \x03")) extras.newFiles = false;
  if (!Include(bulletins, "\x07\n Include Bulletins ?     \x06[Y/n] \x03")) extras.bulletins = false;
  return extras;
}

std::string BuildFileList(const char* ansiDirectory, const PacketExtras& extras) {
  std::string dir = ansiDirectory;
  std::string list = "**.NDX MESSAGES.DAT DOOR.ID CONTROL.DAT ";
  if (extras.toReader) list += "TOREADER.EXT ";
  // The directory is put before each name as it stands, so it must bring its own trailing
  // separator.
  list += dir + "INTRO.ANS " + dir + "NEWS.ANS " + dir + "GOODBYE.ANS ";
  if (extras.newFiles) list += dir + "NEWFILES.DAT ";
  if (extras.bulletins) list += dir + "BLT-0.** ";
  return list;
}

std::vector<std::string> SplitPackRuns(const std::string& head, const std::string& fileList) {
  std::vector<std::string> names = SplitNames(fileList);
  std::vector<std::string> runs;
  size_t next = 0;
  while (next < names.size()) {
    size_t first = next;
    size_t used = head.size();  // the head and the names taken, blanks between them
    while (next < names.size()) {
      // With a head of 20 characters and names of 60, 45 and 10, the length grows to 80, then 126;
      // the third name would make 137, so it starts a second run of 30.
      size_t length = used + (next == first ? 0 : 1) + names[next].size();
      if (length >= kLongestCommand && next > first) break;
      used = length;
      ++next;
      // A name too long to fit beside the head goes alone, so the runs move on.
      if (length >= kLongestCommand) break;
    }
    std::string command = head;
    for (size_t i = first; i < next; ++i) {
      command += names[i];
      if (i + 1 < next) command += ' ';
    }
    // Names stop at 126 characters, which leaves room for this blank within the limit of 127.
    if (next == names.size()) command += ' ';  // the last run keeps its final blank
    runs.push_back(command);
  }
  return runs;
}

bool PackPacket(const PacketName& packet, const PacketExtras& extras) {
  DoorState& door = Door();
  char ansiDirectory[kKeyAnsi.bufferSize];
  ReadConfig(kKeyAnsi, ansiDirectory);
  std::string list = BuildFileList(ansiDirectory, extras);
  char head[128];
  int archiver = static_cast<int>(door.archiver);
  // An archiver number outside the table falls back to the first pack command.
  if (archiver < 0 || archiver > 2) archiver = 0;
  std::snprintf(head, sizeof head, "%s %s%d.QWK ", door.packCommand[archiver], packet.id,
                packet.serial);
  for (const std::string& command : SplitPackRuns(head, list)) {
    HostMenuFunction(kMenuRunProgram, command.c_str());
    if (HostExitCode() != 0) return false;
  }
  return true;
}
