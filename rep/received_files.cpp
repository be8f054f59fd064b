/*
 * Takes the names in the upload directory before and after the host's upload and deletes those
 * that are new, unless Processed took them out first. Only names are compared, so a file that
 * arrives under a name already there does not count as received.
 */
#include "rep/received_files.h"

#include <cstdio>

#include "door/shown_text.h"
#include "host/door_file.h"
#include "host/host.h"

std::set<std::string> NamesIn(const char* uploadPath, const char* pattern) {
  char search[160];
  std::snprintf(search, sizeof search, "%s%s", uploadPath, pattern);
  std::set<std::string> names;
  for (DirectorySearch found(search); found.Found(); found.Next()) names.insert(found.Current().name);
  return names;
}

ReceivedFiles::ReceivedFiles(const char* uploadPath)
    : uploadPath_(uploadPath), before_(NamesIn(uploadPath, "*.*")) {}

void ReceivedFiles::NoteArrived() {
  for (const std::string& name : NamesIn(uploadPath_.c_str(), "*.*"))
    if (!before_.count(name)) unprocessed_.insert(name);
}

void ReceivedFiles::RemoveUnprocessed() {
  if (unprocessed_.empty()) return;
  // An upload of thousands of files names the first of them, and counts the rest.
  constexpr size_t kMostNamed = 32;
  // Listed before the first deletion: a packet already deleted would not be found, and its log
  // line would call it no reply packet.
  const std::set<std::string> packets = NamesIn(uploadPath_.c_str(), "*.REP");
  size_t done = 0, removed = 0;
  for (const std::string& name : unprocessed_) {
    const std::string path = uploadPath_ + name;
    const bool gone = HostFileDelete(path.c_str()) == 0;
    removed += gone ? 1 : 0;
    // One that cannot be removed is always named.
    if (++done > kMostNamed && gone) continue;
    std::string line = "Upload Mail: " + std::string(gone ? "removed " : "cannot remove ") +
                       ShownText(path) + ", received and not processed" +
                       (packets.count(name) ? "" : " (no reply packet)");
    HostLog(0, line.c_str());
  }
  if (unprocessed_.size() > kMostNamed)
    HostLog(0, ("Upload Mail: " + std::to_string(removed) + " files received and not processed removed in all")
                   .c_str());
  // Emptied so that the destructor's call after an explicit one finds nothing to do.
  unprocessed_.clear();
}
