// A directory's entries read straight from the system, a buffer at a time,
// with the kind each entry carries (DT_REG, DT_DIR, ... or DT_UNKNOWN where
// the disk gives none): one system call for many names, where a look at
// each name would cost one per name.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace board {

// Calls visit(name, kind) for each entry of the directory ("" is the
// current one) but "." and "..", as read; nothing when it cannot be opened.
template <typename Visit>
void ReadDirectoryEntries(const std::string& directory, Visit&& visit) {
  int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  alignas(dirent64) char entries[32768];
  ssize_t got;
  while ((got = getdents64(fd, entries, sizeof entries)) > 0) {
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
      at += entry->d_reclen;
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      visit(static_cast<const char*>(entry->d_name), entry->d_type);
    }
  }
  ::close(fd);
}

}  // namespace board
