/*
 * Keeps one fixed-size bit record per user number in a file, and holds the bit arithmetic shared
 * with the selection in the user record. Update and Load both lock just the caller's own record,
 * read it and treat whatever the file lacks as clear bits. Update then runs the given change on a
 * copy while the lock is held, and writes the copy back only if it succeeded and differs.
 */
#include "board/users/offered_areas.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "board/users/record_lock.h"

namespace board {

namespace {

bool InRange(int area) { return area >= 1 && area <= kCombinedBoardsAreas; }

uint64_t RecordOffset(uint16_t userNumber) {
  // User 1 starts at offset 0. Number 0 would wrap round to a huge offset, so it has to be refused
  // before this is called.
  return static_cast<uint64_t>(userNumber - 1) * sizeof(AreaBits);
}

jam::Status SystemError(const std::string& path, const char* what) {
  return jam::Status::Error(path + ": " + what + ": " + std::strerror(errno));
}

// Opens the file and locks the caller's record.
jam::Status OpenRecord(const std::string& path, int flags, short lockType, uint16_t userNumber,
                       jam::File& file) {
  if (userNumber == 0) return jam::Status::Error(path + ": there is no user number 0");
  if (!file.Open(path, flags)) return SystemError(path, "cannot be opened");
  // The lock belongs to the open file, so the caller of this function must keep file open until
  // its reading and writing are done.
  if (!LockRecords(file.Descriptor(), lockType, static_cast<off_t>(RecordOffset(userNumber)),
                   static_cast<off_t>(sizeof(AreaBits))))
    return SystemError(path, "cannot be locked");
  return {};
}

// The record's bytes; those past the end of the file are clear.
jam::Status ReadRecord(const jam::File& file, uint16_t userNumber, AreaBits& offered) {
  // Cleared first, so a short read or a record past the end leaves zeros in the rest.
  offered.fill(0);
  int64_t got = file.ReadSomeAt(RecordOffset(userNumber), offered.data(), offered.size());
  if (got < 0) return SystemError(file.Path(), "cannot be read");
  return {};
}

}  // namespace

bool HasAreaBit(const AreaBits& bits, int area) {
  // The range test comes first because area 0 would shift by -1. Area 10 is bit 1 of byte 1.
  return InRange(area) && ((bits[static_cast<size_t>((area - 1) / 8)] >> ((area - 1) % 8)) & 1);
}

bool HasAreaBit(const uint8_t (&bits)[sizeof(UserRecord::combinedBoards)], int area) {
  return InRange(area) && ((bits[(area - 1) / 8] >> ((area - 1) % 8)) & 1);
}

void PutAreaBit(AreaBits& bits, int area, bool set) {
  if (!InRange(area)) return;
  uint8_t& byte = bits[static_cast<size_t>((area - 1) / 8)];
  const auto bit = static_cast<uint8_t>(1 << ((area - 1) % 8));
  byte = static_cast<uint8_t>(set ? byte | bit : byte & ~bit);
}

void PutAreaBit(uint8_t (&bits)[sizeof(UserRecord::combinedBoards)], int area, bool set) {
  if (!InRange(area)) return;
  uint8_t& byte = bits[(area - 1) / 8];
  const auto bit = static_cast<uint8_t>(1 << ((area - 1) % 8));
  byte = static_cast<uint8_t>(set ? byte | bit : byte & ~bit);
}

std::string OfferedAreasPath(const BoardConfig& config) {
  return std::filesystem::path(config.userFile).replace_extension(".offered").string();
}

OfferedAreasFile::OfferedAreasFile(std::string path) : path_(std::move(path)) {}

jam::Status OfferedAreasFile::Update(uint16_t userNumber,
                                     const std::function<jam::Status(AreaBits&)>& change) {
  jam::File file;
  if (jam::Status opened = OpenRecord(path_, O_RDWR | O_CREAT | O_CLOEXEC, F_WRLCK, userNumber, file);
      !opened.ok())
    return opened;
  AreaBits before;
  if (jam::Status read = ReadRecord(file, userNumber, before); !read.ok()) return read;
  // The untouched copy in before is what shows whether anything needs writing.
  AreaBits after = before;
  if (jam::Status changed = change(after); !changed.ok()) return changed;
  if (after == before) return {};
  return file.WriteAt(RecordOffset(userNumber), after.data(), after.size());
}

jam::Status OfferedAreasFile::Load(uint16_t userNumber, AreaBits& offered) const {
  offered.fill(0);
  jam::File file;
  if (userNumber == 0) return jam::Status::Error(path_ + ": there is no user number 0");
  if (!file.Open(path_, O_RDONLY | O_CLOEXEC)) {
    // A missing file means nothing has been offered yet, which is no error, and unlike Update this
    // does not create it.
    if (errno == ENOENT) return {};
    return SystemError(path_, "cannot be opened");
  }
  if (!LockRecords(file.Descriptor(), F_RDLCK, static_cast<off_t>(RecordOffset(userNumber)),
                   static_cast<off_t>(sizeof(AreaBits))))
    return SystemError(path_, "cannot be locked");
  return ReadRecord(file, userNumber, offered);
}

}  // namespace board
