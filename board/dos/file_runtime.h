// The runtime's files as DOS gave them to the door: the handles and
// directory searches of one call, over the DOS names of dos_names.h. A
// normal file is a regular file: no directory, no link.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "host/services.h"

namespace board {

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
  // Closes every handle and search still open (end of a call).
  void CloseAll();

  // The door's message work file, written a piece at a time (fresh: made
  // anew with this piece). It stays open between pieces and is closed
  // before any other file service runs, so whatever reads the file after
  // that finds every piece in it.
  void WriteWorkText(const char* path, const char* text, bool fresh);
  void CloseWorkFile();

 private:
  struct OpenFile {
    std::FILE* file;
    bool text;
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
  std::FILE* workFile_ = nullptr;
  std::map<int, OpenFile> files_;
  std::map<int, Search> searches_;
  int nextHandle_ = 1;
  int nextSearch_ = 1;
};

}  // namespace board
