/*
 * Runs the whole dialogue for one download: the caller picks a protocol, the file is checked on
 * disk, an outside program is started, and its outcome is judged and counted. The protocol table
 * is read twice from disk, once to list the choices and once to fetch the record for the pressed
 * key; nothing is cached between the two. The control file and the log carry data to and from the
 * outside program, so both are deleted before it runs and again once the result is known.
 */
#include "transfer/send_file.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "door/config_keys.h"
#include "door/door_state.h"
#include "door/shown_text.h"
#include "host/door_file.h"
#include "host/host.h"
#include "transfer/protocol_record.h"

namespace {

// Changes only a to z, whatever the locale; digits and bytes above 127 pass unchanged.
char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = UpperChar(c);
  return upper;
}

char ShownKey(char key) { return ShownText(std::string_view(&key, 1))[0]; }

std::string ProtocolPath() { return std::string(HostData().systemDirectory) + kProtocolFile; }

// Lists the offered protocols and returns the key set: each hot key in upper
// and in lower case, in file order. A table that cannot be read lists none.
std::string ListProtocols() {
  std::string keys;
  DoorFile table(ProtocolPath().c_str(), kFileRead);
  ProtocolRecord record;
  // A last record shorter than 670 bytes ends the loop and is not listed.
  while (table.Read(&record, sizeof record) == static_cast<int>(sizeof record)) {
    if (!IsOffered(record)) continue;
    keys += UpperChar(record.hotKey);
    // Both cases go in because the key set is built from exact characters: 'Z' or 'z' in the
    // record adds "Zz", while '1' simply adds "11".
    keys += (record.hotKey >= 'A' && record.hotKey <= 'Z')
                ? static_cast<char>(record.hotKey - 'A' + 'a')
                : record.hotKey;
    // PROTOCOL.PRO may be made by hand: its texts are shown harmlessly.
    std::string name = ShownText(ProtocolText(record.name));
    HostPrintf(" \x05[\x03%c\x05] \x06%-30s \x01(\x03%d%%\x01)\n", ShownKey(record.hotKey),
               name.c_str(), record.efficiency);
  }
  return keys;
}

// The first record whose hot key is the pressed one, offered or not.
bool FindProtocol(char key, ProtocolRecord& record) {
  // Starts again at the first record, so of two records sharing a key the earlier one wins. On
  // false, record holds nothing the caller may use.
  DoorFile table(ProtocolPath().c_str(), kFileRead);
  while (table.Read(&record, sizeof record) == static_cast<int>(sizeof record))
    if (UpperChar(record.hotKey) == UpperChar(key)) return true;
  return false;
}

void DeleteIfNamed(const std::string& path) {
  if (!path.empty()) HostFileDelete(path.c_str());
}

// The log method: the log's first line begins with the keyword, case
// included, and holds the file's name in any case.
bool LogTellsSent(const ProtocolRecord& protocol, const std::string& logFile,
                  const std::string& upperName) {
  char line[255];
  DoorFile log;
  // With no log name, no file or no line to read, a substitute text fills the buffer, so the tests
  // below still work on a zero-ended string.
  if (logFile.empty() || !log.Open(logFile.c_str(), kFileReadText) || !log.ReadLine(line, sizeof line))
    std::snprintf(line, sizeof line, "[No %s]", logFile.c_str());
  std::string_view keyword = ProtocolText(protocol.downloadKeyword);
  std::string_view first(line);
  // substr stops at the end of a shorter line, which then fails to match. An empty keyword fits
  // every line and leaves the decision to the file name.
  bool keywordFits = first.substr(0, keyword.size()) == keyword;
  return keywordFits && Upper(first).find(upperName) != std::string::npos;
}

bool TransferSucceeded(const ProtocolRecord& protocol, const std::string& logFile,
                       const std::string& upperName) {
  char method[kKeyDownload.bufferSize];
  ReadConfigUpper(kKeyDownload, method);
  // Only the exact setting "LOG" consults the log; any other value relies on the program's exit
  // code, where 0 means sent.
  if (std::strcmp(method, "LOG") == 0) return LogTellsSent(protocol, logFile, upperName);
  return HostExitCode() == 0;
}

// Counts a sent file in the caller's record; the kilobytes stop at their top.
void CountDownload(uint32_t size) {
  UserRecord& user = CurrentUser();
  user.downloadCount = static_cast<uint16_t>(user.downloadCount + 1);
  // Added in 32 bits so the cap can be seen before narrowing: 65000 + 1000 gives 66000, stored as
  // 65535. Division drops the remainder, so a 1023-byte file adds 0.
  uint32_t kb = user.downloadKb + size / 1024;
  user.downloadKb = static_cast<uint16_t>(kb > 0xFFFF ? 0xFFFF : kb);
}

}  // namespace

int16_t SendFile(const char* fileName, const char* directory) {
  // The callers build both texts in the shared work texts, which are used
  // below; keep copies.
  char name[128];
  char dir[256];
  std::snprintf(name, sizeof name, "%s", fileName);
  std::snprintf(dir, sizeof dir, "%s", directory);

  HostPrintf("\n\x07 Download :\n \xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\n");
  std::string keys = ListProtocols();
  HostPrintf(" \x05[\x03-\x05] \x06" "Back\x07\n");
  keys += '-';
  HostPrintf("\n\x07 Please Select > \x03");
  char key = HostHotkey(keys.c_str());
  HostPrintf("%c\n\n", ShownKey(key));
  // Back is tested before any table lookup, so a record whose own hot key is '-' can't be chosen.
  if (key == '-') return 0;

  std::string path = std::string(dir) + name;
  uint32_t size = 0;
  {
    // The size is copied out because the search object ends with this block, before the protocol
    // program is started.
    DirectorySearch found(path.c_str());
    if (!found.Found()) {
      HostPrintf("\n\x13 * \x07" "File not found ! [%s]\n\n Press \x03[Enter]\x07 to continue. \t",
                 ShownText(name).c_str());
      return 0;
    }
    size = found.Current().size;
    HostPrintf(" \x06%-12s \x05-\x06 %ld bytes \x03(Ok)\n", ShownText(found.Current().name).c_str(),
               static_cast<long>(size));
  }

  // A speed of 0 means a local session: no program runs and nothing is counted, yet the result is
  // 1.
  if (HostData().connectionSpeed == 0) {
    HostPrintf("\n\x07 * LOCAL : Press \x03[Enter]\x07 to continue. \t");
    return 1;
  }

  ProtocolRecord protocol;
  if (!FindProtocol(key, protocol)) {
    HostPrintf("\n\n \x06 \x05-\x06 nothing sent\n\n\x07 Press \x03[Enter]\x07 to continue. \t");
    return 0;
  }
  std::string upperName = Upper(name);
  std::string upperPath = Upper(dir) + upperName;
  // These fields may fill their whole width without a zero; the string copies supply the one that
  // c_str() needs below.
  std::string logFile(ProtocolText(protocol.logFile));
  std::string controlFile(ProtocolText(protocol.controlFile));
  std::string command(ProtocolText(protocol.downloadCommand));

  DeleteIfNamed(controlFile);
  if (protocol.flags & kProtocolUsesControlFile) {
    DoorFile list(controlFile.c_str(), kFileCreateText);
    list.WriteText((upperPath + "\n").c_str());
  } else if (size_t mark = command.find('#'); mark != std::string::npos) {
    // The command is cut at the first '#' and the path put there: "send #" with C:\A.ZIP becomes
    // "send C:\A.ZIP".
    command = command.substr(0, mark) + upperPath;
  }
  // A log left from an earlier transfer of the same file could otherwise pass for this one's
  // success.
  DeleteIfNamed(logFile);
  HostPrintf("\n\n\x13 * FETCHING PROTOCOL NOW ! ");
  std::string data = "*Q*N" + command;
  HostMenuFunction(kMenuRunProgram, data.c_str());

  std::string protocolName = ShownText(ProtocolText(protocol.name));
  if (TransferSucceeded(protocol, logFile, upperName)) {
    CountDownload(size);
    HostPrintf("\n\n \x03%s \x05-\x06 %ld bytes sent\n", protocolName.c_str(),
               static_cast<long>(size));
  } else {
    HostPrintf("\n\n \x06%s \x05-\x06 nothing sent\n\n\x07 Press \x03[Enter]\x07 to continue. \t",
               protocolName.c_str());
  }
  // Must follow TransferSucceeded, which may still read the log.
  DeleteIfNamed(controlFile);
  DeleteIfNamed(logFile);
  return 1;
}
