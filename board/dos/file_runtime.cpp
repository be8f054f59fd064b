// The runtime's files: handles and directory searches of one call. The
// board runs one call on one thread, so the files are read and written
// without the C library's locking.
#include "board/dos/file_runtime.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string_view>

#include "board/dos/dos_names.h"
#include "board/dos/whole_file.h"
#include "board/wait/outside_news.h"

namespace board {

namespace {

// A regular file itself (not a link), as a DOS search shows it: its size,
// and which file it is.
bool RegularFile(const std::string& path, uint32_t& size, struct stat& info) {
  if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  constexpr auto kMax = std::numeric_limits<uint32_t>::max();
  size = info.st_size > static_cast<off_t>(kMax) ? kMax : static_cast<uint32_t>(info.st_size);
  return true;
}

// The directory part of a resolved path ("" for the current directory),
// ending with "/" when not empty.
std::string DirectoryPart(const std::string& path, std::string* name) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    if (name) *name = path;
    return "";
  }
  if (name) *name = path.substr(slash + 1);
  return path.substr(0, slash + 1);
}

void FillFound(FindData* found, const std::string& name, uint32_t size) {
  std::snprintf(found->name, sizeof found->name, "%s", name.c_str());
  found->size = size;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Deletes the file at path when no call owns it (no lock is held on it),
// for a file left behind that this call may not open for writing. False
// when it stays.
bool DeleteUnowned(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock probe{};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  struct stat held;
  struct stat named;
  bool unowned = fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
                 fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type == F_UNLCK &&
                 stat(path.c_str(), &named) == 0 && SameFile(named, held);
  ::close(fd);
  return unowned && ::unlink(path.c_str()) == 0;
}

// Tries at a path whose file keeps being replaced under the create; each
// try either ends or sees another call's whole take or release.
constexpr int kTakeTries = 16;

// A regular file, or a link that leads to one, at a path ResolvePath found.
bool IsRegularOrLinkToOne(const FoundEntry& found, const std::string& path) {
  if (!found.exists) return false;
  if (S_ISREG(found.info.st_mode)) return true;
  struct stat target;
  return S_ISLNK(found.info.st_mode) && stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode);
}

// Puts the file at source in place of the regular file at target, as a
// rename over it would: the two are swapped in one step, so target always
// names a whole file, then the old one is deleted under source's name.
// False (nothing changed) where the file system cannot swap names.
bool ReplaceByExchange(const std::string& source, const std::string& target) {
  if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0) return false;
  ::unlink(source.c_str());
  return true;
}

}  // namespace

bool LockWholeFile(int fd) {
  struct flock lock{};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // Taken or refused, the lock tells of another process: what its last
  // holder did before letting go is seen from now on.
  NoteOutsideNews();
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

FileRuntime::~FileRuntime() { CloseAll(); }

namespace {
std::string NormalPath(const std::string& resolved) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(resolved, error);
  return (error ? std::filesystem::path(resolved) : absolute).lexically_normal().string();
}
}  // namespace

void FileRuntime::ReadInstead(const std::string& dosPath, const std::string& replacement) {
  readInstead_[NormalPath(ResolvePath(dosPath))] = replacement;
}

std::string FileRuntime::ReadPathOf(const std::string& resolved) const {
  if (readInstead_.empty()) return {};
  auto found = readInstead_.find(NormalPath(resolved));
  return found == readInstead_.end() ? std::string() : found->second;
}

int FileRuntime::Open(const char* path, int mode) {
  if (!path) return -1;
  CloseWorkFile();
  FoundEntry found;
  const bool reading = mode == kFileRead || mode == kFileReadText;
  std::string resolved = reading ? ResolvePath(path, found) : ResolvePathToWrite(path, found);
  std::FILE* file = nullptr;
  bool text = mode == kFileReadText || mode == kFileCreateText;
  switch (mode) {
    case kFileRead:
    case kFileReadText:
      // A directory opens on Linux but reads as nothing: refuse it here.
      if (std::string instead = ReadPathOf(resolved); !instead.empty()) {
        file = std::fopen(instead.c_str(), "rbe");
        break;
      }
      if (!IsRegularOrLinkToOne(found, resolved)) return -1;
      file = std::fopen(resolved.c_str(), "rbe");
      break;
    case kFileCreate:
    case kFileCreateText:
      file = std::fopen(resolved.c_str(), "wbe");
      break;
    case kFileAppend:
      file = std::fopen(resolved.c_str(), "abe");
      break;
    case kFileCreateExclusive: {
      bool takenOver = false;
      OwnedFile owner = TakeExclusive(resolved, takenOver);
      if (owner.fd < 0) return -1;
      // The door's handle is another descriptor of the owner's description:
      // the lock stays until the last of them is closed, so closing the
      // door's handle leaves it alone.
      int fd = ::fcntl(owner.fd, F_DUPFD_CLOEXEC, 0);
      file = fd >= 0 ? fdopen(fd, "w+b") : nullptr;
      if (!file) {
        if (fd >= 0) ::close(fd);
        ::unlink(resolved.c_str());
        ::close(owner.fd);
        return -1;
      }
      owned_.push_back(owner);
      if (takenOver && takeOverNotice_) takeOverNotice_(resolved);
      break;
    }
    default:
      return -1;
  }
  if (mode != kFileRead && mode != kFileReadText) {
    goneName_.clear();
    ++made_;  // a search's look at this name no longer stands
  }
  if (!file) return -1;
  // A file that was there keeps its name: the directory is unchanged.
  if (mode != kFileRead && mode != kFileReadText && !found.exists) NoteCreated(resolved);
  // The door's own writing to the message's work file makes the file, not
  // what the text services kept, the text to post.
  if (mode != kFileRead && mode != kFileReadText && resolved == workPath_) workBytesKept_ = false;
  int handle = nextHandle_++;
  files_.emplace_back(handle, OpenFile{file, text, std::make_unique_for_overwrite<char[]>(kBufferBytes),
                                       std::move(resolved)});
  files_.back().second.append = mode == kFileAppend;
  std::setvbuf(file, files_.back().second.buffer.get(), _IOFBF, kBufferBytes);
  return handle;
}

// The path for this call alone: a new file, or one whose owner is gone
// (its lock can be taken), emptied as a new one would be. Returns the
// descriptor that holds the lock and the file, fd -1 when a live call owns
// the file or none can be made. The lock is taken before the path is looked
// at again, so a file deleted or replaced meanwhile is never taken for the
// one locked.
FileRuntime::OwnedFile FileRuntime::TakeExclusive(const std::string& path, bool& takenOver) {
  constexpr OwnedFile kNone{-1, 0, 0};
  bool leftBehind = false;  // a file no call owned was deleted to make room
  for (int attempt = 0; attempt < kTakeTries; ++attempt) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    bool fresh = fd >= 0;
    if (!fresh) {
      if (errno != EEXIST) return kNone;
      fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0 && errno == ENOENT) continue;  // its owner deleted it just now
      if (fd < 0 && errno == EACCES && DeleteUnowned(path)) {
        leftBehind = true;
        continue;
      }
      if (fd < 0) return kNone;
    }
    struct stat held;
    if (!LockWholeFile(fd) || fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
      ::close(fd);  // a live call owns it (even one that won it from this create)
      return kNone;
    }
    struct stat named;
    if (stat(path.c_str(), &named) != 0 || !SameFile(named, held)) {
      ::close(fd);  // released and deleted, or replaced, before the lock was had
      continue;
    }
    if (!fresh && ftruncate(fd, 0) != 0) {
      ::close(fd);
      return kNone;
    }
    takenOver = !fresh || leftBehind;
    return OwnedFile{fd, held.st_dev, held.st_ino};
  }
  return kNone;
}

void FileRuntime::Release(size_t owned) {
  ::close(owned_[owned].fd);
  owned_.erase(owned_.begin() + static_cast<std::ptrdiff_t>(owned));
}

void FileRuntime::SetTakeOverNotice(std::function<void(const std::string& path)> notice) {
  takeOverNotice_ = std::move(notice);
}

void FileRuntime::SetFailureNotice(std::function<void(const std::string& line)> notice) {
  failureNotice_ = std::move(notice);
}

// The path in full, so that the sysop knows which node's file it is.
void FileRuntime::Notice(const std::string& path, const char* what, int error) {
  if (!failureNotice_) return;
  std::error_code ignored;
  std::string shown = path.starts_with('/') ? path : std::filesystem::absolute(path, ignored).string();
  failureNotice_(shown + ": " + what + ": " + std::strerror(error));
}

void FileRuntime::WriteFailed(OpenFile& open) {
  int error = errno;
  if (!open.failed) Notice(open.path, "write failed", error);
  open.failed = true;
}

// Few files are open at once, the newest mostly in use.
std::vector<std::pair<int, FileRuntime::OpenFile>>::iterator FileRuntime::FindFile(int handle) {
  for (auto it = files_.end(); it != files_.begin();)
    if ((--it)->first == handle) return it;
  return files_.end();
}

int FileRuntime::Read(int handle, void* buffer, int size) {
  auto it = FindFile(handle);
  if (it == files_.end() || !buffer || size < 0) return -1;
  std::FILE* file = it->second.file;
  auto* bytes = static_cast<char*>(buffer);
  if (!it->second.text) {
    size_t got = fread_unlocked(bytes, 1, static_cast<size_t>(size), file);
    return std::ferror(file) && got == 0 ? -1 : static_cast<int>(got);
  }
  int got = 0;
  while (got < size) {
    int c = getc_unlocked(file);
    if (c == EOF) break;
    if (c == '\r') {
      int next = getc_unlocked(file);
      if (next == '\n')
        c = '\n';
      else if (next != EOF)
        std::ungetc(next, file);
    }
    bytes[got++] = static_cast<char>(c);
  }
  return got;
}

int FileRuntime::Write(int handle, const void* buffer, int size) {
  auto it = FindFile(handle);
  if (it == files_.end() || !buffer || size < 0) return -1;
  OpenFile& open = it->second;
  // After a failed write the file lacks bytes the door counted as written.
  if (open.failed) return -1;
  std::FILE* file = open.file;
  const auto* bytes = static_cast<const char*>(buffer);
  if (!open.text) {
    size_t put = fwrite_unlocked(bytes, 1, static_cast<size_t>(size), file);
    if (put == static_cast<size_t>(size) && (!open.append || fflush_unlocked(file) == 0)) return size;
    WriteFailed(open);
    return -1;
  }
  for (int i = 0; i < size; ++i) {
    if ((bytes[i] == '\n' && fputc_unlocked('\r', file) == EOF) || fputc_unlocked(bytes[i], file) == EOF) {
      WriteFailed(open);
      return -1;
    }
  }
  return size;
}

int FileRuntime::ReadLine(int handle, char* buffer, int size) {
  auto it = FindFile(handle);
  if (it == files_.end() || !buffer || size < 2) {
    if (buffer && size > 0) buffer[0] = 0;
    return 0;
  }
  std::FILE* file = it->second.file;
  int got = 0;
  while (got < size - 1) {
    int c = getc_unlocked(file);
    if (c == EOF) break;
    if (c == '\r' && it->second.text) {
      int next = getc_unlocked(file);
      if (next == '\n')
        c = '\n';
      else if (next != EOF)
        std::ungetc(next, file);
    }
    buffer[got++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[got] = 0;
  return got > 0 ? 1 : 0;
}

int FileRuntime::Close(int handle) {
  auto it = FindFile(handle);
  if (it == files_.end()) return -1;
  // The bytes held back in the file's buffer are written now: a full disk
  // may first show here.
  if (std::fclose(it->second.file) != 0) WriteFailed(it->second);
  bool failed = it->second.failed;
  files_.erase(it);
  return failed ? -1 : 0;
}

// A search of this call found the file a moment ago, and since then the
// call has only read and deleted files and had no news from outside
// (outside_news.h): the search's look at the file stands for the delete's
// own. Another process that changed the file since could as well have done
// it between the delete's look and the unlink, so a look made again could
// change no result; a file gone meanwhile is told as one that was not there.
FileRuntime::Entry* FileRuntime::FoundBySearch(const std::string& path, std::string& resolved,
                                               FoundEntry& found) {
  const uint64_t news = OutsideNewsCount();
  for (auto& [id, search] : searches_) {
    if (search.news != news || search.made != made_ || !path.starts_with(search.given)) continue;
    std::string_view name = std::string_view(path).substr(search.given.size());
    if (name.empty() || name.find('/') != std::string_view::npos) continue;
    auto entry = std::lower_bound(search.entries.begin(), search.entries.end(), name,
                                  [](const Entry& e, std::string_view n) { return e.name < n; });
    if (entry == search.entries.end() || entry->name != name || entry->deleted) continue;
    resolved = search.directory + entry->name;
    found = FoundEntry{};
    found.exists = true;
    found.info.st_mode = S_IFREG;
    found.info.st_dev = entry->device;
    found.info.st_ino = entry->inode;
    return &*entry;
  }
  return nullptr;
}

int FileRuntime::Delete(const char* path) {
  if (!path) return -1;
  if (KnownGone(path)) return -1;
  CloseWorkFile();
  FoundEntry found;
  std::string given(path);
  std::replace(given.begin(), given.end(), '\\', '/');
  std::string resolved;
  Entry* searched = searches_.empty() ? nullptr : FoundBySearch(given, resolved, found);
  if (!searched) resolved = ResolvePath(path, found);
  const struct stat& info = found.info;
  if (!found.exists) NoteGone(path);
  if (!found.exists || !S_ISREG(info.st_mode)) return -1;
  if (searched) searched->deleted = true;  // gone either way
  if (::unlink(resolved.c_str()) != 0) {
    if (searched && errno == ENOENT) {
      NoteGone(path);
      return -1;
    }
    Notice(resolved, "cannot delete", errno);
    return -1;
  }
  NoteRemoved(resolved);
  NoteGone(path);
  if (resolved == workPath_) workText_ = WorkText::kNone;  // the message's text is gone
  // A file the call owns is let go only once its name is gone, so whoever
  // takes the lock next finds the name no longer its file.
  for (size_t i = 0; i < owned_.size(); ++i) {
    if (owned_[i].device == info.st_dev && owned_[i].inode == info.st_ino) {
      Release(i);
      break;
    }
  }
  return 0;
}

int FileRuntime::Rename(const char* from, const char* to) {
  if (!from || !to) return -1;
  goneName_.clear();
  CloseWorkFile();
  FoundEntry sourceFound, targetFound;
  std::string source = ResolvePath(from, sourceFound), target = ResolvePath(to, targetFound);
  // A rename over a file makes ext4 write the new file out first (about
  // 0.3 ms on a virtual disk), so that a power cut leaves the old file or
  // the new, never an empty one. The node's own work files, named without a
  // directory (the reply text the tagline cut replaces with every reply),
  // are only of use to the running call: they are swapped in place instead.
  // Files elsewhere (MAILER.INI, the packet maps) keep the plain rename.
  bool workFiles = source.find('/') == std::string::npos && target.find('/') == std::string::npos;
  bool replaced = workFiles && sourceFound.exists && targetFound.exists &&
                  S_ISREG(sourceFound.info.st_mode) && S_ISREG(targetFound.info.st_mode) &&
                  !SameFile(sourceFound.info, targetFound.info) && ReplaceByExchange(source, target);
  if (!replaced && std::rename(source.c_str(), target.c_str()) != 0) {
    if (sourceFound.exists) Notice(source, ("cannot rename to " + target).c_str(), errno);
    return -1;
  }
  ++made_;  // what searches found may have moved
  NoteRenamed(source, target);
  if (source == workPath_) workText_ = WorkText::kNone;  // the message's text is gone
  return 0;
}

int FileRuntime::FindFirst(const char* pattern, FindData* found) {
  if (!found) return -1;
  CloseWorkFile();
  found->searchId = 0;
  if (!pattern) return -1;
  std::string wildcard(pattern);
  std::replace(wildcard.begin(), wildcard.end(), '\\', '/');
  std::string namePattern;
  std::string directory = DirectoryPart(wildcard, &namePattern);
  if (!directory.empty()) directory = ResolvePath(directory);

  Search search;
  search.given = DirectoryPart(wildcard, nullptr);
  search.directory = directory;
  search.news = OutsideNewsCount();
  search.made = made_;
  uint32_t size = 0;
  struct stat info;
  // A name without wildcards that stands as written is found by one look
  // (nodes waiting for a lock file ask this again and again); only one in
  // another case needs the directory's names, which then make its index.
  if (namePattern.find_first_of("*?") == std::string::npos && RegularFile(directory + namePattern, size, info)) {
    search.entries.push_back(Entry{namePattern, size, info.st_dev, info.st_ino});
  } else {
    for (std::string& name : MatchingNamesIndexed(directory, namePattern))
      if (RegularFile(directory + name, size, info))
        search.entries.push_back(Entry{std::move(name), size, info.st_dev, info.st_ino});
  }
  if (search.entries.empty()) return -1;
  FillFound(found, search.entries[0].name, search.entries[0].size);
  search.next = 1;
  found->searchId = nextSearch_++;
  searches_[found->searchId] = std::move(search);
  return 0;
}

int FileRuntime::FindNext(FindData* found) {
  if (!found) return -1;
  auto it = searches_.find(found->searchId);
  if (it == searches_.end()) return -1;
  Search& search = it->second;
  if (search.next >= search.entries.size()) {
    // The search is spent; its entries go now, whether or not the door closes it.
    searches_.erase(it);
    found->searchId = 0;
    return -1;
  }
  const Entry& entry = search.entries[search.next++];
  FillFound(found, entry.name, entry.size);
  return 0;
}

void FileRuntime::FindClose(FindData* found) {
  if (!found) return;
  searches_.erase(found->searchId);
  found->searchId = 0;
}

void FileRuntime::CloseAll() {
  CloseWorkStream();  // a text never posted is not put on disk now
  for (auto& [handle, open] : files_) std::fclose(open.file);
  files_.clear();
  searches_.clear();
  while (!owned_.empty()) Release(owned_.size() - 1);
  goneName_.clear();
}

// Only the name the text services write the message's text under (the
// node's own work file, which no other call uses and only the runtime
// makes): any other name may be made by the board itself (a transfer's
// log) or by another node.
void FileRuntime::NoteGone(const char* path) {
  if (workName_.empty() || workName_ != path) return;
  goneName_ = workName_;
  goneSince_ = DirectoryIndexesForgotten();
}

void FileRuntime::ForgetWhatIsGone() {
  goneName_.clear();
  NoteOutsideNews();  // the board's work for the door may have changed any file
}

bool FileRuntime::KnownGone(const char* path) const {
  // A message's text kept in memory would be put into its file first.
  const bool textKept = workText_ == WorkText::kWritten && !workOnDisk_;
  return !goneName_.empty() && goneName_ == path && goneSince_ == DirectoryIndexesForgotten() &&
         !textKept;
}

bool FileRuntime::WriteWorkText(const char* path, const char* text, bool fresh) {
  if (fresh) {
    CloseWorkStream();
    workText_ = WorkText::kWritten;
    workGiven_ = path;
    workName_ = path;
    workPath_.clear();
    workBytes_.clear();
    workBytesKept_ = true;
    workOnDisk_ = false;
  } else if (workText_ != WorkText::kWritten) {
    if (workText_ == WorkText::kNone) Notice(ResolvePath(path), "text added to no started message", EINVAL);
    return false;
  } else if (workGiven_ != path) {
    return false;  // another file than the text's
  }
  workBytes_ += text;
  if (!workOnDisk_) return true;  // kept until something looks at the file
  // The file stands already (the door or a program looked at it): the piece
  // goes to it too, at once, so that a full disk is told with the piece it
  // stopped.
  if (!workFile_) {
    FoundEntry found;
    std::string resolved = ResolvePath(path, found);
    if (resolved != workPath_) return false;  // another file than the text's
    if (!OpenWorkStream("abe", found.exists)) return false;
  }
  return WriteToWorkStream(text);
}

bool FileRuntime::OpenWorkStream(const char* mode, bool existed) {
  goneName_.clear();
  ++made_;
  workFile_ = std::fopen(workPath_.c_str(), mode);
  if (!workFile_) {
    Notice(workPath_, "cannot write", errno);
    workText_ = WorkText::kFailed;
    return false;
  }
  if (!workBuffer_) workBuffer_ = std::make_unique_for_overwrite<char[]>(kBufferBytes);
  std::setvbuf(workFile_, workBuffer_.get(), _IOFBF, kBufferBytes);
  if (!existed) NoteCreated(workPath_);
  return true;
}

bool FileRuntime::WriteToWorkStream(const char* text) {
  if (fputs_unlocked(text, workFile_) != EOF && fflush_unlocked(workFile_) == 0) return true;
  Notice(workPath_, "write failed", errno);
  workText_ = WorkText::kFailed;
  CloseWorkStream();
  return false;
}

void FileRuntime::PutWorkTextOnDisk() {
  if (workText_ != WorkText::kWritten || workOnDisk_) return;
  workOnDisk_ = true;
  FoundEntry found;
  workPath_ = ResolvePath(workGiven_, found);
  if (OpenWorkStream("wbe", found.exists)) WriteToWorkStream(workBytes_.c_str());
}

void FileRuntime::CloseWorkFile() {
  PutWorkTextOnDisk();
  CloseWorkStream();
}

void FileRuntime::CloseWorkStream() {
  if (!workFile_) return;
  int error = std::fclose(workFile_) == 0 ? 0 : errno;
  workFile_ = nullptr;
  if (error != 0 && workText_ == WorkText::kWritten) {
    Notice(workPath_, "write failed", error);
    workText_ = WorkText::kFailed;
  }
}

bool FileRuntime::TakeWorkText(std::string& bytes) {
  CloseWorkStream();
  bool whole = workText_ == WorkText::kWritten;
  std::string error;
  if (whole && !workBytesKept_) whole = ReadWholeFile(workPath_, bytes, error);
  else if (whole) bytes = std::move(workBytes_);
  workText_ = WorkText::kNone;
  workGiven_.clear();
  workPath_.clear();
  workBytes_.clear();
  workOnDisk_ = false;
  return whole;
}

}  // namespace board
