#include "board/msgbase/msgid_serial.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "board/jam/jam_lock.h"
#include "board/wait/waiter.h"

namespace board {
namespace {

constexpr const char* kSequencerExtension = ".seq";
constexpr size_t kSequencerDigits = 8;
// A race lost to another taker is tried again after this pause, for at
// most this long in all: each lost race means another program took one.
constexpr uint32_t kSequencerPauseMs = 1;
constexpr uint32_t kSequencerMostMs = 10000;

// The serial a sequencer file's name gives: 8 lower-case hex digits and
// ".seq", nothing else.
bool SequencerNumber(const char* name, uint32_t& number) {
  if (std::strlen(name) != kSequencerDigits + std::strlen(kSequencerExtension) ||
      std::strcmp(name + kSequencerDigits, kSequencerExtension) != 0)
    return false;
  uint32_t value = 0;
  for (size_t i = 0; i < kSequencerDigits; ++i) {
    char c = name[i];
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return false;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  number = value;
  return true;
}

std::string SequencerPath(const std::string& directory, uint32_t number) {
  char name[32];
  std::snprintf(name, sizeof name, "%08x%s", number, kSequencerExtension);
  return directory + name;
}

// Renames from to to unless to is there; plain rename on a file system
// that cannot refuse to replace (the source vanishing still decides who
// took the serial).
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  return ::rename(from.c_str(), to.c_str());
}

jam::Status SequencerError(const std::string& directory, const std::string& what) {
  return jam::Status::Error(directory + ": MSGID sequencer: " + what);
}

// The highest serial file of the directory (found false when there is
// none); the lower ones, which no taker uses, are removed.
jam::Status HighestSerialFile(const std::string& directory, bool& found, uint32_t& highest) {
  found = false;
  std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(directory.c_str()), ::closedir);
  if (!listing) return SequencerError(directory, std::string("cannot read it: ") + std::strerror(errno));
  std::vector<uint32_t> numbers;
  errno = 0;
  while (const dirent* entry = ::readdir(listing.get())) {
    uint32_t number = 0;
    if (SequencerNumber(entry->d_name, number)) numbers.push_back(number);
  }
  if (errno != 0) return SequencerError(directory, std::string("cannot read it: ") + std::strerror(errno));
  if (numbers.empty()) return {};
  highest = *std::max_element(numbers.begin(), numbers.end());
  found = true;
  for (uint32_t number : numbers)
    if (number < highest) ::unlink(SequencerPath(directory, number).c_str());
  return {};
}

enum class Taken { kYes, kRaced, kFailed };

// One try at a serial: kRaced when another program was quicker.
Taken TakeOnce(const std::string& directory, uint32_t& serial, jam::Status& status) {
  // At most two looks: the second after making the file of an empty directory.
  for (int look = 0; look < 2; ++look) {
    bool found = false;
    uint32_t next = 0;
    status = HighestSerialFile(directory, found, next);
    if (!status.ok()) return Taken::kFailed;
    const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    const uint32_t taken = std::max(next, now);
    if (taken == 0xFFFFFFFFu) {
      status = SequencerError(directory, "its serials have run out");
      return Taken::kFailed;
    }
    if (!found) {
      int fd = ::open(SequencerPath(directory, taken + 1).c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) {
        ::close(fd);
        continue;
      }
      if (errno == EEXIST) continue;
      status = SequencerError(directory, std::string("cannot make its file: ") + std::strerror(errno));
      return Taken::kFailed;
    }
    if (RenameNoReplace(SequencerPath(directory, next), SequencerPath(directory, taken + 1)) == 0) {
      serial = taken;
      return Taken::kYes;
    }
    if (errno == ENOENT || errno == EEXIST) return Taken::kRaced;
    status = SequencerError(directory, std::string("cannot rename its file: ") + std::strerror(errno));
    return Taken::kFailed;
  }
  return Taken::kRaced;
}

}  // namespace

jam::Status TakeSequencerSerial(const std::string& directory, uint32_t& serial) {
  jam::Status status;
  bool done = RetryUntil(
      [&] { return TakeOnce(directory, serial, status) != Taken::kRaced; }, kSequencerPauseMs,
      kSequencerMostMs, "Waiting for other programs to take their MSGID serials from " + directory + " ...");
  if (!done) return SequencerError(directory, "other programs kept taking every serial first");
  return status;
}

MsgIdSerials::MsgIdSerials(std::string boardDirectory, std::string seqDirectory)
    : boardDirectory_(std::move(boardDirectory)), seqDirectory_(std::move(seqDirectory)) {}

MsgIdSerials::~MsgIdSerials() {
  taking_ = false;
  LetGo();
}

jam::Status MsgIdSerials::Next(uint32_t& serial, jam::LockAfter after) {
  if (!seqDirectory_.empty()) return TakeSequencerSerial(seqDirectory_, serial);
  const bool keep = after == jam::LockAfter::kKeep;
  struct Guard {
    MsgIdSerials& serials;
    bool keep;
    ~Guard() {
      serials.taking_ = false;
      if (!keep) serials.LetGo();
    }
  } guard{*this, keep};
  taking_ = true;
  return NextFromSerialFile(serial, keep);
}

void MsgIdSerials::LetGo() {
  if (taking_ || !lock_.Held()) return;
  // Should the write fail, the file keeps a serial ahead of every one given.
  if (written_ != given_) (void)serialFile_.WriteAt(0, &given_, sizeof given_);
  lock_.Release();
}

namespace {

// How far ahead of the serial it gives a node that keeps the lock writes.
constexpr uint32_t kSerialsAhead = 256;

uint32_t Ahead(uint32_t serial) { return serial + std::min(kSerialsAhead, 0xFFFFFFFFu - serial); }

}  // namespace

// The last serial given is kept in msgserial.dat, the next one the larger
// of it + 1 and the current Unix time, written back under the file's lock.
jam::Status MsgIdSerials::NextFromSerialFile(uint32_t& serial, bool keep) {
  if (lock_.Held()) {  // kept: the file holds written_, and no one took a serial since
    const uint32_t next = std::max(given_ + 1, static_cast<uint32_t>(std::time(nullptr)));
    if (next > written_ || next <= given_) {
      const uint32_t ahead = Ahead(next);
      if (jam::Status status = serialFile_.WriteAt(0, &ahead, sizeof ahead); !status.ok()) {
        lock_.Release();
        serialFile_.Close();  // opened afresh next time
        return status;
      }
      written_ = ahead;
    }
    serial = given_ = next;
    return {};
  }
  for (int attempt = 0;; ++attempt) {
    if (!serialFile_.IsOpen() && !serialFile_.Open(boardDirectory_ + kSerialFile, O_RDWR | O_CREAT))
      return jam::Status::Error(serialFile_.Path() + ": cannot open: " + std::strerror(errno));
    jam::Status status = lock_.Acquire(serialFile_);
    jam::FileStamp stamp;
    if (status.ok() && !serialFile_.Stamp(stamp))
      status = jam::Status::Error(serialFile_.Path() + ": cannot read its size: " + std::strerror(errno));
    if (status.ok() && !stamp.linked && attempt == 0) {
      lock_.Release();
      serialFile_.Close();
      continue;
    }
    uint32_t last = 0;
    if (status.ok() && stamp.size >= 4) status = serialFile_.ReadAt(0, &last, sizeof last);
    const uint32_t next = std::max(last + 1, static_cast<uint32_t>(std::time(nullptr)));
    const uint32_t written = keep ? Ahead(next) : next;
    if (status.ok()) status = serialFile_.WriteAt(0, &written, sizeof written);
    if (!status.ok()) {
      lock_.Release();
      serialFile_.Close();  // opened afresh next time
      return status;
    }
    serial = given_ = next;
    written_ = written;
    return status;
  }
}

}  // namespace board
