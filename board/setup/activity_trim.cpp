#include "board/setup/activity_trim.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "board/dos/dos_names.h"
#include "board/dos/file_runtime.h"
#include "board/wait/waiter.h"
#include "host/activity_record.h"

namespace board {

namespace {

// Where the new log is written before it replaces the old one; a trim
// killed before its rename leaves it, and the next trim writes it anew.
constexpr const char* kTrimFile = "VELQUIN.TRM";
// The activity log's lock is tried again every few milliseconds, as the door tries it.
constexpr uint32_t kLockStepMs = 5;

jam::Status Failed(const std::string& path, const std::string& what, int error) {
  return jam::Status::Error(path + ": " + what + ": " + std::strerror(error));
}

// A day's number, for telling how many days lie between two dates.
long DayNumber(int year, int month, int day) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  return static_cast<long>(timegm(&fields) / 86400);
}

// The first record to keep.
size_t FirstKept(const std::vector<ActivityRecord>& records, const ActivityTrim& trim, std::time_t now) {
  if (!trim.byDays) return records.size() > trim.count ? records.size() - trim.count : 0;
  std::tm today{};
  localtime_r(&now, &today);
  const long first = DayNumber(today.tm_year + 1900, today.tm_mon + 1, today.tm_mday) -
                     static_cast<long>(trim.count) + 1;
  // The records stand in time order: the kept ones are those from the
  // first written on or after the first day kept.
  for (size_t i = 0; i < records.size(); ++i)
    if (DayNumber(records[i].year + 1900, records[i].month, records[i].day) >= first) return i;
  return records.size();
}

jam::Status ReadRecords(const std::string& path, std::vector<ActivityRecord>& records, struct stat& info,
                        ActivityTrimResult& result) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) return {};
  if (fd < 0) return Failed(path, "cannot be read", errno);
  result.logExists = true;
  std::string bytes;
  char buffer[65536];
  ssize_t got = 0;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return jam::Status::Error(path + ": is no regular file");
  }
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
    if (got > 0) bytes.append(buffer, static_cast<size_t>(got));
  const int readError = errno;
  ::close(fd);
  if (got < 0) return Failed(path, "cannot be read to the end", readError);
  result.cutShort = static_cast<uint32_t>(bytes.size() % sizeof(ActivityRecord));
  records.resize(bytes.size() / sizeof(ActivityRecord));
  if (!records.empty()) std::memcpy(records.data(), bytes.data(), records.size() * sizeof(ActivityRecord));
  result.before = static_cast<uint32_t>(records.size());
  return {};
}

// Writes the kept records to the trim file with the log's mode (and owner,
// for root) and renames it over the log.
jam::Status Replace(const std::string& log, const std::string& trimPath, const struct stat& info,
                    const ActivityRecord* kept, size_t count) {
  ::unlink(trimPath.c_str());
  const int fd = ::open(trimPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Failed(trimPath, "cannot be made", errno);
  const char* bytes = reinterpret_cast<const char*>(kept);
  size_t left = count * sizeof(ActivityRecord);
  int error = 0;
  while (left > 0 && error == 0) {
    ssize_t wrote = ::write(fd, bytes, left);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) error = wrote < 0 ? errno : ENOSPC;
    else bytes += wrote, left -= static_cast<size_t>(wrote);
  }
  if (error == 0 && ::geteuid() == 0 && fchown(fd, info.st_uid, info.st_gid) != 0) error = errno;
  if (error == 0 && fchmod(fd, info.st_mode & 07777) != 0) error = errno;
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && std::rename(trimPath.c_str(), log.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(trimPath.c_str());
    return Failed(trimPath, "cannot be written and renamed over " + log, error);
  }
  return {};
}

}  // namespace

jam::Status TrimActivityLog(const BoardConfig& config, const ActivityTrim& trim, std::time_t now,
                            ActivityTrimResult& result) {
  result = {};
  const std::string lock = config.moduleDirectory + kActivityLockFile;
  FileRuntime runtime;  // owns the lock until it is deleted, or the trim ends
  int handle = -1;
  const bool held = RetryUntil([&] { return (handle = runtime.Open(lock.c_str(), kFileCreateExclusive)) >= 0; },
                               kLockStepMs, trim.lockWaitMs,
                               "waiting for a call to let go of the activity log (" + lock + ")");
  if (!held) {
    if (::access(ResolvePath(lock).c_str(), F_OK) == 0)
      return jam::Status::Error(lock + ": a call has held the activity log's lock for " +
                                std::to_string(trim.lockWaitMs / 1000) + " seconds; try again later");
    const int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const int error = errno;
    if (fd >= 0) {
      ::close(fd);
      ::unlink(lock.c_str());
    }
    return Failed(lock, "the activity log's lock cannot be made", fd >= 0 ? EAGAIN : error);
  }
  runtime.Close(handle);  // the runtime owns the lock until the delete below
  struct Release {
    FileRuntime& runtime;
    const std::string& lock;
    ~Release() { runtime.Delete(lock.c_str()); }
  } release{runtime, lock};

  const std::string log = ResolvePath(config.moduleDirectory + kActivityLogFile);
  std::vector<ActivityRecord> records;
  struct stat info {};
  if (jam::Status read = ReadRecords(log, records, info, result); !read.ok() || !result.logExists) return read;
  const size_t first = FirstKept(records, trim, now);
  result.kept = static_cast<uint32_t>(records.size() - first);
  if (first == 0 && result.cutShort == 0) return {};  // nothing to drop: the log stays as it is
  return Replace(log, ResolvePath(config.moduleDirectory + kTrimFile), info, records.data() + first,
                 records.size() - first);
}

}  // namespace board
