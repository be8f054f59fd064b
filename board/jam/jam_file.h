// What the JAM reader, writer and lock share: a result that says what went
// wrong, and one open file of a base that closes itself.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <utility>

namespace board::jam {

// A failure is a value: ok() or a one-line message naming the file.
class Status {
 public:
  Status() = default;
  static Status Error(std::string message) { return Status(std::move(message)); }
  bool ok() const { return !failed_; }
  const std::string& message() const { return message_; }

 private:
  explicit Status(std::string message) : message_(std::move(message)), failed_(true) {}
  std::string message_;
  bool failed_ = false;
};

// How big and how new an open file was, and whether it still has a name.
struct FileStamp {
  int64_t size = -1;
  timespec modified{};
  bool linked = true;   // false once no name leads to the file any more

  bool SameContent(const FileStamp& other) const {
    return size == other.size && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
  }
};

// One file of a base, opened by path; closed when it goes.
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // flags as for open(2); false with errno set when it cannot be opened.
  bool Open(const std::string& path, int flags);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  const std::string& Path() const { return path_; }

  // The file's size now, or -1.
  int64_t Size() const;
  // The open file's stamp now; false when it cannot be looked at.
  bool Stamp(FileStamp& stamp) const;
  // Reads exactly size bytes at offset; an error when fewer are there.
  Status ReadAt(uint64_t offset, void* buffer, size_t size) const;
  // Reads up to size bytes at offset; how many came, or -1.
  int64_t ReadSomeAt(uint64_t offset, void* buffer, size_t size) const;
  // What one read at offset gives (up to size bytes; -1 on error): on a
  // file of the disk less than size only where the file ends there, so a
  // caller that reads a small file whole needs no second read to find its
  // end.
  int64_t ReadOnceAt(uint64_t offset, void* buffer, size_t size) const;
  Status WriteAt(uint64_t offset, const void* buffer, size_t size) const;
  Status Truncate(uint64_t size) const;

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace board::jam
