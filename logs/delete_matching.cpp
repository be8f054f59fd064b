#include "logs/delete_matching.h"

#include <cstdio>

#include "host/door_file.h"
#include "host/host.h"

void DeleteMatching(const char* pattern, const char* directory) {
  char search[260];
  std::snprintf(search, sizeof search, "%s%s", directory, pattern);
  for (DirectorySearch found(search); found.Found(); found.Next()) {
    char path[520];
    std::snprintf(path, sizeof path, "%s%s", directory, found.Current().name);
    HostFileDelete(path);
  }
}
