// The user file: fixed records, each read and written under an fcntl lock.
//
// Finding or adding a caller locks the whole file, so two nodes never append
// the same new caller or one over the other; storing a record locks only its
// bytes, so nodes storing different callers never wait for or undo each other.
#include "board/users/user_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "board/dos/whole_file.h"
#include "board/users/record_lock.h"
#include "host/control_bytes.h"

namespace board {

namespace {

constexpr off_t kRecordSize = static_cast<off_t>(sizeof(UserRecord));
constexpr size_t kNameMax = sizeof(UserRecord::name) - 1;

// An open descriptor, closed (and so its locks released) on every way out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  void Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

bool ReadExactly(int fd, void* buffer, size_t size, off_t offset) {
  auto* bytes = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < size) {
    ssize_t got = ::pread(fd, bytes + done, size - done, offset + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

bool WriteExactly(int fd, const void* buffer, size_t size, off_t offset) {
  const auto* bytes = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < size) {
    ssize_t put = ::pwrite(fd, bytes + done, size - done, offset + static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool SameUserName(std::string_view recordName, std::string_view name) {
  if (recordName.size() != name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (Lower(recordName[i]) != Lower(name[i])) return false;
  return true;
}

namespace {

// A name is text. A control byte would make it another caller to the user
// file than to the door (a zero ends it there) or drive the caller's screen
// (a tab waits for Enter, 0x0C clears it). The error shows such bytes as
// \xNN, so the line itself is harmless.
bool HoldsControlByte(const std::string& name, std::string& error) {
  auto isControl = [](unsigned char c) { return IsControlByte(c); };
  if (std::none_of(name.begin(), name.end(), isControl)) return false;
  std::string shown;
  for (unsigned char c : name) {
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02x", c);
    shown += isControl(c) ? std::string(hex) : std::string(1, static_cast<char>(c));
  }
  error = "the caller's name \"" + shown + "\" holds a control byte: refused";
  return true;
}

bool SameName(const UserRecord& record, const std::string& name) {
  return SameUserName(std::string_view(record.name, strnlen(record.name, sizeof record.name)), name);
}

}  // namespace

UserFile::UserFile(std::string path) : path_(std::move(path)) {}

// The number of whole records, or -1 (error set) when the size says the
// file is damaged.
static long RecordCount(int fd, const std::string& path, std::string& error) {
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    error = SystemError(path, "cannot be examined", errno);
    return -1;
  }
  if (info.st_size % kRecordSize != 0) {
    error = path + ": damaged: " + std::to_string(info.st_size) +
            " bytes is not a whole number of " + std::to_string(kRecordSize) + "-byte records";
    return -1;
  }
  return static_cast<long>(info.st_size / kRecordSize);
}

bool UserFile::FindOrCreate(const std::string& name, const NewUserDefaults& defaults,
                            UserRecord& user, uint16_t& userNumber, std::string& error) {
  bool created = false;
  return FindOrCreate(name, defaults, user, userNumber, created, error);
}

bool UserFile::FindOrCreate(const std::string& name, const NewUserDefaults& defaults,
                            UserRecord& user, uint16_t& userNumber, bool& created,
                            std::string& error) {
  bool found = false;
  created = false;
  if (!FindOrAppend(name, &defaults, IfFound::kTake, user, userNumber, found, error)) return false;
  created = !found;
  return true;
}

bool UserFile::Add(const std::string& name, const NewUserDefaults& defaults, UserRecord& user,
                   uint16_t& userNumber, std::string& error) {
  bool found = false;
  return FindOrAppend(name, &defaults, IfFound::kRefuse, user, userNumber, found, error);
}

bool UserFile::Find(const std::string& name, UserRecord& user, uint16_t& userNumber, bool& found,
                    std::string& error) {
  return FindOrAppend(name, nullptr, IfFound::kTake, user, userNumber, found, error);
}

// Looks for name under a lock on the whole file, so two nodes never append
// the same new caller or one over the other; appends a record made from
// defaults when there is none (and defaults are given).
bool UserFile::FindOrAppend(const std::string& name, const NewUserDefaults* defaults,
                            IfFound ifFound, UserRecord& user, uint16_t& userNumber, bool& found,
                            std::string& error) {
  found = false;
  if (name.empty() || name.size() > kNameMax) {
    error = path_ + ": a caller's name must have 1 to " + std::to_string(kNameMax) + " characters";
    return false;
  }
  if (HoldsControlByte(name, error)) return false;
  const bool create = defaults != nullptr;
  Descriptor file(::open(path_.c_str(), (create ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC, 0666));
  if (!file.ok() && !create && errno == ENOENT) return true;
  if (!file.ok()) return error = SystemError(path_, "cannot be opened", errno), false;
  if (!LockRecords(file.get(), create ? F_WRLCK : F_RDLCK, 0, 0))
    return error = SystemError(path_, "cannot be locked", errno), false;
  long count = RecordCount(file.get(), path_, error);
  if (count < 0) return false;

  UserRecord record;
  for (long i = 0; i < count; ++i) {
    if (!ReadExactly(file.get(), &record, sizeof record, i * kRecordSize))
      return error = SystemError(path_, "cannot be read", errno), false;
    if (SameName(record, name)) {
      if (ifFound == IfFound::kRefuse)
        return error = path_ + ": \"" + name + "\" is user " + std::to_string(i + 1) + " already",
               false;
      user = record;
      userNumber = static_cast<uint16_t>(i + 1);
      found = true;
      return true;
    }
  }
  if (!create) return true;
  if (count >= std::numeric_limits<uint16_t>::max()) {
    error = path_ + ": full: no user number is left for a new caller";
    return false;
  }

  std::memset(&record, 0, sizeof record);
  std::memcpy(record.name, name.data(), name.size());
  record.accessLevel = defaults->accessLevel;
  record.accessFlags = defaults->accessFlags;
  record.userFlags = defaults->ansi ? kUserFlagAnsi : 0;
  record.screenLines = defaults->screenLines;
  std::memcpy(record.combinedBoards, defaults->selectedAreas.data(), sizeof record.combinedBoards);
  record.privateMailKey = defaults->privateMailKey;
  off_t end = count * kRecordSize;
  if (!WriteExactly(file.get(), &record, sizeof record, end)) {
    error = SystemError(path_, "cannot be written", errno);
    // Never leave part of a record behind: that would damage the file.
    if (::ftruncate(file.get(), end) != 0) error += " (and a part record may remain)";
    return false;
  }
  user = record;
  userNumber = static_cast<uint16_t>(count + 1);
  return true;
}

bool UserFile::CountRecords(long& count, std::string& error) {
  count = 0;
  Descriptor file(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.ok() && errno == ENOENT) return true;
  if (!file.ok()) return error = SystemError(path_, "cannot be opened", errno), false;
  count = RecordCount(file.get(), path_, error);
  return count >= 0;
}

bool UserFile::LoadAll(std::vector<UserRecord>& users, std::string& error) {
  users.clear();
  Descriptor file(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.ok() && errno == ENOENT) return true;
  if (!file.ok()) return error = SystemError(path_, "cannot be opened", errno), false;
  if (!LockRecords(file.get(), F_RDLCK, 0, 0)) return error = SystemError(path_, "cannot be locked", errno), false;
  long count = RecordCount(file.get(), path_, error);
  if (count < 0) return false;
  users.resize(static_cast<size_t>(count));
  for (long i = 0; i < count; ++i)
    if (!ReadExactly(file.get(), &users[static_cast<size_t>(i)], sizeof(UserRecord), i * kRecordSize))
      return error = SystemError(path_, "cannot be read", errno), false;
  return true;
}

namespace {

// Opens the file and locks the record of userNumber (F_WRLCK to write it,
// F_RDLCK to read it); its offset is set. False with error set when the
// file cannot be used or has no such record.
bool OpenRecord(const std::string& path, int openFlags, short lockType, uint16_t userNumber,
                Descriptor& file, off_t& offset, std::string& error) {
  file.Reset(::open(path.c_str(), openFlags | O_CLOEXEC));
  if (!file.ok()) return error = SystemError(path, "cannot be opened", errno), false;
  if (userNumber == 0) return error = path + ": there is no user number 0", false;
  offset = (static_cast<off_t>(userNumber) - 1) * kRecordSize;
  if (!LockRecords(file.get(), lockType, offset, kRecordSize))
    return error = SystemError(path, "cannot be locked", errno), false;
  long count = RecordCount(file.get(), path, error);
  if (count < 0) return false;
  if (userNumber > count) return error = path + ": there is no user " + std::to_string(userNumber), false;
  return true;
}

}  // namespace

bool UserFile::Store(uint16_t userNumber, const UserRecord& user, std::string& error) {
  Descriptor file(-1);
  off_t offset = 0;
  if (!OpenRecord(path_, O_RDWR, F_WRLCK, userNumber, file, offset, error)) return false;
  if (!WriteExactly(file.get(), &user, sizeof user, offset))
    return error = SystemError(path_, "cannot be written", errno), false;
  return true;
}

bool UserFile::Load(uint16_t userNumber, UserRecord& user, std::string& error) {
  Descriptor file(-1);
  off_t offset = 0;
  if (!OpenRecord(path_, O_RDONLY, F_RDLCK, userNumber, file, offset, error)) return false;
  if (!ReadExactly(file.get(), &user, sizeof user, offset))
    return error = SystemError(path_, "cannot be read", errno), false;
  return true;
}

bool UserFile::Update(uint16_t userNumber,
                      const std::function<bool(UserRecord&, std::string&)>& change,
                      std::string& error) {
  Descriptor file(-1);
  off_t offset = 0;
  if (!OpenRecord(path_, O_RDWR, F_WRLCK, userNumber, file, offset, error)) return false;
  UserRecord user;
  if (!ReadExactly(file.get(), &user, sizeof user, offset))
    return error = SystemError(path_, "cannot be read", errno), false;
  if (!change(user, error)) return false;
  if (!WriteExactly(file.get(), &user, sizeof user, offset))
    return error = SystemError(path_, "cannot be written", errno), false;
  return true;
}

}  // namespace board
