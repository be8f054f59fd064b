// The runtime's files as DOS gave them to the door: the handles and
// directory searches of one call, over the DOS names of dos_names.h. A
// normal file is a regular file: no directory, no link.
//
// A file the door creates exclusively (a lock file such as VELQUIN.BSY or
// LOG.$$$) is owned by the call: the runtime keeps an open file description
// of its own with a write lock (an open-file-description lock, which no
// close of another descriptor of the file drops) until the door deletes the
// file through the runtime or the call ends. An exclusive create that finds
// such a file whose lock can be taken, so that its owner is gone, takes it
// over as a fresh create; one whose owner is alive is refused.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/services.h"

namespace board {

// A write lock on the whole file, held by the open file description fd
// itself (no close of another descriptor of the file drops it, and the
// process's end does); false when another description holds one.
bool LockWholeFile(int fd);

// The handles and searches of one call.
class FileRuntime {
 public:
  FileRuntime() = default;
  ~FileRuntime();
  FileRuntime(const FileRuntime&) = delete;
  FileRuntime& operator=(const FileRuntime&) = delete;

  int Open(const char* path, int mode);                 // FileMode; handle or -1
  int Read(int handle, void* buffer, int size);
  int Write(int handle, const void* buffer, int size);
  int ReadLine(int handle, char* buffer, int size);     // 1 a piece, 0 at the end
  void Close(int handle);
  int Delete(const char* path);                         // 0 when deleted
  int Rename(const char* from, const char* to);         // 0 when renamed; replaces `to`
  int FindFirst(const char* pattern, FindData* found);  // 0 when found
  int FindNext(FindData* found);
  void FindClose(FindData* found);
  // Closes every handle and search still open and lets go of the files the
  // call owns (end of a call).
  void CloseAll();
  // Told, with the file's path, when an exclusive create took over a file
  // left by a call that has ended.
  void SetTakeOverNotice(std::function<void(const std::string& path)> notice);

  // The door's message work file, written a piece at a time (fresh: made
  // anew with this piece). It stays open between pieces and is closed
  // before any other file service runs, so whatever reads the file after
  // that finds every piece in it.
  void WriteWorkText(const char* path, const char* text, bool fresh);
  void CloseWorkFile();

 private:
  // Each file is buffered in a buffer of its own, given before its first
  // read or write (so the C library need not look at the file for one).
  static constexpr size_t kBufferBytes = 32768;
  struct OpenFile {
    std::FILE* file;
    bool text;
    std::unique_ptr<char[]> buffer;
  };
  struct Entry {
    std::string name;
    uint32_t size;
  };
  // The matching normal files of one search, taken at FindFirst, in order.
  struct Search {
    std::vector<Entry> entries;
    size_t next = 0;
  };
  // A file the call created exclusively: the runtime's own descriptor, which
  // holds the lock, and the file it names.
  struct OwnedFile {
    int fd;
    dev_t device;
    ino_t inode;
  };
  OwnedFile TakeExclusive(const std::string& path, bool& takenOver);
  void Release(size_t owned);

  std::FILE* workFile_ = nullptr;
  std::unique_ptr<char[]> workBuffer_;
  std::vector<std::pair<int, OpenFile>> files_;  // by handle, in the order opened
  std::vector<std::pair<int, OpenFile>>::iterator FindFile(int handle);
  std::map<int, Search> searches_;
  std::vector<OwnedFile> owned_;
  std::function<void(const std::string&)> takeOverNotice_;
  int nextHandle_ = 1;
  int nextSearch_ = 1;
};

}  // namespace board
