/*
 * Deletes the files of one directory that match wildcard patterns, with one search per call,
 * building each path from the directory prefix and the name found.
 */
#include "logs/delete_matching.h"

#include <cstdio>

#include "host/door_file.h"
#include "host/host.h"
#include "logs/dos_wildcard.h"

namespace {

void DeleteFound(const char* directory, const FindData& found) {
  char path[520];
  // directory is joined as it stands, so it must end in its separator or be empty.
  std::snprintf(path, sizeof path, "%s%s", directory, found.name);
  HostFileDelete(path);
}

}  // namespace

void DeleteMatching(const char* pattern, const char* directory) {
  char search[260];
  std::snprintf(search, sizeof search, "%s%s", directory, pattern);
  for (DirectorySearch found(search); found.Found(); found.Next()) DeleteFound(directory, found.Current());
}

void DeleteMatchingAny(std::initializer_list<const char*> patterns, const char* directory) {
  char search[260];
  std::snprintf(search, sizeof search, "%s*.*", directory);
  for (DirectorySearch found(search); found.Found(); found.Next()) {
    for (const char* pattern : patterns) {
      if (MatchesDosWildcard(pattern, found.Current().name)) {
        DeleteFound(directory, found.Current());
        // One match is enough; a second would delete the same file again.
        break;
      }
    }
  }
}
