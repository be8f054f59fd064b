/*
 * Wraps one descriptor in positional reads and writes, so no call depends on a current file offset
 * or moves it. fd_ is -1 whenever nothing is open, which makes Close harmless to repeat. Failures
 * come back either as a Status naming path_ or as a plain false or -1 with the reason left in
 * errno.
 */
#include "board/jam/jam_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace board::jam {

File::~File() { Close(); }

// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

bool File::Open(const std::string& path, int flags) {
  Close();
  // Kept even when the open fails, so that callers can name the file in their error through
  // Path().
  path_ = path;
  do {
    fd_ = ::open(path.c_str(), flags | O_CLOEXEC, 0666);  // the umask decides
  } while (fd_ < 0 && errno == EINTR);
  return fd_ >= 0;
}

void File::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int64_t File::Size() const {
  struct stat info {};
  if (fd_ < 0 || ::fstat(fd_, &info) != 0) return -1;
  return static_cast<int64_t>(info.st_size);
}

bool File::Stamp(FileStamp& stamp) const {
  struct stat info {};
  if (fd_ < 0 || ::fstat(fd_, &info) != 0) return false;
  stamp.size = static_cast<int64_t>(info.st_size);
  stamp.modified = info.st_mtim;
  // The link count falls to 0 when an open file is deleted or renamed over; Reader::Refresh then
  // opens the base again.
  stamp.linked = info.st_nlink > 0;
  return true;
}

int64_t File::ReadSomeAt(uint64_t offset, void* buffer, size_t size) const {
  size_t done = 0;
  auto* bytes = static_cast<char*>(buffer);
  while (done < size) {
    ssize_t got = ::pread(fd_, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    // The end of the file is no error here. Asking for 100 bytes at offset 1000 of a 1024-byte
    // file gets 24, then 0, and returns 24.
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<int64_t>(done);
}

int64_t File::ReadOnceAt(uint64_t offset, void* buffer, size_t size) const {
  for (;;) {
    ssize_t got = ::pread(fd_, buffer, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    return got;
  }
}

Status File::ReadAt(uint64_t offset, void* buffer, size_t size) const {
  int64_t got = ReadSomeAt(offset, buffer, size);
  if (got < 0) return Status::Error(path_ + ": read failed: " + std::strerror(errno));
  // A short read sets no errno, so the message gives the offset that was needed: 1100 for 100
  // bytes at 1000.
  if (static_cast<size_t>(got) < size)
    return Status::Error(path_ + ": ends before offset " + std::to_string(offset + size));
  return {};
}

Status File::WriteAt(uint64_t offset, const void* buffer, size_t size) const {
  size_t done = 0;
  const auto* bytes = static_cast<const char*>(buffer);
  // pwrite may take only part of the data; the next round goes on after what was written.
  while (done < size) {
    ssize_t put = ::pwrite(fd_, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return Status::Error(path_ + ": write failed: " + std::strerror(errno));
    done += static_cast<size_t>(put);
  }
  return {};
}

Status File::Truncate(uint64_t size) const {
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0)
    return Status::Error(path_ + ": cannot cut back: " + std::strerror(errno));
  return {};
}

}  // namespace board::jam
