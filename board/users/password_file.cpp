#include "board/users/password_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "board/users/user_file.h"
#include "board/wait/outside_news.h"
#include "board/wait/waiter.h"

namespace board {

namespace {

// A change holds the lock for a moment (one small file written); one held
// longer than kLockMostMs belongs to a process that has stopped.
constexpr uint32_t kLockStepMs = 5;
constexpr uint32_t kLockMostMs = 30000;
// No board has callers enough for a larger file; a larger one is not ours.
constexpr off_t kLargestFile = 16 * 1024 * 1024;
constexpr mode_t kOwnerOnly = 0600;

jam::Status SystemError(const std::string& path, const char* what) {
  return jam::Status::Error(path + ": " + what + " (" + std::strerror(errno) + ")");
}

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { Reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// The lines of the file, in order; an error names the line that is none.
jam::Status ParseEntries(const std::string& path, const std::string& text,
                         std::vector<StoredPassword>& entries) {
  size_t start = 0;
  for (int line = 1; start < text.size(); ++line) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view row(text.data() + start, end - start);
    start = end + 1;
    if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
    if (row.empty()) continue;
    size_t tab = row.find('\t');
    if (tab == 0 || tab == std::string_view::npos || tab + 1 == row.size() ||
        row.find('\t', tab + 1) != std::string_view::npos)
      return jam::Status::Error(path + ":" + std::to_string(line) +
                                ": not a line of a name, a tab and a password hash");
    entries.push_back({std::string(row.substr(0, tab)), std::string(row.substr(tab + 1))});
  }
  return jam::Status();
}

jam::Status ReadWhole(int fd, const std::string& path, std::string& text) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return SystemError(path, "cannot be examined");
  if (!S_ISREG(info.st_mode)) return jam::Status::Error(path + ": is no regular file");
  if (info.st_size > kLargestFile) return jam::Status::Error(path + ": is too large for a password file");
  text.assign(static_cast<size_t>(info.st_size), '\0');
  size_t done = 0;
  while (done < text.size()) {
    ssize_t got = ::pread(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return SystemError(path, "cannot be read");
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  text.resize(done);
  return jam::Status();
}

jam::Status WriteWhole(int fd, const std::string& path, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t put = ::write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return SystemError(path, "cannot be written");
    done += static_cast<size_t>(put);
  }
  if (::fsync(fd) != 0) return SystemError(path, "cannot be written to the disk");
  return jam::Status();
}

std::string Directory(const std::string& path) {
  std::string directory = std::filesystem::path(path).parent_path().string();
  return directory.empty() ? "." : directory;
}

// Root writes the file for the board's user: a new file goes to the owner
// of its directory, a rewritten one to the owner of the file it replaces.
void GiveToOwner(int fd, uid_t owner, gid_t group) {
  if (::geteuid() == 0) (void)!::fchown(fd, owner, group);
}

// Opens the file for a change, making it (empty, 0600) when it is missing,
// and takes its write lock; on return fd is the file that stands at path
// now, locked, and info its state.
jam::Status OpenLocked(const std::string& path, Descriptor& fd, struct stat& info) {
  for (;;) {
    fd.Reset(::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0 && errno == ENOENT) {
      fd.Reset(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kOwnerOnly));
      if (fd.get() < 0 && errno == EEXIST) continue;  // another change made it first
      if (fd.get() >= 0) {
        struct stat directory {};
        if (::stat(Directory(path).c_str(), &directory) == 0)
          GiveToOwner(fd.get(), directory.st_uid, directory.st_gid);
        if (::fchmod(fd.get(), kOwnerOnly) != 0) return SystemError(path, "cannot be made private");
      }
    }
    if (fd.get() < 0) return SystemError(path, "cannot be opened for writing");

    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    bool failed = false;
    bool taken = RetryUntil(
        [&] {
          if (::fcntl(fd.get(), F_OFD_SETLK, &lock) == 0) return true;
          failed = errno != EACCES && errno != EAGAIN && errno != EINTR;
          return failed;
        },
        kLockStepMs, kLockMostMs, "Waiting for another node to finish with the password file ...");
    if (failed) return SystemError(path, "cannot be locked");
    if (!taken) return jam::Status::Error(path + ": locked by another process for too long");
    NoteOutsideNews();  // the file's last writer is seen from now on

    // The change before may have renamed a new file over the one locked.
    struct stat standing {};
    if (::fstat(fd.get(), &info) != 0) return SystemError(path, "cannot be examined");
    if (::lstat(path.c_str(), &standing) == 0 && standing.st_dev == info.st_dev &&
        standing.st_ino == info.st_ino)
      return jam::Status();
  }
}

}  // namespace

PasswordFile::PasswordFile(std::string path) : path_(std::move(path)) {}

jam::Status PasswordFile::Find(std::string_view name, StoredPassword& stored, bool& found) const {
  found = false;
  Descriptor fd(::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return errno == ENOENT ? jam::Status() : SystemError(path_, "cannot be read");
  std::string text;
  std::vector<StoredPassword> entries;
  jam::Status status = ReadWhole(fd.get(), path_, text);
  if (status.ok()) status = ParseEntries(path_, text, entries);
  for (const StoredPassword& entry : entries)
    if (!found && SameUserName(entry.name, name)) {
      stored = entry;
      found = true;
    }
  return status;
}

jam::Status PasswordFile::Set(std::string_view name, const std::string& hash) {
  bool taken = false;
  return Change(name, hash, true, taken);
}

jam::Status PasswordFile::Add(std::string_view name, const std::string& hash, bool& taken) {
  return Change(name, hash, false, taken);
}

jam::Status PasswordFile::Change(std::string_view name, const std::string& hash, bool replace,
                                 bool& taken) {
  taken = false;
  if (name.empty() || name.find_first_of("\t\r\n") != std::string_view::npos ||
      hash.empty() || hash.find_first_of("\t\r\n") != std::string::npos)
    return jam::Status::Error(path_ + ": a name and a hash are one line of text each");
  Descriptor fd;
  struct stat info {};
  if (jam::Status status = OpenLocked(path_, fd, info); !status.ok()) return status;
  std::string text;
  std::vector<StoredPassword> entries;
  if (jam::Status status = ReadWhole(fd.get(), path_, text); !status.ok()) return status;
  if (jam::Status status = ParseEntries(path_, text, entries); !status.ok()) return status;

  std::string written;
  bool stored = false;
  for (const StoredPassword& entry : entries) {
    bool theCallers = SameUserName(entry.name, name);
    if (theCallers && !replace) {
      taken = true;
      return jam::Status();
    }
    if (theCallers && stored) continue;  // a second line for the same caller goes
    written += entry.name + "\t" + (theCallers ? hash : entry.hash) + "\n";
    stored |= theCallers;
  }
  if (!stored) written += std::string(name) + "\t" + hash + "\n";

  // The new file beside the old, private from its first byte; one left by a
  // change that was killed is made anew.
  std::string temporary = path_ + ".new";
  if (::unlink(temporary.c_str()) != 0 && errno != ENOENT)
    return SystemError(temporary, "cannot be replaced");
  Descriptor out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        kOwnerOnly));
  if (out.get() < 0) return SystemError(temporary, "cannot be made");
  GiveToOwner(out.get(), info.st_uid, info.st_gid);
  jam::Status status = ::fchmod(out.get(), kOwnerOnly) == 0
                           ? WriteWhole(out.get(), temporary, written)
                           : SystemError(temporary, "cannot be made private");
  out.Reset();
  if (status.ok() && ::rename(temporary.c_str(), path_.c_str()) != 0)
    status = SystemError(path_, "cannot be replaced by its new version");
  if (!status.ok()) {
    ::unlink(temporary.c_str());
    return status;
  }
  // The rename itself on the disk, so a crash keeps the new file or the old.
  Descriptor directory(::open(Directory(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() >= 0) (void)::fsync(directory.get());
  return jam::Status();
}

}  // namespace board
