// Files and directory searches of the door, closed on every way out.
//
// A DoorFile owns one handle of the host's runtime; a DirectorySearch owns one
// open search. Both release what they hold when they go out of scope.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "host/host.h"

class DoorFile {
 public:
  DoorFile() = default;
  DoorFile(const char* path, int mode) : handle_(HostFileOpen(path, mode)) {}
  ~DoorFile() { Close(); }
  DoorFile(const DoorFile&) = delete;
  DoorFile& operator=(const DoorFile&) = delete;

  bool IsOpen() const { return handle_ >= 0; }
  bool Open(const char* path, int mode) {
    Close();
    handle_ = HostFileOpen(path, mode);
    return IsOpen();
  }
  // False when a write to the file failed (what the runtime held back is
  // written out only now); true when every write reached it, or none was open.
  bool Close() {
    bool written = handle_ < 0 || HostFileClose(handle_);
    handle_ = -1;
    return written;
  }
  int Read(void* buffer, int size) { return IsOpen() ? HostFileRead(handle_, buffer, size) : -1; }
  int Write(const void* buffer, int size) {
    return IsOpen() ? HostFileWrite(handle_, buffer, size) : -1;
  }
  int WriteText(const char* text) { return Write(text, static_cast<int>(std::strlen(text))); }
  // Writes one formatted piece of at most 511 bytes (a longer one is cut).
  int WriteFormatted(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char text[512];
    va_list values;
    va_start(values, format);
    int length = std::vsnprintf(text, sizeof text, format, values);
    va_end(values);
    if (length < 0) return -1;
    if (length >= static_cast<int>(sizeof text)) length = sizeof text - 1;
    return Write(text, length);
  }
  // Reads one piece of a line (up to size - 1 bytes, "\n" kept); false at the end.
  bool ReadLine(char* buffer, int size) {
    return IsOpen() && HostFileReadLine(handle_, buffer, size) == 1;
  }

 private:
  int handle_ = -1;
};

// Normal files matching a DOS wildcard pattern (directory prefix allowed),
// names compared without regard to case.
class DirectorySearch {
 public:
  explicit DirectorySearch(const char* pattern) { found_ = HostFindFirst(pattern, &data_) == 0; }
  ~DirectorySearch() { HostFindClose(&data_); }
  DirectorySearch(const DirectorySearch&) = delete;
  DirectorySearch& operator=(const DirectorySearch&) = delete;

  bool Found() const { return found_; }
  const FindData& Current() const { return data_; }
  bool Next() { return found_ = (HostFindNext(&data_) == 0); }

 private:
  FindData data_{};
  bool found_ = false;
};
