#include "board/call/node_leftovers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

#include "board/dos/dos_names.h"

namespace board {

namespace {

// DOS wildcards, matched without regard to case.
constexpr const char* kLeftoverPatterns[] = {
    "MESSAGES.DAT", "CONTROL.DAT", "DOOR.ID", "TOREADER.EXT", "*.NDX", "msgtmp.", "msgtmp2.", "ARJTEMP.$??",
};

// zip writes a new archive as "zi" and six letters or digits, then renames it.
bool IsZipTemporary(const std::string& name) {
  if (name.size() != 8 || name.compare(0, 2, "zi") != 0) return false;
  for (size_t i = 2; i < name.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

bool IsLeftover(const std::string& name) {
  for (const char* pattern : kLeftoverPatterns)
    if (MatchesWildcard(pattern, name)) return true;
  return IsZipTemporary(name);
}

// Deletes path when it is a regular file (no link, no directory).
bool DeleteFile(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::unlink(path.c_str()) == 0;
}

}  // namespace

std::vector<std::string> ClearNodeLeftovers(const std::string& nodeDirectory,
                                            const std::string& displayDirectory, int node) {
  std::vector<std::string> deleted;
  for (const std::string& name : DirectoryNames(nodeDirectory))
    if (IsLeftover(name) && DeleteFile(nodeDirectory + name)) deleted.push_back(nodeDirectory + name);
  std::string display = ResolvePath(displayDirectory + "VELQ$$" + std::to_string(node) + ".ANS");
  if (DeleteFile(display)) deleted.push_back(display);
  return deleted;
}

}  // namespace board
