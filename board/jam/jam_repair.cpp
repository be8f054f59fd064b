#include "board/jam/jam_repair.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "board/jam/jam_format.h"
#include "board/jam/jam_reader.h"

namespace board::jam {
namespace {

// The copies a base keeps of its old header files, at most.
constexpr int kMostCopies = 100;

Status SystemError(const std::string& path, const char* what) {
  return Status::Error(path + ": " + what + ": " + std::strerror(errno));
}

// Makes the first free name of <stem>.jhr.bak, .jhr.bak.1, ... exclusively.
Status MakeCopyFile(const std::string& stem, File& copy) {
  for (int number = 0; number < kMostCopies; ++number) {
    std::string path = stem + kHeaderExtension + ".bak";
    if (number > 0) path += "." + std::to_string(number);
    if (copy.Open(path, O_WRONLY | O_CREAT | O_EXCL)) return {};
    if (errno != EEXIST) return SystemError(path, "cannot make the copy of the old header file");
  }
  return Status::Error(stem + kHeaderExtension + ": " + std::to_string(kMostCopies) +
                       " copies of old header files are there already; move them away");
}

// Copies the header file whole, through its locked descriptor, onto disk.
Status CopyHeaderFile(const File& header, const std::string& stem, std::string& copyPath) {
  File copy;
  if (Status status = MakeCopyFile(stem, copy); !status.ok()) return status;
  auto bytes = std::make_unique<char[]>(65536);
  Status status;
  for (uint64_t offset = 0; status.ok();) {
    int64_t got = header.ReadSomeAt(offset, bytes.get(), 65536);
    if (got < 0) status = SystemError(header.Path(), "read failed");
    if (got <= 0) break;
    status = copy.WriteAt(offset, bytes.get(), static_cast<size_t>(got));
    offset += static_cast<uint64_t>(got);
  }
  if (status.ok() && ::fsync(copy.Descriptor()) != 0) status = SystemError(copy.Path(), "cannot write");
  if (!status.ok()) {
    ::unlink(copy.Path().c_str());
    return status;
  }
  copyPath = copy.Path();
  return {};
}

}  // namespace

Status RecountBase(const std::string& stem, Recount& result, std::chrono::milliseconds lockTimeout) {
  result = Recount{};
  File header;
  if (!header.Open(stem + kHeaderExtension, O_RDWR)) {
    if (errno == ENOENT) return {};  // no base yet: nothing to count
    return SystemError(stem + kHeaderExtension, "cannot open");
  }
  Lock lock;
  if (Status status = lock.Acquire(header, lockTimeout); !status.ok()) return status;
  // Read under the lock. The reader's descriptors stay open until the new
  // header is written: the lock is the process's, and closing any
  // descriptor of .jhr would drop it.
  Reader reader;
  if (Status status = reader.Open(stem); !status.ok()) return status;
  if (!reader.Exists()) return {};  // being made: nothing to count
  uint32_t present = 0;
  if (Status status = reader.ReadEveryMessage(present); !status.ok()) return status;
  BaseHeader base = reader.Base();
  result.before = base.activeMsgs;
  result.counted = present;
  if (base.activeMsgs == present && base.reserved[0] != kAddingMessages) return {};

  if (Status status = CopyHeaderFile(header, stem, result.copy); !status.ok()) return status;
  base.activeMsgs = present;
  base.reserved[0] = 0;
  base.modCounter += 1;
  if (Status status = header.WriteAt(0, &base, sizeof base); !status.ok()) return status;
  if (::fsync(header.Descriptor()) != 0) return SystemError(header.Path(), "cannot write");
  return {};
}

}  // namespace board::jam
