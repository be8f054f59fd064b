#include "board/call/node_leftovers.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "board/dos/dos_names.h"
#include "board/dos/file_kinds.h"

namespace board {

namespace {

// DOS wildcards, matched without regard to case.
constexpr const char* kLeftoverPatterns[] = {
    "MESSAGES.DAT", "CONTROL.DAT", "DOOR.ID", "TOREADER.EXT", "*.NDX", "msgtmp.", "msgtmp2.", "ARJTEMP.$??",
    "HANDOVER.PRO", "HANDOVER.LOG",  // the protocol table and log of a qwk or rep command
};

// A temporary name: prefix and six letters or digits.
bool IsTemporaryName(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) return false;
  for (char c : name.substr(prefix.size()))
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

bool IsLeftover(const std::string& name) {
  for (const char* pattern : kLeftoverPatterns)
    if (MatchesWildcard(pattern, name)) return true;
  // zip writes a new archive as "zi" and six letters or digits, then renames it.
  return IsTemporaryName(name, "zi");
}

// An archive is unpacked into ".unpack-" and six letters or digits in the
// node's directory first; a killed call leaves that directory behind.
bool IsUnpackDirectory(const std::string& name) { return IsTemporaryName(name, ".unpack-"); }

// Deletes path when it is a regular file (no link, no directory).
bool DeleteFile(const std::string& path) { return IsRegularFile(path) && ::unlink(path.c_str()) == 0; }

// Removes path with what it holds when it is a directory (not a link to one).
bool DeleteDirectory(const std::string& path) {
  if (!IsDirectoryItself(path)) return false;
  std::error_code error;
  std::filesystem::remove_all(path, error);
  return !error;
}

}  // namespace

std::vector<std::string> ClearNodeLeftovers(const std::string& nodeDirectory,
                                            const std::string& moduleDirectory,
                                            const std::string& displayDirectory, int node) {
  std::vector<std::string> deleted;
  for (const std::string& name : DirectoryNames(nodeDirectory))
    if ((IsLeftover(name) && DeleteFile(nodeDirectory + name)) ||
        (IsUnpackDirectory(name) && DeleteDirectory(nodeDirectory + name)))
      deleted.push_back(nodeDirectory + name);
  // The node's files elsewhere: the duplicate check's record of a reply
  // run, the map of a packet being built, the activity viewer's display.
  char packetMap[32];
  std::snprintf(packetMap, sizeof packetMap, "PKT%03d.$$$", node);
  const std::string ofTheNode[] = {moduleDirectory + "CR" + std::to_string(node) + ".$$$",
                                   moduleDirectory + packetMap,
                                   displayDirectory + "VELQ$$" + std::to_string(node) + ".ANS"};
  for (const std::string& path : ofTheNode)
    if (std::string resolved = ResolvePath(path); DeleteFile(resolved)) deleted.push_back(resolved);
  return deleted;
}

}  // namespace board
