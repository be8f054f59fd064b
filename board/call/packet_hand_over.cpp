/*
 * Moves a packet whole between a file and another file or the board's own stdin or stdout. The two
 * Check functions test a target or source without reading or writing it; HandOverPacket and
 * TakeReplyPacket do the transfer and hold the whole packet in memory meanwhile. Their bytes pass
 * through ReadWhole and WriteWhole, which ask the waiter in force before each piece, so a transfer
 * needs one in force.
 */
#include "board/call/packet_hand_over.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "board/programs/reply_packet_name.h"
#include "board/wait/waiter.h"

namespace board {

namespace {

namespace fs = std::filesystem;

// Written a piece at a time, each piece no more than a pipe takes at once
// once it says it has room, so no write blocks past the waiter's watch.
constexpr size_t kPieceBytes = 4096;

// Reads errno, so it must come straight after the call that failed.
jam::Status SystemError(const std::string& what) {
  return jam::Status::Error(what + ": " + std::strerror(errno));
}

// Waits through the waiter in force until fd has events; false when the
// wait ended otherwise (inside a call the call ends from here instead).
bool WaitFor(int fd, short events) {
  Waiter& waiter = CurrentWaiter();
  if (waiter.Fd(fd, events, -1) != Woke::kEnding) return true;
  waiter.EndNow();
  return false;
}

jam::Status WriteWhole(int fd, const std::string& bytes, const std::string& shown) {
  size_t done = 0;
  while (done < bytes.size()) {
    if (!WaitFor(fd, POLLOUT)) return jam::Status::Error(shown + ": the wait was ended");
    // 10000 bytes go as 4096, 4096 and 1808 when each write takes its whole piece; after a shorter
    // write the next piece starts where that one stopped.
    size_t piece = std::min(kPieceBytes, bytes.size() - done);
    ssize_t wrote = ::write(fd, bytes.data() + done, piece);
    if (wrote < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // A write of 0 bytes counts as a failure too, or the loop could go round for ever.
    if (wrote <= 0) return SystemError(shown);
    done += static_cast<size_t>(wrote);
  }
  return jam::Status();
}

// Reads fd to its end, at most most bytes.
jam::Status ReadWhole(int fd, uint64_t most, const std::string& shown, std::string& bytes) {
  char piece[kPieceBytes];
  for (;;) {
    if (!WaitFor(fd, POLLIN)) return jam::Status::Error(shown + ": the wait was ended");
    ssize_t got = ::read(fd, piece, sizeof piece);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got < 0) return SystemError(shown);
    if (got == 0) return jam::Status();
    // Checked before the append, so bytes never grows past most; exactly most bytes still pass.
    // The shift turns bytes into MiB: 8388608 >> 20 is 8.
    if (bytes.size() + static_cast<size_t>(got) > most)
      return jam::Status::Error(shown + ": more than " + std::to_string(most >> 20) +
                                " MiB, no reply packet is that big");
    bytes.append(piece, static_cast<size_t>(got));
  }
}

// A descriptor of the board's, closed however the function ends.
struct OwnFd {
  int fd = -1;
  OwnFd() = default;
  explicit OwnFd(int open) : fd(open) {}
  OwnFd(const OwnFd&) = delete;
  OwnFd& operator=(const OwnFd&) = delete;
  ~OwnFd() {
    if (fd >= 0) ::close(fd);
  }
  // Closes it now: false when the close reports an error.
  bool Close() {
    // fd is cleared first so that the destructor does not close the same number again, which may
    // by then belong to another file.
    int closing = fd;
    fd = -1;
    return ::close(closing) == 0;
  }
};

jam::Status ReadFile(const std::string& path, uint64_t most, std::string& bytes) {
  OwnFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.fd < 0) return SystemError(path);
  struct stat info {};
  // The open descriptor is tested, not the path, so the file checked is the file read. A directory
  // can be opened for reading and is turned away here.
  if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode))
    return jam::Status::Error(path + ": not a file");
  return ReadWhole(file.fd, most, path, bytes);
}

// A bare "mail.qwk" has no parent path and gives "."; an empty string would put the part file of
// WriteFileWhole in the root directory.
std::string DirectoryOf(const std::string& path) {
  std::string directory = fs::path(path).parent_path().string();
  return directory.empty() ? "." : directory;
}

// umask can only be read by setting it, so the mask is 0 for a moment and then put back.
mode_t CurrentUmask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// A file being written beside its place, removed unless it was put there.
struct PartFile {
  std::string path;
  OwnFd file;
  ~PartFile() {
    if (!path.empty()) ::unlink(path.c_str());
  }
};

jam::Status WriteFileWhole(const std::string& bytes, const std::string& to) {
  PartFile part;
  // "out/mail.qwk" is written as "out/.mail.qwk.XXXXXX", the X's filled in by mkstemp. Being in
  // the same directory, it can be renamed over the target in one step, and a reader never sees
  // half a packet.
  part.path = DirectoryOf(to) + "/." + fs::path(to).filename().string() + ".XXXXXX";
  part.file.fd = ::mkstemp(part.path.data());
  if (part.file.fd < 0) {
    // No file was made, so the destructor must have no name to remove.
    part.path.clear();
    return SystemError(to);
  }
  ::fchmod(part.file.fd, 0666 & ~CurrentUmask());  // mkstemp makes it 0600
  if (jam::Status wrote = WriteWhole(part.file.fd, bytes, to); !wrote.ok()) return wrote;
  // The data must be on disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (::fsync(part.file.fd) != 0) return SystemError(to);
  if (!part.file.Close()) return SystemError(to);
  if (::rename(part.path.c_str(), to.c_str()) != 0) return SystemError(to);
  part.path.clear();
  OwnFd directory(::open(DirectoryOf(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.fd >= 0) ::fsync(directory.fd);  // the new name lasts as the file does
  return jam::Status();
}

jam::Status WriteStdoutWhole(const std::string& bytes) {
  jam::Status wrote = WriteWhole(STDOUT_FILENO, bytes, "stdout");
  // Closing gives the reader its end of file, and may report an error the writes did not, so it
  // counts towards the result.
  bool closed = ::close(STDOUT_FILENO) == 0;
  int closeError = errno;
  // Descriptor 1 stays taken, so that no file opened later becomes "stdout".
  int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  // open takes the lowest free number, as a rule the 1 just freed, and then nothing is left to do.
  // It gets another, such as 0, when stdin is closed too.
  if (null >= 0 && null != STDOUT_FILENO) {
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
  }
  if (!wrote.ok()) return wrote;
  // The calls on /dev/null may have changed errno, which SystemError reads.
  errno = closeError;
  return closed ? jam::Status() : SystemError("stdout");
}

bool OpenFor(int fd, int accessMode) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  // The access mode is a field to compare, not bits to test: O_RDONLY is 0 on Linux.
  int mode = flags & O_ACCMODE;
  return mode == O_RDWR || mode == accessMode;
}

}  // namespace

jam::Status CheckPacketTarget(const std::string& to) {
  if (to == kStandardStream) {
    if (!OpenFor(STDOUT_FILENO, O_WRONLY)) return jam::Status::Error("stdout is not open for writing");
    if (::isatty(STDOUT_FILENO))
      return jam::Status::Error("stdout is a terminal: send the packet to a file or a pipe");
    return jam::Status();
  }
  struct stat info {};
  // A target that does not exist yet is no error.
  if (::stat(to.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
    return jam::Status::Error(to + ": a directory, not a file");
  std::string directory = DirectoryOf(to);
  // The part file is made and renamed in this directory, so its rights decide, not those of a file
  // already there.
  if (::access(directory.c_str(), W_OK | X_OK) != 0)
    return SystemError(directory + ": the packet cannot be written there");
  return jam::Status();
}

jam::Status HandOverPacket(const std::string& from, const std::string& to) {
  std::string bytes;
  // The packet is read to its end before the target is touched, so a failed read leaves an older
  // file as it was.
  if (jam::Status read = ReadFile(from, UINT64_MAX, bytes); !read.ok()) return read;
  return to == kStandardStream ? WriteStdoutWhole(bytes) : WriteFileWhole(bytes, to);
}

jam::Status CheckReplySource(const std::string& from) {
  if (from == kStandardStream) {
    if (!OpenFor(STDIN_FILENO, O_RDONLY)) return jam::Status::Error("stdin is not open for reading");
    if (::isatty(STDIN_FILENO))
      return jam::Status::Error("stdin is a terminal: give the reply packet from a file (< FILE or --in FILE)");
    return jam::Status();
  }
  struct stat info {};
  if (::stat(from.c_str(), &info) != 0) return SystemError(from);
  if (!S_ISREG(info.st_mode)) return jam::Status::Error(from + ": not a file");
  return jam::Status();
}

jam::Status TakeReplyPacket(const std::string& from, const std::string& directory, std::string& name) {
  std::string bytes;
  jam::Status read = from == kStandardStream ? ReadWhole(STDIN_FILENO, kMostReplyPacketBytes, "stdin", bytes)
                                             : ReadFile(from, kMostReplyPacketBytes, bytes);
  if (!read.ok()) return read;
  if (bytes.empty()) return jam::Status::Error((from == kStandardStream ? "stdin" : from) + ": empty, no reply packet");
  // The packet's contents name it first; the source's own file name serves only when they give
  // none, and stdin has no such name.
  name = ReplyPacketNameOf(bytes);
  if (name.empty() && from != kStandardStream && IsPlainReplyPacketName(fs::path(from).filename().string()))
    name = fs::path(from).filename().string();
  if (name.empty())
    return jam::Status::Error(
        "the reply packet holds no one reply file (NAME.MSG) to name it by; give it as --in NAME.REP");
  std::string path = directory + (directory.empty() || directory.back() == '/' ? "" : "/") + name;
  OwnFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (file.fd < 0) return SystemError(path);
  jam::Status wrote = WriteWhole(file.fd, bytes, path);
  // A close that fails counts as a failed write, so that file is removed as well.
  if (wrote.ok() && !file.Close()) wrote = SystemError(path);
  if (!wrote.ok()) ::unlink(path.c_str());  // no half packet for the door to take
  return wrote;
}

}  // namespace board
