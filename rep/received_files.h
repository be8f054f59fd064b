// The files a remote caller's upload brought into the upload directory: the
// names there after the host's upload that were not there before it.
//
// "Upload Mail" processes the reply packets among them. Every other file it
// received (a note the caller sent along, a packet it skipped or never got
// to) is deleted when the command ends, while the busy flag still keeps
// other nodes out of the shared directory, and each is named in the board's
// log; so nothing a caller sends stays there for good. The packets it
// processed stay until the next run clears "*.REP", as before. A local call
// receives nothing: what the sysop copies in is his.
#pragma once

#include <set>
#include <string>

class ReceivedFiles {
 public:
  // Notes the names the upload directory holds before the upload.
  explicit ReceivedFiles(const char* uploadPath);
  // Deletes what RemoveUnprocessed has not, on every way out.
  ~ReceivedFiles() { RemoveUnprocessed(); }
  ReceivedFiles(const ReceivedFiles&) = delete;
  ReceivedFiles& operator=(const ReceivedFiles&) = delete;

  // After the host's upload: every name new since the constructor is a
  // file this call received.
  void NoteArrived();
  // A received file the command has processed; it stays.
  void Processed(const std::string& name) { unprocessed_.erase(name); }
  // Deletes every received file not processed, each with a line in the
  // board's log; the next call does nothing.
  void RemoveUnprocessed();

 private:
  std::string uploadPath_;
  std::set<std::string> before_;
  std::set<std::string> unprocessed_;
};

// The names of the normal files of the upload directory that match the
// wildcard pattern.
std::set<std::string> NamesIn(const char* uploadPath, const char* pattern);
